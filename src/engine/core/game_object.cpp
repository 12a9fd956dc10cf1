/*
 * Implements a scene object's tree lookups, active state, component attachment and calls by
 * operation name. Tree links live in the transforms, so parent and child queries go through them
 * and map back to objects. Changes of tag, parent or components are passed to the engine, whose
 * handle table also backs component handles and ObjectRef. Components marked for destruction can
 * still be in the list, so lookups by type name and messages skip them.
 */
#include "engine/core/game_object.h"

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace eng {

GameObject::GameObject(Engine& engine, std::string name)
    : m_engine(&engine), m_engineId(engine.id()), m_name(std::move(name)), m_transform(this) {}

// Defaulted here, where Component is a complete type, because destroying the unique_ptr list needs
// its destructor.
GameObject::~GameObject() = default;

void GameObject::setTag(const std::string& tag) {
    if (tag == m_tag) {
        return;
    }
    // Copied before the overwrite: the engine reads the new tag from the object and gets the old
    // one as an argument.
    std::string old = m_tag;
    m_tag = tag;
    m_engine->onTagChanged(*this, old);
}

GameObject* GameObject::parent() const {
    Transform* p = m_transform.parent();
    return p ? &p->gameObject() : nullptr;
}

GameObject* GameObject::child(size_t i) const {
    Transform* c = m_transform.child(i);
    return c ? &c->gameObject() : nullptr;
}

// Matches one name per level and recurses on the rest: for "a/b" it finds a child "a", then looks
// for "b" below it. If that fails the loop goes on, so a second sibling named "a" is tried too.
GameObject* GameObject::findChild(std::string_view path) const {
    if (path.empty()) {
        return const_cast<GameObject*>(this);
    }
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (Transform* c : m_transform.children()) {
        GameObject& o = c->gameObject();
        if (o.m_name == first && !o.m_destroyPending) {
            if (slash == std::string_view::npos) {
                return &o;
            }
            if (GameObject* f = o.findChild(path.substr(slash + 1))) {
                return f;
            }
        }
    }
    return nullptr;
}

std::string GameObject::path() const {
    std::string p = m_name;
    for (GameObject* o = parent(); o; o = o->parent()) {
        p = o->m_name + "/" + p;
    }
    return p;
}

// Only the root's flag counts; one set on a child has no effect here.
bool GameObject::isPersistent() const {
    const GameObject* root = this;
    while (root->parent()) {
        root = root->parent();
    }
    return root->m_persistent;
}

void GameObject::setActive(bool active) {
    if (m_activeSelf == active) {
        return;
    }
    m_activeSelf = active;
    refreshActiveInHierarchy();
}

void GameObject::refreshActiveInHierarchy() {
    GameObject* p = parent();
    bool now = m_activeSelf && (!p || p->m_activeInHierarchy);
    bool changed = now != m_activeInHierarchy;
    // Stored before the recursion below, since each child reads this flag from its parent.
    m_activeInHierarchy = now;
    if (changed && m_live) {
        // Parent first on activation (creation hooks see an active parent), children first on
        // deactivation (they are disabled before their parent).
        if (now) {
            // Indexed, with the size read on each pass, so the loop stays valid if the list grows
            // during the call.
            for (size_t i = 0; i < m_components.size(); ++i) {
                m_engine->componentStateChanged(*m_components[i]);
            }
        }
        for (size_t i = 0; i < m_transform.childCount(); ++i) {
            m_transform.child(i)->gameObject().refreshActiveInHierarchy();
        }
        if (!now) {
            for (size_t i = 0; i < m_components.size(); ++i) {
                m_engine->componentStateChanged(*m_components[i]);
            }
        }
        return;
    }
    // Reached when the value is unchanged or the object is not live: its own components are not
    // notified, but its descendants still recompute.
    for (size_t i = 0; i < m_transform.childCount(); ++i) {
        m_transform.child(i)->gameObject().refreshActiveInHierarchy();
    }
}

void GameObject::onParentChanged() {
    m_engine->noteHierarchyChanged();
    m_engine->onRootChanged(*this, parent() == nullptr);
    refreshActiveInHierarchy();
}

// Lets the header's templates test the flag while Component is only forward declared there.
bool GameObject::componentDestroyed(const Component* c) {
    return c->m_destroyPending;
}

Component* GameObject::attach(std::unique_ptr<Component> c, const TypeInfo* type, uint32_t hooks) {
    Component* raw = c.get();
    // The back pointer, type, hooks and handle are all set before componentStateChanged, so the
    // engine is handed a complete component that is already in the list.
    raw->m_object = this;
    raw->m_type = type;
    raw->m_hooks = hooks;
    raw->m_handle = m_engine->handles().add(raw, HandleKind::Component);
    m_components.push_back(std::move(c));
    m_engine->noteHierarchyChanged();
    m_engine->componentStateChanged(*raw);
    return raw;
}

Component* GameObject::addComponent(const TypeInfo& type) {
    return attach(type.factory(), &type, type.hooks);
}

Component* GameObject::findComponentByTypeName(std::string_view typeName) const {
    const TypeInfo* t = m_engine->registry().find(typeName);
    for (auto& c : m_components) {
        if (c->m_destroyPending) {
            continue;
        }
        if (t ? t->isInstance(*c) : (c->m_type && c->m_type->name == typeName)) {
            return c.get();
        }
    }
    return nullptr;
}

void GameObject::sendMessage(std::string_view name) {
    // Handles are collected first because an operation may add or destroy components. Each is
    // resolved again before its call, and components added meanwhile are not called.
    std::vector<Handle> targets;
    for (auto& c : m_components) {
        targets.push_back(c->handle());
    }
    for (Handle h : targets) {
        auto* c = static_cast<Component*>(m_engine->handles().get(h));
        if (!c || c->m_destroyPending) {
            continue;
        }
        const TypeInfo* t = c->m_type ? c->m_type : m_engine->registry().typeOf(*c);
        // Walks from the component's own type towards its bases and stops at the first operation
        // without parameters, so a derived one hides its base's.
        for (; t; t = t->base) {
            if (const OpInfo* op = t->findOp(name); op && op->params.empty()) {
                try {
                    op->invoke(*c, {});
                } catch (const FieldError& e) {
                    logError("Message {} to '{}' failed: {}", name, m_name, e.what());
                }
                break;
            }
        }
    }
}

ObjectRef::ObjectRef(const GameObject* object)
    : m_handle(object ? object->handle() : Handle{}), m_engine(object ? object->engineId() : 0) {}

GameObject* ObjectRef::get() const {
    Engine* e = Engine::live(m_engine);
    return e ? static_cast<GameObject*>(e->handles().get(m_handle, HandleKind::Object)) : nullptr;
}

} // namespace eng
