#include "engine/platform/sqlite/sqlite_preferences.h"

#include "engine/core/log.h"

#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace eng {
namespace {

namespace fs = std::filesystem;

// Marks files written by this store, so a database of some other program is never mistaken for ours.
constexpr int kApplicationId = 0x50524546; // "PREF"
constexpr int kSchemaVersion = 1;

/// A prepared statement that finalizes itself.
class Statement {
public:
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
        out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
}

bool pathTaken(const std::string& path) {
    std::error_code ec;
    // symlink_status also counts a dangling link as taken: renaming onto it would replace it.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

std::string timestampNow() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
    return text;
}

const char* const kCompanionSuffixes[] = {"-wal", "-shm"};

} // namespace

SqlitePreferences::SqlitePreferences(std::string path) : m_path(std::move(path)) {}

SqlitePreferences::~SqlitePreferences() {
    closeDatabase();
}

std::unique_ptr<SqlitePreferences> SqlitePreferences::open(const std::string& path) {
    std::unique_ptr<SqlitePreferences> prefs(new SqlitePreferences(path));

    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) {
            logError("Cannot create the folder {} for the preferences store ({}); preferences are kept in "
                     "memory only and will not be saved",
                     parent.string(), ec.message());
            return prefs;
        }
    }

    std::string reason;
    OpenResult result = prefs->openDatabase(reason);
    if (result == OpenResult::Damaged) {
        const std::string damage = reason;
        prefs->closeDatabase();
        prefs->m_values.clear();
        if (!prefs->moveAside(reason)) {
            logError("Preferences store {} is damaged ({}) and could not be moved aside ({}); it is left "
                     "untouched and preferences are kept in memory only",
                     path, damage, reason);
            return prefs;
        }
        logWarning("Preferences store {} is damaged ({}); moved it to {} and starting from defaults", path,
                   damage, prefs->m_backupPath);
        result = prefs->openDatabase(reason);
        if (result == OpenResult::Damaged) {
            // A fresh file cannot be damaged; if it looks so, something else is wrong. Never loop.
            result = OpenResult::Unusable;
        }
    }
    if (result == OpenResult::Unusable) {
        prefs->closeDatabase();
        logError("Cannot use the preferences store {} ({}); preferences are kept in memory only and will "
                 "not be saved",
                 path, reason);
    }
    return prefs;
}

SqlitePreferences::OpenResult SqlitePreferences::classifyError(int code, std::string& reason) const {
    reason = describe(m_db, code);
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        return OpenResult::Damaged;
    default:
        // Busy, locked, read-only, out of memory...: the file may be fine, so it must not be moved.
        return OpenResult::Unusable;
    }
}

SqlitePreferences::OpenResult SqlitePreferences::openDatabase(std::string& reason) {
    std::error_code ec;
    fs::file_status status = fs::status(m_path, ec);
    if (fs::is_directory(status)) {
        reason = "the path is a folder";
        return OpenResult::Unusable;
    }
    const bool existed = fs::exists(status);

    int rc = sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        OpenResult result = classifyError(rc, reason);
        closeDatabase();
        // A file that exists but cannot be opened is unreadable; a missing one that cannot be created
        // means the folder is not writable, which moving files around would not mend.
        return existed ? result : OpenResult::Unusable;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    // While the file is being checked, closing must not checkpoint a WAL into it: a damaged file is
    // moved aside with exactly the bytes it had.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    bool damaged = false;
    if (!validateAndLoad(reason, damaged)) {
        return damaged ? OpenResult::Damaged : OpenResult::Unusable;
    }
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return OpenResult::Ok;
}

bool SqlitePreferences::validateAndLoad(std::string& reason, bool& damaged) {
    auto failWith = [&](int rc) {
        damaged = classifyError(rc, reason) == OpenResult::Damaged;
        return false;
    };
    auto damagedBecause = [&](std::string why) {
        reason = std::move(why);
        damaged = true;
        return false;
    };

    std::string check;
    if (int rc = queryText(m_db, "PRAGMA integrity_check(1)", check); rc != SQLITE_OK) {
        return failWith(rc);
    }
    if (check != "ok") {
        return damagedBecause("integrity check failed: " + check);
    }

    sqlite3_int64 applicationId = 0;
    sqlite3_int64 schemaVersion = 0;
    sqlite3_int64 objectCount = 0;
    if (int rc = queryInt(m_db, "PRAGMA application_id", applicationId); rc != SQLITE_OK) {
        return failWith(rc);
    }
    if (int rc = queryInt(m_db, "PRAGMA user_version", schemaVersion); rc != SQLITE_OK) {
        return failWith(rc);
    }
    if (int rc = queryInt(m_db, "SELECT count(*) FROM sqlite_schema", objectCount); rc != SQLITE_OK) {
        return failWith(rc);
    }

    // An empty database (including a zero-length file, as an interrupted first start leaves behind)
    // holds nothing worth keeping: it simply becomes our store.
    const bool fresh = applicationId == 0 && schemaVersion == 0 && objectCount == 0;
    if (!fresh) {
        if (applicationId != kApplicationId) {
            return damagedBecause(fmt::format("foreign database (application id {:#x})", applicationId));
        }
        if (schemaVersion != kSchemaVersion) {
            return damagedBecause(fmt::format("unknown schema version {}", schemaVersion));
        }
        std::vector<std::string> columns;
        {
            Statement info(m_db, "PRAGMA table_info(preferences)");
            if (info.prepareResult() != SQLITE_OK) {
                return failWith(info.prepareResult());
            }
            int rc;
            while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
                const unsigned char* name = sqlite3_column_text(info.get(), 1);
                columns.emplace_back(name != nullptr ? reinterpret_cast<const char*>(name) : "");
            }
            if (rc != SQLITE_DONE) {
                return failWith(rc);
            }
        }
        if (columns != std::vector<std::string>{"key", "value"}) {
            return damagedBecause("wrong schema: no preferences table with key and value columns");
        }
        if (!loadAll(reason, damaged)) {
            return false;
        }
    }

    // Settings that write come after everything that reads: a damaged file is left as it was. A file
    // that is intact but cannot be written (read-only) keeps its loaded values in memory.
    std::string mode;
    if (int rc = queryText(m_db, "PRAGMA journal_mode=WAL", mode); rc != SQLITE_OK) {
        return failWith(rc);
    }
    if (mode != "wal") {
        reason = "cannot switch to the WAL journal (journal mode is " + mode + ")";
        return false;
    }
    if (int rc = sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        return failWith(rc);
    }
    if (fresh && !createSchema(reason)) {
        return false;
    }
    return prepareStatements(reason);
}

bool SqlitePreferences::createSchema(std::string& reason) {
    // The value column has no declared type, so SQLite keeps each value's own type (integer or text).
    const std::string sql = fmt::format("BEGIN IMMEDIATE;"
                                        "CREATE TABLE preferences(key TEXT PRIMARY KEY NOT NULL, value NOT "
                                        "NULL) WITHOUT ROWID;"
                                        "PRAGMA application_id={};"
                                        "PRAGMA user_version={};"
                                        "COMMIT;",
                                        kApplicationId, kSchemaVersion);
    int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        reason = "cannot create the preferences table: " + describe(m_db, rc);
        if (sqlite3_get_autocommit(m_db) == 0) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return false;
    }
    return true;
}

bool SqlitePreferences::loadAll(std::string& reason, bool& damaged) {
    Statement select(m_db, "SELECT key, value FROM preferences");
    if (select.prepareResult() != SQLITE_OK) {
        damaged = classifyError(select.prepareResult(), reason) == OpenResult::Damaged;
        return false;
    }
    int skipped = 0;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = select.get();
        const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
        std::string key(keyText != nullptr ? keyText : "", static_cast<size_t>(sqlite3_column_bytes(row, 0)));
        switch (sqlite3_column_type(row, 1)) {
        case SQLITE_INTEGER: {
            sqlite3_int64 value = sqlite3_column_int64(row, 1);
            if (value < INT_MIN || value > INT_MAX) {
                ++skipped;
                break;
            }
            m_values[std::move(key)] = static_cast<int>(value);
            break;
        }
        case SQLITE_TEXT: {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
            m_values[std::move(key)] =
                std::string(text != nullptr ? text : "", static_cast<size_t>(sqlite3_column_bytes(row, 1)));
            break;
        }
        default:
            ++skipped;
            break;
        }
    }
    if (rc != SQLITE_DONE) {
        damaged = classifyError(rc, reason) == OpenResult::Damaged;
        return false;
    }
    if (skipped > 0) {
        logWarning("Preferences store {}: ignored {} entr{} holding neither an int nor a string", m_path,
                   skipped, skipped == 1 ? "y" : "ies");
    }
    return true;
}

bool SqlitePreferences::prepareStatements(std::string& reason) {
    int rc = sqlite3_prepare_v3(m_db, "INSERT OR REPLACE INTO preferences(key, value) VALUES(?1, ?2)", -1,
                                SQLITE_PREPARE_PERSISTENT, &m_upsert, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v3(m_db, "DELETE FROM preferences WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                                &m_delete, nullptr);
    }
    if (rc != SQLITE_OK) {
        reason = "cannot prepare statements: " + describe(m_db, rc);
        return false;
    }
    return true;
}

void SqlitePreferences::closeDatabase() {
    sqlite3_finalize(m_upsert);
    sqlite3_finalize(m_delete);
    m_upsert = nullptr;
    m_delete = nullptr;
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool SqlitePreferences::moveAside(std::string& reason) {
    const std::string base = m_path + ".damaged-" + timestampNow();
    auto taken = [](const std::string& candidate) {
        for (const char* suffix : kCompanionSuffixes) {
            if (pathTaken(candidate + suffix)) {
                return true;
            }
        }
        return pathTaken(candidate);
    };
    std::string backup = base;
    for (int n = 2; taken(backup); ++n) {
        backup = base + "-" + std::to_string(n);
    }

    // The journal files go first: a WAL left behind at the old name would be replayed into the fresh
    // store. If any step fails, what was moved is put back so the damaged set stays together.
    std::vector<std::pair<std::string, std::string>> moved;
    auto undo = [&] {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            std::error_code ignored;
            fs::rename(it->second, it->first, ignored);
        }
    };
    for (const char* suffix : kCompanionSuffixes) {
        const std::string from = m_path + suffix;
        if (!pathTaken(from)) {
            continue;
        }
        std::error_code ec;
        fs::rename(from, backup + suffix, ec);
        if (ec) {
            reason = fmt::format("cannot rename {}: {}", from, ec.message());
            undo();
            return false;
        }
        moved.emplace_back(from, backup + suffix);
    }
    std::error_code ec;
    fs::rename(m_path, backup, ec);
    if (ec) {
        reason = fmt::format("cannot rename {}: {}", m_path, ec.message());
        undo();
        return false;
    }
    m_backupPath = backup;
    return true;
}

void SqlitePreferences::setBusyTimeoutMs(int timeoutMs) {
    m_busyTimeoutMs = timeoutMs;
    if (m_db != nullptr) {
        sqlite3_busy_timeout(m_db, timeoutMs);
    }
}

int SqlitePreferences::getInt(const std::string& key, int defaultValue) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return defaultValue;
    }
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
    m_pending[key] = std::move(value);
}

bool SqlitePreferences::save() {
    if (m_db == nullptr) {
        if (!m_memoryOnlyReported) {
            logError("Preferences cannot be saved: the store {} is not available, values are kept in memory "
                     "only",
                     m_path);
            m_memoryOnlyReported = true;
        }
        return false;
    }
    if (m_pending.empty()) {
        return true;
    }

    auto fail = [&](const char* step, int rc) {
        const std::string message = describe(m_db, rc);
        if (sqlite3_get_autocommit(m_db) == 0) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        logError("Saving preferences to {} failed while {}: {}; {} change(s) stay pending", m_path, step,
                 message, m_pending.size());
        return false;
    };

    int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return fail("starting the transaction", rc);
    }
    for (const auto& [key, value] : m_pending) {
        sqlite3_stmt* stmt = value ? m_upsert : m_delete;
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
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE) {
            return fail("writing a key", rc);
        }
    }
    rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return fail("committing", rc);
    }
    m_pending.clear();
    return true;
}

} // namespace eng
