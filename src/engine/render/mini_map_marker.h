#pragma once
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/render/active_list.h"
#include "engine/render/draw_list.h"

#include <string>

namespace eng {

/// A mark on the mini-map at its object: a flat `shape` ("disc", "square" or "arrow", pointing
/// along the object's heading) `size` metres across, in `color`, `heightOffset` metres above the
/// object, on the mini-map layer only (the main views never show it). With an `icon` (a UI sprite
/// name such as "icon:bus_front") the mark is that sprite instead, `iconSizePx` pixels wide and
/// tinted by `color`, drawn at the object's place in every mini-map view (needs a UiSystem for the
/// sprites; without one the shape is drawn).
class MiniMapMarker : public Component {
public:
    std::string shape = "disc";
    Color color{1.0f, 0.85f, 0.1f, 1.0f};
    float size = 8.0f;
    float heightOffset = 3.0f;
    std::string icon;
    float iconSizePx = 20.0f;

    /// Takes the marker off the map at once (it is not drawn from this frame on) and destroys it.
    void remove();
    bool removed() const { return m_removed; }
    /// Mesh name of the shape (see MeshLibrary).
    std::string meshName() const;
    /// The marker's model matrix for an object drawn at `world`.
    glm::mat4 model(const glm::mat4& world) const;

    void onEnabled() override;
    void onDisabled() override;
    ~MiniMapMarker() override;
    static void describe(TypeBuilder<MiniMapMarker>& t);

private:
    template <typename>
    friend class ActiveList;
    const Engine* m_listedIn = nullptr;
    int m_activeSlot = -1;
    bool m_removed = false;
};

} // namespace eng
