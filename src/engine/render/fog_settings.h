#pragma once
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/render/active_list.h"
#include "engine/render/draw_list.h"

namespace eng {

/// Scene-wide linear distance fog. The first enabled one applies; with none there is no fog.
///
/// Fields: `fogEnabled`, `color`, `start`, `end` (metres from the camera).
class FogSettings : public Component {
public:
    bool fogEnabled = true;
    Color color{0.7f, 0.8f, 0.9f, 1.0f};
    float startDistance = 80.0f;
    float endDistance = 300.0f;

    Fog fog() const { return {fogEnabled, color, startDistance, endDistance}; }

    void onEnabled() override;
    void onDisabled() override;
    ~FogSettings() override;
    static void describe(TypeBuilder<FogSettings>& t);

private:
    template <typename>
    friend class ActiveList;
    const Engine* m_listedIn = nullptr;
    int m_activeSlot = -1;
};

} // namespace eng
