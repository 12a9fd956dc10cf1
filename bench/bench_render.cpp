// Renderer timings: CPU cost of one frame of a box town (2,000 and 10,000 boxes) through the OpenGL
// renderer on whatever context the machine offers (llvmpipe offscreen on CI), the full frame
// including rasterisation, and the null renderer's bookkeeping (the culling and batching both
// renderers share). On llvmpipe the "GPU" is the CPU: vertex shading and triangle set-up run inside
// the draw calls, so the submit time there is mostly the driver's, not the renderer's.
#include "engine/render/gl/gl_renderer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>

namespace {

struct GlContext {
    std::unique_ptr<eng::GlWindow> window;
    std::unique_ptr<eng::GlRenderer> renderers[2]; // without and with 4x multisampling
    eng::MeshId meshes[4] = {};
};

GlContext& context() {
    static GlContext ctx = [] {
        GlContext c;
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        eng::GlWindowSettings settings;
        settings.hidden = true;
        settings.vsync = false;
        c.window = eng::GlWindow::create(settings);
        for (int i = 0; i < 2 && c.window; ++i) {
            c.renderers[i] =
                eng::GlRenderer::create(*c.window, {eng::kDefaultFontPath, false, i == 0 ? 0 : 4});
            if (!c.renderers[i])
                continue;
            // Both renderers number their meshes alike.
            c.meshes[0] = c.renderers[i]->registerMesh(eng::meshgen::box({1, 1, 1}));
            c.meshes[1] = c.renderers[i]->registerMesh(eng::meshgen::cylinder(0.5f, 1.0f));
            c.meshes[2] = c.renderers[i]->registerMesh(eng::meshgen::capsule(0.3f, 1.0f));
            c.meshes[3] = c.renderers[i]->registerMesh(eng::meshgen::wheel(0.5f, 0.3f));
        }
        return c;
    }();
    return ctx;
}

eng::GlRenderer* rendererFor(benchmark::State& state) {
    eng::GlRenderer* renderer = context().renderers[state.range(1) > 0 ? 1 : 0].get();
    if (!renderer)
        state.SkipWithError("no OpenGL context");
    return renderer;
}

/// A square town of `count` blocks, mostly boxes, seen from above one corner so nearly all are in view.
eng::DrawList makeTown(int count, const eng::MeshId* meshes) {
    eng::DrawList list;
    eng::CameraView camera;
    const int side = static_cast<int>(std::ceil(std::sqrt(count)));
    const float extent = side * 6.0f;
    camera.view = glm::lookAt(glm::vec3(-0.2f * extent, 0.45f * extent, -0.2f * extent),
                              glm::vec3(0.5f * extent, 0.0f, 0.5f * extent), glm::vec3(0, 1, 0));
    camera.farPlane = extent * 3.0f;
    list.cameras.push_back(camera);
    list.fog = {true, camera.background, extent * 0.5f, extent * 1.5f};
    for (int i = 0; i < count; ++i) {
        const float x = (i % side) * 6.0f, z = (i / side) * 6.0f;
        const float h = 3.0f + static_cast<float>((i * 7919) % 13);
        const eng::MeshId mesh = i % 10 == 0 ? meshes[1 + (i / 10) % 3] : meshes[0];
        list.instances.push_back({mesh,
                                  glm::scale(glm::translate(glm::mat4(1.0f), {x, h * 0.5f, z}), {4, h, 4}),
                                  {0.5f + (i % 5) * 0.1f, 0.6f, 0.7f - (i % 3) * 0.1f, 1.0f}});
    }
    list.addRect({{20, 20, 300, 80}, {0, 0, 0, 0.5f}, 16});
    list.addText({{30, 20, 280, 80}, "Level 1  Stop 2/5", 28, {1, 1, 1, 1}});
    return list;
}

void reportStats(benchmark::State& state, const eng::RenderStats& stats) {
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["triangles"] = static_cast<double>(stats.triangles);
    state.counters["instances"] = stats.instances;
}

/// CPU time the renderer spends submitting a frame (culling, batching, upload, draw calls).
void BM_GlRenderSubmit(benchmark::State& state) {
    eng::GlRenderer* renderer = rendererFor(state);
    if (!renderer)
        return;
    const eng::DrawList list = makeTown(static_cast<int>(state.range(0)), context().meshes);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        renderer->render(list);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        glFinish(); // rasterising is not the renderer's CPU cost; keep frames from piling up
    }
    reportStats(state, renderer->lastFrameStats());
}
// Arguments: boxes, multisampling samples.
BENCHMARK(BM_GlRenderSubmit)
    ->ArgsProduct({{2000, 10000}, {0, 4}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// Whole frame until the GPU (or llvmpipe's threads) has finished drawing it.
void BM_GlRenderFinished(benchmark::State& state) {
    eng::GlRenderer* renderer = rendererFor(state);
    if (!renderer)
        return;
    const eng::DrawList list = makeTown(static_cast<int>(state.range(0)), context().meshes);
    for (auto _ : state) {
        renderer->render(list);
        glFinish();
    }
    reportStats(state, renderer->lastFrameStats());
}
BENCHMARK(BM_GlRenderFinished)
    ->ArgsProduct({{2000, 10000}, {0, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// What a headless frame costs: the null renderer still culls and batches for its statistics.
void BM_NullRender(benchmark::State& state) {
    eng::NullRenderer renderer;
    eng::MeshId meshes[4];
    meshes[0] = renderer.registerMesh(eng::meshgen::box({1, 1, 1}));
    meshes[1] = renderer.registerMesh(eng::meshgen::cylinder(0.5f, 1.0f));
    meshes[2] = renderer.registerMesh(eng::meshgen::capsule(0.3f, 1.0f));
    meshes[3] = renderer.registerMesh(eng::meshgen::wheel(0.5f, 0.3f));
    const eng::DrawList list = makeTown(static_cast<int>(state.range(0)), meshes);
    for (auto _ : state)
        renderer.render(list);
    reportStats(state, renderer.lastFrameStats());
}
BENCHMARK(BM_NullRender)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
