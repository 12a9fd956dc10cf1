/*
 * Reads the game's SQLite store from a data folder into a snapshot that also says whether the
 * store is sound and, if not, why. readStore lists the copies the game moved aside, opens the
 * database and lets check test integrity, then ownership, and only then read the values. A folder
 * with no database, or a database with no tables, gives a snapshot without values, from which
 * progress is read as a fresh start.
 */
#include "store_snapshot.h"

#include <sqlite3.h>

#include <filesystem>

namespace kill_soak {

namespace {

constexpr long long kApplicationId = 0x50524546; // the game's store

/// Runs a query whose first column of the first row is wanted as text; empty when there is none.
bool firstText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        return false;
    }
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        // An SQL NULL comes back as a null pointer, which a std::string must not be given.
        out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

void readValues(sqlite3* db, StoreSnapshot& snapshot) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM preferences", -1, &stmt, nullptr) != SQLITE_OK) {
        snapshot.sound = false;
        snapshot.problem = std::string("cannot read the values: ") + sqlite3_errmsg(db);
        return;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // Only the integer type stays a number; a real is kept as text, so the range checks on
        // numbers refuse it.
        if (sqlite3_column_type(stmt, 1) == SQLITE_INTEGER) {
            snapshot.values[key] = static_cast<long long>(sqlite3_column_int64(stmt, 1));
        } else {
            const unsigned char* text = sqlite3_column_text(stmt, 1);
            snapshot.values[key] = std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
    }
    if (rc != SQLITE_DONE) {
        snapshot.sound = false;
        snapshot.problem = std::string("reading the values failed: ") + sqlite3_errmsg(db);
    }
    // Comes after sqlite3_errmsg, which still describes the failed step until then. A statement
    // left open would make sqlite3_close refuse to close the database.
    sqlite3_finalize(stmt);
}

void check(sqlite3* db, StoreSnapshot& snapshot) {
    std::string integrity;
    // A sound database answers with the single row "ok"; otherwise the first row describes a
    // problem.
    if (!firstText(db, "PRAGMA integrity_check", integrity) || integrity != "ok") {
        snapshot.sound = false;
        snapshot.problem =
            "integrity check: " + (integrity.empty() ? std::string(sqlite3_errmsg(db)) : integrity);
        return;
    }
    std::string tables;
    std::string owner;
    firstText(db, "SELECT count(*) FROM sqlite_schema", tables);
    firstText(db, "PRAGMA application_id", owner);
    if (tables == "0") {
        return; // created but not yet set up: the game takes it as a fresh store
    }
    // A failed query leaves owner empty, which counts as 0 and so as a foreign store.
    if (std::stoll(owner.empty() ? "0" : owner) != kApplicationId) {
        snapshot.sound = false;
        snapshot.problem = "not the game's store (application id " + owner + ")";
        return;
    }
    readValues(db, snapshot);
}

} // namespace

long long StoreSnapshot::intOr(const std::string& key, long long fallback) const {
    auto it = values.find(key);
    if (it == values.end()) {
        return fallback;
    }
    // Text under the key gives the fallback too, just like a missing key.
    const long long* number = std::get_if<long long>(&it->second);
    return number != nullptr ? *number : fallback;
}

StoreSnapshot readStore(const std::string& folder) {
    namespace fs = std::filesystem;
    StoreSnapshot snapshot;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("prefs.db.damaged-", 0) == 0) {
            snapshot.backups.push_back(name);
        }
    }
    const std::string path = (fs::path(folder) / "prefs.db").string();
    snapshot.exists = fs::exists(path, ec);
    if (!snapshot.exists) {
        return snapshot;
    }
    sqlite3* db = nullptr;
    // Without the create flag a missing file is not created. Even a failed open usually gives a
    // handle, so the message can be read from it and sqlite3_close is due on both paths.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        snapshot.sound = false;
        snapshot.problem = std::string("cannot open: ") + sqlite3_errmsg(db);
    } else {
        // Leave the files exactly as the game left them: no checkpoint of its WAL on close.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        check(db, snapshot);
    }
    sqlite3_close(db);
    return snapshot;
}

} // namespace kill_soak
