/*
 * Drives the preference store against real database files in a test folder. Most tests change
 * values through one instance, save, and then open the same path again, so the final comparison
 * shows what reached the disk and not what the first instance still held in memory. Changes stay
 * pending in the instance until save() succeeds. A trigger, a lock held by a second connection,
 * file permissions or a blocking file make save() fail, and the tests check that the pending
 * values survive for a later attempt. Log lines are counted by level to show which faults are
 * reported and how often.
 */
#include "engine/platform/sqlite/sqlite_preferences.h"

#include "prefs_test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>

namespace {

using eng::LogLevel;
using eng::PrefValue;
using eng::SqlitePreferences;
using prefs_test::execRaw;

class SqlitePreferencesTest : public prefs_test::PrefsTest {};

TEST_F(SqlitePreferencesTest, MissingKeysReturnDefaults) {
    // Opening alone must create the missing folders and the database file: the existence check
    // below runs before any save.
    auto prefs = SqlitePreferences::open((dir() / "nested" / "deeper" / "prefs.db").string());
    EXPECT_TRUE(prefs->isPersistent());
    EXPECT_TRUE(prefs_test::fs::exists(dir() / "nested" / "deeper" / "prefs.db"));
    EXPECT_EQ(prefs->getInt("coins", 7), 7);
    EXPECT_EQ(prefs->getString("name", "none"), "none");
    EXPECT_FALSE(prefs->hasKey("coins"));
    EXPECT_TRUE(prefs->all().empty());
    // A save with nothing pending counts as success, and a first open of a new store logs no
    // warning or error.
    EXPECT_TRUE(prefs->save());
    EXPECT_TRUE(linesAt(LogLevel::Warning).empty());
    EXPECT_TRUE(linesAt(LogLevel::Error).empty());
}

TEST_F(SqlitePreferencesTest, IntsAndStringsRoundTripUnderExactKeys) {
    // The keys differ only in case or outer spaces, or are empty, non-ASCII or contain a NUL, so
    // trimming, case folding or C-string handling would merge or cut them. The explicit lengths
    // matter: "nul\0key" is 3 + 1 + 3 = 7 characters, and without the 7 the string would end at
    // "nul". INT_MIN and INT_MAX cover both ends of the int range.
    const std::map<std::string, PrefValue> expected = {
        {"Coins", 10},
        {"coins", 20},
        {"COINS", std::string("thirty")},
        {" Coins ", INT_MIN},
        {"max", INT_MAX},
        {"", std::string("empty key")},
        {"Haltestelle/Ü", std::string("grüße")},
        {std::string("nul\0key", 7), std::string("nul\0value", 9)},
        {"empty", std::string()},
        {"zero", 0},
    };
    {
        auto prefs = SqlitePreferences::open(dbPath());
        for (const auto& [key, value] : expected) {
            // get_if yields null when the variant holds the other type, so this picks the setter
            // that matches each value.
            if (const int* number = std::get_if<int>(&value)) {
                prefs->setInt(key, *number);
            } else {
                prefs->setString(key, std::get<std::string>(value));
            }
        }
        EXPECT_EQ(prefs->all(), expected);
        ASSERT_TRUE(prefs->save());
    }
    auto prefs = SqlitePreferences::open(dbPath());
    EXPECT_EQ(prefs->all(), expected);
    EXPECT_EQ(prefs->getInt("Coins"), 10);
    EXPECT_EQ(prefs->getInt("coins"), 20);
    // This spelling matches none of the three stored variants, so a case-insensitive lookup would
    // be caught here.
    EXPECT_FALSE(prefs->hasKey("cOins"));
    EXPECT_EQ(prefs->getString(std::string("nul\0key", 7)), std::string("nul\0value", 9));
    // Reading a key as the other type yields the default, not a conversion.
    EXPECT_EQ(prefs->getString("Coins", "fallback"), "fallback");
    // "COINS" holds the text "thirty" and "empty" holds an empty text. Both keys exist, yet an int
    // read gives the caller's default and not 0.
    EXPECT_EQ(prefs->getInt("COINS", -1), -1);
    EXPECT_EQ(prefs->getInt("empty", 5), 5);
}

TEST_F(SqlitePreferencesTest, WritesAreDurableOnlyAfterSave) {
    {
        // The store goes away at the end of this block with changes still pending, so the next
        // open also shows that destroying it does not save them.
        auto prefs = SqlitePreferences::open(dbPath());
        prefs->setInt("level", 1);
        prefs->setString("bus", "red");
        prefs->setInt("doomed", 3);
        ASSERT_TRUE(prefs->save());
        // Unsaved: a change, a type change, a deletion and a new key.
        prefs->setInt("level", 2);
        prefs->setInt("bus", 4);
        prefs->deleteKey("doomed");
        prefs->setInt("fresh", 9);
        EXPECT_EQ(prefs->getInt("level"), 2);
        EXPECT_FALSE(prefs->hasKey("doomed"));
        // Pending changes are counted by key, and a deletion counts like a write: level, bus,
        // doomed and fresh make 4.
        EXPECT_EQ(prefs->pendingCount(), 4u);
    }
    {
        auto prefs = SqlitePreferences::open(dbPath());
        // "bus" must come back as the text "red" although memory last held the int 4, so an
        // unsaved type change leaves no trace either.
        const std::map<std::string, PrefValue> saved = {
            {"level", 1}, {"bus", std::string("red")}, {"doomed", 3}};
        EXPECT_EQ(prefs->all(), saved);
        prefs->setInt("level", 2);
        prefs->setInt("bus", 4);
        prefs->deleteKey("doomed");
        prefs->setInt("fresh", 9);
        ASSERT_TRUE(prefs->save());
        EXPECT_EQ(prefs->pendingCount(), 0u);
    }
    auto prefs = SqlitePreferences::open(dbPath());
    // "bus" has changed type on disk and "doomed" is gone, so one save carries updates, type
    // changes, deletions and inserts.
    const std::map<std::string, PrefValue> updated = {{"level", 2}, {"bus", 4}, {"fresh", 9}};
    EXPECT_EQ(prefs->all(), updated);
}

TEST_F(SqlitePreferencesTest, RewritingTheStoredValueLeavesNothingPending) {
    {
        auto prefs = SqlitePreferences::open(dbPath());
        prefs->setInt("a", 1);
        ASSERT_TRUE(prefs->save());
    }
    auto prefs = SqlitePreferences::open(dbPath());
    // Neither call changes what the file holds: "a" is already 1 and "missing" was never there, so
    // nothing becomes pending.
    prefs->setInt("a", 1);
    prefs->deleteKey("missing");
    EXPECT_EQ(prefs->pendingCount(), 0u);
    // Changing and then restoring still writes: the pending value must win over nothing.
    prefs->setInt("a", 2);
    prefs->setInt("a", 1);
    // "b" is created and deleted between two saves, so the file must end up without it.
    prefs->setInt("b", 5);
    prefs->deleteKey("b");
    ASSERT_TRUE(prefs->save());
    // The first instance is still open here, so the saved value has to be visible to a second
    // connection.
    auto reopened = SqlitePreferences::open(dbPath());
    EXPECT_EQ(reopened->all(), (std::map<std::string, PrefValue>{{"a", 1}}));
}

TEST_F(SqlitePreferencesTest, SavedValuesSurviveAKilledProcess) {
    // The child reports only through its exit code, because a failed test macro there would not
    // reach the parent's results.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child dies without closing the database, leaving its committed WAL behind.
        auto prefs = SqlitePreferences::open(dbPath());
        prefs->setInt("coins", 500);
        prefs->setInt("bus1", 1);
        bool saved = prefs->save();
        // Both changes come after the save. If they leaked to disk, the parent would read 0
        // instead of 500 and find an extra key.
        prefs->setInt("coins", 0);
        prefs->setInt("unsaved", 1);
        // _exit runs no destructors, so the store is never closed in an orderly way.
        _exit(saved ? 0 : 1);
    }
    int status = 0;
    // Waiting first makes sure the child is gone before the parent opens the file. The exit code
    // may be read only once WIFEXITED holds, as a child ended by a signal has none.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    auto prefs = SqlitePreferences::open(dbPath());
    EXPECT_EQ(prefs->all(), (std::map<std::string, PrefValue>{{"coins", 500}, {"bus1", 1}}));
    EXPECT_TRUE(prefs->backupPath().empty());
    EXPECT_TRUE(linesAt(LogLevel::Warning).empty());
}

TEST_F(SqlitePreferencesTest, OneSaveCommitsAllKeysOrNone) {
    auto prefs = SqlitePreferences::open(dbPath());
    prefs->setInt("keep", 1);
    ASSERT_TRUE(prefs->save());

    // Another connection makes the third of four writes fail, after two have already been written.
    execRaw(dbPath(), "CREATE TRIGGER refuse BEFORE INSERT ON preferences WHEN NEW.key = 'c' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    prefs->setInt("a", 1);
    prefs->setInt("b", 2);
    prefs->setInt("c", 3);
    prefs->setInt("d", 4);
    prefs->deleteKey("keep");
    EXPECT_FALSE(prefs->save());
    // This has to be an ASSERT, since the next line indexes the first entry.
    ASSERT_EQ(linesAt(LogLevel::Error).size(), 1u);
    EXPECT_NE(linesAt(LogLevel::Error)[0].text.find("refused"), std::string::npos);
    // Four new values and one deletion are all still pending, including "a" and "b", whose writes
    // had gone through before the abort.
    EXPECT_EQ(prefs->pendingCount(), 5u);
    EXPECT_EQ(prefs->getInt("c"), 3);
    {
        auto onDisk = SqlitePreferences::open(dbPath());
        // Finding only "keep" shows that the writes of "a" and "b" were rolled back and that the
        // deletion did not take effect.
        EXPECT_EQ(onDisk->all(), (std::map<std::string, PrefValue>{{"keep", 1}}));
    }

    // Nothing is set again after this: the retry must work from the pending changes alone.
    execRaw(dbPath(), "DROP TRIGGER refuse;");
    EXPECT_TRUE(prefs->save());
    EXPECT_EQ(prefs->pendingCount(), 0u);
    auto onDisk = SqlitePreferences::open(dbPath());
    EXPECT_EQ(onDisk->all(), (std::map<std::string, PrefValue>{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}));
}

TEST_F(SqlitePreferencesTest, SaveFailsWhileAnotherProgramHoldsTheLockAndRetriesLater) {
    auto prefs = SqlitePreferences::open(dbPath());
    // The lock is released only after the failing save returns, so a longer wait would just slow
    // the test.
    prefs->setBusyTimeoutMs(10);
    prefs->setInt("coins", 100);
    prefs->setString("bus", "blue");

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once. A plain BEGIN would defer locking until a
    // later statement, and the save would meet no obstacle.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(prefs->save());
    EXPECT_EQ(linesAt(LogLevel::Error).size(), 1u);
    EXPECT_EQ(prefs->pendingCount(), 2u);
    EXPECT_EQ(prefs->getInt("coins"), 100);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    EXPECT_TRUE(prefs->save());
    auto reopened = SqlitePreferences::open(dbPath());
    EXPECT_EQ(reopened->all(),
              (std::map<std::string, PrefValue>{{"coins", 100}, {"bus", std::string("blue")}}));
}

TEST_F(SqlitePreferencesTest, ReadOnlyFileKeepsItsValuesAndWaits) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root can write to read-only files (the fault-injecting VFS form runs as root)";
    }
    {
        auto prefs = SqlitePreferences::open(dbPath());
        prefs->setInt("coins", 42);
        ASSERT_TRUE(prefs->save());
    }
    // Taken once the first store is closed, so that the later comparison covers the file as it was
    // left at rest.
    const std::string before = prefs_test::readBytes(dbPath());
    prefs_test::fs::permissions(dbPath(),
                                prefs_test::fs::perms::owner_read | prefs_test::fs::perms::group_read);
    auto prefs = SqlitePreferences::open(dbPath());
    EXPECT_EQ(prefs->getInt("coins"), 42);
    EXPECT_TRUE(prefs->backupPath().empty());
    // The old value can be read but not replaced, so the store opens in Waiting mode, with one
    // warning and no backup.
    EXPECT_EQ(prefs->mode(), SqlitePreferences::Mode::Waiting);
    EXPECT_EQ(linesAt(LogLevel::Warning).size(), 1u);
    prefs->setInt("coins", 43);
    EXPECT_FALSE(prefs->save());
    // A save refused while waiting logs no error; the warning from opening stands for the whole
    // fault.
    EXPECT_TRUE(linesAt(LogLevel::Error).empty());
    EXPECT_EQ(prefs->pendingCount(), 1u);
    EXPECT_EQ(prefs_test::readBytes(dbPath()), before);

    // SQLite gave the journal files it made the store's read-only mode: the folder is writable again.
    for (const auto& entry : prefs_test::fs::directory_iterator(dir())) {
        prefs_test::fs::permissions(entry.path(), prefs_test::fs::perms::owner_write,
                                    prefs_test::fs::perm_options::add);
    }
    // The same instance picks up the restored permissions and writes the pending 43 without being
    // reopened.
    EXPECT_TRUE(prefs->save());
    EXPECT_EQ(SqlitePreferences::open(dbPath())->getInt("coins"), 43);
}

TEST_F(SqlitePreferencesTest, FolderThatCannotBeCreatedWaitsAndSavesOnceItCan) {
    const prefs_test::fs::path blocker = dir() / "blocker";
    // A regular file in place of the parent folder makes folder creation fail for root as well, so
    // this test needs no skip.
    prefs_test::writeBytes(blocker, "a file where a folder should be");
    const std::string path = (blocker / "prefs.db").string();
    auto prefs = SqlitePreferences::open(path);
    EXPECT_FALSE(prefs->isPersistent());
    EXPECT_EQ(prefs->mode(), SqlitePreferences::Mode::Waiting);
    EXPECT_EQ(linesAt(LogLevel::Warning).size(), 1u);
    prefs->setInt("coins", 5);
    EXPECT_EQ(prefs->getInt("coins"), 5);
    EXPECT_FALSE(prefs->save());
    EXPECT_FALSE(prefs->save());
    // The fault is reported once, when the store opened, not at every save.
    EXPECT_EQ(linesAt(LogLevel::Warning).size(), 1u);
    EXPECT_TRUE(linesAt(LogLevel::Error).empty());
    EXPECT_EQ(prefs->getInt("coins"), 5);

    prefs_test::fs::remove(blocker);
    // The save itself retries creating the folder and the database, after which the store reports
    // itself as persistent.
    EXPECT_TRUE(prefs->save());
    EXPECT_TRUE(prefs->isPersistent());
    EXPECT_EQ(linesAt(LogLevel::Info).size(), 1u);
    EXPECT_EQ(SqlitePreferences::open(path)->getInt("coins"), 5);
}

TEST_F(SqlitePreferencesTest, FolderAtTheStorePathIsLeftAlone) {
    // Unlike a missing parent folder, a folder at the store's own path is logged as an error. It
    // must not be moved aside as a damaged store would be, so the backup path stays empty and the
    // file inside keeps its content.
    prefs_test::fs::create_directory(dbPath());
    prefs_test::writeBytes(prefs_test::fs::path(dbPath()) / "inside.txt", "keep me");
    auto prefs = SqlitePreferences::open(dbPath());
    EXPECT_FALSE(prefs->isPersistent());
    EXPECT_TRUE(prefs->backupPath().empty());
    EXPECT_EQ(prefs_test::readBytes(prefs_test::fs::path(dbPath()) / "inside.txt"), "keep me");
    EXPECT_EQ(linesAt(LogLevel::Error).size(), 1u);
}

TEST_F(SqlitePreferencesTest, ReadOnlyFolderWithoutAStoreWaits) {
    if (geteuid() == 0) {
        GTEST_SKIP()
            << "root can create files in read-only folders (the fault-injecting VFS form runs as root)";
    }
    // Read and execute let the folder be entered and listed, but no file can be created in it.
    prefs_test::fs::permissions(dir(), prefs_test::fs::perms::owner_read | prefs_test::fs::perms::owner_exec);
    auto prefs = SqlitePreferences::open(dbPath());
    EXPECT_FALSE(prefs->isPersistent());
    EXPECT_EQ(linesAt(LogLevel::Warning).size(), 1u);
    prefs->setInt("coins", 5);
    EXPECT_EQ(prefs->getInt("coins"), 5);
    EXPECT_FALSE(prefs->save());
    prefs_test::fs::permissions(dir(), prefs_test::fs::perms::owner_all);
    EXPECT_TRUE(prefs->save());
    EXPECT_EQ(SqlitePreferences::open(dbPath())->getInt("coins"), 5);
}

TEST_F(SqlitePreferencesTest, NumbersThatAreNotIntsReadAsTextAndBlobsAreIgnoredByName) {
    {
        auto prefs = SqlitePreferences::open(dbPath());
        prefs->setInt("good", 1);
        ASSERT_TRUE(prefs->save());
    }
    // Raw SQL puts in values the setters cannot produce. 1.5 is not an integer and 9000000000 is
    // above INT_MAX (2147483647), so both come back as text, while the blob has no supported form
    // and is left out.
    execRaw(dbPath(), "INSERT INTO preferences VALUES('real', 1.5), ('blob', x'00ff'), "
                      "('huge', 9000000000), ('text', 'fine');");
    auto prefs = SqlitePreferences::open(dbPath());
    EXPECT_EQ(prefs->all(), (std::map<std::string, PrefValue>{{"good", 1},
                                                              {"real", std::string("1.5")},
                                                              {"huge", std::string("9000000000")},
                                                              {"text", std::string("fine")}}));
    // One warning covers the open, and it must name the skipped key.
    ASSERT_EQ(linesAt(LogLevel::Warning).size(), 1u);
    EXPECT_NE(linesAt(LogLevel::Warning)[0].text.find("blob"), std::string::npos);
    EXPECT_TRUE(prefs->backupPath().empty());
    // The ignored key can be written again with a supported value.
    prefs->setInt("blob", 3);
    ASSERT_TRUE(prefs->save());
    // The new int must replace the row that still held the blob under this key.
    EXPECT_EQ(SqlitePreferences::open(dbPath())->getInt("blob"), 3);
}

} // namespace
