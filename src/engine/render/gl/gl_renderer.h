#pragma once
#include "engine/render/gl/gl_ui_pass.h"
#include "engine/render/gl/gl_window.h"
#include "engine/render/instance_batcher.h"
#include "engine/render/renderer.h"

#include <epoxy/gl.h>
#include <memory>
#include <vector>

union SDL_Event;

namespace eng {

struct GlRendererSettings {
    std::string fontPath = kDefaultFontPath;
    /// Sets up Dear ImGui (SDL2 + OpenGL3 back ends) so the GUI callback can draw with it.
    bool enableImGui = true;
    /// Samples per pixel for the 3D views (smooth polygon edges); 0 or 1 turns it off. -1 chooses:
    /// 4 on a GPU, off on a software rasteriser (llvmpipe), where it would cost 3-4x the frame time.
    int msaaSamples = -1;
};

/// OpenGL renderer for a GlWindow: flat-shaded low-poly meshes, textured or plain, lit by one
/// directional light with ambient and fog, drawn with one instanced draw call per mesh and texture
/// per camera (transparent ones last, blended); then the 2D pass and Dear ImGui.
class GlRenderer : public Renderer {
public:
    /// Builds the shaders; logs and returns nullptr when they fail.
    static std::unique_ptr<GlRenderer> create(GlWindow& window, const GlRendererSettings& settings = {});
    ~GlRenderer() override;

    MeshId registerMesh(const MeshData& mesh) override;
    SpriteId registerSprite(const Image& image) override;
    void releaseMesh(MeshId id) override;
    TextureId registerTexture(const Image& image) override;
    void releaseTexture(TextureId id) override;
    void render(const DrawList& list) override;
    void present() override { m_window.swapBuffers(); }
    bool screenshot(const std::string& pngPath) override;
    /// Reads the frame just rendered (before present) into an image, rows from the top.
    Image readPixels() const;
    glm::ivec2 windowSize() const override { return m_window.windowSize(); }
    glm::ivec2 pixelSize() const override { return m_window.pixelSize(); }

    /// Passes an SDL event to the window (its size) and to ImGui; returns true when ImGui wants the
    /// mouse or keyboard for it.
    bool processEvent(const SDL_Event& event);
    bool imGuiActive() const { return m_imgui; }

private:
    explicit GlRenderer(GlWindow& window, const GlRendererSettings& settings);
    bool init(const GlRendererSettings& settings);
    /// Makes the multisampled target match the drawable size; false when multisampling is off.
    bool prepareMsaaTarget(glm::ivec2 pixelSize);
    void releaseMsaaTarget();
    void renderFrame(const DrawList& list);
    /// Waits until at most `keep` earlier frames are still being drawn.
    void waitForFramesInFlight(size_t keep);
    static GLuint makeTexture(int width, int height, const uint8_t* rgba);

    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
        bool translucent = false; // some vertex colour has alpha below one: drawn blended, after the rest
    };
    struct InstanceData {
        glm::mat4 model;
        glm::vec4 color;
    };
    struct Draw {
        MeshId mesh;
        uint32_t first;
        uint32_t count;
        TextureId texture;
        bool transparent;
    };
    /// Whether a draw is blended over the opaque ones (a see-through material or a translucent mesh).
    bool seeThrough(const Draw& draw) const;
    /// Draws one batch, binding its texture unless it is bound already.
    void submit(const Draw& draw, GLuint& boundTexture);

    GlWindow& m_window;
    GLuint m_program = 0;
    GLint m_uViewProj = -1, m_uLightDir = -1, m_uLightColor = -1, m_uAmbient = -1;
    GLint m_uFogColor = -1, m_uFog = -1;
    GLuint m_instanceBuffer = 0;
    size_t m_instanceCapacity = 0;
    std::vector<GpuMesh> m_meshes;  // indexed by id - 1; vao 0 once released
    std::vector<GLuint> m_textures; // indexed by id - 1; 0 once released
    GLuint m_whiteTexture = 0;
    std::vector<InstanceData> m_instanceData;
    std::vector<Draw> m_draws;
    std::vector<size_t> m_cameraDrawEnd;
    InstanceBatcher m_batcher;
    GlUiPass m_ui;
    bool m_imgui = false;
    int m_msaaSamples = 0;
    GLuint m_msaaFbo = 0, m_msaaColor = 0, m_msaaDepth = 0;
    glm::ivec2 m_msaaSize{0, 0};
    /// Fences of the frames handed to the GPU and maybe not drawn yet, oldest first. A frame waits
    /// for all but the last before it starts: without presenting (offscreen runs), nothing else
    /// stops the CPU from queueing frames faster than a software rasteriser draws them, each with its
    /// own copies of the buffers, and memory grows without end.
    std::vector<GLsync> m_framesInFlight;
};

} // namespace eng
