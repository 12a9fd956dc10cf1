#pragma once
#include "engine/platform/preferences.h"

#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

/// Preferences kept in a SQLite database file. Every key is loaded into memory when the store opens;
/// reads never touch the disk. Writes stay pending in memory until save(), which commits them all in
/// one transaction (WAL journal, synchronous=FULL). Nothing is saved by the destructor, so a program
/// that stops without calling save() leaves the file exactly as it was after the last save.
///
/// A damaged file (not a database, corrupt, foreign or unknown schema, unreadable) is renamed to a
/// backup next to it (`<file>.damaged-YYYYMMDD-HHMMSS`, with its -wal/-shm files), one warning names
/// both paths, and the store starts empty. When no file can be used at all the store keeps its values
/// in memory only, logs an error, and save() returns false.
///
/// Not thread-safe: use it from one thread (the main loop).
class SqlitePreferences : public Preferences {
public:
    /// Opens or creates the store at `path`, creating missing parent folders. Never returns null.
    static std::unique_ptr<SqlitePreferences> open(const std::string& path);

    ~SqlitePreferences() override;
    SqlitePreferences(const SqlitePreferences&) = delete;
    SqlitePreferences& operator=(const SqlitePreferences&) = delete;

    int getInt(const std::string& key, int defaultValue = 0) const override;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const override;
    void setInt(const std::string& key, int value) override;
    void setString(const std::string& key, const std::string& value) override;
    bool hasKey(const std::string& key) const override;
    void deleteKey(const std::string& key) override;
    /// Commits every pending write in one transaction. On failure logs an error, keeps the writes
    /// pending (a later save retries them) and returns false. With nothing pending returns true.
    bool save() override;
    std::map<std::string, PrefValue> all() const override { return m_values; }

    /// The database file this store uses.
    const std::string& path() const { return m_path; }
    /// False when the store fell back to memory only (nothing can be saved).
    bool isPersistent() const { return m_db != nullptr; }
    /// Where a damaged file was moved when this store opened; empty when nothing was moved.
    const std::string& backupPath() const { return m_backupPath; }
    /// Number of keys written or deleted since the last successful save.
    size_t pendingCount() const { return m_pending.size(); }
    /// How long a save waits for another connection's lock before failing (default 1000 ms).
    void setBusyTimeoutMs(int timeoutMs);

private:
    explicit SqlitePreferences(std::string path);

    enum class OpenResult { Ok, Damaged, Unusable };
    OpenResult openDatabase(std::string& reason);
    OpenResult classifyError(int code, std::string& reason) const;
    bool validateAndLoad(std::string& reason, bool& damaged);
    bool createSchema(std::string& reason);
    bool loadAll(std::string& reason, bool& damaged);
    bool prepareStatements(std::string& reason);
    void closeDatabase();
    bool moveAside(std::string& reason);
    void setPending(const std::string& key, std::optional<PrefValue> value);

    std::string m_path;
    std::string m_backupPath;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    /// Every visible value: what was loaded plus the pending writes.
    std::map<std::string, PrefValue> m_values;
    /// Writes since the last successful save; an empty optional is a deletion.
    std::map<std::string, std::optional<PrefValue>> m_pending;
    int m_busyTimeoutMs = 1000;
    bool m_memoryOnlyReported = false;
};

} // namespace eng
