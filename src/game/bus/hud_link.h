#pragma once
#include "engine/core/registry.h"

#include <initializer_list>
#include <string_view>

namespace eng {
class Engine;
class GameObject;
} // namespace eng

namespace game {

/// The stop talks to the HUD through its registered operations, so it works with whichever
/// component on the "HUD"-tagged object provides them.
namespace hud_link {

/// The active object tagged "HUD", or null.
eng::GameObject* findHud(const eng::Engine& engine);

/// Calls `operation` with `args` on the first component of `hud` whose type has it. False (logged
/// once per operation name) when the object is missing or nothing on it has the operation.
bool call(eng::GameObject* hud, std::string_view operation, std::initializer_list<eng::Json> args = {});

} // namespace hud_link
} // namespace game
