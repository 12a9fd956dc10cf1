/*
 * Opens the SQLite file that holds the preferences, decides whether it can be used, loads its
 * values and later writes changes back. StoreConnection::open() wraps the raw handle, then check()
 * runs the reading tests first and prepareForWriting() last, so a file found damaged has not been
 * modified. SQLite result codes pass through fail(), which turns them into a verdict and a reason.
 * A read-write connection ends up with two prepared statements, which commit() needs; a read-only
 * one has none and serves just the values read at opening. After a failed opening the caller gets
 * a verdict and reason but no connection.
 */
#include "engine/platform/sqlite/store_connection.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <climits>
#include <filesystem>
#include <vector>

namespace eng {
namespace {

// Marks files written by this store, so a database of some other program is never mistaken for ours.
constexpr int kApplicationId = 0x50524546; // "PREF"
// Stored as user_version when the table is created. check() accepts this exact number, so raising
// it makes existing files come back as Damaged unless a migration is added too.
constexpr int kSchemaVersion = 1;

/// A prepared statement that finalizes itself.
class Statement {
public:
    // When preparing fails, SQLite sets the statement to null, and finalizing null does nothing.
    // Callers must look at prepareResult() before they step get().
    Statement(sqlite3* db, const char* sql) {
        m_prepareResult = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepareResult() const { return m_prepareResult; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_prepareResult = SQLITE_OK;
};

// Call this before any other SQLite call on the same handle, because the next call may replace the
// message. The handle is null when SQLite could not even allocate it; then the text comes from the
// code alone.
std::string describe(sqlite3* db, int rc) {
    // sqlite3_errmsg holds the message of the most recent failing call, which is the one we report.
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return fmt::format("{} (SQLite code {})", message, rc);
}

/// Runs a query that yields one integer. Returns the SQLite result code (SQLITE_OK on success).
int queryInt(sqlite3* db, const char* sql, sqlite3_int64& out) {
    Statement stmt(db, sql);
    if (stmt.prepareResult() != SQLITE_OK) {
        return stmt.prepareResult();
    }
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
        out = sqlite3_column_int64(stmt.get(), 0);
        return SQLITE_OK;
    }
    // SQLITE_DONE here means the query gave no row, so `out` was not filled. It is reported as an
    // error, since callers compare with SQLITE_OK.
    return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
}

/// Runs a query that yields one text value.
int queryText(sqlite3* db, const char* sql, std::string& out) {
    Statement stmt(db, sql);
    if (stmt.prepareResult() != SQLITE_OK) {
        return stmt.prepareResult();
    }
    int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt.get(), 0);
        // The text belongs to the statement and dies when it is finalized on return, so it is
        // copied here. A NULL value becomes an empty string.
        out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
}

std::string columnText(sqlite3_stmt* row, int column) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    // The text is fetched before its size because fetching may convert the value, and the byte
    // count then refers to the converted UTF-8. Using the count keeps NUL characters inside a
    // value.
    return std::string(text != nullptr ? text : "", static_cast<size_t>(sqlite3_column_bytes(row, column)));
}

/// A file name as a SQLite URI with the given query.
std::string fileUri(const std::string& path, const char* query) {
    std::string uri = "file:";
    for (char c : path) {
        // These three characters have a meaning in a URI and would cut or change the file name.
        // For example "a#1.db" with the query "immutable=1" becomes "file:a%231.db?immutable=1".
        if (c == '%' || c == '?' || c == '#') {
            uri += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        } else {
            uri += c;
        }
    }
    return uri + "?" + query;
}

bool hasWalFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload keeps a failed lookup from throwing; it then answers false, the same
    // as a missing file.
    return std::filesystem::exists(path + "-wal", ec);
}

StoreVerdict damagedBecause(std::string why, std::string& reason) {
    reason = std::move(why);
    return StoreVerdict::Damaged;
}

} // namespace

StoreConnection::Opened StoreConnection::open(const std::string& path, Access access, const std::string& vfs,
                                              int busyTimeoutMs) {
    Opened out;
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    std::string name = path;
    if (access == Access::ReadOnly) {
        flags = SQLITE_OPEN_READONLY;
        if (!hasWalFile(path)) {
            // Without a WAL the file holds everything, and reading it as immutable needs no lock and
            // no -wal or -shm file, which a read-only folder or a full disk could not provide.
            flags |= SQLITE_OPEN_URI;
            name = fileUri(path, "immutable=1");
        }
    }
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, vfs.empty() ? nullptr : vfs.c_str());
    // The handle is owned before the result is tested, because sqlite3_open_v2 usually returns one
    // even on failure and it has to be closed. fail() also needs it for the message.
    std::unique_ptr<StoreConnection> connection(new StoreConnection(db));
    if (rc != SQLITE_OK) {
        out.verdict = connection->fail(rc, out.reason);
        return out;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // While the file is being checked, closing must not checkpoint a WAL into it: a damaged file is
    // moved aside with exactly the bytes it had.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    out.verdict = connection->check(access, out.values, out.reason);
    // Copied whatever the verdict is, so blobs met before a later failure are still reported.
    out.skippedKeys = connection->m_skippedKeys;
    if (out.verdict != StoreVerdict::Ok) {
        // loadAll() may have stored some rows before it hit an error; a partial set must not look
        // like the store's content.
        out.values.clear();
        return out;
    }
    // The file passed its checks, so closing may fold the WAL back into it again. A read-only
    // connection keeps this switched off.
    if (access == Access::ReadWrite) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    }
    out.connection = std::move(connection);
    return out;
}

StoreConnection::~StoreConnection() {
    // Statements go before the connection they belong to. Both are null for a read-only connection
    // or when opening stopped early, which finalize accepts.
    sqlite3_finalize(m_upsert);
    sqlite3_finalize(m_delete);
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
    }
}

StoreVerdict StoreConnection::fail(int code, std::string& reason) const {
    reason = describe(m_db, code);
    // Extended codes keep the primary code in their low byte. SQLITE_CORRUPT_VTAB is 267, and 267
    // & 0xff is 11, SQLITE_CORRUPT, so it counts as damage too.
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return StoreVerdict::Damaged;
    default:
        // Cannot open, I/O error, full, read-only, busy...: the file may be fine, so it must not be
        // moved or written over.
        return StoreVerdict::Unavailable;
    }
}

StoreVerdict StoreConnection::check(Access access, StoreValues& values, std::string& reason) {
    std::string integrity;
    // The argument 1 stops the check at the first problem, which is enough for a verdict. It comes
    // first because the later queries rely on a readable file; a file that is no database fails
    // here with SQLITE_NOTADB.
    if (int rc = queryText(m_db, "PRAGMA integrity_check(1)", integrity); rc != SQLITE_OK) {
        return fail(rc, reason);
    }
    if (integrity != "ok") {
        return damagedBecause("integrity check failed: " + integrity, reason);
    }
    sqlite3_int64 applicationId = 0;
    sqlite3_int64 schemaVersion = 0;
    sqlite3_int64 objectCount = 0;
    for (auto [sql, out] : {std::pair{"PRAGMA application_id", &applicationId},
                            std::pair{"PRAGMA user_version", &schemaVersion},
                            std::pair{"SELECT count(*) FROM sqlite_schema", &objectCount}}) {
        if (int rc = queryInt(m_db, sql, *out); rc != SQLITE_OK) {
            return fail(rc, reason);
        }
    }
    // An empty database (including a zero-length file, as an interrupted first start leaves behind)
    // holds nothing worth keeping: it simply becomes our store.
    const bool fresh = applicationId == 0 && schemaVersion == 0 && objectCount == 0;
    if (!fresh) {
        // A file with tables but application id 0 is not fresh, so it lands here and is treated as
        // foreign rather than taken over.
        if (applicationId != kApplicationId) {
            return damagedBecause(fmt::format("foreign database (application id {:#x})", applicationId),
                                  reason);
        }
        if (schemaVersion != kSchemaVersion) {
            return damagedBecause(fmt::format("unknown schema version {}", schemaVersion), reason);
        }
        if (StoreVerdict v = checkOwnerAndSchema(reason); v != StoreVerdict::Ok) {
            return v;
        }
        if (StoreVerdict v = loadAll(values, reason); v != StoreVerdict::Ok) {
            return v;
        }
    }
    // Nothing below may run for a read-only opening, as it writes to the file. The statements stay
    // null, so commit() must not be called on such a connection.
    if (access == Access::ReadOnly) {
        return StoreVerdict::Ok;
    }
    // SQLite may fall back to a read-only handle when a read-write opening is not permitted, and
    // still report success. This catches it before the first write.
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        reason = "the file can only be read";
        return StoreVerdict::Unavailable;
    }
    // Settings that write come after everything that reads: a damaged file is left as it was.
    return prepareForWriting(fresh, reason);
}

StoreVerdict StoreConnection::checkOwnerAndSchema(std::string& reason) {
    std::vector<std::string> columns;
    Statement info(m_db, "PRAGMA table_info(preferences)");
    if (info.prepareResult() != SQLITE_OK) {
        return fail(info.prepareResult(), reason);
    }
    int rc;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        // Column 1 of a table_info row is the column's name. A missing table gives no rows and no
        // error, so the list stays empty and fails the comparison below.
        columns.push_back(columnText(info.get(), 1));
    }
    if (rc != SQLITE_DONE) {
        return fail(rc, reason);
    }
    // The comparison covers order and number as well: an extra third column is also a wrong
    // schema.
    if (columns != std::vector<std::string>{"key", "value"}) {
        return damagedBecause("wrong schema: no preferences table with key and value columns", reason);
    }
    return StoreVerdict::Ok;
}

StoreVerdict StoreConnection::loadAll(StoreValues& values, std::string& reason) {
    Statement select(m_db, "SELECT key, value FROM preferences");
    if (select.prepareResult() != SQLITE_OK) {
        return fail(select.prepareResult(), reason);
    }
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = select.get();
        std::string key = columnText(row, 0);
        // The type is read before any text conversion of this column, since SQLite leaves it
        // undefined afterwards.
        switch (sqlite3_column_type(row, 1)) {
        case SQLITE_INTEGER: {
            sqlite3_int64 value = sqlite3_column_int64(row, 1);
            // 2147483647 still fits and is stored as an int; 3000000000 does not and ends up as
            // the text "3000000000". The key is moved only inside this branch, so it is intact
            // when the case falls through.
            if (value >= INT_MIN && value <= INT_MAX) {
                values[std::move(key)] = static_cast<int>(value);
                break;
            }
            [[fallthrough]]; // too big for an int: kept as its digits, for the reader to judge
        }
        case SQLITE_FLOAT:
        case SQLITE_TEXT:
            values[std::move(key)] = columnText(row, 1);
            break;
        default:
            m_skippedKeys.push_back(std::move(key));
            break;
        }
    }
    if (rc != SQLITE_DONE) {
        return fail(rc, reason);
    }
    return StoreVerdict::Ok;
}

StoreVerdict StoreConnection::prepareForWriting(bool fresh, std::string& reason) {
    std::string mode;
    if (int rc = queryText(m_db, "PRAGMA journal_mode=WAL", mode); rc != SQLITE_OK) {
        return fail(rc, reason);
    }
    if (mode != "wal") {
        reason = "cannot switch to the WAL journal (journal mode is " + mode + ")";
        return StoreVerdict::Unavailable;
    }
    // With WAL, FULL syncs the journal at each commit, so a committed change can survive a power
    // loss. The setting belongs to the connection and must be made at every opening.
    if (int rc = sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        return fail(rc, reason);
    }
    // Table, application id and version are created in one transaction. If it is interrupted, the
    // file is still empty and fresh next time; a table without the id would be rejected as
    // foreign.
    if (fresh) {
        // The value column has no declared type, so SQLite keeps each value's own type.
        const std::string sql = fmt::format("BEGIN IMMEDIATE;"
                                            "CREATE TABLE preferences(key TEXT PRIMARY KEY NOT NULL, value "
                                            "NOT NULL) WITHOUT ROWID;"
                                            "PRAGMA application_id={};"
                                            "PRAGMA user_version={};"
                                            "COMMIT;",
                                            kApplicationId, kSchemaVersion);
        if (int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK) {
            // The reason is taken before the rollback, which would replace SQLite's error message.
            StoreVerdict verdict = fail(rc, reason);
            reason = "cannot create the preferences table: " + reason;
            // sqlite3_exec stops at the first failing statement, so COMMIT may not have been
            // reached. Autocommit is 0 while the transaction is still open.
            if (sqlite3_get_autocommit(m_db) == 0) {
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            return verdict;
        }
    }
    // Both statements live as long as the connection and are reused by each commit. If the second
    // cannot be prepared, the destructor finalizes the first when open() drops the connection.
    int rc = sqlite3_prepare_v3(m_db, "INSERT OR REPLACE INTO preferences(key, value) VALUES(?1, ?2)", -1,
                                SQLITE_PREPARE_PERSISTENT, &m_upsert, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v3(m_db, "DELETE FROM preferences WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                                &m_delete, nullptr);
    }
    if (rc != SQLITE_OK) {
        StoreVerdict verdict = fail(rc, reason);
        reason = "cannot prepare statements: " + reason;
        return verdict;
    }
    return StoreVerdict::Ok;
}

void StoreConnection::setBusyTimeoutMs(int timeoutMs) {
    sqlite3_busy_timeout(m_db, timeoutMs);
}

std::optional<std::string> StoreConnection::commit(const StoreChanges& changes) {
    std::optional<std::string> failure = writeAll(changes);
    // SQLite ends the transaction itself after some errors, such as a full disk, so a rollback is
    // sent only if one is still open. The failure text has already been built by then.
    if (failure && sqlite3_get_autocommit(m_db) == 0) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return failure;
}

std::optional<std::string> StoreConnection::writeAll(const StoreChanges& changes) {
    auto failed = [&](const char* step, int rc) { return fmt::format("{}: {}", step, describe(m_db, rc)); };
    // IMMEDIATE takes the write lock now, so a competing writer shows up here, after the busy
    // timeout, and not halfway through the changes.
    int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return failed("starting the transaction", rc);
    }
    for (const auto& [key, value] : changes) {
        sqlite3_stmt* stmt = value ? m_upsert : m_delete;
        // SQLITE_STATIC makes SQLite keep the pointer without copying. The text lives in
        // `changes`, which outlasts the step, and the bindings are cleared before the next key.
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (value) {
            if (const int* number = std::get_if<int>(&*value)) {
                sqlite3_bind_int(stmt, 2, *number);
            } else {
                const std::string& text = std::get<std::string>(*value);
                sqlite3_bind_text(stmt, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
            }
        }
        rc = sqlite3_step(stmt);
        // Reset makes the statement usable for the next key even after a failure; `rc` keeps the
        // result of the step.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        // Deleting a key that does not exist also ends with SQLITE_DONE, so it is no failure.
        if (rc != SQLITE_DONE) {
            return failed("writing a key", rc);
        }
    }
    rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return failed("committing", rc);
    }
    return std::nullopt;
}

} // namespace eng
