/*
 * Models the small part of Android that the game talks to: the intent, player and plug-in classes
 * and their objects. Callers hold numbered references, which hand() issues and entity() resolves
 * through m_refs. Each entry point resolves its reference, records the call, and then either
 * answers from the model, passes the effect to a hook of the derived bridge, or reports the call
 * through unsupported(). The mutex guards the tables and is released before a hook runs, so a hook
 * may call back into the bridge.
 */
#include "engine/platform/simulated_android_bridge.h"

namespace eng {

namespace {

bool isText(const JavaValue& v) {
    return v.kind() == JavaValue::Kind::String;
}

} // namespace

// A missing extra and an empty one look the same to the caller.
std::string SimulatedAndroidBridge::Intent::extra(const std::string& key) const {
    auto it = extras.find(key);
    return it == extras.end() ? std::string() : it->second;
}

std::string SimulatedAndroidBridge::Call::text() const {
    std::string s = kind + " " + target;
    if (!member.empty()) {
        s += "." + member;
    }
    // These kinds take no argument list, so they get no brackets: "release intent", but "call
    // activity.startActivity(...)". Other kinds show the brackets even when empty.
    if (kind != "findClass" && kind != "release" && kind != "retain" && kind != "classOf" &&
        kind != "getStatic") {
        s += "(";
        for (size_t i = 0; i < args.size(); ++i) {
            s += (i ? ", " : "") + args[i];
        }
        s += ")";
    }
    return s;
}

// Classes are named by their Java class name, objects by a short label. The result ends up as the
// target in the call record.
const char* SimulatedAndroidBridge::nameOf(Kind kind) {
    switch (kind) {
    case Kind::IntentClass:
        return android::kIntentClass;
    case Kind::PlayerClass:
        return android::kPlayerClass;
    case Kind::PluginClass:
        return android::kImmersivePluginClass;
    case Kind::Intent:
        return "intent";
    case Kind::Activity:
        return "activity";
    case Kind::Plugin:
        return "plugin";
    }
    return "?";
}

// Each call issues a new id, even for an entity that already has one, so every reference handed
// out has to be released separately. A null entity gives a null reference and uses up no id.
JavaRef SimulatedAndroidBridge::hand(const EntityPtr& entity) {
    if (!entity) {
        return {};
    }
    std::lock_guard lock(m_mutex);
    const JavaRef ref{m_nextRef++};
    m_refs[ref.id] = entity;
    return ref;
}

// An id that was released or never issued gives null. The shared pointer keeps the entity alive
// for the caller even if its reference is released meanwhile.
SimulatedAndroidBridge::EntityPtr SimulatedAndroidBridge::entity(JavaRef ref) const {
    std::lock_guard lock(m_mutex);
    auto it = m_refs.find(ref.id);
    return it == m_refs.end() ? nullptr : it->second;
}

// Despite the name this also serves the activity and the plug-in object. There is one entity per
// kind, made on first use and kept in m_singletons, so it survives the release of its references.
SimulatedAndroidBridge::EntityPtr SimulatedAndroidBridge::classEntity(Kind kind) {
    std::lock_guard lock(m_mutex);
    EntityPtr& e = m_singletons[kind];
    if (!e) {
        e = std::make_shared<Entity>(Entity{kind, nullptr});
    }
    return e;
}

// Returns a copy of the entry so that the caller can still pass it to unsupported() once it knows
// that the model has no answer.
SimulatedAndroidBridge::Call SimulatedAndroidBridge::record(std::string kind, std::string target,
                                                            std::string member, const JavaArgs& args) {
    Call c{std::move(kind), std::move(target), std::move(member), {}};
    for (const JavaValue& a : args) {
        c.args.push_back(a.describe());
    }
    std::lock_guard lock(m_mutex);
    m_calls.push_back(c);
    return c;
}

JavaRef SimulatedAndroidBridge::findClass(const std::string& className) {
    Call c = record("findClass", className, "", {});
    if (className == android::kIntentClass) {
        return hand(classEntity(Kind::IntentClass));
    }
    if (className == android::kPlayerClass) {
        return hand(classEntity(Kind::PlayerClass));
    }
    // With the plug-in switched off its class is looked up in vain, and the call is reported as
    // unsupported like that of an unknown class.
    if (className == android::kImmersivePluginClass && m_pluginAvailable) {
        return hand(classEntity(Kind::PluginClass));
    }
    unsupported(c);
    return {};
}

JavaRef SimulatedAndroidBridge::newObject(const std::string& className, const JavaArgs& args) {
    Call c = record("new", className, "", args);
    // An intent can be made empty or with its action as a single text; any other arguments are
    // unsupported.
    if (className == android::kIntentClass && (args.empty() || (args.size() == 1 && isText(args[0])))) {
        auto intent = std::make_shared<Intent>();
        if (!args.empty()) {
            intent->action = args[0].asString();
        }
        return hand(std::make_shared<Entity>(Entity{Kind::Intent, intent}));
    }
    unsupported(c);
    return {};
}

JavaValue SimulatedAndroidBridge::getStatic(JavaRef javaClass, const std::string& field) {
    EntityPtr cls = entity(javaClass);
    Call c = record("getStatic", cls ? nameOf(cls->kind) : "null", field, {});
    if (cls && cls->kind == Kind::IntentClass) {
        static const std::map<std::string, const char*> kConstants = {
            {"ACTION_SEND", android::kActionSend},     {"ACTION_CHOOSER", android::kActionChooser},
            {"EXTRA_SUBJECT", android::kExtraSubject}, {"EXTRA_TEXT", android::kExtraText},
            {"EXTRA_INTENT", android::kExtraIntent},   {"EXTRA_TITLE", android::kExtraTitle}};
        auto it = kConstants.find(field);
        if (it != kConstants.end()) {
            return JavaValue(it->second);
        }
    }
    if (cls && cls->kind == Kind::PlayerClass && field == android::kCurrentActivityField) {
        // A missing activity is a normal answer, a null value, and is not reported as unsupported.
        return m_activityAvailable ? JavaValue(hand(classEntity(Kind::Activity))) : JavaValue();
    }
    unsupported(c);
    return {};
}

JavaValue SimulatedAndroidBridge::callStatic(JavaRef javaClass, const std::string& method,
                                             const JavaArgs& args) {
    EntityPtr cls = entity(javaClass);
    Call c = record("callStatic", cls ? nameOf(cls->kind) : "null", method, args);
    if (cls && cls->kind == Kind::IntentClass && method == "createChooser" && args.size() == 2) {
        EntityPtr target = entity(args[0].asRef());
        if (target && target->kind == Kind::Intent && isText(args[1])) {
            auto chooser = std::make_shared<Intent>();
            chooser->action = android::kActionChooser;
            // The chooser gets its own copy of the intent, so changing the original afterwards
            // does not alter what the chooser offers.
            chooser->target = std::make_shared<const Intent>(*target->intent);
            chooser->extras[android::kExtraTitle] = args[1].asString();
            return hand(std::make_shared<Entity>(Entity{Kind::Intent, chooser}));
        }
    }
    if (cls && cls->kind == Kind::PluginClass && method == "instance" && args.empty()) {
        return hand(classEntity(Kind::Plugin));
    }
    // The single argument is recorded but otherwise ignored. EnableImmersiveMode is not in this
    // list because it is called on the plug-in object, in call().
    if (cls && cls->kind == Kind::PluginClass && args.size() == 1 &&
        (method == "ImmersiveModeFromCache" || method == "EnableAppPin" || method == "DisableAppPin")) {
        pluginCall(method);
        return {};
    }
    unsupported(c);
    return {};
}

// Handles the setters of an intent, changing it in place so that all references to it see the
// change. A wrong argument count or type is treated like an unknown method: known becomes false
// and the caller reports it.
JavaValue SimulatedAndroidBridge::intentCall(Entity& intent, JavaRef self, const std::string& method,
                                             const JavaArgs& args, bool* known) {
    *known = true;
    if (method == "setAction" && args.size() == 1 && isText(args[0])) {
        intent.intent->action = args[0].asString();
    } else if (method == "setType" && args.size() == 1 && isText(args[0])) {
        intent.intent->type = args[0].asString();
    } else if (method == "putExtra" && args.size() == 2 && isText(args[0]) && isText(args[1])) {
        intent.intent->extras[args[0].asString()] = args[1].asString();
    } else {
        *known = false;
        return {};
    }
    // Like Java's setters, each returns the intent itself (a new reference to it).
    return hand(entity(self));
}

JavaValue SimulatedAndroidBridge::activityCall(const std::string& method, const JavaArgs& args, bool* known) {
    *known = true;
    if (method == "startActivity" && args.size() == 1) {
        // An argument that is not a known intent leaves this branch without returning, and so ends
        // as an unknown call below.
        if (EntityPtr target = entity(args[0].asRef()); target && target->kind == Kind::Intent) {
            startActivity(*target->intent);
            return {};
        }
    } else if (method == "runOnUiThread" && args.size() == 1 && args[0].kind() == JavaValue::Kind::Runnable) {
        runOnUiThread(args[0].asRunnable());
        return {};
    }
    *known = false;
    return {};
}

JavaValue SimulatedAndroidBridge::call(JavaRef object, const std::string& method, const JavaArgs& args) {
    EntityPtr self = entity(object);
    // Recorded before it is carried out, so the call stands in the list ahead of any calls that a
    // runnable makes while it runs.
    Call c = record("call", self ? nameOf(self->kind) : "null", method, args);
    bool known = false;
    JavaValue result;
    if (self && self->kind == Kind::Intent) {
        result = intentCall(*self, object, method, args, &known);
    } else if (self && self->kind == Kind::Activity) {
        result = activityCall(method, args, &known);
    } else if (self && self->kind == Kind::Plugin && method == "EnableImmersiveMode" && args.size() == 1) {
        pluginCall(method);
        known = true;
    }
    // The helpers only set the flag; the report is made here, once for all kinds of object. A null
    // or released reference matches no branch and is reported too.
    if (!known) {
        unsupported(c);
    }
    return result;
}

// Only objects have a class here. The activity answers with the player class, and a reference to a
// class is itself unsupported.
JavaRef SimulatedAndroidBridge::classOf(JavaRef object) {
    EntityPtr self = entity(object);
    Call c = record("classOf", self ? nameOf(self->kind) : "null", "", {});
    if (self && self->kind == Kind::Intent) {
        return hand(classEntity(Kind::IntentClass));
    }
    if (self && self->kind == Kind::Plugin) {
        return hand(classEntity(Kind::PluginClass));
    }
    if (self && self->kind == Kind::Activity) {
        return hand(classEntity(Kind::PlayerClass));
    }
    unsupported(c);
    return {};
}

// The new reference has its own id and stays valid after the old one is released. Retaining a null
// or unknown reference gives a null one.
JavaRef SimulatedAndroidBridge::retain(JavaRef ref) {
    EntityPtr self = entity(ref);
    record("retain", self ? nameOf(self->kind) : "null", "", {});
    return hand(self);
}

void SimulatedAndroidBridge::release(JavaRef ref) {
    // Looked up before the id is erased, since the record needs the name. Releasing an unknown id
    // is recorded with the target "null" and changes nothing else.
    EntityPtr self = entity(ref);
    record("release", self ? nameOf(self->kind) : "null", "", {});
    std::lock_guard lock(m_mutex);
    m_refs.erase(ref.id);
}

std::vector<SimulatedAndroidBridge::Call> SimulatedAndroidBridge::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Forgets the record only; references already handed out stay valid.
void SimulatedAndroidBridge::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// Counts references, not entities: an intent retained twice counts three times until they are
// released.
size_t SimulatedAndroidBridge::liveReferences() const {
    std::lock_guard lock(m_mutex);
    return m_refs.size();
}

// Shares the live intent instead of copying it, so later setter calls show through the returned
// pointer, and it outlasts the release of the reference. Anything but an intent gives null.
std::shared_ptr<const SimulatedAndroidBridge::Intent> SimulatedAndroidBridge::intentOf(JavaRef ref) const {
    EntityPtr e = entity(ref);
    return e && e->kind == Kind::Intent ? e->intent : nullptr;
}

} // namespace eng
