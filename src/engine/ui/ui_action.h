#pragma once
#include "engine/core/registry.h"

#include <string>
#include <vector>

namespace eng {

/// One thing a button does when clicked: call a public operation on the first component of the
/// target object whose type has it, or show or hide the target object itself. In scene files:
///
///     {"target": "HUD", "op": "ChangeVehicleControls", "args": [2]}
///     {"target": "HUD", "op": "Hud.CloseCurrentDialog", "args": [{"ref": "HUD/Canvas/Pause"}]}
///     {"op": "AdInitializer.MoreAppsButtonPress"}
///     {"target": "Canvas/Help", "op": "GameObject.SetActive", "args": [true]}
///
/// "Type.Operation" picks the component type (its own name or a base type's); without a target,
/// "Class.Operation" names a static operation. An argument is a JSON value or {"ref": "object/path"}
/// for an object argument. Target, operation and arguments are checked when the file loads.
struct UiAction {
    ObjectRef target;
    /// The target's path as written, kept for messages once the target is gone.
    std::string targetPath;
    /// Component type or static class; empty picks the first component with the operation.
    std::string typeName;
    std::string op;
    std::vector<ArgValue> args;

    /// Runs the action; returns an error text (also logged), or empty on success. Never throws.
    std::string invoke(const Registry& registry) const;
};

/// Finds the operation an action names on `object` (the first matching component); null when none,
/// with the reason in `why`.
const OpInfo* findActionOp(const GameObject& object, const std::string& typeName, const std::string& op,
                           Component** component, std::string* why);

template <>
struct FieldCodec<UiAction> {
    static Json toJson(const UiAction& a);
    static void fromJson(const Json& j, UiAction& a, LoadContext& ctx);
};

} // namespace eng
