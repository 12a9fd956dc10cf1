#pragma once
#include "engine/platform/preferences.h"
#include "engine/platform/sqlite/store_backup.h"

#include <memory>
#include <optional>
#include <string>

namespace eng {

class StoreConnection;

/// How a SqlitePreferences reaches its file.
struct SqliteStoreOptions {
    /// SQLite VFS to open the file with; empty for the default one.
    std::string vfs;
    /// How a damaged file is moved aside; empty for std::filesystem::rename.
    FileRenamer rename;
};

/// Preferences kept in a SQLite database file. Every key is loaded into memory when the store opens;
/// reads never touch the disk. Writes stay pending in memory until save(), which commits them all in
/// one transaction (WAL journal, synchronous=FULL). Nothing is saved by the destructor, so a program
/// that stops without calling save() leaves the file exactly as it was after the last save.
///
/// Only a file that SQLite finds corrupt or not a database, or that is not ours (foreign owner or
/// schema), is damaged: it is renamed to a backup next to it (`<file>.damaged-YYYYMMDD-HHMMSS`, with
/// its -wal/-shm files), one warning names both paths, and the store starts empty. A file that
/// cannot be opened or written right now (full disk, no free inodes, read-only, an I/O error) is
/// left untouched: its values are read read-only where that works, one warning says the game keeps
/// its changes in memory, and every later save tries the file again until one succeeds and stores
/// every change made meanwhile. A file that cannot even be read is not written this session: the
/// game starts from defaults and never overwrites the saved values it could not see.
///
/// Not thread-safe: use it from one thread (the main loop).
class SqlitePreferences : public Preferences {
public:
    enum class Mode {
        Saving,     ///< the file is open for writing; saves go to it
        Waiting,    ///< the file cannot be written now; each save tries it again
        MemoryOnly, ///< the file is not used this session (damaged and not movable, unreadable, a folder)
    };

    /// Opens or creates the store at `path`, creating missing parent folders. Never returns null.
    static std::unique_ptr<SqlitePreferences> open(const std::string& path, SqliteStoreOptions options = {});

    ~SqlitePreferences() override;
    SqlitePreferences(const SqlitePreferences&) = delete;
    SqlitePreferences& operator=(const SqlitePreferences&) = delete;

    int getInt(const std::string& key, int defaultValue = 0) const override;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const override;
    void setInt(const std::string& key, int value) override;
    void setString(const std::string& key, const std::string& value) override;
    bool hasKey(const std::string& key) const override;
    void deleteKey(const std::string& key) override;
    /// Commits every pending write in one transaction. On failure keeps the writes pending (a later
    /// save retries them) and returns false; the first failure after a success logs one error.
    /// With nothing pending returns true.
    bool save() override;
    std::map<std::string, PrefValue> all() const override { return m_values; }

    /// The database file this store uses.
    const std::string& path() const { return m_path; }
    Mode mode() const { return m_mode; }
    /// True while saves go to the file.
    bool isPersistent() const { return m_mode == Mode::Saving; }
    /// Where a damaged file was moved when this store opened; empty when nothing was moved.
    const std::string& backupPath() const { return m_backupPath; }
    /// Number of keys written or deleted since the last successful save.
    size_t pendingCount() const { return m_pending.size(); }
    /// How long a save waits for another connection's lock before failing (default 1000 ms).
    void setBusyTimeoutMs(int timeoutMs);

private:
    SqlitePreferences(std::string path, SqliteStoreOptions options);

    void start();
    void startAfterDamage(const std::string& damage);
    void startUnwritable(const std::string& reason);
    bool createFolder(std::string& reason) const;
    bool connect(bool keepPendingOnTop, std::string& reason, bool* damaged = nullptr);
    void wait(std::string warning);
    void setPending(const std::string& key, std::optional<PrefValue> value);

    std::string m_path;
    SqliteStoreOptions m_options;
    std::string m_backupPath;
    Mode m_mode = Mode::MemoryOnly;
    std::unique_ptr<StoreConnection> m_connection;
    /// Every visible value: what was loaded plus the pending writes.
    std::map<std::string, PrefValue> m_values;
    /// Writes since the last successful save; an empty optional is a deletion.
    std::map<std::string, std::optional<PrefValue>> m_pending;
    int m_busyTimeoutMs = 1000;
    /// A fault was reported and no save has succeeded since: later failures stay quiet.
    bool m_faultReported = false;
};

} // namespace eng
