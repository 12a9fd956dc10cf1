// A store that cannot be opened or written right now is not damaged: it is left untouched, read
// read-only where it can be, and saved to once the fault is gone. The faults of a real disk (no free
// inodes, full, read-only, I/O errors) come from the fault-injecting VFS, so these run as root too.
#include "engine/platform/sqlite/fault_injecting_vfs.h"
#include "engine/platform/sqlite/sqlite_preferences.h"

#include "prefs_test_support.h"

#include <sqlite3.h>

#include <functional>

namespace {

using eng::FaultInjectingVfs;
using eng::LogLevel;
using eng::PrefValue;
using eng::SqlitePreferences;
using eng::VfsCall;
using eng::VfsFault;
using prefs_test::readBytes;
namespace fs = prefs_test::fs;

const std::map<std::string, PrefValue> kSaved = {{"coins", 42}, {"bus", std::string("red")}};

eng::SqliteStoreOptions through(FaultInjectingVfs& vfs) {
    return {vfs.name(),
            [&vfs](const std::string& from, const std::string& to) { return vfs.rename(from, to); }};
}

struct UnavailableCase {
    const char* name;
    bool liveWal;  // the saved values still sit in the -wal of a writer that was killed
    bool readable; // the values can still be read
    std::function<void(FaultInjectingVfs&)> fault;
};

void PrintTo(const UnavailableCase& c, std::ostream* os) {
    *os << c.name;
}

VfsFault lasting(VfsCall call, int code, std::string suffix = "") {
    return VfsFault{call, 1, code, true, std::move(suffix)};
}

// No free inodes: the "-shm" index cannot be created (the default VFS reports SQLITE_CANTOPEN, 14).
void noFreeInodes(FaultInjectingVfs& vfs) {
    vfs.add(lasting(VfsCall::ShmMap, SQLITE_CANTOPEN));
}

const UnavailableCase kCases[] = {
    {"NoFreeInodes", false, true, noFreeInodes},
    {"NoFreeInodesWithLiveWal", true, true, noFreeInodes},
    // A full disk while a "-wal" exists without its "-shm": the index cannot grow (code 4874).
    {"FullDiskWalWithoutShm", true, true,
     [](FaultInjectingVfs& vfs) { vfs.add(lasting(VfsCall::ShmMap, SQLITE_IOERR_SHMSIZE)); }},
    {"ReadOnlyFileSystem", false, true, [](FaultInjectingVfs& vfs) { vfs.setReadOnly(); }},
    {"ReadOnlyFileSystemWithLiveWal", true, true, [](FaultInjectingVfs& vfs) { vfs.setReadOnly(); }},
    {"ReadOnlyStoreFile", false, true, [](FaultInjectingVfs& vfs) { vfs.setReadOnly("prefs.db"); }},
    {"IoErrorWhileReading", false, false,
     [](FaultInjectingVfs& vfs) { vfs.add(lasting(VfsCall::Read, SQLITE_IOERR_READ, "prefs.db")); }},
    {"FileCannotBeOpened", false, false,
     [](FaultInjectingVfs& vfs) { vfs.add(lasting(VfsCall::Open, SQLITE_CANTOPEN, "prefs.db")); }},
};

class UnavailableStoreTest : public prefs_test::PrefsTest,
                             public ::testing::WithParamInterface<UnavailableCase> {
protected:
    void makeSavedStore() {
        if (GetParam().liveWal) {
            prefs_test::makeStoreWithLiveWal(dbPath(), kSaved);
            fs::remove(dbPath() + "-shm");
        } else {
            auto prefs = SqlitePreferences::open(dbPath());
            for (const auto& [key, value] : kSaved) {
                prefs_test::setValue(*prefs, key, value);
            }
            ASSERT_TRUE(prefs->save());
        }
    }
    /// The bytes that hold the values: the file and its -wal. Opening may add an empty -wal.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> bytes;
        for (const char* suffix : {"", "-wal"}) {
            if (fs::exists(dbPath() + suffix) && fs::file_size(dbPath() + suffix) > 0) {
                bytes[suffix] = readBytes(dbPath() + suffix);
            }
        }
        return bytes;
    }
};

TEST_P(UnavailableStoreTest, IsLeftUntouchedReadIfPossibleAndSavedOnceTheFaultClears) {
    makeSavedStore();
    const auto before = files();
    FaultInjectingVfs vfs;
    GetParam().fault(vfs);
    clearLog();

    auto prefs = SqlitePreferences::open(dbPath(), through(vfs));
    EXPECT_TRUE(prefs->backupPath().empty());
    EXPECT_EQ(linesAt(LogLevel::Warning).size(), 1u);
    EXPECT_TRUE(linesAt(LogLevel::Error).empty());
    EXPECT_FALSE(prefs->isPersistent());
    if (GetParam().readable) {
        EXPECT_EQ(prefs->mode(), SqlitePreferences::Mode::Waiting);
        EXPECT_EQ(prefs->all(), kSaved);
    } else {
        EXPECT_EQ(prefs->mode(), SqlitePreferences::Mode::MemoryOnly);
        EXPECT_TRUE(prefs->all().empty());
    }

    prefs->setInt("coins", 43);
    EXPECT_FALSE(prefs->save());
    EXPECT_FALSE(prefs->save());
    EXPECT_EQ(linesAt(LogLevel::Warning).size(), 1u);
    EXPECT_TRUE(linesAt(LogLevel::Error).empty());
    EXPECT_EQ(prefs->getInt("coins"), 43);
    EXPECT_TRUE(files() == before) << "the store's files changed";

    vfs.clear();
    auto expected = kSaved;
    if (GetParam().readable) {
        EXPECT_TRUE(prefs->save());
        EXPECT_TRUE(prefs->isPersistent());
        expected["coins"] = 43;
    } else {
        // Its values were never seen, so this session's never replace them.
        EXPECT_FALSE(prefs->save());
    }
    prefs.reset();
    for (const auto& entry : fs::directory_iterator(dir())) {
        EXPECT_EQ(entry.path().string().find(".damaged-"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(SqlitePreferences::open(dbPath())->all(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnavailableStoreTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UnavailableCase>& info) {
                             return info.param.name;
                         });

class UnavailableStoreFolderTest : public prefs_test::PrefsTest {};

TEST_F(UnavailableStoreFolderTest, ReadOnlyFolderWithoutAStoreWaitsThenCreatesIt) {
    FaultInjectingVfs vfs;
    vfs.setReadOnly();
    auto prefs = SqlitePreferences::open(dbPath(), through(vfs));
    EXPECT_EQ(prefs->mode(), SqlitePreferences::Mode::Waiting);
    EXPECT_EQ(linesAt(LogLevel::Warning).size(), 1u);
    prefs->setInt("coins", 5);
    EXPECT_FALSE(prefs->save());
    vfs.clear();
    EXPECT_TRUE(prefs->save());
    EXPECT_EQ(SqlitePreferences::open(dbPath())->getInt("coins"), 5);
}

TEST_F(UnavailableStoreFolderTest, DamagedFileThatCannotBeMovedIsLeftUntouched) {
    const std::string bytes(4096, '\x5a');
    prefs_test::writeBytes(dbPath(), bytes);
    FaultInjectingVfs vfs;
    vfs.failRenames(std::make_error_code(std::errc::read_only_file_system));
    auto prefs = SqlitePreferences::open(dbPath(), through(vfs));
    EXPECT_EQ(prefs->mode(), SqlitePreferences::Mode::MemoryOnly);
    EXPECT_TRUE(prefs->backupPath().empty());
    ASSERT_EQ(linesAt(LogLevel::Error).size(), 1u);
    EXPECT_NE(linesAt(LogLevel::Error)[0].text.find("could not be moved aside"), std::string::npos);
    prefs->setInt("coins", 1);
    EXPECT_FALSE(prefs->save());
    EXPECT_EQ(readBytes(dbPath()), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
}

TEST_F(UnavailableStoreFolderTest, FaultInjectingVfsCountsAndFailsTheNthCall) {
    FaultInjectingVfs vfs;
    auto prefs = SqlitePreferences::open(dbPath(), through(vfs));
    prefs->setInt("a", 1);
    vfs.resetCounts();
    ASSERT_TRUE(prefs->save());
    const int writes = vfs.calls(VfsCall::Write);
    EXPECT_GT(writes, 0);
    EXPECT_GT(vfs.calls(VfsCall::Sync), 0);

    vfs.add(VfsFault{VfsCall::Write, writes, SQLITE_FULL, false, ""});
    prefs->setInt("a", 2);
    EXPECT_FALSE(prefs->save());
    EXPECT_EQ(vfs.failures(), 1);
    ASSERT_EQ(linesAt(LogLevel::Error).size(), 1u);
    EXPECT_NE(linesAt(LogLevel::Error)[0].text.find("full"), std::string::npos);
    EXPECT_TRUE(prefs->save()); // the fault was the n-th write only
    EXPECT_EQ(SqlitePreferences::open(dbPath())->getInt("a"), 2);
}

} // namespace
