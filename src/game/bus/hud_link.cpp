/*
 * Turns an operation name and JSON arguments into a call on the HUD object. The search takes the
 * components in order and, for each, goes from its own type up through the base types; the first
 * type that has the operation ends it.
 */
#include "game/bus/hud_link.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <set>
#include <string>
#include <vector>

namespace game::hud_link {

namespace {

// Keyed by operation name alone, so a second failure of the same operation stays silent even when
// its reason differs.
void warnOnce(std::string_view operation, const std::string& why) {
    static std::set<std::string, std::less<>> warned;
    if (warned.insert(std::string(operation)).second) {
        eng::logWarning("HUD operation {} not called: {}", operation, why);
    }
}

} // namespace

eng::GameObject* findHud(const eng::Engine& engine) {
    return engine.findWithTag("HUD");
}

bool call(eng::GameObject* hud, std::string_view operation, std::initializer_list<eng::Json> args) {
    if (!hud) {
        warnOnce(operation, "no object tagged \"HUD\"");
        return false;
    }
    std::vector<eng::ArgValue> values;
    for (const eng::Json& a : args) {
        values.push_back(eng::ArgValue{a, {}, false});
    }
    for (const auto& component : hud->components()) {
        const eng::Component* c = component.get();
        if (c->isDestroyed()) {
            continue;
        }
        const eng::TypeInfo* type = c->type() ? c->type() : hud->engine().registry().typeOf(*c);
        for (; type; type = type->base) {
            const eng::OpInfo* op = type->findOp(operation);
            if (!op) {
                continue;
            }
            try {
                // Runs at most once per call: success and FieldError both return from here, with
                // no later component tried.
                op->invoke(*component, values);
            } catch (const eng::FieldError& e) {
                eng::logError("HUD operation {} failed: {}", operation, e.what());
                return false;
            }
            return true;
        }
    }
    warnOnce(operation, "no component on '" + hud->path() + "' has it");
    return false;
}

} // namespace game::hud_link
