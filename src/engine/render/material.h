#pragma once
#include "engine/core/color.h"

namespace eng {

/// Surface settings of one renderer. Every MeshRenderer owns its own material, so changing it
/// changes only that renderer.
class Material {
public:
    /// Colour multiplied with the mesh's vertex colours.
    const Color& mainColor() const { return m_mainColor; }
    void setMainColor(const Color& color) { m_mainColor = color; }
    bool operator==(const Material&) const = default;

private:
    Color m_mainColor{};
};

} // namespace eng
