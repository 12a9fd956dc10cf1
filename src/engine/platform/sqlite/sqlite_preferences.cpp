/*
 * Serves preferences from a map in memory and writes the changes to a SQLite file when save is
 * called. open runs start, which settles the mode: connected, waiting to retry, or memory only.
 * Setters and deleteKey meet in setPending, which changes the visible map and the pending map
 * together. save hands the pending map to the connection and empties it only after a successful
 * commit; while waiting, it first reconnects and lays the pending changes over what the file now
 * holds.
 */
#include "engine/platform/sqlite/sqlite_preferences.h"

#include "engine/core/log.h"
#include "engine/platform/sqlite/store_connection.h"
#include "engine/platform/sqlite/vfs_shim.h"

#include <fmt/ranges.h>

#include <filesystem>
#include <system_error>

namespace eng {
namespace {

namespace fs = std::filesystem;

std::error_code renameFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
}

// A dangling link counts as existing, since symlink_status does not follow it, and so does a path
// whose status cannot be read: only a clear not_found gives false.
bool pathExists(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

void reportSkipped(const std::string& path, const std::vector<std::string>& keys) {
    if (!keys.empty()) {
        logWarning("Preferences store {}: ignored the value of {} (neither a number nor a text)", path,
                   fmt::join(keys, ", "));
    }
}

} // namespace

SqlitePreferences::SqlitePreferences(std::string path, SqliteStoreOptions options)
    : m_path(std::move(path)), m_options(std::move(options)) {
    if (!m_options.rename) {
        m_options.rename = renameFile;
    }
}

SqlitePreferences::~SqlitePreferences() = default;

std::unique_ptr<SqlitePreferences> SqlitePreferences::open(const std::string& path,
                                                           SqliteStoreOptions options) {
    std::unique_ptr<SqlitePreferences> prefs(new SqlitePreferences(path, std::move(options)));
    prefs->start();
    return prefs;
}

// m_mode is MemoryOnly until connect or wait changes it, so a branch that just returns leaves the
// store in memory for the whole session.
void SqlitePreferences::start() {
    std::string reason;
    if (!createFolder(reason)) {
        wait(fmt::format("Cannot create the folder of the preferences store {} now ({})", m_path, reason));
        return;
    }
    std::error_code ec;
    if (fs::is_directory(m_path, ec)) {
        logError("The preferences store {} is a folder; it is left alone and preferences are kept in memory "
                 "only",
                 m_path);
        return;
    }
    // Asked before connecting, because the attempt may itself create the file. The answer
    // separates a store that could not be created, which has no saved values to protect, from one
    // that exists and must be read before it may be overwritten.
    const bool existed = pathExists(m_path);
    bool damaged = false;
    if (connect(false, reason, &damaged)) {
        return;
    }
    if (damaged) {
        startAfterDamage(reason);
    } else if (!existed) {
        wait(fmt::format("Cannot create the preferences store {} now ({})", m_path, reason));
    } else {
        startUnwritable(reason);
    }
}

void SqlitePreferences::startAfterDamage(const std::string& damage) {
    std::string reason;
    m_backupPath = moveStoreAside(m_path, m_options.rename, reason);
    if (m_backupPath.empty()) {
        logError("Preferences store {} is damaged ({}) and could not be moved aside ({}); it is left "
                 "untouched and preferences are kept in memory only",
                 m_path, damage, reason);
        return;
    }
    logWarning("Preferences store {} is damaged ({}); moved it to {} and starting from defaults", m_path,
               damage, m_backupPath);
    // A fresh file cannot be damaged; whatever stops it now is not damage, so never move again.
    if (!connect(false, reason)) {
        wait(fmt::format("Cannot create a new preferences store {} now ({})", m_path, reason));
    }
}

void SqlitePreferences::startUnwritable(const std::string& reason) {
    // The heap wal-index lets a WAL file be read even when its "-shm" index cannot be made.
    VfsShim readOnlyVfs(VfsShim::Options{m_options.vfs, true});
    StoreConnection::Opened read =
        StoreConnection::open(m_path, StoreConnection::Access::ReadOnly, readOnlyVfs.name(), m_busyTimeoutMs);
    read.connection.reset();
    if (read.verdict == StoreVerdict::Ok) {
        m_values = std::move(read.values);
        reportSkipped(m_path, read.skippedKeys);
        wait(fmt::format("Preferences store {} cannot be written now ({}); its values were read read-only",
                         m_path, reason));
        return;
    }
    // Starting from defaults and later writing them would overwrite saved values the game could not
    // see, so nothing is written to this file this session.
    logWarning("Preferences store {} cannot be used now ({}; reading it: {}); it is left untouched, the game "
               "starts from defaults and keeps this session's changes in memory only",
               m_path, reason, read.reason);
}

bool SqlitePreferences::createFolder(std::string& reason) const {
    fs::path parent = fs::path(m_path).parent_path();
    if (parent.empty()) {
        return true;
    }
    std::error_code ec;
    fs::create_directories(parent, ec);
    // create_directories also returns false for a folder that already exists, so the error code
    // decides.
    if (ec) {
        reason = ec.message();
        return false;
    }
    return true;
}

// Members change only on success: a failed attempt leaves the values, the pending changes and the
// mode as they were, so save can try again later. A caller that passes no damaged pointer treats
// damage like any other failure.
bool SqlitePreferences::connect(bool keepPendingOnTop, std::string& reason, bool* damaged) {
    StoreConnection::Opened opened =
        StoreConnection::open(m_path, StoreConnection::Access::ReadWrite, m_options.vfs, m_busyTimeoutMs);
    if (opened.verdict != StoreVerdict::Ok) {
        reason = opened.reason;
        if (damaged != nullptr) {
            *damaged = opened.verdict == StoreVerdict::Damaged;
        }
        return false;
    }
    reportSkipped(m_path, opened.skippedKeys);
    // The file may have changed while the store waited, so its values are the base and pending
    // changes win. With a=1, b=2, c=3 in the file and pending a=5 and b deleted, the result is
    // a=5, c=3. m_pending itself is kept, as the file has none of it until the commit.
    if (keepPendingOnTop) {
        for (const auto& [key, value] : m_pending) {
            if (value) {
                opened.values[key] = *value;
            } else {
                opened.values.erase(key);
            }
        }
    }
    m_values = std::move(opened.values);
    m_connection = std::move(opened.connection);
    m_mode = Mode::Saving;
    return true;
}

// Setting m_faultReported here makes failed saves log at debug level only and lets the first one
// that succeeds announce the recovery.
void SqlitePreferences::wait(std::string warning) {
    m_mode = Mode::Waiting;
    m_faultReported = true;
    logWarning("{}; the game keeps its changes in memory and saves them once the store can be written",
               warning);
}

void SqlitePreferences::setBusyTimeoutMs(int timeoutMs) {
    m_busyTimeoutMs = timeoutMs;
    if (m_connection) {
        m_connection->setBusyTimeoutMs(timeoutMs);
    }
}

int SqlitePreferences::getInt(const std::string& key, int defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return defaultValue;
    }
    // A value of the other type is not converted: a key holding the text "7" gives the default
    // here.
    const int* value = std::get_if<int>(&it->second);
    return value != nullptr ? *value : defaultValue;
}

std::string SqlitePreferences::getString(const std::string& key, const std::string& defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return defaultValue;
    }
    const std::string* value = std::get_if<std::string>(&it->second);
    return value != nullptr ? *value : defaultValue;
}

bool SqlitePreferences::hasKey(const std::string& key) const {
    return m_values.count(key) != 0;
}

void SqlitePreferences::setInt(const std::string& key, int value) {
    setPending(key, PrefValue(value));
}

void SqlitePreferences::setString(const std::string& key, const std::string& value) {
    setPending(key, PrefValue(value));
}

void SqlitePreferences::deleteKey(const std::string& key) {
    setPending(key, std::nullopt);
}

// The comparison is with the visible value, not with the file. If the file holds a=1, setting 2
// and then 1 leaves a=1 pending, because the second call differs from the visible 2.
void SqlitePreferences::setPending(const std::string& key, std::optional<PrefValue> value) {
    auto it = m_values.find(key);
    // Writing what is already visible changes nothing: either it is stored or a pending write holds it.
    if (value ? (it != m_values.end() && it->second == *value) : it == m_values.end()) {
        return;
    }
    if (value) {
        m_values[key] = *value;
    } else {
        m_values.erase(it);
    }
    // Moved last, since the visible map took its copy from value above. A repeated change to a key
    // replaces the earlier one, so save writes only the latest.
    m_pending[key] = std::move(value);
}

bool SqlitePreferences::save() {
    if (m_mode == Mode::MemoryOnly) {
        return false; // said once when the store opened
    }
    // With nothing to write, a waiting store reports success without trying the file.
    if (m_pending.empty()) {
        return true;
    }
    std::string reason;
    // The folder is tried again because it may be what was missing. A successful connect sets
    // m_connection and switches to Saving, which the commit below relies on.
    if (m_mode == Mode::Waiting && !(createFolder(reason) && connect(true, reason))) {
        logDebug("Preferences store {} still cannot be written ({})", m_path, reason);
        return false;
    }
    if (std::optional<std::string> failure = m_connection->commit(m_pending)) {
        if (m_faultReported) {
            logDebug("Saving preferences to {} failed again while {}", m_path, *failure);
        } else {
            logError(
                "Saving preferences to {} failed while {}; the game keeps its {} change(s) in memory and "
                "saves them with the next save that succeeds",
                m_path, *failure, m_pending.size());
            m_faultReported = true;
        }
        // The mode stays Saving and the pending map is kept, so the next save retries on the same
        // connection.
        return false;
    }
    if (m_faultReported) {
        logInfo("Preferences saved to {} again, with the {} change(s) kept in memory meanwhile", m_path,
                m_pending.size());
        m_faultReported = false;
    }
    m_pending.clear();
    return true;
}

} // namespace eng
