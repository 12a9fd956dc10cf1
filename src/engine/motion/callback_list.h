#pragma once
#include <functional>
#include <utility>
#include <vector>

namespace eng {

/// A list of C++ callbacks with ids. Calling it runs a snapshot of the list, so a callback may add or
/// remove callbacks (itself included) while it runs; removed ones that have not run yet are skipped.
template <typename... Args>
class CallbackList {
public:
    using Callback = std::function<void(Args...)>;

    /// Adds a callback; returns an id for remove().
    int add(Callback callback) {
        int id = ++m_lastId;
        m_entries.push_back({id, std::move(callback)});
        return id;
    }
    void remove(int id) {
        std::erase_if(m_entries, [id](const Entry& e) { return e.id == id; });
    }
    void clear() { m_entries.clear(); }
    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }

    void operator()(Args... args) const {
        std::vector<Entry> snapshot = m_entries;
        for (const Entry& e : snapshot) {
            if (contains(e.id)) {
                e.callback(args...);
            }
        }
    }

private:
    struct Entry {
        int id;
        Callback callback;
    };
    bool contains(int id) const {
        for (const Entry& e : m_entries) {
            if (e.id == id) {
                return true;
            }
        }
        return false;
    }
    std::vector<Entry> m_entries;
    int m_lastId = 0;
};

} // namespace eng
