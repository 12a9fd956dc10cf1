/*
 * Checks the on-disk cache of baked navigation meshes: how a key follows from the inputs of a
 * bake, and how files are stored, found, rejected and pruned. The key test works in memory; the
 * file tests share a fixture that gives each test its own folder tree and gathers warnings.
 * Between a store and a load these tests copy, damage, rename or back-date the stored file
 * directly. They therefore depend on NavMeshCache::fileName giving the very name that store
 * writes.
 */
#include "engine/core/log.h"
#include "engine/navigation/nav_mesh_cache.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using eng::NavArea;
using eng::NavMeshCache;

// Each rectangle becomes two triangles, so indices 0 and 1 are Sidewalk and 2 and 3 are Road. The
// key test edits t[2] and t[3] and relies on that order.
std::vector<eng::NavTriangle> twoRects() {
    std::vector<eng::NavTriangle> t;
    eng::appendNavRect(t, {0, 0}, {10, 10}, 0.0f, NavArea::Sidewalk);
    eng::appendNavRect(t, {12, 0}, {20, 10}, 0.0f, NavArea::Road);
    return t;
}

// The values climb in steps of 7 and wrap at 256, so bytes(3, 1) is 1, 8, 15. Two different seeds
// differ at every index, which lets a test tell whose bytes came back.
std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = uint8_t(seed + i * 7);
    }
    return b;
}

/// A temporary folder with a read-only and a writable part, and the warnings logged meanwhile.
class NavMeshCacheFiles : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::setConsoleEnabled(false);
        // The listener captures this, so TearDown has to remove it before the fixture is
        // destroyed.
        m_listener = eng::Log::addListener([this](eng::LogLevel level, std::string_view text) {
            if (level >= eng::LogLevel::Warning) {
                warnings.emplace_back(text);
            }
        });
        // The process id and the test name keep parallel runs and neighbouring tests out of each
        // other's folders.
        root = fs::temp_directory_path() / ("busgame-navcache-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left behind.
        fs::remove_all(root);
        // Only "built" is made here. The first store has to create "saved" itself.
        fs::create_directories(root / "built");
    }
    void TearDown() override {
        fs::remove_all(root);
        eng::Log::removeListener(m_listener);
        eng::Log::setConsoleEnabled(true);
    }
    NavMeshCache cache() const {
        return NavMeshCache({(root / "built").string()}, (root / "saved").string());
    }
    fs::path savedFile(NavArea area, const std::string& key) const {
        return root / "saved" / NavMeshCache::fileName(area, key);
    }

    fs::path root;
    std::vector<std::string> warnings;

private:
    int m_listener = 0;
};

TEST(NavMeshCacheKey, EveryInputOfTheBakeChangesTheKeyAndNothingElseDoes) {
    const auto triangles = twoRects();
    const eng::NavBakeSettings settings;
    const std::string base = NavMeshCache::key("fmt1", NavArea::Sidewalk, triangles, settings);
    EXPECT_EQ(base.size(), 32u);
    // Equal input built a second time must give the same key, so the key may depend on contents
    // but not on addresses.
    EXPECT_EQ(base, NavMeshCache::key("fmt1", NavArea::Sidewalk, twoRects(), eng::NavBakeSettings{}));

    struct Change {
        const char* what;
        std::function<std::string()> key;
    };
    const Change changes[] = {
        {"data form", [&] { return NavMeshCache::key("fmt2", NavArea::Sidewalk, triangles, settings); }},
        {"area", [&] { return NavMeshCache::key("fmt1", NavArea::Road, triangles, settings); }},
        {"a corner moved by a hair",
         [&] {
             auto t = triangles;
             // This is the next float towards 100, the smallest change a coordinate can have. A
             // key made from rounded coordinates would miss it.
             t[3].b.x = std::nextafter(t[3].b.x, 100.0f);
             return NavMeshCache::key("fmt1", NavArea::Sidewalk, t, settings);
         }},
        {"a triangle of another area",
         [&] {
             auto t = triangles;
             // Index 2 is the first Road triangle. The positions stay the same, so the area tag
             // alone has to change the key.
             t[2].area = NavArea::Sidewalk;
             return NavMeshCache::key("fmt1", NavArea::Sidewalk, t, settings);
         }},
        {"one triangle fewer",
         [&] {
             auto t = triangles;
             t.pop_back();
             return NavMeshCache::key("fmt1", NavArea::Sidewalk, t, settings);
         }},
        {"agent radius",
         [&] {
             auto s = settings;
             s.agentRadius += 0.1f;
             return NavMeshCache::key("fmt1", NavArea::Sidewalk, triangles, s);
         }},
        {"crowd size",
         [&] {
             auto s = settings;
             s.maxAgents += 1;
             return NavMeshCache::key("fmt1", NavArea::Sidewalk, triangles, s);
         }},
    };
    for (const Change& c : changes) {
        // The keys are compared with base and not with each other; the label names the input that
        // was ignored.
        EXPECT_NE(c.key(), base) << c.what;
    }
}

TEST_F(NavMeshCacheFiles, StoredBytesComeBackAndBuiltFilesComeFirst) {
    const NavMeshCache c = cache();
    const std::string key(32, 'a');
    // At this point the writable folder does not exist yet. That counts as an ordinary miss, since
    // the test ends by requiring that no warning was logged.
    EXPECT_FALSE(c.load(NavArea::Road, key));
    ASSERT_TRUE(c.store(NavArea::Road, key, bytes(1000, 1)));
    EXPECT_EQ(c.load(NavArea::Road, key), bytes(1000, 1));
    EXPECT_FALSE(c.load(NavArea::Sidewalk, key)) << "areas do not share files";

    // A file of the read-only folder (the build's) is preferred to the one beside the saves.
    fs::copy_file(savedFile(NavArea::Road, key), root / "built" / NavMeshCache::fileName(NavArea::Road, key));
    // The store succeeds and writes seed 2 beside the saves, yet the load must still return seed
    // 1. The seed shows which folder was read.
    ASSERT_TRUE(c.store(NavArea::Road, key, bytes(1000, 2)));
    EXPECT_EQ(c.load(NavArea::Road, key), bytes(1000, 1));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(NavMeshCacheFiles, DamagedOrMisplacedFilesAreNotUsed) {
    const NavMeshCache c = cache();
    const std::string key(32, 'b');
    const std::string other(32, 'c');
    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
    };
    const Damage damages[] = {
        {"cut short", [](std::string& f) { f.resize(f.size() - 10); }},
        {"only part of the header", [](std::string& f) { f.resize(20); }},
        {"a flipped payload byte", [](std::string& f) { f[f.size() / 2] ^= 0x10; }},
        {"a flipped header byte", [](std::string& f) { f[2] ^= 0x01; }},
        {"bytes appended", [](std::string& f) { f += "xyz"; }},
        {"empty", [](std::string& f) { f.clear(); }},
    };
    for (const Damage& d : damages) {
        // Every round starts from a freshly stored file, so the damage does not add up.
        ASSERT_TRUE(c.store(NavArea::Sidewalk, key, bytes(5000, 3)));
        std::string file;
        {
            // The inner scope closes the reading stream before the same file is written again.
            std::ifstream in(savedFile(NavArea::Sidewalk, key), std::ios::binary);
            file.assign(std::istreambuf_iterator<char>(in), {});
        }
        d.apply(file);
        // The temporary stream is flushed and closed at the end of this statement, so the load
        // below sees the whole damaged file.
        std::ofstream(savedFile(NavArea::Sidewalk, key), std::ios::binary | std::ios::trunc) << file;
        // Cleared after the store, so the count of one below belongs to the load alone.
        warnings.clear();
        EXPECT_FALSE(c.load(NavArea::Sidewalk, key)) << d.what;
        EXPECT_EQ(warnings.size(), 1u) << d.what;
    }
    // A file renamed to another key belongs to other input.
    ASSERT_TRUE(c.store(NavArea::Sidewalk, key, bytes(5000, 3)));
    // The contents stay intact here, so a checksum over them cannot notice the swap; the file has
    // to be tied to its key as well.
    fs::rename(savedFile(NavArea::Sidewalk, key), savedFile(NavArea::Sidewalk, other));
    EXPECT_FALSE(c.load(NavArea::Sidewalk, other));
}

TEST_F(NavMeshCacheFiles, OnlyTheNewestFewBakesOfAnAreaAreKept) {
    const NavMeshCache c = cache();
    // Three stores more than are kept, so pruning has to remove exactly three sidewalk files.
    const size_t stores = NavMeshCache::kKeptPerArea + 3;
    // Store i is dated back by stores - i hours: the first gets the greatest age and the last is
    // one hour old. Each new file is younger than its predecessors when it is written, so the
    // pruning order is fixed.
    for (size_t i = 0; i < stores; ++i) {
        const std::string key(32, char('d' + i));
        ASSERT_TRUE(c.store(NavArea::Sidewalk, key, bytes(100, uint8_t(i))));
        // Spread the write times, so the age order does not hang on the clock's resolution.
        fs::last_write_time(savedFile(NavArea::Sidewalk, key),
                            fs::file_time_type::clock::now() - std::chrono::hours(stores - i));
    }
    // A bake of another area must neither push out sidewalk files nor be counted among them.
    ASSERT_TRUE(c.store(NavArea::Road, std::string(32, 'z'), bytes(100, 9)));
    size_t sidewalks = 0;
    for (const auto& e : fs::directory_iterator(root / "saved")) {
        // rfind with position 0 tests for a prefix without searching the rest of the name.
        sidewalks += e.path().filename().string().rfind("sidewalk-", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(sidewalks, NavMeshCache::kKeptPerArea);
    EXPECT_TRUE(c.load(NavArea::Sidewalk, std::string(32, char('d' + stores - 1)))) << "the newest stays";
    EXPECT_FALSE(c.load(NavArea::Sidewalk, std::string(32, 'd'))) << "the oldest goes";
    EXPECT_TRUE(c.load(NavArea::Road, std::string(32, 'z')));
}

TEST_F(NavMeshCacheFiles, WithoutAWritableFolderNothingIsStored) {
    const NavMeshCache readOnly({(root / "built").string()}, "");
    // The store has to report failure and must not fall back to the read-only folder, which is
    // checked to be still empty.
    EXPECT_FALSE(readOnly.store(NavArea::Road, std::string(32, 'e'), bytes(10, 0)));
    EXPECT_TRUE(fs::is_empty(root / "built"));
}

} // namespace
