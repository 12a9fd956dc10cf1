/*
 * Shares font loading and text measuring between back ends, and provides a headless back end that
 * counts a frame instead of drawing it. Registration turns meshes and textures into ids backed by
 * slots, and render() pushes the draw list through the same batching a drawing back end would
 * need, adding up draw calls, instances, triangles and culled instances. The mesh slots hold
 * triangle counts, so render() can price a batch from its mesh id alone. render() also keeps a
 * clear colour, which screenshot() later writes out as a flat image.
 */
#include "engine/render/renderer.h"

#include "engine/core/log.h"
#include "engine/render/ui_batch_key.h"

#include <algorithm>

namespace eng {

Renderer::Renderer(const std::string& fontPath) {
    m_font.loadFile(fontPath);
}

Renderer::~Renderer() = default;

glm::vec2 Renderer::measureText(std::string_view text, float sizePx, float wrapWidth) const {
    return m_font.measure(text, sizePx, wrapWidth);
}

NullRenderer::NullRenderer(glm::ivec2 windowSize, const std::string& fontPath)
    : Renderer(fontPath), m_windowSize(windowSize) {}

// Ids are slot index plus one, which leaves 0 free to mean failure. The first released slot is
// reused before the list grows: after registering three meshes and releasing id 2, the next mesh
// gets id 2 again, so a caller must drop an id once it is released.
MeshId NullRenderer::registerMesh(const MeshData& mesh) {
    if (!mesh.valid() || mesh.empty()) {
        logError("renderer: cannot register an empty or inconsistent mesh");
        return 0;
    }
    auto freeSlot = std::find(m_meshTriangles.begin(), m_meshTriangles.end(), -1);
    if (freeSlot == m_meshTriangles.end()) {
        // insert() may reallocate, so the iterator has to be taken from its result.
        freeSlot = m_meshTriangles.insert(freeSlot, 0);
    }
    *freeSlot = static_cast<int64_t>(mesh.triangleCount());
    const auto id = static_cast<MeshId>(freeSlot - m_meshTriangles.begin() + 1);
    m_batcher.setMeshBounds(id, mesh.bounds());
    return id;
}

// Id 0 and ids beyond the list are ignored, and releasing the same id twice in a row changes
// nothing. Slots are marked and not erased, because erasing would shift the ids of later meshes.
void NullRenderer::releaseMesh(MeshId id) {
    if (id > 0 && id <= m_meshTriangles.size()) {
        m_meshTriangles[id - 1] = -1;
        m_batcher.clearMeshBounds(id);
    }
}

TextureId NullRenderer::registerTexture(const Image& image) {
    if (!image.valid()) {
        logError("renderer: cannot register an empty or inconsistent texture");
        return 0;
    }
    auto freeSlot = std::find(m_textures.begin(), m_textures.end(), false);
    if (freeSlot == m_textures.end()) {
        freeSlot = m_textures.insert(freeSlot, false);
    }
    *freeSlot = true;
    return static_cast<TextureId>(freeSlot - m_textures.begin() + 1);
}

void NullRenderer::releaseTexture(TextureId id) {
    if (id > 0 && id <= m_textures.size()) {
        m_textures[id - 1] = false;
    }
}

size_t NullRenderer::meshCount() const {
    return static_cast<size_t>(
        std::count_if(m_meshTriangles.begin(), m_meshTriangles.end(), [](int64_t t) { return t >= 0; }));
}

size_t NullRenderer::textureCount() const {
    return static_cast<size_t>(std::count(m_textures.begin(), m_textures.end(), true));
}

SpriteId NullRenderer::registerSprite(const Image& image) {
    if (!image.valid()) {
        logError("renderer: cannot register an empty or inconsistent sprite");
        return 0;
    }
    // Sprites have no release call, so their ids simply count up from 1 and are not reused.
    return static_cast<SpriteId>(++m_spriteCount);
}

void NullRenderer::render(const DrawList& list) {
    m_stats = {};
    InstanceBatcher& batcher = m_batcher;
    std::vector<const CameraView*> cameras;
    for (const CameraView& c : list.cameras)
        cameras.push_back(&c);
    // Sorting pointers leaves the caller's list untouched, and a stable sort keeps cameras of
    // equal order in list order.
    std::stable_sort(cameras.begin(), cameras.end(), [](auto* a, auto* b) { return a->order < b->order; });
    m_lastClear = cameras.empty() ? list.background : cameras.front()->background;
    for (const CameraView* camera : cameras) {
        // A viewport without a positive width and height means the whole window. The height is
        // held to at least 1 so that the aspect ratio never divides by zero.
        const PixelRect vp = camera->viewport.width > 0 && camera->viewport.height > 0
                                 ? camera->viewport
                                 : PixelRect{0, 0, float(m_windowSize.x), float(m_windowSize.y)};
        batcher.build(list, *camera, vp.width / std::max(vp.height, 1.0f));
        m_stats.drawCalls += static_cast<int>(batcher.batches().size());
        m_stats.culledInstances += batcher.culledCount();
        for (const MeshBatch& b : batcher.batches()) {
            m_stats.instances += static_cast<int>(b.count);
            m_stats.triangles += m_meshTriangles[b.mesh - 1] * b.count;
        }
    }
    // Consecutive items with the same texture key share one draw call, and a clip item ends the
    // run. Two texts with equal keys cost one call, but two with a clip between them.
    bool open = false;
    uint32_t key = 0;
    for (const UiItem& item : list.ui) {
        if (std::holds_alternative<UiClip>(item)) {
            open = false;
            continue;
        }
        int quads = 0;
        if (const auto* text = std::get_if<UiText>(&item)) {
            // Spaces take up layout room but produce no quad.
            for (const GlyphPlacement& g : m_font.layoutInRect(*text).glyphs)
                quads += g.codepoint != U' ' ? 1 : 0;
        } else {
            quads = 1;
        }
        // An item without quads, such as a text of spaces, neither starts a draw call nor breaks
        // the current run.
        if (quads == 0)
            continue;
        if (!open || uiTextureKey(item) != key) {
            ++m_stats.drawCalls;
            open = true;
            key = uiTextureKey(item);
        }
        m_stats.uiQuads += quads;
        m_stats.triangles += 2 * quads;
    }
}

bool NullRenderer::screenshot(const std::string& pngPath) {
    Image image;
    image.width = std::max(m_windowSize.x, 1);
    image.height = std::max(m_windowSize.y, 1);
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    // Adding 0.5 before the cast rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    const uint8_t px[4] = {static_cast<uint8_t>(std::clamp(m_lastClear.r, 0.0f, 1.0f) * 255.0f + 0.5f),
                           static_cast<uint8_t>(std::clamp(m_lastClear.g, 0.0f, 1.0f) * 255.0f + 0.5f),
                           static_cast<uint8_t>(std::clamp(m_lastClear.b, 0.0f, 1.0f) * 255.0f + 0.5f), 255};
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        std::copy(px, px + 4, image.rgba.begin() + static_cast<std::ptrdiff_t>(i));
    return writePng(pngPath, image);
}

} // namespace eng
