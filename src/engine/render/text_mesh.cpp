#include "engine/render/text_mesh.h"

#include "engine/core/engine.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/text_image.h"

#include <algorithm>

namespace eng {

namespace {

/// Letters are drawn this many texture pixels per font-size unit, so a small font stays crisp.
constexpr float kPixelsPerFontUnit = 8.0f;
constexpr int kPadding = 2;

/// Fraction of the text's width and height left of and above the origin for an anchor.
glm::vec2 anchorShare(TextAnchor anchor) {
    const int i = static_cast<int>(anchor);
    return {static_cast<float>(i % 3) * 0.5f, static_cast<float>(i / 3) * 0.5f};
}

} // namespace

TextMesh::Built TextMesh::wanted() const {
    return {text, font.name, fontSize, characterSize, anchor, alignment, color};
}

MeshRenderer& TextMesh::renderer() {
    MeshRenderer* r = getComponent<MeshRenderer>();
    if (!r) {
        r = gameObject().addComponent<MeshRenderer>();
    }
    return *r;
}

void TextMesh::onCreated() {
    renderer();
}

void TextMesh::applyLetters(MeshRenderer& r) {
    // A material put on the renderer later brings its colour; the letters stay the text's own.
    if (r.material().mainTexture() != m_letters) {
        r.material().setMainTexture(m_letters);
    }
    r.setTransparent(true);
}

void TextMesh::rebuild() {
    m_built = wanted();
    m_everBuilt = true;
    const std::shared_ptr<const Font> f = font.font ? font.font : defaultFont();
    const float rasterPx = std::max(fontSize, 1) * kPixelsPerFontUnit;
    auto letters = std::make_shared<Image>(textImage(*f, text, rasterPx, color, alignment, kPadding));
    m_letters = letters;
    const float metresPerPixel =
        std::max(fontSize, 1) * characterSize * 0.1f / std::max(f->lineHeight(rasterPx), 1.0f);
    m_size = glm::vec2(letters->width, letters->height) * metresPerPixel;
    const glm::vec2 share = anchorShare(anchor);
    // Corners from the text's top left: x grows to the reading right, the object's -X.
    const float left = share.x * m_size.x, top = share.y * m_size.y;
    auto mesh = std::make_shared<MeshData>();
    const glm::vec2 corners[4] = {
        {0, 0}, {1, 0}, {1, 1}, {0, 1}}; // top left, top right, bottom right, bottom left
    for (const glm::vec2& c : corners) {
        mesh->positions.push_back({left - c.x * m_size.x, top - c.y * m_size.y, 0.0f});
        mesh->normals.push_back({0, 0, -1});
        mesh->uvs.push_back(c);
    }
    mesh->indices = {0, 2, 1, 0, 3, 2}; // counter-clockwise seen from -Z
    MeshRenderer& r = renderer();
    r.setMeshData(mesh);
    applyLetters(r);
}

void TextMesh::onLateUpdate() {
    if (!m_everBuilt || wanted() != m_built) {
        rebuild();
        return;
    }
    applyLetters(renderer());
}

void TextMesh::describe(TypeBuilder<TextMesh>& t) {
    t.name("TextMesh").field("text", &TextMesh::text).field("font", &TextMesh::font);
    t.field("fontSize", &TextMesh::fontSize).field("characterSize", &TextMesh::characterSize);
    t.field("anchor", &TextMesh::anchor)
        .field("alignment", &TextMesh::alignment)
        .field("color", &TextMesh::color);
    t.op("setText", &TextMesh::setText);
}

} // namespace eng
