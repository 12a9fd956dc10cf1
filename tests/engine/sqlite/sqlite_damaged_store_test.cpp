/*
 * Checks what SqlitePreferences does with a file it cannot use as its own store. A table of named
 * cases builds the bad files, and one parameterized test opens each and expects it to be moved to
 * a backup with a single warning, while an empty, working store takes its place. The second
 * fixture covers the edges of that rule: repeated damage, an empty file, a file that cannot be
 * read and one that cannot be moved. Damage is done while no store is open on the path, so a case
 * that starts from a real store must close it first.
 */
#include "engine/platform/sqlite/sqlite_preferences.h"

#include "prefs_test_support.h"

#include <unistd.h>

#include <functional>
#include <random>
#include <set>

namespace {

using eng::LogLevel;
using eng::SqlitePreferences;
using prefs_test::execRaw;
using prefs_test::readBytes;
using prefs_test::writeBytes;
using prefs_test::fs::exists;

// The standard fixes the output of mt19937 for a given seed, so a failing case gets the same bytes
// on each run.
std::string randomBytes(size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(rng() & 0xff);
    }
    return bytes;
}

/// A real store with enough keys to span several pages, closed cleanly (WAL checkpointed away).
void makeRealStore(const std::string& path, int keyCount = 400) {
    auto prefs = SqlitePreferences::open(path);
    for (int i = 0; i < keyCount; ++i) {
        // 400 values of 100 letters make 40000 bytes, close to ten pages of 4096 even before keys
        // and overhead. The size checks in the damage cases rely on this.
        prefs->setString("key" + std::to_string(i), std::string(100, static_cast<char>('a' + i % 26)));
    }
    ASSERT_TRUE(prefs->save());
}

/// Another program's database in WAL mode whose last transaction still sits in the -wal file.
void makeForeignDatabaseWithLiveWal(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // SQLite normally moves the WAL into the database and deletes it when the last connection
    // closes. This switch stops that, so the rows stay in the -wal file.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "CREATE TABLE scores(player TEXT, points INTEGER);"
                           "INSERT INTO scores VALUES('ann', 10), ('bob', 20);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // Without a live WAL this case would shrink to a repeat of ForeignSchema, so the setup is
    // checked here.
    ASSERT_TRUE(exists(path + "-wal"));
    ASSERT_GT(prefs_test::fs::file_size(path + "-wal"), 0u);
}

// The name also ends the generated test's name, so it must be unique and made of letters, digits
// or underscores. When make returns, the bad file must be at the path with nothing holding it
// open.
struct DamageCase {
    const char* name;
    std::function<void(const std::string& path)> make;
};

// GoogleTest finds this through the argument's namespace and shows the case name in messages; a
// struct holding a std::function would otherwise be printed as raw bytes.
void PrintTo(const DamageCase& damageCase, std::ostream* os) {
    *os << damageCase.name;
}

const DamageCase kDamageCases[] = {
    {"RandomBytes", [](const std::string& path) { writeBytes(path, randomBytes(8192, 1234)); }},
    {"ShortGarbage", [](const std::string& path) { writeBytes(path, "not a database\n"); }},
    {"RandomBytesWithJournalFiles",
     [](const std::string& path) {
         writeBytes(path, randomBytes(4096, 1));
         writeBytes(path + "-wal", randomBytes(4096, 2));
         writeBytes(path + "-shm", randomBytes(32768, 3));
     }},
    {"TruncatedDatabase",
     [](const std::string& path) {
         makeRealStore(path);
         const std::string full = readBytes(path);
         ASSERT_GT(full.size(), 4u * 4096u);
         // The integer division rounds half the size down to a whole page: 45056 bytes give 22528,
         // then 5 pages, so 20480 bytes stay. The header survives, but pages that the tree refers
         // to are gone.
         writeBytes(path, full.substr(0, full.size() / 2 / 4096 * 4096));
     }},
    {"TruncatedInsideTheHeader",
     [](const std::string& path) {
         makeRealStore(path, 3);
         // SQLite's header takes 100 bytes, so 60 keep the identifying text at its start but lose
         // the rest.
         writeBytes(path, readBytes(path).substr(0, 60));
     }},
    {"CorruptPage",
     [](const std::string& path) {
         makeRealStore(path);
         std::string bytes = readBytes(path);
         ASSERT_GT(bytes.size(), 3u * 4096u);
         // Pages count from 1, so this overwrites page 3 from byte 8200 to 12287. Its first 8
         // bytes, where a b-tree page keeps its type and cell count, are spared, so the damage
         // sits in the contents.
         std::fill(bytes.begin() + 2 * 4096 + 8, bytes.begin() + 3 * 4096, '\xab');
         writeBytes(path, bytes);
     }},
    {"CorruptFreeList",
     [](const std::string& path) {
         // Pages freed by deletions sit on the free list, which reading the keys never visits.
         makeRealStore(path);
         {
             // The inner scope closes this session before the file is read back; otherwise the
             // deletions could still sit in the -wal file and not in the bytes examined below.
             auto prefs = SqlitePreferences::open(path);
             for (int i = 10; i < 400; ++i) {
                 prefs->deleteKey("key" + std::to_string(i));
             }
             ASSERT_TRUE(prefs->save());
         }
         std::string bytes = readBytes(path);
         // Goes through unsigned char because a plain char may be signed: 0xab would widen to a
         // negative number and spoil the bits joined below.
         const auto byteAt = [&](size_t i) {
             return static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
         };
         // Bytes 32 to 35 of the header hold the first free-list page, highest byte first, so 0,
         // 0, 0, 5 means page 5. Zero means that the list is empty, which the next check rejects.
         const unsigned trunkPage = byteAt(32) << 24 | byteAt(33) << 16 | byteAt(34) << 8 | byteAt(35);
         ASSERT_GT(trunkPage, 1u);
         // Page 5 would cover bytes 16384 to 20479, since page numbers start at 1 and offsets at
         // 0.
         std::fill(bytes.begin() + (trunkPage - 1) * 4096, bytes.begin() + trunkPage * 4096, '\xab');
         writeBytes(path, bytes);
     }},
    {"ForeignSchema",
     [](const std::string& path) {
         // Nothing is corrupt here: a sound database that belongs to something else is moved aside
         // as well.
         execRaw(path,
                 "CREATE TABLE scores(player TEXT, points INTEGER); INSERT INTO scores VALUES('ann', 10);");
     }},
    {"ForeignDatabaseWithLiveWal", makeForeignDatabaseWithLiveWal},
    {"WrongColumns",
     [](const std::string& path) {
         makeRealStore(path, 3);
         execRaw(path, "ALTER TABLE preferences RENAME COLUMN value TO data;");
     }},
    {"UnknownSchemaVersion",
     [](const std::string& path) {
         makeRealStore(path, 3);
         // The tables are intact and the version number alone differs, which is enough for the
         // store to be replaced.
         execRaw(path, "PRAGMA user_version=99;");
     }},
};

class DamagedStoreTest : public prefs_test::PrefsTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStoreTest, IsMovedAsideLoggedAndReplacedByDefaults) {
    const std::string path = dbPath();
    GetParam().make(path);
    // Copied before the store is opened, keyed by suffix with "" for the main file, so the backup
    // can be compared with what was there before SqlitePreferences touched it.
    std::map<std::string, std::string> original;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        if (exists(path + suffix)) {
            original[suffix] = readBytes(path + suffix);
        }
    }
    // Some cases build their file through SqlitePreferences, so lines from the setup are dropped
    // before the warnings are counted.
    clearLog();

    std::string backup;
    {
        auto prefs = SqlitePreferences::open(path);
        backup = prefs->backupPath();
        EXPECT_TRUE(prefs->isPersistent());
        EXPECT_TRUE(prefs->all().empty());
        EXPECT_EQ(prefs->getInt("key0", -1), -1);
        // Searching backwards from position 0 can match at the very start and nowhere else, so
        // this is a prefix test.
        ASSERT_EQ(backup.rfind(path + ".damaged-", 0), 0u) << backup;

        const auto warnings = linesAt(LogLevel::Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].text.find(path), std::string::npos);
        EXPECT_NE(warnings[0].text.find(backup), std::string::npos);
        EXPECT_TRUE(linesAt(LogLevel::Error).empty());

        prefs->setInt("afterwards", 1);
        ASSERT_TRUE(prefs->save());
    }

    EXPECT_EQ(readBytes(backup), original.at(""));
    if (original.count("-wal") != 0) {
        EXPECT_EQ(readBytes(backup + "-wal"), original.at("-wal"));
    }
    if (original.count("-shm") != 0) {
        // The shared-memory index is rewritten by any reader, so only its move is checked.
        EXPECT_TRUE(exists(backup + "-shm"));
    }

    // The replacement must count as a healthy store: the second opening finds the saved value,
    // makes no backup and warns about nothing.
    clearLog();
    auto reopened = SqlitePreferences::open(path);
    EXPECT_EQ(reopened->getInt("afterwards"), 1);
    EXPECT_TRUE(reopened->backupPath().empty());
    EXPECT_TRUE(linesAt(LogLevel::Warning).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedStoreTest, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

class DamagedStoreBackupTest : public prefs_test::PrefsTest {};

TEST_F(DamagedStoreBackupTest, RepeatedDamageNeverOverwritesAnEarlierBackup) {
    std::map<std::string, std::string> backups;
    for (unsigned round = 0; round < 3; ++round) {
        // Seeds 100, 101 and 102 give each round different bytes, so a backup overwritten by a
        // later round would fail the comparison at the end.
        const std::string bytes = randomBytes(2048, 100 + round);
        writeBytes(dbPath(), bytes);
        auto prefs = SqlitePreferences::open(dbPath());
        ASSERT_FALSE(prefs->backupPath().empty());
        EXPECT_EQ(backups.count(prefs->backupPath()), 0u);
        backups[prefs->backupPath()] = bytes;
    }
    for (const auto& [backup, bytes] : backups) {
        EXPECT_EQ(readBytes(backup), bytes) << backup;
    }
}

// SQLite treats a file of zero bytes as a new database, so there is nothing to move aside or warn
// about.
TEST_F(DamagedStoreBackupTest, EmptyFileIsTakenAsAFreshStore) {
    writeBytes(dbPath(), "");
    auto prefs = SqlitePreferences::open(dbPath());
    EXPECT_TRUE(prefs->isPersistent());
    EXPECT_TRUE(prefs->backupPath().empty());
    EXPECT_TRUE(linesAt(LogLevel::Warning).empty());
    prefs->setInt("coins", 3);
    ASSERT_TRUE(prefs->save());
    // Opened while the first store is still alive, so the 3 has to come from what save wrote and
    // not from that store's memory.
    EXPECT_EQ(SqlitePreferences::open(dbPath())->getInt("coins"), 3);
}

TEST_F(DamagedStoreBackupTest, UnreadableFileIsLeftUntouched) {
    if (geteuid() == 0) {
        GTEST_SKIP()
            << "root can read files without read permission (the fault-injecting VFS form runs as root)";
    }
    makeRealStore(dbPath(), 3);
    const std::string bytes = readBytes(dbPath());
    // With no permissions the contents cannot be judged, so the store must not call the file
    // damaged: it works in memory, warns once, makes no backup, and save reports false.
    prefs_test::fs::permissions(dbPath(), prefs_test::fs::perms::none);
    clearLog();
    auto prefs = SqlitePreferences::open(dbPath());
    EXPECT_EQ(prefs->mode(), SqlitePreferences::Mode::MemoryOnly);
    EXPECT_TRUE(prefs->all().empty());
    EXPECT_TRUE(prefs->backupPath().empty());
    EXPECT_EQ(linesAt(LogLevel::Warning).size(), 1u);
    prefs->setInt("key0", 1);
    EXPECT_FALSE(prefs->save());
    // Gives back read access so that the test itself can compare the bytes.
    prefs_test::fs::permissions(dbPath(), prefs_test::fs::perms::owner_read);
    EXPECT_EQ(readBytes(dbPath()), bytes);
}

TEST_F(DamagedStoreBackupTest, DamagedFileThatCannotBeMovedIsLeftUntouched) {
    if (geteuid() == 0) {
        GTEST_SKIP()
            << "root can rename files in read-only folders (the fault-injecting VFS form runs as root)";
    }
    const std::string bytes = randomBytes(4096, 7);
    writeBytes(dbPath(), bytes);
    // Renaming needs write permission on the folder, while read and execute still let the file be
    // opened. The damage is therefore seen but the move fails, which is logged as an error.
    // TearDown restores write access before it deletes the folder.
    prefs_test::fs::permissions(dir(), prefs_test::fs::perms::owner_read | prefs_test::fs::perms::owner_exec);
    auto prefs = SqlitePreferences::open(dbPath());
    EXPECT_FALSE(prefs->isPersistent());
    EXPECT_TRUE(prefs->backupPath().empty());
    EXPECT_EQ(linesAt(LogLevel::Error).size(), 1u);
    prefs->setInt("coins", 1);
    EXPECT_FALSE(prefs->save());
    EXPECT_EQ(readBytes(dbPath()), bytes);
}

} // namespace
