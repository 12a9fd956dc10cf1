#pragma once
#include "engine/core/handle.h"
#include "engine/core/transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace eng {

class Component;
class Engine;
struct TypeInfo;

/// Component `c` as a T, or null. When no type can derive from T (it is final), comparing the exact
/// type answers the same, several times cheaper than a dynamic_cast that fails (which walks the
/// class's bases comparing their names).
template <typename T, typename C>
T* componentAs(C* c) {
    if constexpr (std::is_final_v<T>) {
        return c && typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
    } else {
        return dynamic_cast<T*>(c);
    }
}

/// An object of a scene: name, tag, active flag, transform and components. Owned by the engine;
/// reach it from elsewhere through an ObjectRef, which reads as empty once the object is destroyed.
class GameObject {
public:
    GameObject(Engine& engine, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    Engine& engine() const { return *m_engine; }
    /// The process-unique id of the engine that owns this object (see Engine::id).
    uint32_t engineId() const { return m_engineId; }
    Handle handle() const { return m_handle; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& tag() const { return m_tag; }
    void setTag(const std::string& tag);
    bool compareTag(std::string_view tag) const { return m_tag == tag; }

    Transform& transform() { return m_transform; }
    const Transform& transform() const { return m_transform; }
    GameObject* parent() const;
    GameObject* child(size_t i) const;
    size_t childCount() const { return m_transform.childCount(); }
    /// Finds a descendant by a "/"-separated path of names ("" is this object).
    GameObject* findChild(std::string_view path) const;
    /// Path of names from the root, "/"-separated.
    std::string path() const;

    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    /// Activates or deactivates; components get their enable/disable hooks, and deactivation ends
    /// the routines of this object's components (and its children's).
    void setActive(bool active);

    bool isDestroyed() const { return m_destroyPending; }
    bool isPersistent() const;

    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }
    template <typename T>
    T* getComponent() const {
        for (auto& c : m_components) {
            if (auto* t = componentAs<T>(c.get()); t && !componentDestroyed(c.get())) {
                return t;
            }
        }
        return nullptr;
    }
    template <typename T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : m_components) {
            if (auto* t = componentAs<T>(c.get()); t && !componentDestroyed(c.get())) {
                out.push_back(t);
            }
        }
        return out;
    }
    /// First component of type T on this object or a descendant (depth first); inactive ones only
    /// when includeInactive.
    template <typename T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || m_activeInHierarchy) {
            if (T* t = getComponent<T>()) {
                return t;
            }
        }
        for (Transform* c : m_transform.children()) {
            if (T* t = c->gameObject().getComponentInChildren<T>(includeInactive)) {
                return t;
            }
        }
        return nullptr;
    }
    template <typename T>
    T* getComponentInParent() const {
        for (const GameObject* o = this; o; o = o->parent()) {
            if (T* t = o->getComponent<T>()) {
                return t;
            }
        }
        return nullptr;
    }
    template <typename T>
    T* addComponent();
    /// Adds a component of a registered type; created and enabled at once when the object is active.
    Component* addComponent(const TypeInfo& type);
    Component* findComponentByTypeName(std::string_view typeName) const;

    /// Calls the public operation `name` (no arguments) on every component that has one.
    void sendMessage(std::string_view name);

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    static bool componentDestroyed(const Component* c);
    Component* attach(std::unique_ptr<Component> c, const TypeInfo* type, uint32_t hooks);
    void onParentChanged();
    void refreshActiveInHierarchy();

    Engine* m_engine;
    uint32_t m_engineId;
    Handle m_handle;
    std::string m_name;
    std::string m_tag = "Untagged";
    bool m_activeSelf = true;
    bool m_activeInHierarchy = false;
    bool m_destroyPending = false;
    bool m_persistent = false;
    bool m_live = false; // lifecycle running: false while a scene file is still being built
    Transform m_transform;
    std::vector<std::unique_ptr<Component>> m_components;
    size_t m_ownerIndex = 0;
    size_t m_tagSlot = 0; // place in the engine's list of objects with this tag
};

/// Checked reference to a GameObject. It remembers the engine that owns the object and resolves
/// only there: once that engine is gone it reads as empty, whatever engine runs now.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(const GameObject* object);
    GameObject* get() const;
    GameObject* operator->() const { return get(); }
    GameObject& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ObjectRef& o) const = default;
    Handle handle() const { return m_handle; }

private:
    Handle m_handle;
    uint32_t m_engine = 0;
};

} // namespace eng
