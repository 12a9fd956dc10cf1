/*
 * Draws a list of 2D items (rectangles, sprites, text, clip changes) in order, using as few draw
 * calls as that order allows. draw walks the list while addRect and addText append four vertices
 * per quad to m_vertices; flush uploads them and issues one indexed draw. One shader serves every
 * quad, picking plain, sprite or glyph by a mode stored in the vertices, so a batch ends only at a
 * sprite change, a clip item, a nearly full index buffer or the end of the list. Glyphs are
 * rendered into a shared atlas on first use. init has to succeed before anything is drawn.
 */
#include "engine/render/gl/gl_ui_pass.h"

#include "engine/core/log.h"
#include "engine/render/gl/gl_shader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace eng {

namespace {

constexpr int kAtlasSize = 1024;
constexpr float kGlyphPx = 40.0f; // glyphs are stored at this size and scaled by the distance field
constexpr int kGlyphPadding = 5;
// Sets the size of the index buffer built in init, so a batch must not hold more quads than this:
// 16384 quads are 65536 vertices and 98304 indices.
constexpr size_t kMaxQuads = 16384;

// Positions arrive in window units with y down and are flipped for GL: on an 800x600 window (0, 0)
// becomes (-1, 1) and (800, 600) becomes (1, -1). Shape and fill are flat because they hold modes
// and settings, equal at all four corners, that must not be interpolated.
const char* kVertexShader = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aLocal;
layout(location = 2) in vec2 aHalf;
layout(location = 3) in vec2 aUv;
layout(location = 4) in vec4 aColor;
layout(location = 5) in vec4 aShape;
layout(location = 6) in vec2 aFill;
uniform vec2 uScreen;
out vec2 vLocal;
out vec2 vHalf;
out vec2 vUv;
out vec4 vColor;
flat out vec4 vShape;
flat out vec2 vFill;
void main() {
    vLocal = aLocal;
    vHalf = aHalf;
    vUv = aUv;
    vColor = aColor;
    vShape = aShape;
    vFill = aFill;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// Mode 2 is a glyph, 1 a sprite, 0 a plain box; the tests at 1.5 and 0.5 sit between those floats.
// Box edges turn a signed distance into coverage: times uPixelScale it is in device pixels, and
// the 0.5 offset centres a one-pixel ramp on the edge. Linear fills do the same along one axis: a
// box 100 units wide at scale 1 with amount 0.25 has coverage 0.5 at t = 0.25 and 0 at t = 0.26.
// Glyph outlines lie at 0.5 in the distance field, with fwidth fitting the ramp to the drawn size.
const char* kFragmentShader = R"(
uniform sampler2D uAtlas;
uniform sampler2D uSprite;
uniform float uPixelScale;
in vec2 vLocal;
in vec2 vHalf;
in vec2 vUv;
in vec4 vColor;
flat in vec4 vShape;
flat in vec2 vFill;
layout(location = 0) out vec4 fragColor;

const float TAU = 6.2831853;

float roundBox(vec2 p, vec2 halfSize, float r) {
    vec2 q = abs(p) - halfSize + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

void main() {
    vec4 color = vColor;
    float mode = vShape.y;
    if (mode > 1.5) {
        float d = texture(uAtlas, vUv).r;
        float w = max(fwidth(d) * 0.7, 1e-3);
        color.a *= smoothstep(0.5 - w, 0.5 + w, d);
    } else {
        float r = min(vShape.x, min(vHalf.x, vHalf.y));
        color.a *= clamp(0.5 - roundBox(vLocal, vHalf, r) * uPixelScale, 0.0, 1.0);
        vec2 t = vLocal / (2.0 * vHalf) + 0.5; // 0..1 across the rectangle, y down
        if (mode > 0.5)
            color *= texture(uSprite, t);
        int fillMode = int(vShape.z + 0.5);
        float amount = vShape.w;
        if (fillMode == 1) {
            float s = vFill.x > 0.5 ? 1.0 - t.x : t.x;
            color.a *= clamp((amount - s) * 2.0 * vHalf.x * uPixelScale + 0.5, 0.0, 1.0);
        } else if (fillMode == 2) {
            float s = vFill.x > 0.5 ? t.y : 1.0 - t.y;
            color.a *= clamp((amount - s) * 2.0 * vHalf.y * uPixelScale + 0.5, 0.0, 1.0);
        } else if (fillMode == 3 && amount < 1.0) {
            // Angle clockwise on screen from the origin side (0 top, 1 right, 2 bottom, 3 left).
            float a = atan(vLocal.x, -vLocal.y) - vFill.x * 0.25 * TAU;
            if (vFill.y < 0.5)
                a = -a;
            a = mod(a, TAU);
            float fillAngle = amount * TAU;
            float inside = a <= fillAngle ? min(a, fillAngle - a) : -min(a - fillAngle, TAU - a);
            float dist = length(vLocal) * sin(clamp(inside, -0.25 * TAU, 0.25 * TAU));
            color.a *= amount <= 0.0 ? 0.0 : clamp(dist * uPixelScale + 0.5, 0.0, 1.0);
        }
    }
    if (color.a <= 0.0)
        discard;
    fragColor = color;
}
)";

} // namespace

// Frees the sprite textures too, so ids from addSprite end with the pass. The GL context must
// still be current.
GlUiPass::~GlUiPass() {
    for (auto& [id, texture] : m_sprites)
        glDeleteTextures(1, &texture);
    glDeleteTextures(1, &m_atlas);
    glDeleteTextures(1, &m_white);
    glDeleteBuffers(1, &m_vbo);
    glDeleteBuffers(1, &m_ibo);
    glDeleteVertexArrays(1, &m_vao);
    glDeleteProgram(m_program);
}

// Keeps the font pointer without taking ownership, so the font has to outlive the pass. A shader
// failure returns false before any buffer or texture is made.
bool GlUiPass::init(const char* versionLine, const Font* font) {
    m_font = font;
    m_program = buildProgram(versionLine, "2D", kVertexShader, kFragmentShader);
    if (!m_program)
        return false;
    m_uScreen = glGetUniformLocation(m_program, "uScreen");
    m_uPixelScale = glGetUniformLocation(m_program, "uPixelScale");
    glUseProgram(m_program);
    // Sampler units are stored in the program, so setting them once is enough; flush must keep
    // binding the atlas to unit 0 and the sprite to unit 1.
    glUniform1i(glGetUniformLocation(m_program, "uAtlas"), 0);
    glUniform1i(glGetUniformLocation(m_program, "uSprite"), 1);

    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    glGenBuffers(1, &m_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    const GLsizei stride = sizeof(Vertex);
    // glVertexAttribPointer records the buffer bound at the time of the call, so m_vbo has to be
    // bound before these run.
    auto attrib = [&](GLuint location, GLint size, size_t offset) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offset));
    };
    attrib(0, 2, offsetof(Vertex, x));
    attrib(1, 2, offsetof(Vertex, lx));
    attrib(2, 2, offsetof(Vertex, hx));
    attrib(3, 2, offsetof(Vertex, u));
    attrib(4, 4, offsetof(Vertex, r));
    // Reads four floats in a row as aShape: radius, mode, fillMode, fillAmount. Reordering those
    // fields in Vertex would break the shader without any compile error.
    attrib(5, 4, offsetof(Vertex, radius));
    attrib(6, 2, offsetof(Vertex, fillOrigin));
    std::vector<uint32_t> indices;
    indices.reserve(kMaxQuads * 6);
    // Two triangles per quad, sharing the diagonal from corner 0 to corner 2. Quad 1 gets 4, 5, 6,
    // 6, 7, 4. The pattern depends only on the quad's position, so the buffer is filled once.
    for (uint32_t q = 0; q < kMaxQuads; ++q)
        for (uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u})
            indices.push_back(q * 4 + i);
    glGenBuffers(1, &m_ibo);
    // The vertex array remembers this binding, which is why it is made before the array is
    // unbound; flush then needs no index buffer bind.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &m_white);
    glBindTexture(GL_TEXTURE_2D, m_white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps, and without them this one-level texture would
    // be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glGenTextures(1, &m_atlas);
    resetAtlas();
    return true;
}

// Texture, glyph map and shelf cursor are reset together: a cached glyph kept past the clearing
// would point at empty texels. Zero reads as far outside an outline, so unused space draws
// nothing.
void GlUiPass::resetAtlas() {
    glBindTexture(GL_TEXTURE_2D, m_atlas);
    std::vector<uint8_t> zeros(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, zeros.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_glyphs.clear();
    m_shelfX = m_shelfY = m_shelfHeight = 0;
}

// Expects four bytes per pixel in image.rgba. Mipmaps keep sprites smooth when drawn smaller than
// their image, and clamping stops opposite edges from blending into each other.
SpriteId GlUiPass::addSprite(const Image& image) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const SpriteId id = m_nextSprite++;
    m_sprites[id] = texture;
    return id;
}

// Looks the character up in the cache and renders it into the atlas on a miss. Characters with no
// pixels or no room are cached as well, so they are not rendered again on each use.
const GlUiPass::Glyph& GlUiPass::glyph(char32_t codepoint) {
    auto it = m_glyphs.find(codepoint);
    if (it != m_glyphs.end())
        return it->second;
    Glyph g;
    GlyphSdf sdf;
    if (m_font && m_font->renderSdf(codepoint, kGlyphPx, kGlyphPadding, sdf) && sdf.width > 0 &&
        sdf.height > 0) {
        // Glyphs fill shelves from left to right with a texel between them, so linear filtering
        // does not pick up a neighbour. At x 1000 a glyph 30 wide needs 1031 texels, so it starts
        // a new shelf below the tallest glyph of the current one.
        if (m_shelfX + sdf.width + 1 > kAtlasSize) {
            m_shelfX = 0;
            m_shelfY += m_shelfHeight + 1;
            m_shelfHeight = 0;
        }
        // Tested after the shelf change, so it sees the final position; the width test catches a
        // glyph too wide even for an empty shelf.
        if (m_shelfY + sdf.height + 1 > kAtlasSize || sdf.width + 1 > kAtlasSize) {
            if (!m_atlasFullLogged)
                logWarning("renderer: glyph atlas is full; further new characters are not drawn");
            m_atlasFullLogged = true;
        } else {
            // This may run while quads wait in m_vertices: it writes only unused texels, and flush
            // binds both textures again before drawing.
            glBindTexture(GL_TEXTURE_2D, m_atlas);
            // Rows are tightly packed single bytes; with GL's default alignment of 4, a glyph 21
            // wide would be read as if its rows were 24 bytes long.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, m_shelfX, m_shelfY, sdf.width, sdf.height, GL_RED,
                            GL_UNSIGNED_BYTE, sdf.pixels.data());
            g.drawable = true;
            // Taken from the cursor before it moves on: x 512 with width 32 gives u0 0.5 and u1
            // 0.53125.
            g.u0 = static_cast<float>(m_shelfX) / kAtlasSize;
            g.v0 = static_cast<float>(m_shelfY) / kAtlasSize;
            g.u1 = static_cast<float>(m_shelfX + sdf.width) / kAtlasSize;
            g.v1 = static_cast<float>(m_shelfY + sdf.height) / kAtlasSize;
            g.offset = sdf.offset;
            g.size = {static_cast<float>(sdf.width), static_cast<float>(sdf.height)};
            m_shelfX += sdf.width + 1;
            m_shelfHeight = std::max(m_shelfHeight, sdf.height);
        }
    }
    return m_glyphs.emplace(codepoint, g).first->second;
}

// Rotates the corners about the centre but passes the unrotated offsets along, so the shader works
// out corners and fills in the box's own axes. With y down, a positive angle turns clockwise on
// screen.
void GlUiPass::addRect(const UiRect& rect) {
    const float hx = rect.rect.width * 0.5f, hy = rect.rect.height * 0.5f;
    const float cx = rect.rect.x + hx, cy = rect.rect.y + hy;
    // At scale 2 this is 1 window unit, or 2 device pixels, per side. hx and hy stay ungrown, so
    // the visible edge keeps its true place.
    const float grow = 1.0f / m_pixelScale + 0.5f; // room for the anti-aliased edge
    const float angle = glm::radians(rect.rotationDegrees);
    const float c = std::cos(angle), s = std::sin(angle);
    // An unknown sprite id falls back to a plain coloured box.
    const float mode = rect.sprite != 0 && m_sprites.count(rect.sprite) ? 1.0f : 0.0f;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& k : corners) {
        const float lx = k[0] * (hx + grow), ly = k[1] * (hy + grow);
        Vertex v{};
        v.x = cx + lx * c - ly * s;
        v.y = cy + lx * s + ly * c;
        v.lx = lx;
        v.ly = ly;
        v.hx = hx;
        v.hy = hy;
        v.r = rect.color.r;
        v.g = rect.color.g;
        v.b = rect.color.b;
        v.a = rect.color.a;
        v.radius = std::max(rect.cornerRadius, 0.0f);
        v.mode = mode;
        v.fillMode = static_cast<float>(rect.fillMode);
        v.fillAmount = std::clamp(rect.fillAmount, 0.0f, 1.0f);
        // Linear fills take any origin above 0 as the far side, right or top instead of left or
        // bottom; the radial fill counts it in quarter turns.
        v.fillOrigin = static_cast<float>(std::clamp(rect.fillOrigin, 0, 3));
        v.fillClockwise = rect.fillClockwise ? 1.0f : 0.0f;
        m_vertices.push_back(v);
    }
}

void GlUiPass::addText(const UiText& text) {
    const TextLayout layout = m_font->layoutInRect(text);
    // Glyph offsets and sizes are stored at kGlyphPx, so 20 px text scales them by 0.5.
    const float k = text.sizePx / kGlyphPx;
    for (const GlyphPlacement& placement : layout.glyphs) {
        if (m_vertices.size() / 4 >= kMaxQuads)
            break; // an absurdly long text is cut rather than overrunning the index buffer
        const Glyph& g = glyph(placement.codepoint);
        if (!g.drawable)
            continue;
        // Baselines on whole device pixels keep horizontal strokes sharp.
        const float baseline = std::round(placement.pen.y * m_pixelScale) / m_pixelScale;
        const float x0 = placement.pen.x + g.offset.x * k, y0 = baseline + g.offset.y * k;
        const float x1 = x0 + g.size.x * k, y1 = y0 + g.size.y * k;
        const float quad[4][4] = {
            {x0, y0, g.u0, g.v0}, {x1, y0, g.u1, g.v0}, {x1, y1, g.u1, g.v1}, {x0, y1, g.u0, g.v1}};
        for (const auto& q : quad) {
            Vertex v{};
            v.x = q[0];
            v.y = q[1];
            v.u = q[2];
            v.v = q[3];
            v.hx = v.hy = 1.0f;
            v.r = text.color.r;
            v.g = text.color.g;
            v.b = text.color.b;
            v.a = text.color.a;
            // The glyph branch of the shader reads neither half size nor fill, so only the mode
            // matters here.
            v.mode = 2.0f;
            m_vertices.push_back(v);
        }
    }
}

// Relies on draw having bound the program and vertex array. Does nothing on an empty batch, so
// callers need not check first.
void GlUiPass::flush(RenderStats& stats) {
    if (m_vertices.empty())
        return;
    const size_t quads = m_vertices.size() / 4;
    glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    // Giving the buffer new storage each time spares the driver from waiting for earlier draws
    // that still read the old contents.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertices.size() * sizeof(Vertex)),
                 m_vertices.data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE1);
    auto it = m_sprites.find(m_batchSprite);
    glBindTexture(GL_TEXTURE_2D, it != m_sprites.end() ? it->second : m_white);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_atlas);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    stats.triangles += static_cast<int64_t>(quads) * 2;
    stats.uiQuads += static_cast<int>(quads);
    m_vertices.clear();
}

// Later items cover earlier ones, as there is no depth test. On return blending is left on and
// depth testing and culling off, so whatever draws next must set its own state.
void GlUiPass::draw(const std::vector<UiItem>& items, glm::ivec2 windowSize, glm::ivec2 pixelSize,
                    RenderStats& stats) {
    if (items.empty() || windowSize.x <= 0 || windowSize.y <= 0)
        return;
    m_pixelScale = static_cast<float>(pixelSize.x) / static_cast<float>(windowSize.x);
    glViewport(0, 0, pixelSize.x, pixelSize.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    // Alpha uses a source factor of ONE so an opaque target stays opaque: 0.5 over 1 gives 0.5 +
    // 0.5 = 1, where SRC_ALPHA would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m_program);
    glUniform2f(m_uScreen, static_cast<float>(windowSize.x), static_cast<float>(windowSize.y));
    glUniform1f(m_uPixelScale, m_pixelScale);
    glBindVertexArray(m_vao);
    m_batchSprite = 0;
    const float sx = m_pixelScale, sy = static_cast<float>(pixelSize.y) / static_cast<float>(windowSize.y);
    for (const UiItem& item : items) {
        if (const auto* clip = std::get_if<UiClip>(&item)) {
            // Waiting quads belong to the previous clip and must be drawn before the scissor
            // changes.
            flush(stats);
            if (clip->enabled) {
                glEnable(GL_SCISSOR_TEST);
                const auto x = static_cast<GLint>(std::floor(clip->rect.x * sx));
                // GL measures the scissor from the bottom: in a drawable 600 high at scale 1, a
                // clip at y 100 with height 50 starts at 450. Sizes are held at 0 or above because
                // glScissor rejects negative ones.
                const auto y =
                    static_cast<GLint>(std::floor(pixelSize.y - (clip->rect.y + clip->rect.height) * sy));
                glScissor(x, y, static_cast<GLsizei>(std::max(0.0f, std::ceil(clip->rect.width * sx))),
                          static_cast<GLsizei>(std::max(0.0f, std::ceil(clip->rect.height * sy))));
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            continue;
        }
        const auto* rect = std::get_if<UiRect>(&item);
        const auto* text = std::get_if<UiText>(&item);
        // Besides saving work, this keeps zero sizes from the shader, which divides by the half
        // size.
        if (rect && (rect->rect.width <= 0 || rect->rect.height <= 0 || rect->color.a <= 0))
            continue;
        if (text && (text->text.empty() || text->color.a <= 0 || !m_font->valid()))
            continue;
        // Text shares key 0 with plain boxes, so labels and their backgrounds can go in one draw
        // call.
        const SpriteId key = rect ? rect->sprite : 0;
        // Must come before m_batchSprite changes, since flush binds the sprite of the quads
        // already collected.
        if (key != m_batchSprite)
            flush(stats);
        m_batchSprite = key;
        if (rect)
            addRect(*rect);
        else
            addText(*text);
        // Past 16128 quads the batch is drawn now, so the next item starts with at least 256 free.
        if (m_vertices.size() / 4 + 256 > kMaxQuads)
            flush(stats);
    }
    flush(stats);
    // A clip still enabled at the end of the list would otherwise cut off later drawing.
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

} // namespace eng
