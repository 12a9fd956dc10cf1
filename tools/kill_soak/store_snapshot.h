#pragma once
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace kill_soak {

using StoredValue = std::variant<long long, std::string>;

/// The preferences store of a data folder as another program finds it after the game stopped.
struct StoreSnapshot {
    bool exists = false;
    bool sound = true;   ///< SQLite's integrity check passes and the file is the game's store
    std::string problem; ///< why it is not sound
    std::map<std::string, StoredValue> values;
    std::vector<std::string> backups; ///< files the game moved aside as damaged

    /// The int under `key`, or `fallback` when it is missing or not an int.
    long long intOr(const std::string& key, long long fallback) const;
};

/// Reads `folder`/prefs.db without changing it (no checkpoint, no new file).
StoreSnapshot readStore(const std::string& folder);

} // namespace kill_soak
