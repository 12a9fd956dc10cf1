#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng {

/// A checked reference to something the engine owns: a slot index plus the slot's generation at the
/// time the handle was made. Once the thing is gone the generation no longer matches and the handle
/// reads as empty instead of dangling.
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool isNull() const { return generation == 0; }
    bool operator==(const Handle&) const = default;
};

/// Slot table behind handles. Generation 0 is never used, so a default handle is always empty.
class HandleTable {
public:
    Handle add(void* pointer);
    void remove(Handle handle);
    void* get(Handle handle) const {
        if (handle.generation == 0 || handle.index >= m_slots.size()) {
            return nullptr;
        }
        const Slot& s = m_slots[handle.index];
        return s.generation == handle.generation ? s.pointer : nullptr;
    }
    size_t liveCount() const { return m_slots.size() - m_free.size(); }

private:
    struct Slot {
        void* pointer = nullptr;
        uint32_t generation = 0;
    };
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_free;
};

} // namespace eng
