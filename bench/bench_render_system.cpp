// RenderSystem frame cost: building the draw list from a scene of 2,000 or 10,000 MeshRenderer boxes
// (plus a camera and a light) and handing it to the renderer, with the null renderer (the system's own
// CPU work plus the shared culling and batching) and with the OpenGL renderer offscreen (on llvmpipe
// the rasterisation runs on the CPU inside the draw calls, so that figure is the whole frame).
// Counters: build_ms is the draw-list building alone; draw_calls of the renderer per frame.
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/directional_light_source.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/render/render_types.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <epoxy/gl.h>
#include <memory>

namespace {

struct GlTarget {
    std::unique_ptr<eng::GlWindow> window;
    std::unique_ptr<eng::GlRenderer> renderer;
};

GlTarget& glTarget() {
    static GlTarget t = [] {
        GlTarget g;
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        }
        eng::GlWindowSettings settings;
        settings.hidden = true;
        settings.vsync = false;
        g.window = eng::GlWindow::create(settings);
        if (g.window) {
            eng::GlRendererSettings rs;
            rs.enableImGui = false;
            rs.msaaSamples = 0;
            g.renderer = eng::GlRenderer::create(*g.window, rs);
        }
        return g;
    }();
    return t;
}

/// A square town of `count` boxes of a few sizes and colours, seen from above one corner.
struct BoxTown {
    eng::Registry registry;
    std::unique_ptr<eng::Engine> engine;
    std::unique_ptr<eng::RenderSystem> system;
    std::unique_ptr<eng::PhysicsSystem> physics;

    BoxTown(int count, eng::Renderer* renderer, bool withPhysics) {
        eng::registerRenderTypes(registry);
        eng::registerPhysicsTypes(registry);
        engine = std::make_unique<eng::Engine>(registry);
        system = std::make_unique<eng::RenderSystem>(*engine, renderer);
        system->setPresentEnabled(false);
        const int side = static_cast<int>(std::ceil(std::sqrt(count)));
        const float extent = side * 6.0f;
        eng::GameObject* cam = engine->createObject("Main");
        cam->setTag(eng::Camera::kMainCameraTag);
        cam->transform().setPosition({-extent * 0.1f, extent * 0.6f, -extent * 0.1f});
        cam->transform().lookAt({extent * 0.5f, 0, extent * 0.5f});
        cam->addComponent<eng::Camera>()->farClip = extent * 3;
        engine->createObject("Sun")->addComponent<eng::DirectionalLightSource>();
        for (int i = 0; i < count; ++i) {
            eng::GameObject* o = engine->createObject("Block");
            const float h = 2.0f + static_cast<float>(i % 5);
            o->transform().setPosition({(i % side) * 6.0f, h * 0.5f, (i / side) * 6.0f});
            auto* r = o->addComponent<eng::MeshRenderer>();
            r->setSize({4, h, 4});
            r->setColor({0.4f + 0.1f * (i % 6), 0.5f, 0.6f, 1.0f});
        }
        if (withPhysics) {
            // One moving body (a bus with a few parts): every renderer asks where it is drawn.
            physics = std::make_unique<eng::PhysicsSystem>();
            engine->addSystem(physics.get());
            eng::GameObject* bus = engine->createObject("Bus");
            bus->addComponent<eng::Rigidbody>();
            for (int i = 0; i < 8; ++i) {
                engine->createObject("Part", bus)->addComponent<eng::MeshRenderer>();
            }
            physics->sync();
        }
    }
    ~BoxTown() {
        if (physics) {
            engine->removeSystem(physics.get());
        }
    }
};

void renderTown(benchmark::State& state) {
    eng::Log::setConsoleEnabled(false);
    eng::Renderer* renderer = nullptr;
    if (state.range(1) > 0) {
        renderer = glTarget().renderer.get();
        if (!renderer) {
            state.SkipWithError("no OpenGL context");
            return;
        }
    }
    BoxTown town(static_cast<int>(state.range(0)), renderer, state.range(2) > 0);
    double buildMs = 0;
    const bool gl = state.range(1) > 0;
    for (auto _ : state) {
        town.system->render(*town.engine);
        if (gl) {
            glFinish(); // count the whole frame, not just what the driver queued
        }
        buildMs += town.system->stats().buildMilliseconds;
    }
    state.counters["build_ms"] = buildMs / static_cast<double>(state.iterations());
    state.counters["draw_calls"] = town.system->stats().renderer.drawCalls;
    state.counters["instances"] = town.system->stats().renderer.instances;
    eng::Log::setConsoleEnabled(true);
}

} // namespace

// Arguments: boxes, renderer (0 null, 1 OpenGL offscreen), a physics system with a moving body.
BENCHMARK(renderTown)
    ->ArgNames({"boxes", "gl", "physics"})
    ->Args({2000, 0, 0})
    ->Args({10000, 0, 0})
    ->Args({10000, 0, 1})
    ->Args({2000, 1, 0})
    ->Args({10000, 1, 0})
    ->Unit(benchmark::kMillisecond);
