#pragma once
#include "engine/render/draw_list.h"
#include "engine/render/font.h"
#include "engine/render/image.h"
#include "engine/render/instance_batcher.h"
#include "engine/scene/mesh_data.h"

#include <functional>
#include <glm/glm.hpp>
#include <span>
#include <string>
#include <string_view>

namespace eng {

/// What the last frame cost.
struct RenderStats {
    int drawCalls = 0;
    int64_t triangles = 0;
    int instances = 0;       ///< 3D instances drawn, over all cameras, after culling
    int culledInstances = 0; ///< instances outside a camera's view
    int uiQuads = 0;         ///< 2D rectangles and glyphs
};

/// Draws what a frame's DrawList asks for. Back ends: GlRenderer (window or offscreen) and
/// NullRenderer (headless: sizes and stats only). Text metrics are shared by both so UI layout is
/// the same with and without a display.
class Renderer {
public:
    /// Loads the UI font from `fontPath`; a missing font is logged and text measures as zero.
    explicit Renderer(const std::string& fontPath = kDefaultFontPath);
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Uploads a mesh; returns its id (never 0), or 0 for an invalid mesh.
    virtual MeshId registerMesh(const MeshData& mesh) = 0;
    /// Uploads an RGBA sprite; returns its id (never 0), or 0 for an invalid image.
    virtual SpriteId registerSprite(const Image& image) = 0;
    /// Frees a mesh; its id may be given out again.
    virtual void releaseMesh(MeshId id) = 0;
    /// Uploads an RGBA texture for meshes; returns its id (never 0), or 0 for an invalid image.
    virtual TextureId registerTexture(const Image& image) = 0;
    virtual void releaseTexture(TextureId id) = 0;
    /// Size in pixels of the text at `sizePx`; wraps at spaces when wrapWidth > 0.
    glm::vec2 measureText(std::string_view text, float sizePx, float wrapWidth = 0.0f) const;
    /// Draws one frame (all cameras, then the 2D list, then the GUI callback).
    virtual void render(const DrawList& list) = 0;
    /// Shows the frame just rendered (swaps buffers in a window).
    virtual void present() {}
    /// Writes the frame just rendered (call before present) to a PNG file.
    virtual bool screenshot(const std::string& pngPath) = 0;
    /// Window size in window coordinates (what the 2D list uses).
    virtual glm::ivec2 windowSize() const = 0;
    /// Size of the drawable in pixels (larger than windowSize on high-DPI screens).
    virtual glm::ivec2 pixelSize() const = 0;
    /// Called once per frame inside an immediate-mode GUI frame, when the back end has one.
    void setGuiCallback(std::function<void()> callback) { m_guiCallback = std::move(callback); }

    const RenderStats& lastFrameStats() const { return m_stats; }
    const Font& font() const { return m_font; }
    /// Replaces the UI font; returns false (keeping no font) when it cannot be loaded.
    bool loadFont(const std::string& path) { return m_font.loadFile(path); }

protected:
    RenderStats m_stats;
    Font m_font;
    std::function<void()> m_guiCallback;
};

/// Renderer for headless runs: remembers meshes and sizes, counts what a frame would draw and draws
/// nothing.
class NullRenderer : public Renderer {
public:
    explicit NullRenderer(glm::ivec2 windowSize = {1280, 720},
                          const std::string& fontPath = kDefaultFontPath);

    MeshId registerMesh(const MeshData& mesh) override;
    SpriteId registerSprite(const Image& image) override;
    void releaseMesh(MeshId id) override;
    TextureId registerTexture(const Image& image) override;
    void releaseTexture(TextureId id) override;
    void render(const DrawList& list) override;
    /// Writes an image filled with the last frame's first clear colour (there is nothing else).
    bool screenshot(const std::string& pngPath) override;
    glm::ivec2 windowSize() const override { return m_windowSize; }
    glm::ivec2 pixelSize() const override { return m_windowSize; }
    void setWindowSize(glm::ivec2 size) { m_windowSize = size; }
    /// Meshes and textures registered and not released.
    size_t meshCount() const;
    size_t textureCount() const;

private:
    glm::ivec2 m_windowSize;
    std::vector<int64_t> m_meshTriangles; // indexed by id - 1; -1 once released
    std::vector<bool> m_textures;         // indexed by id - 1: still registered
    InstanceBatcher m_batcher;
    int m_spriteCount = 0;
    Color m_lastClear{0, 0, 0, 1};
};

} // namespace eng
