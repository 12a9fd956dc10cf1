#pragma once
#include "engine/core/handle.h"

#include <vector>

namespace eng {

class Collider;
class Rigidbody;

/// What a PhysicsSystem keeps per object (its Rigidbody and its colliders), found straight from the
/// object's handle: an entry per handle slot, valid for the generation it was made for.
class ObjectSlots {
public:
    struct Entry {
        uint32_t generation = 0;
        Rigidbody* body = nullptr;
        std::vector<Collider*> colliders;
    };

    /// The object's entry, or null when the system keeps nothing for it.
    Entry* find(Handle object) {
        if (object.index >= m_entries.size()) {
            return nullptr;
        }
        Entry& e = m_entries[object.index];
        return e.generation == object.generation && !object.isNull() ? &e : nullptr;
    }
    const Entry* find(Handle object) const { return const_cast<ObjectSlots*>(this)->find(object); }

    /// The object's entry, made (empty) when there is none; an earlier object's left in the slot is
    /// dropped.
    Entry& at(Handle object) {
        if (object.index >= m_entries.size()) {
            m_entries.resize(object.index + 1);
        }
        Entry& e = m_entries[object.index];
        if (e.generation != object.generation) {
            e = Entry{};
            e.generation = object.generation;
        }
        return e;
    }

    /// Forgets the object's entry once it holds nothing.
    void dropIfEmpty(Handle object) {
        Entry* e = find(object);
        if (e && !e->body && e->colliders.empty()) {
            e->generation = 0;
        }
    }

    /// Every entry with a body, in slot order.
    template <typename F>
    void forEachBody(F&& visit) const {
        for (const Entry& e : m_entries) {
            if (e.generation != 0 && e.body) {
                visit(*e.body);
            }
        }
    }

private:
    std::vector<Entry> m_entries;
};

} // namespace eng
