#pragma once
#include "engine/core/engine.h"
#include "engine/core/game_object.h"

#include <cstdint>
#include <unordered_map>

namespace game {

/// The first live component of type T on objects that are asked about again and again (every physics
/// step or frame), found once per object and kept while the engine's hierarchy revision stays the same.
/// That revision changes whenever a component is added or marked destroyed and whenever an object is made,
/// reparented or freed, which covers everything that can change what GameObject::getComponent answers;
/// between changes the answer is a hash look-up instead of a type test of every component.
template <typename T>
class ComponentLookup {
public:
    T* of(const eng::GameObject& o) {
        const uint64_t revision = o.engine().hierarchyRevision();
        if (revision != m_revision) {
            m_revision = revision;
            m_found.clear();
        }
        const eng::Handle h = o.handle();
        const auto [it, added] = m_found.try_emplace((uint64_t(h.index) << 32) | h.generation, nullptr);
        if (added) {
            it->second = o.getComponent<T>();
        }
        return it->second;
    }

private:
    uint64_t m_revision = ~uint64_t(0);
    std::unordered_map<uint64_t, T*> m_found;
};

/// The same for one object's single component: the object's own field keeps it.
template <typename T>
struct CachedComponent {
    T* of(const eng::GameObject& o) {
        const uint64_t revision = o.engine().hierarchyRevision();
        if (revision != m_revision || !(o.handle() == m_object)) {
            m_revision = revision;
            m_object = o.handle();
            m_found = o.getComponent<T>();
        }
        return m_found;
    }

private:
    uint64_t m_revision = ~uint64_t(0);
    eng::Handle m_object;
    T* m_found = nullptr;
};

} // namespace game

namespace game {

/// A Ref<T> read every step: it answers with the pointer it resolved last while the engine's hierarchy
/// revision stays the same. Freeing a component (the only way a Ref's answer changes) bumps the revision,
/// so it answers exactly as the Ref does.
template <typename T>
class CachedRef {
public:
    CachedRef& operator=(T* component) {
        m_ref = component;
        m_revision = ~uint64_t(0);
        return *this;
    }
    T* get(const eng::Engine& engine) {
        if (m_revision != engine.hierarchyRevision()) {
            m_revision = engine.hierarchyRevision();
            m_found = m_ref.get();
        }
        return m_found;
    }

private:
    eng::Ref<T> m_ref;
    uint64_t m_revision = ~uint64_t(0);
    T* m_found = nullptr;
};

} // namespace game
