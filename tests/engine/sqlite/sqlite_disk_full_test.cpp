// Disk full and I/O errors: the fault-injecting VFS fails the n-th write, sync, open or shm map of a
// session (opening the store and saving once) with SQLITE_FULL or SQLITE_IOERR, for every n. Whatever
// fails, the game keeps the new values in memory, at most one clear line is logged, the file holds
// either the old or the new values, and the next save after the fault stores everything.
#include "engine/platform/sqlite/fault_injecting_vfs.h"
#include "engine/platform/sqlite/sqlite_preferences.h"

#include "prefs_test_support.h"

#include <sqlite3.h>

#include <optional>

namespace {

using eng::FaultInjectingVfs;
using eng::LogLevel;
using eng::PrefValue;
using eng::SqlitePreferences;
using eng::VfsCall;
using eng::VfsFault;
using Values = std::map<std::string, PrefValue>;
namespace fs = prefs_test::fs;

// A long text spans several overflow pages, so a save writes many pages.
const std::string kLongText(6000, 'q');

// Uses kLongText, so it must stay below it: globals of one source file are initialized in the
// order they are written.
const Values kOld = {{"COINS_IN_HAND", 2500},
                     {"UNLOCK_VEHICLE", 3},
                     {"Vehicles", 1},
                     {"doomed", std::string("x")},
                     {"long", kLongText}};
// Next to kOld this has two changed numbers, one unchanged, one added key, one missing key and a
// text one letter longer. A half-finished save would therefore match neither set.
const Values kNew = {{"COINS_IN_HAND", 2520},
                     {"UNLOCK_VEHICLE", 4},
                     {"Vehicles", 1},
                     {"UnlockedVehiclesStatus_1", 1},
                     {"long", kLongText + "r"}};

// kNew lists just what should remain, so "doomed" has to be deleted by hand for the store to equal
// it.
void writeNewValues(eng::Preferences& prefs) {
    prefs.deleteKey("doomed");
    for (const auto& [key, value] : kNew) {
        prefs_test::setValue(prefs, key, value);
    }
}

/// What another program reads from the file now: its values, or nothing when it is not sound.
std::optional<Values> readFile(const std::string& path) {
    sqlite3* db = nullptr;
    std::optional<Values> values;
    // Opened read-only, so the check cannot write to the file it judges. The null VFS name picks
    // SQLite's default.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
        // A sound database answers with a single row "ok", a broken one with descriptions of its
        // problems. If the statement could not be prepared, check stays null, the step does not
        // return a row, and the file counts as unsound.
        const bool sound = sqlite3_step(check) == SQLITE_ROW &&
                           std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
        sqlite3_stmt* select = nullptr;
        if (sound &&
            sqlite3_prepare_v2(db, "SELECT key, value FROM preferences", -1, &select, nullptr) == SQLITE_OK) {
            // Created before the first row is read, so a sound but empty table gives an empty map,
            // while no value at all means an unsound file or no preferences table.
            values.emplace();
            while (sqlite3_step(select) == SQLITE_ROW) {
                const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
                // The stored type picks the variant's alternative, so a number saved as text would
                // not compare equal to the expected integer.
                if (sqlite3_column_type(select, 1) == SQLITE_INTEGER) {
                    (*values)[key] = sqlite3_column_int(select, 1);
                } else {
                    (*values)[key] =
                        std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
                }
            }
        }
        // Finalizing a null statement does nothing, so this also covers the path where select was
        // never prepared. It has to come before sqlite3_close, which refuses to close a connection
        // with open statements.
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return values;
}

// One kind of file call paired with one error code; the test turns it into a run for each such
// call that a session makes. The name ends the test's name and must be unique within its table.
struct Campaign {
    const char* name;
    bool liveWal; // the old values still sit in the -wal of a writer that was killed
    VfsCall call;
    int code;
};

void PrintTo(const Campaign& c, std::ostream* os) {
    *os << c.name;
}

// Rows with a live WAL start from a log that the session must recover first, so the faults also
// strike during recovery.
const Campaign kCampaigns[] = {
    {"WriteFull", false, VfsCall::Write, SQLITE_FULL},
    {"WriteIoError", false, VfsCall::Write, SQLITE_IOERR},
    {"SyncFull", false, VfsCall::Sync, SQLITE_FULL},
    {"SyncIoError", false, VfsCall::Sync, SQLITE_IOERR},
    {"OpenFull", false, VfsCall::Open, SQLITE_FULL},
    {"OpenIoError", false, VfsCall::Open, SQLITE_IOERR},
    {"WriteFullWithLiveWal", true, VfsCall::Write, SQLITE_FULL},
    {"WriteIoErrorWithLiveWal", true, VfsCall::Write, SQLITE_IOERR},
    {"SyncIoErrorWithLiveWal", true, VfsCall::Sync, SQLITE_IOERR},
    {"OpenFullWithLiveWal", true, VfsCall::Open, SQLITE_FULL},
    {"OpenIoErrorWithLiveWal", true, VfsCall::Open, SQLITE_IOERR},
    // The "-shm" index cannot be made or grown (no inodes, a full disk).
    {"ShmMapCannotOpen", false, VfsCall::ShmMap, SQLITE_CANTOPEN},
    {"ShmMapFullWithLiveWal", true, VfsCall::ShmMap, SQLITE_IOERR_SHMSIZE},
};

class DiskFullTest : public prefs_test::PrefsTest, public ::testing::WithParamInterface<Campaign> {
protected:
    // Run 0 is for counting and runs from 1 up are for faults. Separate folders keep the journal
    // files of one run away from the next, and equal contents make the n-th call the same in each.
    std::string storeIn(int run) {
        const fs::path folder = dir() / ("run" + std::to_string(run));
        fs::create_directory(folder);
        const std::string path = (folder / "prefs.db").string();
        if (GetParam().liveWal) {
            prefs_test::makeStoreWithLiveWal(path, kOld);
        } else {
            auto prefs = SqlitePreferences::open(path);
            for (const auto& [key, value] : kOld) {
                prefs_test::setValue(*prefs, key, value);
            }
            // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
            // returns a value.
            EXPECT_TRUE(prefs->save());
        }
        return path;
    }
    // The rename function keeps a reference to vfs, so vfs must outlive a store opened with these
    // options. The tests declare vfs before the store for this reason.
    static eng::SqliteStoreOptions through(FaultInjectingVfs& vfs) {
        return {vfs.name(), [&vfs](const std::string& a, const std::string& b) { return vfs.rename(a, b); }};
    }
};

// Works in two passes: a faultless session counts the calls, then the session is repeated once for
// each of them. If the count is 7, seven fresh stores see the first to the seventh call fail.
TEST_P(DiskFullTest, EveryFailingCallOfASessionKeepsTheOldOrNewValuesAndTheNextSaveStoresAll) {
    const Campaign& campaign = GetParam();
    int calls = 0;
    {
        FaultInjectingVfs vfs;
        auto prefs = SqlitePreferences::open(storeIn(0), through(vfs));
        writeNewValues(*prefs);
        ASSERT_TRUE(prefs->save());
        // Read while the store is still open, so the calls made by closing are left out;
        // ClosingFaultTest handles those.
        calls = vfs.calls(campaign.call);
    }
    // With a count of zero the loop below would not run and the campaign would pass without
    // testing anything.
    ASSERT_GT(calls, 0) << "a session makes no " << eng::vfsCallName(campaign.call) << " call";
    RecordProperty("faultedCalls", calls);

    for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE(fmt::format("failing {} call {} of {}", eng::vfsCallName(campaign.call), n, calls));
        const std::string path = storeIn(n);
        FaultInjectingVfs vfs;
        // With false the fault strikes once, at the n-th call, and later calls go through.
        // DiskStaysFullTest passes true to keep them failing.
        vfs.add(VfsFault{campaign.call, n, campaign.code, false, ""});
        clearLog();

        auto prefs = SqlitePreferences::open(path, through(vfs));
        writeNewValues(*prefs);
        const bool saved = prefs->save();
        // Shows that the planned call was really reached; a run without a failure would prove
        // nothing.
        EXPECT_EQ(vfs.failures(), 1);
        EXPECT_EQ(prefs->all(), kNew);
        // An I/O error is not damage, so the file must not be moved aside.
        EXPECT_TRUE(prefs->backupPath().empty());
        const size_t reported = linesAt(LogLevel::Warning).size() + linesAt(LogLevel::Error).size();
        EXPECT_LE(reported, 1u);
        // A save may succeed in spite of the fault, with or without a line in the log, but a
        // failed one must leave exactly one line that names the file.
        if (!saved) {
            ASSERT_EQ(reported, 1u);
            const auto lines =
                linesAt(LogLevel::Error).empty() ? linesAt(LogLevel::Warning) : linesAt(LogLevel::Error);
            EXPECT_NE(lines[0].text.find(path), std::string::npos) << lines[0].text;
        }

        // Read before the store closes, so this is what would be left if the game died right after
        // the save.
        const std::optional<Values> onDisk = readFile(path);
        ASSERT_TRUE(onDisk.has_value()) << "the file is not sound";
        EXPECT_TRUE(*onDisk == kOld || *onDisk == kNew);
        // A true result promises that the new values are in the file; after false either complete
        // set is allowed.
        if (saved) {
            EXPECT_TRUE(*onDisk == kNew);
        }

        // Nothing is set again before this save, so the values must still have been held as
        // pending since the failed one.
        vfs.clear();
        EXPECT_TRUE(prefs->save());
        EXPECT_EQ(prefs->pendingCount(), 0u);
        prefs.reset();
        EXPECT_TRUE(readFile(path) == kNew);
        EXPECT_EQ(SqlitePreferences::open(path)->all(), kNew);
    }
}

INSTANTIATE_TEST_SUITE_P(Campaigns, DiskFullTest, ::testing::ValuesIn(kCampaigns),
                         [](const ::testing::TestParamInfo<Campaign>& info) { return info.param.name; });

// Closing the store moves the WAL into the file and removes it; a fault there must not lose the save.
const Campaign kClosingCampaigns[] = {
    {"WriteFull", false, VfsCall::Write, SQLITE_FULL},
    {"WriteIoError", false, VfsCall::Write, SQLITE_IOERR},
    {"SyncIoError", false, VfsCall::Sync, SQLITE_IOERR},
    {"DeleteIoError", false, VfsCall::Delete, SQLITE_IOERR},
    {"WriteFullWithLiveWal", true, VfsCall::Write, SQLITE_FULL},
};

// Adds nothing of its own; the separate class lets the shared helpers run with the closing
// campaigns in place of the session ones.
class ClosingFaultTest : public DiskFullTest {};

TEST_P(ClosingFaultTest, EveryFailingCallOfClosingKeepsTheSavedValues) {
    const Campaign& campaign = GetParam();
    // Faults armed after the save count only the calls of closing.
    auto closeAfterSave = [&](FaultInjectingVfs& vfs, const std::string& path,
                              std::optional<VfsFault> fault) {
        auto prefs = SqlitePreferences::open(path, through(vfs));
        writeNewValues(*prefs);
        ASSERT_TRUE(prefs->save());
        // Counting starts again here, so n = 1 means the first call made by closing and the save's
        // own calls do not shift it.
        vfs.resetCounts();
        if (fault) {
            vfs.add(*fault);
        }
        // Closes the store here, while the fault is armed and vfs, owned by the caller, is still
        // alive.
        prefs.reset();
    };
    int calls = 0;
    {
        FaultInjectingVfs vfs;
        closeAfterSave(vfs, storeIn(0), std::nullopt);
        calls = vfs.calls(campaign.call);
    }
    ASSERT_GT(calls, 0) << "closing makes no " << eng::vfsCallName(campaign.call) << " call";
    RecordProperty("faultedCalls", calls);
    for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE(
            fmt::format("failing {} call {} of {} while closing", eng::vfsCallName(campaign.call), n, calls));
        const std::string path = storeIn(n);
        FaultInjectingVfs vfs;
        closeAfterSave(vfs, path, VfsFault{campaign.call, n, campaign.code, false, ""});
        EXPECT_EQ(vfs.failures(), 1);
        // Closing returns no result to check, so the outcome is judged from the file. The save was
        // committed before the fault, so the values must be readable even if the WAL was not fully
        // moved.
        EXPECT_TRUE(readFile(path) == kNew);
        EXPECT_EQ(SqlitePreferences::open(path)->all(), kNew);
    }
}

INSTANTIATE_TEST_SUITE_P(Campaigns, ClosingFaultTest, ::testing::ValuesIn(kClosingCampaigns),
                         [](const ::testing::TestParamInfo<Campaign>& info) { return info.param.name; });

class DiskStaysFullTest : public prefs_test::PrefsTest {};

TEST_F(DiskStaysFullTest, SavesFailQuietlyAfterOneErrorUntilSpaceIsBack) {
    FaultInjectingVfs vfs;
    auto prefs = SqlitePreferences::open(dbPath(), {vfs.name(), {}});
    for (const auto& [key, value] : kOld) {
        prefs_test::setValue(*prefs, key, value);
    }
    ASSERT_TRUE(prefs->save());

    // From the first write on, each one fails, as on a disk that stays full.
    vfs.add(VfsFault{VfsCall::Write, 1, SQLITE_FULL, true, ""});
    for (int pickUp = 1; pickUp <= 5; ++pickUp) {
        prefs->setInt("COINS_IN_HAND", 2500 + 20 * pickUp);
        EXPECT_FALSE(prefs->save());
    }
    // Five saves failed, yet one error line is expected: the repeats must stay silent or a full
    // disk would flood the log.
    ASSERT_EQ(linesAt(LogLevel::Error).size(), 1u);
    EXPECT_NE(linesAt(LogLevel::Error)[0].text.find("full"), std::string::npos);
    // The last pick-up set 2500 + 20 * 5 = 2600. Memory has it while the file still holds the old
    // values.
    EXPECT_EQ(prefs->getInt("COINS_IN_HAND"), 2600);
    EXPECT_TRUE(readFile(dbPath()) == kOld);

    vfs.clear();
    // One more change joins the pending 2600, and a single save must store both.
    prefs->setInt("UNLOCK_VEHICLE", 4);
    EXPECT_TRUE(prefs->save());
    // The log was never cleared, so these are totals for the whole test: recovery adds one info
    // line and no second error.
    EXPECT_EQ(linesAt(LogLevel::Error).size(), 1u);
    EXPECT_EQ(linesAt(LogLevel::Info).size(), 1u);
    Values expected = kOld;
    expected["COINS_IN_HAND"] = 2600;
    expected["UNLOCK_VEHICLE"] = 4;
    EXPECT_TRUE(readFile(dbPath()) == expected);
}

} // namespace
