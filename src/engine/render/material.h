#pragma once
#include "engine/core/color.h"
#include "engine/render/image.h"

#include <memory>

namespace eng {

/// Surface settings of one renderer: a main colour, an image as main texture, and whether the
/// surface is see-through. Every MeshRenderer owns its own material, so changing it changes only
/// that renderer; a texture is shared, never copied, and is replaced (not changed) at run time.
class Material {
public:
    /// Colour multiplied with the mesh's vertex colours (and the texture).
    const Color& mainColor() const { return m_mainColor; }
    void setMainColor(const Color& color) { m_mainColor = color; }
    /// The image drawn over the mesh by its texture coordinates, or null.
    const std::shared_ptr<const Image>& mainTexture() const { return m_mainTexture; }
    void setMainTexture(std::shared_ptr<const Image> texture) { m_mainTexture = std::move(texture); }
    /// Blended over what is behind it by its alpha (texture alpha times colour alpha).
    bool transparent() const { return m_transparent; }
    void setTransparent(bool transparent) { m_transparent = transparent; }
    bool operator==(const Material&) const = default;

private:
    Color m_mainColor{};
    std::shared_ptr<const Image> m_mainTexture;
    bool m_transparent = false;
};

} // namespace eng
