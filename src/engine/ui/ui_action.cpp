/*
 * Parses button actions from JSON, checks them at load time and runs them on a click. fromJson()
 * resolves the target, finds the operation and compares the argument kinds, throwing FieldError on
 * a mismatch. invoke() looks the operation up again, because the target or its components may have
 * changed since loading, and turns exceptions into a logged text. Both go through findActionOp()
 * for component operations, so they follow the same matching rule.
 */
#include "engine/ui/ui_action.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace eng {

namespace {

// Compares the name with the type and then each base in turn; a null type matches nothing.
bool typeIsOrDerives(const TypeInfo* type, const std::string& name) {
    for (const TypeInfo* t = type; t; t = t->base) {
        if (t->name == name) {
            return true;
        }
    }
    return false;
}

// These texts complete the sentence "argument N of 'op' should be ..." in checkArgs().
const char* kindName(ParamKind k) {
    switch (k) {
    case ParamKind::Bool:
        return "true or false";
    case ParamKind::Int:
        return "a whole number";
    case ParamKind::Float:
        return "a number";
    case ParamKind::String:
        return "a text";
    case ParamKind::Object:
        return "an object reference {\"ref\": \"path\"}";
    default:
        return "a value";
    }
}

// Int is strict while Float is not: 2 fits both, but 2.0 fits only Float. An Object parameter
// takes a reference or a plain null, and a reference fits no other kind.
bool argFits(const ArgValue& a, ParamKind k) {
    switch (k) {
    case ParamKind::Bool:
        return !a.isObject && a.value.is_boolean();
    case ParamKind::Int:
        return !a.isObject && a.value.is_number_integer();
    case ParamKind::Float:
        return !a.isObject && a.value.is_number();
    case ParamKind::String:
        return !a.isObject && a.value.is_string();
    case ParamKind::Object:
        return a.isObject || a.value.is_null();
    default:
        return !a.isObject;
    }
}

void checkArgs(const std::vector<ParamKind>& params, const std::vector<ArgValue>& args,
               const std::string& op) {
    // The count is checked first, so args[i] below stays in range.
    if (params.size() != args.size()) {
        throw FieldError("operation '" + op + "' takes " + std::to_string(params.size()) +
                         " argument(s), got " + std::to_string(args.size()));
    }
    for (size_t i = 0; i < params.size(); ++i) {
        if (!argFits(args[i], params[i])) {
            // Arguments are numbered from 1 for the reader: [1] for GameObject.SetActive gives
            // "argument 1 of 'GameObject.SetActive' should be true or false".
            throw FieldError("argument " + std::to_string(i + 1) + " of '" + op + "' should be " +
                             kindName(params[i]));
        }
    }
}

/// The operations every object has, apart from its components': "GameObject.SetActive" (bool).
constexpr const char* kObjectType = "GameObject";
bool isObjectOp(const std::string& typeName) {
    return typeName == kObjectType;
}
// invoke() calls setActive() for the GameObject type without looking at the operation's name, so
// another operation accepted here needs its own branch there.
void checkObjectOp(const std::string& op, const std::vector<ArgValue>& args, const std::string& full) {
    if (op != "SetActive") {
        throw FieldError("an object has no operation '" + op +
                         "' (GameObject.SetActive is the one there is)");
    }
    checkArgs({ParamKind::Bool}, args, full);
}

// Gives "HUD: Hud.CloseCurrentDialog" for an action with all its parts; an empty path or type is
// left out with its separator.
std::string describeTarget(const UiAction& a) {
    std::string s = a.targetPath.empty() ? std::string() : a.targetPath + ": ";
    return s + (a.typeName.empty() ? a.op : a.typeName + "." + a.op);
}

} // namespace

// Searches the components in order and returns the first match. A component of the right type
// without the operation does not end the search, since a later one may have it. Disabled
// components count too; destroyed ones do not. `component` is written only on success and `why`
// only on failure, and either may be null.
const OpInfo* findActionOp(const GameObject& object, const std::string& typeName, const std::string& op,
                           Component** component, std::string* why) {
    bool typeSeen = false;
    for (const auto& c : object.components()) {
        if (c->isDestroyed() || !c->type()) {
            continue;
        }
        if (!typeName.empty() && !typeIsOrDerives(c->type(), typeName)) {
            continue;
        }
        // Lets the failure text tell a missing component from a component that lacks the
        // operation.
        typeSeen = true;
        if (const OpInfo* info = c->type()->findOp(op)) {
            if (component) {
                *component = c.get();
            }
            return info;
        }
    }
    if (why) {
        if (!typeName.empty() && !typeSeen) {
            *why = "object '" + object.path() + "' has no component '" + typeName + "'";
        } else if (!typeName.empty()) {
            *why = "component '" + typeName + "' has no operation '" + op + "'";
        } else {
            *why = "object '" + object.path() + "' has no component with an operation '" + op + "'";
        }
    }
    return nullptr;
}

std::string UiAction::invoke(const Registry& registry) const {
    std::string error;
    try {
        // The path, not the reference, decides whether the action is static, so a target that has
        // gone is reported below instead of being looked up as a static class.
        if (targetPath.empty()) {
            const StaticOpInfo* s = registry.findStatic(typeName, op);
            if (!s) {
                error = "no static operation '" + typeName + "." + op + "'";
            } else {
                s->invoke(args);
            }
        } else if (GameObject* o = target.get(); o && isObjectOp(typeName)) {
            // at() throws on an empty argument list, which ends up as a "failed: ..." text below.
            o->setActive(ArgCodec<bool>::from(args.at(0)));
        } else if (o) {
            Component* c = nullptr;
            // When nothing matches, the reason goes straight into `error` and the call is skipped.
            const OpInfo* info = findActionOp(*o, typeName, op, &c, &error);
            if (info) {
                info->invoke(*c, args);
            }
        } else {
            error = "the target object is gone";
        }
    } catch (const FieldError& e) {
        error = e.what();
    } catch (const std::exception& e) {
        error = std::string("failed: ") + e.what();
    }
    if (!error.empty()) {
        error = "button action " + describeTarget(*this) + ": " + error;
        logError("{}", error);
    }
    return error;
}

Json FieldCodec<UiAction>::toJson(const UiAction& a) {
    Json j = Json::object();
    if (!a.targetPath.empty()) {
        GameObject* o = a.target.get();
        // Prefers the object's current path, so a target renamed or moved since loading is saved
        // where it is now.
        j["target"] = o ? o->path() : a.targetPath;
    }
    j["op"] = a.typeName.empty() ? a.op : a.typeName + "." + a.op;
    Json args = Json::array();
    for (const ArgValue& v : a.args) {
        if (v.isObject) {
            GameObject* o = v.object.get();
            args.push_back(Json{{"ref", o ? Json(o->path()) : Json()}});
        } else {
            args.push_back(v.value);
        }
    }
    j["args"] = std::move(args);
    return j;
}

void FieldCodec<UiAction>::fromJson(const Json& j, UiAction& a, LoadContext& ctx) {
    if (!j.is_object()) {
        throw FieldError("expected an action {\"target\": \"path\", \"op\": \"Operation\", \"args\": [...]}");
    }
    // Unknown keys are refused so that a misspelt "args" is not silently dropped.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() != "target" && it.key() != "op" && it.key() != "args") {
            throw FieldError("unknown key '" + it.key() + "' in an action (expected target, op, args)");
        }
    }
    // contains() has to come first: reading a missing key of a const Json with [] is undefined.
    if (!j.contains("op") || !j["op"].is_string() || j["op"].get<std::string>().empty()) {
        throw FieldError("an action needs \"op\": \"Operation\" or \"Type.Operation\"");
    }
    // Everything is collected in `out` and moved to `a` at the end, so a failed load leaves `a` as
    // it was.
    UiAction out;
    const std::string full = j["op"].get<std::string>();
    // Splits at the last dot: "Hud.CloseCurrentDialog" gives type "Hud" and operation
    // "CloseCurrentDialog", and "A.B.C" gives "A.B" and "C". "Hud." leaves no operation and is
    // refused below.
    const size_t dot = full.rfind('.');
    if (dot != std::string::npos) {
        out.typeName = full.substr(0, dot);
        out.op = full.substr(dot + 1);
    } else {
        out.op = full;
    }
    if (out.op.empty()) {
        throw FieldError("an action's \"op\" has no operation name after the type");
    }
    if (j.contains("args")) {
        const Json& args = j["args"];
        if (!args.is_array()) {
            throw FieldError("an action's \"args\" must be an array");
        }
        for (size_t i = 0; i < args.size(); ++i) {
            ArgValue v;
            const Json& arg = args[i];
            if (arg.is_object()) {
                if (arg.size() != 1 || !arg.contains("ref") || !arg["ref"].is_string()) {
                    throw FieldError("argument " + std::to_string(i + 1) +
                                     ": an object argument is written {\"ref\": \"object/path\"}");
                }
                v.isObject = true;
                try {
                    v.object = ObjectRef(ctx.resolveObject(arg["ref"].get<std::string>()));
                } catch (const FieldError& e) {
                    // Rethrown to add which argument held the bad path.
                    throw FieldError("argument " + std::to_string(i + 1) + ": " + e.what());
                }
            } else {
                v.value = arg;
            }
            out.args.push_back(std::move(v));
        }
    }
    // A null target counts as none, which leads to the static branch.
    if (j.contains("target") && !j["target"].is_null()) {
        if (!j["target"].is_string()) {
            throw FieldError("an action's \"target\" must be an object path");
        }
        out.targetPath = j["target"].get<std::string>();
        GameObject* o = ctx.resolveObject(out.targetPath);
        out.target = ObjectRef(o);
        if (isObjectOp(out.typeName)) {
            checkObjectOp(out.op, out.args, full);
            a = std::move(out);
            return;
        }
        std::string why;
        // The component found is not kept; this only proves that the operation exists and gives
        // its parameter kinds.
        const OpInfo* info = findActionOp(*o, out.typeName, out.op, nullptr, &why);
        if (!info) {
            throw FieldError(why);
        }
        checkArgs(info->params, out.args, full);
    } else {
        if (out.typeName.empty()) {
            throw FieldError("an action without a \"target\" must name a static \"Class.Operation\"");
        }
        Engine* engine = Engine::current();
        // Without a current engine, `s` is null and the action fails like an unknown operation.
        const StaticOpInfo* s = engine ? engine->registry().findStatic(out.typeName, out.op) : nullptr;
        if (!s) {
            throw FieldError("no static operation '" + full + "'");
        }
        checkArgs(s->params, out.args, full);
    }
    a = std::move(out);
}

} // namespace eng
