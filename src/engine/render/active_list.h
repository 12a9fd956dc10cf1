#pragma once
#include <unordered_map>
#include <vector>

namespace eng {

class Engine;

/// The enabled components of one type on active objects, per engine, so the render system visits
/// exactly what it draws without walking the object tree. A component adds itself when enabled and
/// removes itself when disabled or destroyed; T keeps its index in a member `m_activeSlot` (int,
/// -1 when not listed) and befriends ActiveList<T>. Order is not kept (removal swaps in the last).
template <typename T>
class ActiveList {
public:
    static const std::vector<T*>& items(const Engine& engine) {
        static const std::vector<T*> empty;
        auto& t = table();
        auto it = t.find(&engine);
        return it == t.end() ? empty : it->second;
    }
    static void add(const Engine& engine, T& item) {
        if (item.m_activeSlot >= 0) {
            return;
        }
        auto& list = table()[&engine];
        item.m_activeSlot = static_cast<int>(list.size());
        list.push_back(&item);
    }
    static void remove(const Engine& engine, T& item) {
        if (item.m_activeSlot < 0) {
            return;
        }
        auto& t = table();
        auto it = t.find(&engine);
        if (it != t.end()) {
            auto& list = it->second;
            const auto slot = static_cast<size_t>(item.m_activeSlot);
            if (slot < list.size() && list[slot] == &item) {
                list[slot] = list.back();
                list[slot]->m_activeSlot = static_cast<int>(slot);
                list.pop_back();
            }
            if (list.empty()) {
                t.erase(it); // an engine created later at the same address starts empty
            }
        }
        item.m_activeSlot = -1;
    }

private:
    static std::unordered_map<const Engine*, std::vector<T*>>& table() {
        static std::unordered_map<const Engine*, std::vector<T*>> t;
        return t;
    }
};

} // namespace eng
