/*
 * Checks that a navmesh survives saving and loading, and how altered bytes are dealt with. Before
 * each test the fixture bakes the sidewalk mesh of a small town and keeps its bytes; the tests
 * load them, whole or changed, into fresh systems. Baking and loading share the settings from
 * smallTiles. A log listener gathers errors, so a test can check that a refusal was reported and a
 * good load was silent.
 */
#include "engine/core/log.h"
#include "engine/navigation/recast/recast_nav_system.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using eng::NavArea;
using eng::NavTriangle;

/// Two blocks of sidewalk around a road, over three tiles of 16 m, with a kink so the paths turn.
std::vector<NavTriangle> smallTown() {
    // The 40 m length over 16 m tiles gives three columns. The branch at x 30..33 leaves the upper
    // sidewalk at z = 9, so a walk from (2, 7.5) to (31.5, 28) has to turn a corner.
    std::vector<NavTriangle> t;
    eng::appendNavRect(t, {0, 0}, {40, 6}, 0.0f, NavArea::Road);
    eng::appendNavRect(t, {0, 6}, {40, 9}, 0.15f, NavArea::Sidewalk);
    eng::appendNavRect(t, {0, -3}, {40, 0}, 0.15f, NavArea::Sidewalk);
    eng::appendNavRect(t, {30, 9}, {33, 30}, 0.15f, NavArea::Sidewalk);
    return t;
}

eng::NavBakeSettings smallTiles() {
    eng::NavBakeSettings s;
    s.tileSize = 16.0f;
    s.maxAgents = 8;
    return s;
}

class NavMeshData : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::setConsoleEnabled(false);
        m_listener = eng::Log::addListener([this](eng::LogLevel level, std::string_view text) {
            if (level == eng::LogLevel::Error) {
                errors.emplace_back(text);
            }
        });
        // A failed ASSERT in SetUp skips the test body, so the tests can rely on a mesh and on
        // bytes that are not empty.
        ASSERT_TRUE(baked.bake(NavArea::Sidewalk, smallTown(), smallTiles()));
        saved = baked.saveNavMesh(NavArea::Sidewalk);
        ASSERT_FALSE(saved.empty());
    }
    void TearDown() override {
        eng::Log::removeListener(m_listener);
        eng::Log::setConsoleEnabled(true);
    }

    eng::RecastNavSystem baked;
    std::vector<uint8_t> saved;
    std::vector<std::string> errors;

private:
    int m_listener = 0;
};

TEST_F(NavMeshData, LoadedMeshAnswersAsTheBakedOneAndSavesTheSameBytes) {
    eng::RecastNavSystem loaded;
    ASSERT_TRUE(loaded.loadNavMesh(NavArea::Sidewalk, saved, smallTiles()));
    EXPECT_TRUE(loaded.hasNavMesh(NavArea::Sidewalk));
    EXPECT_FALSE(loaded.hasNavMesh(NavArea::Road));
    EXPECT_EQ(loaded.saveNavMesh(NavArea::Sidewalk), saved);
    EXPECT_FALSE(baked.navMeshFormat().empty());

    // The first three points lie on the three sidewalks. The last is in the middle of the road, 3
    // m from the nearest one, so it may find nothing; both meshes must agree on that too.
    const glm::vec3 probes[] = {{5, 0, 7.5f}, {31.5f, 0, 25}, {20, 0, -1.5f}, {20, 0, 3}};
    for (const glm::vec3& p : probes) {
        const auto a = baked.findNearest(NavArea::Sidewalk, p, {2, 2, 2});
        const auto b = loaded.findNearest(NavArea::Sidewalk, p, {2, 2, 2});
        ASSERT_EQ(a.has_value(), b.has_value());
        if (a) {
            EXPECT_EQ(*a, *b);
        }
    }

    // Around the corner, across tile borders: the tiles are linked again as they were.
    eng::NavAgentParams params;
    params.maxSpeed = 2.0f;
    auto walker = [&](eng::RecastNavSystem& nav) {
        auto id = nav.addAgent(NavArea::Sidewalk, {2, 0, 7.5f}, params);
        EXPECT_TRUE(id && nav.setDestination(*id, {31.5f, 0, 28}));
        // 1500 steps of 0.02 s are 30 s, or 60 m at 2 m/s, enough for a walk of about 50 m. The
        // limit ends the loop if the agent gets stuck.
        for (int i = 0; i < 1500 && id && !nav.hasReachedDestination(*id); ++i) {
            nav.update(0.02f);
        }
        return id ? nav.agentPosition(*id).value_or(glm::vec3(-1)) : glm::vec3(-1);
    };
    const glm::vec3 end = walker(loaded);
    EXPECT_NEAR(end.x, 31.5f, 0.5f);
    EXPECT_NEAR(end.z, 28.0f, 0.5f);
    // Compared exactly: equal meshes and equal steps must lead to the very same position.
    EXPECT_EQ(walker(baked), end);
    EXPECT_TRUE(errors.empty());
}

TEST_F(NavMeshData, DamagedDataIsRefusedWithAnErrorAndLeavesNoMesh) {
    struct Damage {
        const char* what;
        size_t offset;
        uint8_t xorMask;
        size_t keep; // bytes kept (truncation); SIZE_MAX keeps all
    };
    // The offsets follow the saved layout: the first tile's size is at 44 and its data begins at
    // 48 with Detour's tile header. The polygon count is the seventh 4-byte field there, hence 48
    // + 24.
    const Damage damages[] = {
        {"empty", 0, 0, 0},
        {"header only in part", 0, 0, 20},
        {"cut in the first tile", 0, 0, 200},
        {"cut before the end", 0, 0, saved.size() - 4},
        {"wrong magic", 0, 0x01, SIZE_MAX},
        {"wrong layout version", 8, 0x40, SIZE_MAX},
        {"first tile's size", 44, 0x04, SIZE_MAX},
        {"first tile's Detour magic", 48, 0x01, SIZE_MAX},
        {"first tile's polygon count", 48 + 24, 0x70, SIZE_MAX},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> data = saved;
        if (d.keep != SIZE_MAX) {
            data.resize(d.keep);
        } else {
            data[d.offset] ^= d.xorMask;
        }
        eng::RecastNavSystem nav;
        // A good mesh is baked first, so the checks below also show that a failed load removes the
        // mesh that was there before.
        ASSERT_TRUE(nav.bake(NavArea::Sidewalk, smallTown(), smallTiles()));
        errors.clear();
        EXPECT_FALSE(nav.loadNavMesh(NavArea::Sidewalk, data, smallTiles())) << d.what;
        EXPECT_FALSE(nav.hasNavMesh(NavArea::Sidewalk)) << d.what;
        EXPECT_EQ(errors.size(), 1u) << d.what;
    }
    std::vector<uint8_t> longer = saved;
    longer.insert(longer.end(), 8, 0);
    eng::RecastNavSystem nav;
    EXPECT_FALSE(nav.loadNavMesh(NavArea::Sidewalk, longer, smallTiles())) << "bytes after the last tile";
}

TEST_F(NavMeshData, ScrambledBytesAreRefusedOrGiveAMeshThatPointQueriesCanWalk) {
    // The structure of every tile (each index Detour follows) is checked; the geometry is not, so
    // what loads is only asked the point queries that placing an agent makes.
    std::mt19937 rng(17);
    // The upper bound is inclusive, hence the - 1.
    std::uniform_int_distribution<size_t> at(0, saved.size() - 1);
    std::uniform_int_distribution<int> bit(0, 7);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> data = saved;
        for (int k = 0; k < 3; ++k) {
            // Flips one bit. Three flips a round may hit the same bit twice, which restores it.
            data[at(rng)] ^= uint8_t(1u << bit(rng));
        }
        eng::RecastNavSystem nav;
        if (!nav.loadNavMesh(NavArea::Sidewalk, data, smallTiles())) {
            ++refused;
            continue;
        }
        // The results are not compared; what counts is that the calls return on a mesh whose
        // geometry may be off.
        nav.findNearest(NavArea::Sidewalk, {20, 0, 7.5f}, {40, 5, 40});
        if (auto id = nav.addAgent(NavArea::Sidewalk, {2, 0, 7.5f}, {})) {
            nav.setDestination(*id, {31.5f, 0, 28});
        }
    }
    // The two bounds make sure that both outcomes occurred, so neither branch of the loop went
    // untested.
    EXPECT_GT(refused, 100);
    EXPECT_LT(refused, 3000);
}

} // namespace
