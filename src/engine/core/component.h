#pragma once
#include "engine/core/game_object.h"
#include "engine/core/routine.h"

#include <string>
#include <string_view>

namespace eng {

class Collider;
class Engine;
struct TypeInfo;

/// Which lifecycle hooks a component type overrides; the engine calls a hook only on components
/// whose type overrides it.
enum HookBits : uint32_t {
    kHookUpdate = 1u << 0,
    kHookLateUpdate = 1u << 1,
    kHookPhysicsStep = 1u << 2,
    kHookGui = 1u << 3,
    kHookTrigger = 1u << 4,
    kHookAppPause = 1u << 5,
    kHookAppFocus = 1u << 6,
    kHookStart = 1u << 7,
};

/// Base of every component. Hooks have empty defaults; override only those you need, as public
/// members. Frame order and lifecycle are described in engine.cpp.
class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // --- lifecycle hooks ---
    /// Once, when the object is first active (after all objects of its scene file exist).
    virtual void onCreated() {}
    virtual void onEnabled() {}
    virtual void onDisabled() {}
    /// Once, before the component's first frame (only while enabled).
    virtual void onStart() {}
    virtual void onUpdate() {}
    virtual void onLateUpdate() {}
    virtual void onPhysicsStep() {}
    virtual void onTriggerEnter(Collider& other) {}
    virtual void onTriggerStay(Collider& other) {}
    virtual void onTriggerExit(Collider& other) {}
    virtual void onGui() {}
    virtual void onApplicationPause(bool paused) {}
    virtual void onApplicationFocus(bool focused) {}
    virtual void onDestroyed() {}

    GameObject& gameObject() const { return *m_object; }
    Transform& transform() const { return m_object->transform(); }
    Engine& engine() const { return m_object->engine(); }
    Handle handle() const { return m_handle; }
    const TypeInfo* type() const { return m_type; }
    std::string typeName() const;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const {
        return m_enabled && !m_destroyPending && m_object->activeInHierarchy() && !m_object->isDestroyed();
    }
    bool isDestroyed() const { return m_destroyPending || m_object->isDestroyed(); }

    template <typename T>
    T* getComponent() const {
        return m_object->getComponent<T>();
    }

    /// Starts a routine owned by this component; it runs at once up to its first wait.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();
    /// Calls this component's public operation `operation` after `delaySeconds` of game time.
    void invoke(const std::string& operation, double delaySeconds);

private:
    friend class Engine;
    friend class GameObject;
    GameObject* m_object = nullptr;
    const TypeInfo* m_type = nullptr;
    Handle m_handle;
    uint32_t m_hooks = 0;
    bool m_enabled = true;
    bool m_created = false;
    bool m_enabledCalled = false;
    bool m_started = false;
    bool m_startQueued = false;
    bool m_destroyPending = false;
    int m_listIndex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

/// Checked, typed reference to a component. Like ObjectRef it resolves only in the engine that owns
/// the component, and only to a component of type T.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(T* component)
        : m_handle(component ? static_cast<const Component*>(component)->handle() : Handle{}),
          m_engine(component ? static_cast<const Component*>(component)->gameObject().engineId() : 0) {}
    T* get() const;
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref&) const = default;
    Handle handle() const { return m_handle; }

private:
    Handle m_handle;
    uint32_t m_engine = 0;
};

template <typename T>
constexpr uint32_t hookMaskOf() {
    uint32_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::onUpdate), void (Component::*)()>) {
        m |= kHookUpdate;
    }
    if constexpr (!std::is_same_v<decltype(&T::onLateUpdate), void (Component::*)()>) {
        m |= kHookLateUpdate;
    }
    if constexpr (!std::is_same_v<decltype(&T::onPhysicsStep), void (Component::*)()>) {
        m |= kHookPhysicsStep;
    }
    if constexpr (!std::is_same_v<decltype(&T::onGui), void (Component::*)()>) {
        m |= kHookGui;
    }
    if constexpr (!std::is_same_v<decltype(&T::onTriggerEnter), void (Component::*)(Collider&)> ||
                  !std::is_same_v<decltype(&T::onTriggerStay), void (Component::*)(Collider&)> ||
                  !std::is_same_v<decltype(&T::onTriggerExit), void (Component::*)(Collider&)>) {
        m |= kHookTrigger;
    }
    if constexpr (!std::is_same_v<decltype(&T::onApplicationPause), void (Component::*)(bool)>) {
        m |= kHookAppPause;
    }
    if constexpr (!std::is_same_v<decltype(&T::onApplicationFocus), void (Component::*)(bool)>) {
        m |= kHookAppFocus;
    }
    if constexpr (!std::is_same_v<decltype(&T::onStart), void (Component::*)()>) {
        m |= kHookStart;
    }
    return m;
}

} // namespace eng
