#pragma once
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/render/active_list.h"
#include "engine/render/draw_list.h"

namespace eng {

/// The scene's sun: shines along its object's forward (+Z) axis. When several are enabled, the
/// first one enabled lights the scene; with none, the renderer's default light is used.
///
/// Fields: `color`, `intensity` (multiplies the colour), `ambient` (light reaching every face).
class DirectionalLightSource : public Component {
public:
    Color color{0.7f, 0.68f, 0.62f, 1.0f};
    float intensity = 1.0f;
    Color ambient{0.58f, 0.6f, 0.66f, 1.0f};

    /// The light for the draw list, shining along the object's forward axis.
    DirectionalLight light() const;

    void onEnabled() override;
    void onDisabled() override;
    ~DirectionalLightSource() override;
    static void describe(TypeBuilder<DirectionalLightSource>& t);

private:
    template <typename>
    friend class ActiveList;
    const Engine* m_listedIn = nullptr;
    int m_activeSlot = -1;
};

} // namespace eng
