#pragma once
#include "engine/core/engine.h"
#include "engine/core/game_object.h"

#include <cstdint>
#include <vector>

namespace game {

/// The first live component of type T on objects that are asked about again and again (every physics
/// step or frame), in passes over about the same objects in about the same order (a tag's list). Each
/// answer is kept by its place in the pass and reused while the object at that place and the engine's
/// hierarchy revision stay the same. That revision changes whenever a component is added or marked
/// destroyed and whenever an object is made, reparented or freed, which covers everything that can change
/// what GameObject::getComponent answers; between changes an answer costs a comparison instead of a type
/// test of every component of the object.
template <typename T>
class ComponentLookup {
public:
    /// Starts a pass: the next question is the first of the pass.
    void restart() { m_next = 0; }

    T* of(const eng::GameObject& o) {
        const uint64_t revision = o.engine().hierarchyRevision();
        if (revision != m_revision) {
            m_revision = revision;
            m_slots.assign(m_slots.size(), Slot{});
        }
        if (m_next >= m_slots.size()) {
            m_slots.resize(m_next + 1);
        }
        Slot& slot = m_slots[m_next++];
        if (!(slot.object == o.handle())) {
            slot.object = o.handle();
            slot.found = o.getComponent<T>();
        }
        return slot.found;
    }

private:
    struct Slot {
        eng::Handle object; ///< generation 0 (empty) until filled: no live object matches it
        T* found = nullptr;
    };
    uint64_t m_revision = ~uint64_t(0);
    std::vector<Slot> m_slots;
    size_t m_next = 0;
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
