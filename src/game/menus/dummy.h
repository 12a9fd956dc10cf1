#pragma once
#include "engine/core/registry.h"

namespace game {

/// Test script: when started, hands a sample scene to the loading indicator.
class dummy : public eng::Component {
public:
    void onStart() override;
    static void describe(eng::TypeBuilder<dummy>& t) { t.name("dummy"); }
};

} // namespace game
