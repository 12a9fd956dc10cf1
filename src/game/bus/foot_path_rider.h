#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace game {

/// Marks an object as a foot-path rider in scenes; no behaviour of its own.
class FootPathRider : public eng::Component {
public:
    static void describe(eng::TypeBuilder<FootPathRider>& t) { t.name("FootPathRider"); }
};

} // namespace game
