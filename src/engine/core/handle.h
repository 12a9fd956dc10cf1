#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng {

/// A checked reference to something the engine owns: a slot index plus the slot's generation at the
/// time the handle was made. Once the thing is gone the generation no longer matches and the handle
/// reads as empty instead of dangling. A Handle is only meaningful to the table that made it; ObjectRef
/// and Ref<T> pair it with their engine.
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool isNull() const { return generation == 0; }
    bool operator==(const Handle&) const = default;
};

/// What a slot holds, so that a handle of one kind never resolves as the other.
enum class HandleKind : uint8_t { Object = 1, Component = 2 };

/// Slot table behind handles. Generation 0 is never used, so a default handle is always empty.
class HandleTable {
public:
    Handle add(void* pointer, HandleKind kind);
    void remove(Handle handle);
    void* get(Handle handle) const {
        if (handle.generation == 0 || handle.index >= m_slots.size()) {
            return nullptr;
        }
        const Slot& s = m_slots[handle.index];
        return s.generation == handle.generation ? s.pointer : nullptr;
    }
    /// The slot's pointer when the handle is live and holds a thing of this kind.
    void* get(Handle handle, HandleKind kind) const {
        void* p = get(handle);
        return p && m_slots[handle.index].kind == kind ? p : nullptr;
    }
    size_t liveCount() const { return m_slots.size() - m_free.size(); }

private:
    struct Slot {
        void* pointer = nullptr;
        uint32_t generation = 0;
        HandleKind kind = HandleKind::Object;
    };
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_free;
};

} // namespace eng
