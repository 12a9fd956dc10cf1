/*
 * Hands out and retires handle slots, reusing freed indexes under a new generation.
 */
#include "engine/core/handle.h"

namespace eng {

Handle HandleTable::add(void* pointer, HandleKind kind) {
    uint32_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        index = static_cast<uint32_t>(m_slots.size());
        m_slots.push_back({});
    }
    Slot& s = m_slots[index];
    s.pointer = pointer;
    s.kind = kind;
    // Skips 0 on wraparound, as 0 marks a null handle.
    s.generation = s.generation + 1 == 0 ? 1 : s.generation + 1;
    return {index, s.generation};
}

void HandleTable::remove(Handle handle) {
    // Stale or repeated removals stop here, so an index is not freed twice.
    if (get(handle) == nullptr) {
        return;
    }
    m_slots[handle.index].pointer = nullptr;
    m_free.push_back(handle.index);
}

} // namespace eng
