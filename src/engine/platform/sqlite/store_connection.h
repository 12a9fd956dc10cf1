#pragma once
#include "engine/platform/preferences.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

/// What opening the store's file found.
enum class StoreVerdict {
    Ok,          ///< opened, checked and read
    Damaged,     ///< corrupt, not a database, or not ours: kept aside, never written over
    Unavailable, ///< cannot be opened, read or written right now; the file itself may be fine
};

/// Values as the store holds them.
using StoreValues = std::map<std::string, PrefValue>;
/// Writes to make: a value, or an empty optional for a deletion.
using StoreChanges = std::map<std::string, std::optional<PrefValue>>;

/// One checked connection to the preferences database file: opening checks the file (integrity,
/// owner, schema) and reads every value; commit() writes changes in one transaction (WAL journal,
/// synchronous=FULL).
class StoreConnection {
public:
    enum class Access { ReadWrite, ReadOnly };

    struct Opened {
        StoreVerdict verdict = StoreVerdict::Unavailable;
        std::string reason; ///< why it is not Ok
        std::unique_ptr<StoreConnection> connection;
        StoreValues values;
        /// Keys whose value is a blob, which no reader can use (left out of `values`). A number that
        /// is not an int (a real, or too big) is read as its text, for the reader to judge.
        std::vector<std::string> skippedKeys;
    };

    /// Opens the file at `path` through the VFS named `vfs` (the default one when empty). A
    /// read-write opening creates a missing file; a read-only one never writes anything and needs no
    /// "-shm" file when `vfs` keeps a private wal-index (VfsShim). A file that
    /// opens but only for reading (read-only file or folder) is Unavailable for read-write access.
    static Opened open(const std::string& path, Access access, const std::string& vfs, int busyTimeoutMs);

    ~StoreConnection();
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    /// Writes every change in one transaction; on failure everything is rolled back and the
    /// returned text says what failed ("committing: database or disk is full (SQLite code 13)").
    std::optional<std::string> commit(const StoreChanges& changes);
    void setBusyTimeoutMs(int timeoutMs);

private:
    explicit StoreConnection(sqlite3* db) : m_db(db) {}

    StoreVerdict fail(int code, std::string& reason) const;
    StoreVerdict check(Access access, StoreValues& values, std::string& reason);
    StoreVerdict checkOwnerAndSchema(std::string& reason);
    StoreVerdict loadAll(StoreValues& values, std::string& reason);
    StoreVerdict prepareForWriting(bool fresh, std::string& reason);
    std::optional<std::string> writeAll(const StoreChanges& changes);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    std::vector<std::string> m_skippedKeys;
};

} // namespace eng
