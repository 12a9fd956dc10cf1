#pragma once
#include "engine/core/registry.h"

#include <string>

namespace game {

/// Opens a scene by name through the in-game loading scene.
class ZorvApplication {
public:
    static void LoadLevel(std::string name);
};

/// The in-game loading scene's relay: opens the scene whose name was stored for it.
class ZorvInGameLoading : public eng::Component {
public:
    void onStart() override;
    static void describe(eng::TypeBuilder<ZorvInGameLoading>& t) { t.name("ZorvInGameLoading"); }
};

} // namespace game
