/*
 * Keeps preferences in one in-memory map, where reads see writes at once and nothing outlives the
 * object.
 */
#include "engine/platform/preferences.h"

namespace eng {

int MemoryPreferences::getInt(const std::string& key, int defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return defaultValue;
    }
    // A value of the other type counts as missing and is not converted, so a stored text "5" read
    // with getInt gives the default.
    if (const int* v = std::get_if<int>(&it->second)) {
        return *v;
    }
    return defaultValue;
}

std::string MemoryPreferences::getString(const std::string& key, const std::string& defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return defaultValue;
    }
    if (const std::string* v = std::get_if<std::string>(&it->second)) {
        return *v;
    }
    return defaultValue;
}

void MemoryPreferences::setInt(const std::string& key, int value) {
    // Assignment also replaces the type, so a key that held a text now holds an int.
    m_values[key] = value;
}
void MemoryPreferences::setString(const std::string& key, const std::string& value) {
    m_values[key] = value;
}
bool MemoryPreferences::hasKey(const std::string& key) const {
    return m_values.count(key) != 0;
}
void MemoryPreferences::deleteKey(const std::string& key) {
    m_values.erase(key);
}

bool MemoryPreferences::save() {
    // There is nothing to write out, so a save is just counted and succeeds.
    ++m_saveCount;
    return true;
}

} // namespace eng
