/*
 * Draws a DrawList with OpenGL: the 3D views first, then the 2D items, then the optional Dear
 * ImGui overlay. create() makes the context current and init() builds the program and shared
 * objects; the register calls then hand out ids for meshes, textures and sprites. render() limits
 * how far the CPU runs ahead of the GPU, and renderFrame() gathers the batches of all cameras into
 * one instance buffer before submit() issues them. Mesh and texture ids are slot index plus one,
 * with 0 for "none", and a GL name of 0 marks a free slot. The context must be current for these
 * calls, the destructor included.
 */
#include "engine/render/gl/gl_renderer.h"

#include "engine/core/log.h"
#include "engine/render/gl/gl_shader.h"

#include <SDL.h>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <string>

namespace eng {

void linkStbForImGui(); // stb_for_imgui.cpp

namespace {

// Locations 0 to 2 and 8 advance per vertex, 3 to 7 per instance; they must match the attribute
// setup in registerMesh() and submit(). The text has no #version line because init() passes one to
// buildProgram(). Normal example: an axis scaled by 2 is divided by 4 and multiplied by 2, leaving
// the factor 1/2 that an inverse transpose gives.
const char* kMeshVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aTint;
layout(location = 8) in vec2 aUV;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUV;
out float vDepth;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPos, 1.0);
    // For rotation times scale, the inverse transpose is the model matrix divided by the squared
    // scale per axis: cheaper than inverting per vertex.
    vec3 scale2 = vec3(dot(aModel0.xyz, aModel0.xyz), dot(aModel1.xyz, aModel1.xyz), dot(aModel2.xyz, aModel2.xyz));
    vNormal = mat3(model) * (aNormal / max(scale2, vec3(1e-10)));
    vColor = aColor * aTint;
    vUV = aUV;
    gl_Position = uViewProj * world;
    vDepth = gl_Position.w; // a perspective projection puts the view-space distance in w
}
)";

// The ambient factor runs from 1.0 for a face pointing up to 0.7 for one pointing down. With fog
// from 80 to 300, a depth of 190 gives f = 0.5, an even mix of lit colour and fog colour. Fog
// leaves alpha untouched, so see-through surfaces still blend.
const char* kMeshFragmentShader = R"(
uniform vec3 uLightDir;   // towards the light
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform vec3 uFog;        // start, end, enabled
uniform sampler2D uTexture; // plain white for untextured meshes
in vec3 vNormal;
in vec4 vColor;
in vec2 vUV;
in float vDepth;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 base = vColor * texture(uTexture, vUV);
    if (base.a < 0.004) {
        discard; // nothing to blend, and no depth to hide what is behind
    }
    vec3 n = normalize(vNormal);
    float diffuse = max(dot(n, uLightDir), 0.0);
    // Brighter ambient from the sky than from the ground keeps shadowed faces readable.
    float sky = 0.85 + 0.15 * n.y;
    vec3 lit = base.rgb * (uAmbient * sky + uLightColor * diffuse);
    if (uFog.z > 0.5) {
        float f = clamp((vDepth - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
        lit = mix(lit, uFogColor, f);
    }
    fragColor = vec4(lit, base.a);
}
)";

glm::vec3 rgb(const Color& c) {
    return {c.r, c.g, c.b};
}

} // namespace

GlRenderer::GlRenderer(GlWindow& window, const GlRendererSettings& settings)
    : Renderer(settings.fontPath), m_window(window) {}

std::unique_ptr<GlRenderer> GlRenderer::create(GlWindow& window, const GlRendererSettings& settings) {
    // Comes first because init() calls OpenGL, which needs a current context.
    window.makeCurrent();
    std::unique_ptr<GlRenderer> renderer(new GlRenderer(window, settings));
    // The unique_ptr destroys the partly built renderer here, while the context is still current.
    if (!renderer->init(settings))
        return nullptr;
    return renderer;
}

bool GlRenderer::init(const GlRendererSettings& settings) {
    const char* version = m_window.glslVersionLine();
    m_program = buildProgram(version, "mesh", kMeshVertexShader, kMeshFragmentShader);
    if (!m_program || !m_ui.init(version, &m_font)) {
        logError("renderer: OpenGL shaders are unusable; no 3D or 2D drawing");
        return false;
    }
    m_uViewProj = glGetUniformLocation(m_program, "uViewProj");
    m_uLightDir = glGetUniformLocation(m_program, "uLightDir");
    m_uLightColor = glGetUniformLocation(m_program, "uLightColor");
    m_uAmbient = glGetUniformLocation(m_program, "uAmbient");
    m_uFogColor = glGetUniformLocation(m_program, "uFogColor");
    m_uFog = glGetUniformLocation(m_program, "uFog");
    glUseProgram(m_program);
    // Sampler uniforms hold a texture unit, not a texture name. The value stays with the program,
    // so setting it once is enough as long as renderFrame() binds mesh textures on unit 0.
    glUniform1i(glGetUniformLocation(m_program, "uTexture"), 0);
    glUseProgram(0);
    glGenBuffers(1, &m_instanceBuffer);
    // Multiplying by white changes nothing, so untextured meshes can share the textured shader.
    const uint8_t white[4] = {255, 255, 255, 255};
    m_whiteTexture = makeTexture(1, 1, white);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    int wanted = settings.msaaSamples;
    // A negative setting means automatic: no multisampling on the software rasterisers named here,
    // where it costs CPU time, and 4 samples elsewhere.
    if (wanted < 0) {
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const std::string renderer = name ? name : "";
        const bool software = renderer.find("llvmpipe") != std::string::npos ||
                              renderer.find("softpipe") != std::string::npos ||
                              renderer.find("SwiftShader") != std::string::npos;
        wanted = software ? 0 : 4;
    }
    // Limited to what the driver offers. A result below 2 would smooth nothing and becomes 0, the
    // value prepareMsaaTarget() reads as "off".
    m_msaaSamples = std::min(wanted, static_cast<int>(maxSamples));
    if (m_msaaSamples < 2)
        m_msaaSamples = 0;

    if (settings.enableImGui) {
        linkStbForImGui();
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr; // no imgui.ini next to the game
        ImGui::StyleColorsDark();
        // m_imgui records whether both back ends started, and later guards the overlay, the event
        // handling and the shutdown.
        m_imgui = ImGui_ImplSDL2_InitForOpenGL(m_window.sdlWindow(), m_window.glContext()) &&
                  ImGui_ImplOpenGL3_Init(version);
        if (!m_imgui) {
            logWarning("renderer: Dear ImGui could not start; the developer overlay is off");
            ImGui::DestroyContext();
        }
    }
    return true;
}

GlRenderer::~GlRenderer() {
    // Keeping 0 waits on all queued fences before the objects those frames use are deleted.
    waitForFramesInFlight(0);
    if (m_imgui) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    // Ids start at 1, hence the <=. Slots already freed are skipped inside releaseMesh().
    for (MeshId id = 1; id <= m_meshes.size(); ++id) {
        releaseMesh(id);
    }
    for (GLuint& texture : m_textures) {
        glDeleteTextures(1, &texture);
    }
    glDeleteTextures(1, &m_whiteTexture);
    releaseMsaaTarget();
    glDeleteBuffers(1, &m_instanceBuffer);
    glDeleteProgram(m_program);
}

void GlRenderer::releaseMsaaTarget() {
    // OpenGL ignores the name 0 when deleting, so this also works when no target exists.
    glDeleteFramebuffers(1, &m_msaaFbo);
    glDeleteRenderbuffers(1, &m_msaaColor);
    glDeleteRenderbuffers(1, &m_msaaDepth);
    m_msaaFbo = m_msaaColor = m_msaaDepth = 0;
    m_msaaSize = {0, 0};
}

bool GlRenderer::prepareMsaaTarget(glm::ivec2 pixelSize) {
    if (m_msaaSamples == 0)
        return false;
    // Rebuilt when the pixel size changes, since the resolve at the end of the frame needs source
    // and window to match.
    if (m_msaaFbo && m_msaaSize == pixelSize)
        return true;
    releaseMsaaTarget();
    glGenFramebuffers(1, &m_msaaFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_msaaFbo);
    glGenRenderbuffers(1, &m_msaaColor);
    glBindRenderbuffer(GL_RENDERBUFFER, m_msaaColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_msaaSamples, GL_RGBA8, pixelSize.x, pixelSize.y);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_msaaColor);
    glGenRenderbuffers(1, &m_msaaDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_msaaDepth);
    // The sample count must equal that of the colour buffer, or the framebuffer is incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_msaaSamples, GL_DEPTH24_STENCIL8, pixelSize.x,
                                     pixelSize.y);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_msaaDepth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        logWarning("renderer: {}x multisampling is not available; drawing without it", m_msaaSamples);
        releaseMsaaTarget();
        // Turns multisampling off for good, so the failed setup and its warning are not repeated
        // each frame.
        m_msaaSamples = 0;
        return false;
    }
    m_msaaSize = pixelSize;
    return true;
}

MeshId GlRenderer::registerMesh(const MeshData& mesh) {
    if (!mesh.valid() || mesh.empty()) {
        logError("renderer: cannot register an empty or inconsistent mesh");
        return 0;
    }
    // Interleaved position, normal, colour, texture coordinates.
    constexpr size_t kFloats = 12;
    std::vector<float> vertices;
    vertices.reserve(mesh.vertexCount() * kFloats);
    for (size_t i = 0; i < mesh.vertexCount(); ++i) {
        // Missing colours become white and missing texture coordinates (0, 0), so all meshes share
        // one vertex layout.
        const glm::vec4 color = mesh.colors.empty() ? glm::vec4(1.0f) : mesh.colors[i];
        const glm::vec2 uv = mesh.uvs.empty() ? glm::vec2(0.0f) : mesh.uvs[i];
        const glm::vec3& p = mesh.positions[i];
        const glm::vec3& n = mesh.normals[i];
        const float v[kFloats] = {p.x,     p.y,     p.z,     n.x,     n.y,  n.z,
                                  color.r, color.g, color.b, color.a, uv.x, uv.y};
        vertices.insert(vertices.end(), v, v + kFloats);
    }
    GpuMesh gpu;
    // A single vertex with alpha below 1 sends the whole mesh to the blended pass; see
    // seeThrough().
    gpu.translucent =
        std::any_of(mesh.colors.begin(), mesh.colors.end(), [](const glm::vec4& c) { return c.a < 1.0f; });
    glGenVertexArrays(1, &gpu.vao);
    glBindVertexArray(gpu.vao);
    glGenBuffers(1, &gpu.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    // Twelve floats make 48 bytes per vertex: position at byte 0, normal at 12, colour at 24,
    // texture coordinates at 40.
    const GLsizei stride = kFloats * sizeof(float);
    for (GLuint a : {0u, 1u, 2u, 8u})
        glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(6 * sizeof(float)));
    glVertexAttribPointer(8, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(10 * sizeof(float)));
    for (GLuint a = 3; a < 8; ++a) {
        glEnableVertexAttribArray(a);
        // A divisor of 1 advances these attributes once per instance. Their pointers are left to
        // submit(), because the offset into the instance buffer differs from draw to draw.
        glVertexAttribDivisor(a, 1);
    }
    glGenBuffers(1, &gpu.ibo);
    // The index buffer binding is stored in the vertex array, so it must happen while gpu.vao is
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    gpu.indexCount = static_cast<GLsizei>(mesh.indices.size());
    // Reuses a freed slot before growing the vector. Slots never move, so other ids stay valid,
    // but the id of a released mesh can later name a new one.
    auto slot = std::find_if(m_meshes.begin(), m_meshes.end(), [](const GpuMesh& m) { return m.vao == 0; });
    if (slot == m_meshes.end()) {
        slot = m_meshes.insert(slot, GpuMesh{});
    }
    *slot = gpu;
    const auto id = static_cast<MeshId>(slot - m_meshes.begin() + 1);
    m_batcher.setMeshBounds(id, mesh.bounds());
    return id;
}

void GlRenderer::releaseMesh(MeshId id) {
    // Id 0, an id out of range and a second release all do nothing.
    if (id == 0 || id > m_meshes.size() || m_meshes[id - 1].vao == 0) {
        return;
    }
    GpuMesh& mesh = m_meshes[id - 1];
    glDeleteVertexArrays(1, &mesh.vao);
    glDeleteBuffers(1, &mesh.vbo);
    glDeleteBuffers(1, &mesh.ibo);
    // Zeroing the vao marks the slot as free for registerMesh().
    mesh = GpuMesh{};
    m_batcher.clearMeshBounds(id);
}

GLuint GlRenderer::makeTexture(int width, int height, const uint8_t* rgba) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The minifying filter below reads mipmaps; without a full chain the texture would be
    // incomplete and not sample its image.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

TextureId GlRenderer::registerTexture(const Image& image) {
    if (!image.valid()) {
        logError("renderer: cannot register an empty or inconsistent texture");
        return 0;
    }
    // A zero name marks a free slot, reused as in registerMesh().
    auto slot = std::find(m_textures.begin(), m_textures.end(), 0u);
    if (slot == m_textures.end()) {
        slot = m_textures.insert(slot, 0u);
    }
    *slot = makeTexture(image.width, image.height, image.rgba.data());
    return static_cast<TextureId>(slot - m_textures.begin() + 1);
}

void GlRenderer::releaseTexture(TextureId id) {
    if (id > 0 && id <= m_textures.size() && m_textures[id - 1] != 0) {
        glDeleteTextures(1, &m_textures[id - 1]);
        // An instance that still carries this id is drawn white by submit() until the slot is used
        // again.
        m_textures[id - 1] = 0;
    }
}

SpriteId GlRenderer::registerSprite(const Image& image) {
    if (!image.valid()) {
        logError("renderer: cannot register an empty or inconsistent sprite");
        return 0;
    }
    // Sprites are stored by the 2D drawer, so their ids are separate from texture ids and the two
    // must not be mixed.
    return m_ui.addSprite(image);
}

namespace {
constexpr size_t kMaxFramesInFlight = 2;
constexpr GLuint64 kFrameWaitNanoseconds = 2'000'000'000;
} // namespace

// Waits on the oldest fences until at most `keep` remain. The flush bit makes sure the fence
// command reaches the GPU, since waiting on an unsent one could not succeed. The timeout bounds
// the wait per fence to two seconds; the fence is dropped afterwards whatever the result.
void GlRenderer::waitForFramesInFlight(size_t keep) {
    while (m_framesInFlight.size() > keep) {
        GLsync oldest = m_framesInFlight.front();
        m_framesInFlight.erase(m_framesInFlight.begin());
        glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, kFrameWaitNanoseconds);
        glDeleteSync(oldest);
    }
}

// Needs a registered mesh id, as 0 would index before the first slot. Either the instance's flag
// or the mesh's own vertex alpha is enough.
bool GlRenderer::seeThrough(const Draw& draw) const {
    return draw.transparent || m_meshes[draw.mesh - 1].translucent;
}

// Expects the instance buffer to be bound to GL_ARRAY_BUFFER, because each glVertexAttribPointer
// call captures the buffer bound at that moment. boundTexture carries the last bound name from
// call to call, to skip repeated binds.
void GlRenderer::submit(const Draw& draw, GLuint& boundTexture) {
    const GpuMesh& mesh = m_meshes[draw.mesh - 1];
    const GLuint texture =
        draw.texture > 0 && draw.texture <= m_textures.size() && m_textures[draw.texture - 1]
            ? m_textures[draw.texture - 1]
            : m_whiteTexture;
    if (texture != boundTexture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        boundTexture = texture;
    }
    glBindVertexArray(mesh.vao);
    // Instance numbering starts at 0 for each draw, so the batch's first record is chosen by
    // shifting the attribute pointers to its byte offset.
    const size_t base = draw.first * sizeof(InstanceData);
    // The model matrix takes four vec4 attributes, one per column, so its columns must open
    // InstanceData in order.
    for (GLuint a = 0; a < 4; ++a)
        glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                              reinterpret_cast<const void*>(base + a * sizeof(glm::vec4)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                          reinterpret_cast<const void*>(base + offsetof(InstanceData, color)));
    glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                            static_cast<GLsizei>(draw.count));
    ++m_stats.drawCalls;
    m_stats.instances += static_cast<int>(draw.count);
    m_stats.triangles += static_cast<int64_t>(mesh.indexCount / 3) * draw.count;
}

void GlRenderer::render(const DrawList& list) {
    // Leaves at most one earlier frame pending, so with the new one there are two. This keeps
    // input delay short when the GPU is slower than the CPU.
    waitForFramesInFlight(kMaxFramesInFlight - 1);
    renderFrame(list);
    // Placed after the frame's commands, so it signals once the GPU has finished them.
    if (GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) {
        m_framesInFlight.push_back(fence);
    }
}

void GlRenderer::renderFrame(const DrawList& list) {
    m_stats = {};
    const glm::ivec2 win = m_window.windowSize();
    const glm::ivec2 px = m_window.pixelSize();
    if (win.x <= 0 || win.y <= 0 || px.x <= 0 || px.y <= 0)
        return; // minimised
    // Framebuffer pixels per window unit: a window 800 wide with 1600 pixels gives sx = 2.
    // Viewports and 2D items are given in window units.
    const float sx = static_cast<float>(px.x) / win.x, sy = static_cast<float>(px.y) / win.y;

    const bool msaa = prepareMsaaTarget(px);
    glBindFramebuffer(GL_FRAMEBUFFER, msaa ? m_msaaFbo : 0);
    // glClear obeys the scissor rectangle and the depth mask, so both are reset before the full
    // clear.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, px.x, px.y);
    glDepthMask(GL_TRUE);
    glClearColor(list.background.r, list.background.g, list.background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    std::vector<const CameraView*> cameras;
    cameras.reserve(list.cameras.size());
    for (const CameraView& c : list.cameras)
        cameras.push_back(&c);
    // Sorts pointers, leaving the list as it is. The stable sort keeps cameras of equal order in
    // list order.
    std::stable_sort(cameras.begin(), cameras.end(), [](auto* a, auto* b) { return a->order < b->order; });

    // Gather every camera's batches first so the instance data goes to the GPU in one upload.
    auto viewportOf = [&](const CameraView& c) {
        return c.viewport.width > 0 && c.viewport.height > 0 ? c.viewport
                                                             : PixelRect{0, 0, float(win.x), float(win.y)};
    };
    m_instanceData.clear();
    m_draws.clear();
    m_cameraDrawEnd.clear();
    for (const CameraView* camera : cameras) {
        const PixelRect vp = viewportOf(*camera);
        m_batcher.build(list, *camera, vp.width / std::max(vp.height, 1.0f));
        m_stats.culledInstances += m_batcher.culledCount();
        for (const MeshBatch& batch : m_batcher.batches()) {
            // The current size of m_instanceData is the index of the batch's first record, so it
            // must be read before the records are appended.
            m_draws.push_back({batch.mesh, static_cast<uint32_t>(m_instanceData.size()), batch.count,
                               batch.texture, batch.transparent});
            for (uint32_t i = 0; i < batch.count; ++i) {
                // A batch is a range in the batcher's order array, which in turn holds indices
                // into list.instances. The records are copied now because the batcher is rebuilt
                // for the next camera.
                const MeshInstance& inst = list.instances[m_batcher.order()[batch.first + i]];
                m_instanceData.push_back({inst.model, inst.color.vec()});
            }
        }
        // A camera's draws run from the previous camera's end to this one. Three draws followed by
        // two give ends 3 and 5, so the second camera issues draws 3 and 4.
        m_cameraDrawEnd.push_back(m_draws.size());
    }
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceBuffer);
    const size_t bytes = m_instanceData.size() * sizeof(InstanceData);
    if (bytes > m_instanceCapacity) {
        // At least doubles, so a slowly growing scene does not reallocate each frame: with
        // capacity 1000, a need of 1200 gives 2000, and a need of 5000 gives 5000.
        m_instanceCapacity = std::max(bytes, m_instanceCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_instanceCapacity), nullptr, GL_STREAM_DRAW);
    } else if (bytes > 0) {
        // Orphan the old storage so the driver need not wait for last frame's draws.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_instanceCapacity), nullptr, GL_STREAM_DRAW);
    }
    if (bytes > 0)
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), m_instanceData.data());

    glUseProgram(m_program);
    // The shader wants the direction towards the light, hence the minus. Normalising a zero vector
    // would give NaN, so light from straight above stands in for it.
    const glm::vec3 toLight =
        -glm::normalize(glm::length(list.light.direction) > 0 ? list.light.direction : glm::vec3(0, -1, 0));
    glUniform3fv(m_uLightDir, 1, glm::value_ptr(toLight));
    const glm::vec3 lightColor = rgb(list.light.color), ambient = rgb(list.light.ambient);
    const glm::vec3 fogColor = rgb(list.fog.color);
    glUniform3fv(m_uLightColor, 1, glm::value_ptr(lightColor));
    glUniform3fv(m_uAmbient, 1, glm::value_ptr(ambient));
    glUniform3fv(m_uFogColor, 1, glm::value_ptr(fogColor));
    glUniform3f(m_uFog, list.fog.startDistance, list.fog.endDistance, list.fog.enabled ? 1.0f : 0.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);

    size_t drawIndex = 0;
    for (size_t ci = 0; ci < cameras.size(); ++ci) {
        const CameraView& camera = *cameras[ci];
        const PixelRect vp = viewportOf(camera);
        const auto x = static_cast<GLint>(std::lround(vp.x * sx));
        // Window y runs down while OpenGL's runs up from the bottom. In a 600 pixel high frame
        // with sy = 1, a view at y 0 with height 300 starts at 300, the upper half.
        const auto y = static_cast<GLint>(std::lround(px.y - (vp.y + vp.height) * sy));
        const auto w = static_cast<GLsizei>(std::lround(vp.width * sx));
        const auto h = static_cast<GLsizei>(std::lround(vp.height * sy));
        glViewport(x, y, w, h);
        // The viewport does not limit glClear; without the scissor, a small view would wipe the
        // views drawn before it.
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        GLbitfield clear = 0;
        if (camera.clearColor) {
            glClearColor(camera.background.r, camera.background.g, camera.background.b, 1.0f);
            clear |= GL_COLOR_BUFFER_BIT;
        }
        if (camera.clearDepth)
            clear |= GL_DEPTH_BUFFER_BIT;
        if (clear)
            glClear(clear);
        // Uses the same aspect ratio as the batcher got, so that culling and drawing agree on what
        // is in view.
        const glm::mat4 viewProj = projectionFor(camera, vp.width / std::max(vp.height, 1.0f)) * camera.view;
        glUniformMatrix4fv(m_uViewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        // Opaque draws first; then the see-through ones over them (a see-through material's batches
        // and translucent meshes such as glass), blended, leaving the depth as it is.
        glActiveTexture(GL_TEXTURE0);
        // A value no texture is expected to have, so the first submit() of the camera binds its
        // texture.
        GLuint boundTexture = ~0u;
        const size_t cameraDrawBegin = drawIndex;
        bool anySeeThrough = false;
        // drawIndex runs on across cameras; see-through draws are noted here and left for the
        // second pass over the same range.
        for (; drawIndex < m_cameraDrawEnd[ci]; ++drawIndex) {
            if (seeThrough(m_draws[drawIndex]))
                anySeeThrough = true;
            else
                submit(m_draws[drawIndex], boundTexture);
        }
        if (anySeeThrough) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // Depth is still tested, so opaque objects hide what lies behind them, but not
            // written, so one see-through surface does not cut out another.
            glDepthMask(GL_FALSE);
            for (size_t d = cameraDrawBegin; d < m_cameraDrawEnd[ci]; ++d)
                if (seeThrough(m_draws[d]))
                    submit(m_draws[d], boundTexture);
            // Must be restored before the next camera, whose depth clear would otherwise have no
            // effect.
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    // Blits obey the scissor too, so the last camera's rectangle would crop the resolve below.
    glDisable(GL_SCISSOR_TEST);
    if (msaa) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_msaaFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Resolves the samples into the window's framebuffer. A multisample resolve needs
        // rectangles of equal size, and depth is not copied because the 2D items drawn next lie
        // over the scene.
        glBlitFramebuffer(0, 0, px.x, px.y, 0, 0, px.x, px.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    m_ui.draw(list.ui, win, px, m_stats);

    if (m_imgui && m_guiCallback) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // The SDL back end takes SDL's idea of the window size, which can be wrong (see GlWindow).
        ImGuiIO& io = ImGui::GetIO();
        // Set after the back end's NewFrame, which writes these fields, and before
        // ImGui::NewFrame, which reads them.
        io.DisplaySize = ImVec2(static_cast<float>(win.x), static_cast<float>(win.y));
        io.DisplayFramebufferScale = ImVec2(sx, sy);
        ImGui::NewFrame();
        m_guiCallback();
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
}

// Returns the back buffer with the top row first, so call it after render() and before the buffers
// are swapped; after a swap its content is undefined. A minimised window gives an empty image.
Image GlRenderer::readPixels() const {
    Image image;
    const glm::ivec2 px = m_window.pixelSize();
    if (px.x <= 0 || px.y <= 0)
        return image;
    image.width = px.x;
    image.height = px.y;
    image.rgba.resize(static_cast<size_t>(px.x) * px.y * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> raw(image.rgba.size());
    glReadPixels(0, 0, px.x, px.y, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    const size_t row = static_cast<size_t>(px.x) * 4;
    for (int y = 0; y < px.y; ++y) // GL rows start at the bottom
        std::memcpy(&image.rgba[static_cast<size_t>(y) * row], &raw[static_cast<size_t>(px.y - 1 - y) * row],
                    row);
    // Blending can leave alpha below 1 in the framebuffer, which would show up as holes in a saved
    // picture.
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 255;
    return image;
}

bool GlRenderer::screenshot(const std::string& pngPath) {
    return writePng(pngPath, readPixels());
}

// Returns true when the overlay wants the event, so the caller can keep it from the game. The
// window handles each event first, with or without an overlay.
bool GlRenderer::processEvent(const SDL_Event& event) {
    m_window.handleEvent(event);
    if (!m_imgui)
        return false;
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    const bool mouse = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP ||
                       event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEWHEEL;
    const bool keyboard = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT;
    return (mouse && io.WantCaptureMouse) || (keyboard && io.WantCaptureKeyboard);
}

} // namespace eng
