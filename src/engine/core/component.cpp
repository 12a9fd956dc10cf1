/*
 * Forwards a component's requests to the engine of its object, which runs the hooks and keeps the
 * routines. The engine is reached through m_object, so a component must sit on an object before it
 * is enabled, disabled or given routines.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace eng {

std::string Component::typeName() const {
    if (m_type) {
        return m_type->name;
    }
    const TypeInfo* t = m_object->engine().registry().typeOf(*this);
    return t ? t->name : std::string("Component");
}

void Component::setEnabled(bool enabled) {
    if (m_enabled == enabled) {
        return;
    }
    m_enabled = enabled;
    m_object->engine().componentStateChanged(*this);
}

RoutineId Component::startRoutine(Routine routine) {
    return engine().startRoutine(*this, std::move(routine));
}
void Component::stopRoutine(RoutineId id) {
    engine().stopRoutine(id);
}
void Component::stopAllRoutines() {
    engine().stopRoutines(*this);
}

namespace {
// Runs as a routine of self, so stopping the component's routines cancels the call. The operation
// name is taken by value because the coroutine outlives the caller's string.
Routine invokeLater(Component* self, std::string operation, double delaySeconds) {
    co_await wait(delaySeconds);
    std::string error;
    if (!self->engine().registry().call(*self, operation, {}, nullptr, &error)) {
        logError("Timed call {}.{} failed: {}", self->typeName(), operation, error);
    }
}
} // namespace

void Component::invoke(const std::string& operation, double delaySeconds) {
    startRoutine(invokeLater(this, operation, delaySeconds));
}

} // namespace eng
