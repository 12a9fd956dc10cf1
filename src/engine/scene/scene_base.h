#pragma once
#include "engine/scene/scene_loader.h"

#include <memory>
#include <string>

namespace eng {

/// A scene file may be another scene with changes: "base" names a scene file of assets/scenes
/// whose objects come first, "objects" adds more, and "overrides" changes objects of the base by
/// their path from a root, with the keys a template copy's overrides take ("active", "position",
/// "rotation", "scale", "tag", "name", and "components": {"Type": {"field": value, "enabled": false}}):
///
///     {"format": 1, "base": "main_menu.json",
///      "overrides": {"Menu": {"components": {"MainMenus": {"startOnLevelSelection": true}}}},
///      "objects": [{"name": "BackKey", "components": [{"type": "SelectionScreenBackHandler"}]}]}
///
/// A base may have a base of its own. Returns the scene to build (the same document when it has no
/// base), or null with the error (the file, the override's path and its key) when the base is
/// missing or broken, the bases form a loop, or an override names nothing the base has. The result
/// is checked further when it is built.
std::shared_ptr<Json> expandSceneBase(std::shared_ptr<Json> doc, const std::string& file, LoadError* error);

} // namespace eng
