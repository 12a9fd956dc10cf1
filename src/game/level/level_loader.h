#pragma once
#include "engine/core/registry.h"

#include <vector>

namespace game {

class HUD;

/// Sets a level up when the gameplay scene opens: puts the bus at the chosen level's start point,
/// asks the HUD for the objective dialog and creates the level's content from its template.
class LevelLoader : public eng::Component {
public:
    eng::Ref<HUD> HUD_Script;
    /// Template of level i in slot i.
    std::vector<eng::TemplateRef> levelsArray;
    /// The player's bus.
    eng::ObjectRef currentVehicle;
    /// Its child i is the start point of level i.
    eng::ObjectRef vehiclePositions;

    void onCreated() override;
    void onStart() override;

    /// The level content made at start, or null.
    eng::GameObject* levelContent() const { return m_content.get(); }

    static void describe(eng::TypeBuilder<LevelLoader>& t);

private:
    int chosenLevel() const;
    eng::ObjectRef m_content;
};

} // namespace game
