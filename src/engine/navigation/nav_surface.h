#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/navigation/nav_system.h"

#include <glm/glm.hpp>
#include <vector>

namespace eng {

/// Marks its object as walkable ground of one navigation area. The walkable part is a flat rectangle
/// in the object's local XZ plane: `size` wide (local X) and deep (local Z), centred on the local
/// origin, lying at local y = `height`. The object's world transform (position, rotation, scale)
/// places it, so a unit box scaled to a slab of road gets `size` (1, 1) and `height` 0.5 to make its
/// top face walkable.
///
/// Surfaces are read when the navigation system bakes (when a scene has loaded); only surfaces that
/// are enabled on active objects count, and changing one afterwards has no effect until the next
/// bake. Every surface of an area goes into that area's one navmesh.
class NavSurface : public Component {
public:
    /// 0 sidewalk (pedestrians), 1 road (vehicles).
    NavArea area = NavArea::Sidewalk;
    /// Width (local X) and depth (local Z) of the rectangle, in local units.
    glm::vec2 size{10.0f, 10.0f};
    /// Local y of the walkable rectangle.
    float height = 0.0f;

    /// Appends the rectangle's two triangles, in world space, tagged with this surface's area. A
    /// surface with an unknown area, a non-positive or non-finite size, or a transform that is not
    /// finite adds nothing and logs an error.
    void appendTriangles(std::vector<NavTriangle>& out) const;

    static void describe(TypeBuilder<NavSurface>& t) {
        t.name("NavSurface").field("area", &NavSurface::area).field("size", &NavSurface::size);
        t.field("height", &NavSurface::height);
    }
};

} // namespace eng
