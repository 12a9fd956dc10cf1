#pragma once
#include "engine/render/draw_list.h"
#include "engine/render/font.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"

#include <epoxy/gl.h>
#include <unordered_map>
#include <vector>

namespace eng {

/// Draws the 2D list: anti-aliased rounded rectangles from a distance function in the fragment shader,
/// tinted sprites, horizontal/vertical/radial fills and text from a distance-field glyph atlas. Items
/// are batched into one draw call until the sprite or the clip rectangle changes.
class GlUiPass {
public:
    GlUiPass() = default;
    ~GlUiPass();
    GlUiPass(const GlUiPass&) = delete;
    GlUiPass& operator=(const GlUiPass&) = delete;

    bool init(const char* versionLine, const Font* font);
    SpriteId addSprite(const Image& image);
    void draw(const std::vector<UiItem>& items, glm::ivec2 windowSize, glm::ivec2 pixelSize,
              RenderStats& stats);

private:
    struct Vertex {
        float x, y;         // window position
        float lx, ly;       // position relative to the rectangle's centre, unrotated
        float hx, hy;       // half size of the rectangle
        float u, v;         // atlas coordinates (glyphs)
        float r, g, b, a;   // colour
        float radius, mode; // corner radius; 0 shape, 1 sprite, 2 glyph
        float fillMode, fillAmount;
        float fillOrigin, fillClockwise;
    };
    struct Glyph {
        bool drawable = false;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        glm::vec2 offset{0.0f}; // at the atlas size
        glm::vec2 size{0.0f};
    };

    const Glyph& glyph(char32_t codepoint);
    void resetAtlas();
    void addRect(const UiRect& rect);
    void addText(const UiText& text);
    void flush(RenderStats& stats);

    const Font* m_font = nullptr;
    GLuint m_program = 0, m_vao = 0, m_vbo = 0, m_ibo = 0, m_atlas = 0, m_white = 0;
    GLint m_uScreen = -1, m_uPixelScale = -1;
    std::vector<Vertex> m_vertices;
    std::unordered_map<SpriteId, GLuint> m_sprites;
    SpriteId m_nextSprite = 1;
    SpriteId m_batchSprite = 0;
    std::unordered_map<char32_t, Glyph> m_glyphs;
    int m_shelfX = 0, m_shelfY = 0, m_shelfHeight = 0;
    bool m_atlasFullLogged = false;
    float m_pixelScale = 1.0f;
};

} // namespace eng
