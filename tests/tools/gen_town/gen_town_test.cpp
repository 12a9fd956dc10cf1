/*
 * Checks the town generator from its layout input to the running engine. The first tests parse the
 * layout, build the town document with a TownBuilder and inspect the JSON through small lookup
 * helpers, which return pointers into the document, so the document must outlive them. Geometry is
 * judged as flat rectangles on the ground, compared with the bus spots that the builder reports
 * beside the document. The later tests instantiate the stored template once in a shared engine and
 * probe it with rays and navmesh queries. They never run the generator, so only the byte
 * comparison between a fresh document and the stored one ties the two halves together.
 */
#include "json_writer.h"
#include "town_builder.h"
#include "town_layout.h"

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/engine_types.h"
#include "engine/scene/scene_manager.h"

#if GEN_TOWN_HAS_ENGINE_BULLET
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/physics_system.h"
#endif
#if GEN_TOWN_HAS_ENGINE_RECAST
#include "engine/navigation/navigation_system.h"
#include "engine/navigation/recast/recast_nav_system.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace {

using gentown::Json;

// Binary mode keeps line endings as they are on disk, which the byte comparison needs. A file that
// can't be opened gives an empty string rather than an error, so the caller has to check for that.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A layout that fails to load is recorded as a test failure, but a default layout is still
// returned so the caller can go on. Later failures in the same test may then describe the default
// layout; the first message is the one to read.
gentown::TownLayout committedLayout() {
    std::string error;
    auto layout = gentown::loadLayout(GEN_TOWN_LAYOUT, &error);
    EXPECT_TRUE(layout) << error;
    return layout.value_or(gentown::TownLayout{});
}

// Owns both results, so they stay valid after the builder that made them is gone.
struct Generated {
    Json town;
    std::vector<gentown::Spot> spots;
};

Generated generate(const gentown::TownLayout& layout) {
    gentown::TownBuilder builder(layout);
    Generated g;
    g.town = builder.build();
    g.spots = builder.spots();
    return g;
}

// Looks at direct children only and returns the first with that name, or null. Many callers
// dereference the result at once, so renaming a group in the generator means changing the names
// here too.
const Json* child(const Json& o, const std::string& name) {
    if (o.contains("children")) {
        for (const Json& c : o["children"]) {
            if (c["name"] == name) {
                return &c;
            }
        }
    }
    return nullptr;
}

// Returns the first component of the type, or null when the object has none; a second one of the
// same type would go unseen.
const Json* component(const Json& o, const std::string& type) {
    if (o.contains("components")) {
        for (const Json& c : o["components"]) {
            if (c["type"] == type) {
                return &c;
            }
        }
    }
    return nullptr;
}

// The position is relative to the parent, and an object without one sits at its parent's origin.
// World coordinates need the parents' positions added by the caller.
glm::dvec3 position(const Json& o) {
    if (!o.contains("position")) {
        return {0, 0, 0};
    }
    return {o["position"][0].get<double>(), o["position"][1].get<double>(), o["position"][2].get<double>()};
}

// The middle of the three rotation angles, in degrees; the other two are ignored, and no rotation
// means 0.
double yaw(const Json& o) {
    return o.contains("rotation") ? o["rotation"][1].get<double>() : 0.0;
}

// There is no default here, unlike position() and yaw(): the component must carry a size of three
// numbers.
glm::dvec3 size(const Json& c) {
    return {c["size"][0].get<double>(), c["size"][1].get<double>(), c["size"][2].get<double>()};
}

/// Local (x, z) turned by a yaw, the way the engine turns +Z towards +X.
glm::dvec2 turned(double x, double z, double yawDegrees) {
    // With a yaw of 90, local (0, 1) becomes (1, 0), so ahead points to +X, and local (-4.7, 0),
    // to the right, becomes (0, 4.7). Passing the negated yaw undoes the turn, which takes a world
    // offset back into the local frame.
    const double a = glm::radians(yawDegrees);
    return {x * std::cos(a) + z * std::sin(a), -x * std::sin(a) + z * std::cos(a)};
}

/// A flat rectangle on the ground (world x, z), with the height of its top.
struct Area {
    std::string name;
    double x0, x1, z0, z1, top;
    // The y of `p` holds world z. A positive margin shrinks the rectangle on all four sides, and
    // the edges count as inside: with x from 0 to 4 and a margin of 1.3, x must lie from 1.3 to
    // 2.7.
    bool contains(glm::dvec2 p, double margin = 0) const {
        return p.x >= x0 + margin && p.x <= x1 - margin && p.y >= z0 + margin && p.y <= z1 - margin;
    }
};

/// The rectangle covered by a box renderer on an object at `at` turned by 0 or 90 degrees.
Area footprint(const std::string& name, glm::dvec3 at, double yawDegrees, glm::dvec3 s) {
    // True for 90, 270 and -90, where the box's width and depth trade places; 0 and 180 leave them
    // alone. Any other angle would be treated as unturned and give a wrong rectangle.
    const bool quarter = std::abs(std::fmod(std::abs(yawDegrees), 180.0) - 90.0) < 1e-6;
    const double w = quarter ? s.z : s.x, d = quarter ? s.x : s.z;
    // The box is centred on its object, so it reaches half its size each way, and its top is half
    // its height above the position.
    return {name, at.x - w / 2, at.x + w / 2, at.z - d / 2, at.z + d / 2, at.y + s.y / 2};
}

/// Road segments and junctions (where a bus drives) and raised walkways (where a stop's shelter
/// stands), from the generated document.
struct Surfaces {
    std::vector<Area> roads;
    std::vector<Area> walks;
};

Surfaces surfaces(const Json& town) {
    Surfaces s;
    for (const char* group : {"Roads", "Junctions"}) {
        for (const Json& r : (*child(town, group))["children"]) {
            // The group's own position is not added, so these are world rectangles only while the
            // groups stay unmoved and unturned at the origin.
            s.roads.push_back(footprint(r["name"], position(r), yaw(r), size(*component(r, "MeshRenderer"))));
        }
    }
    for (const Json& b : (*child(town, "Blocks"))["children"]) {
        const Json& slab = *child(b, "Sidewalk");
        // The slab's position is relative to its block, so the two are added. The yaw of 0 assumes
        // that neither is turned.
        s.walks.push_back(
            footprint(b["name"], position(b) + position(slab), 0, size(*component(slab, "MeshRenderer"))));
    }
    const Json& front = *child(town, "SeaFront");
    const Json& promenade = *child(front, "Promenade");
    s.walks.push_back(
        footprint("Promenade", position(promenade), 0, size(*component(promenade, "MeshRenderer"))));
    for (const Json& o : (*child(town, "Outskirts"))["children"]) {
        // rfind() with a start of 0 can match only at the beginning, so this is a prefix test.
        if (o["name"].get<std::string>().rfind("OuterWalk", 0) == 0) {
            s.walks.push_back(footprint(o["name"], position(o), 0, size(*component(o, "MeshRenderer"))));
        }
    }
    return s;
}

TEST(TownGenerator, RegeneratingFromTheLayoutGivesTheCommittedTemplate) {
    const std::string committed = readFile(BUSGAME_SOURCE_DIR "/assets/templates/town.json");
    // Tells a missing or unreadable template apart from an out-of-date one.
    ASSERT_FALSE(committed.empty());
    const std::string fresh = gentown::writeTemplate(generate(committedLayout()).town);
    // Comparing inside EXPECT_TRUE keeps the two whole documents out of the failure message.
    EXPECT_TRUE(fresh == committed) << "assets/templates/town.json is out of date: run `ninja regen_town`";
}

TEST(TownGenerator, SameLayoutSameBytesWhileAnotherSeedOnlyChangesWhatStandsOnTheBlocks) {
    const gentown::TownLayout layout = committedLayout();
    const Json first = generate(layout).town;
    // Each generate() call makes a new builder, so equal bytes show that the result depends on the
    // layout alone and not on an earlier run.
    EXPECT_EQ(gentown::writeTemplate(first), gentown::writeTemplate(generate(layout).town));

    gentown::TownLayout reseeded = layout;
    reseeded.seed += 1;
    const Json other = generate(reseeded).town;
    EXPECT_NE(gentown::writeTemplate(first), gentown::writeTemplate(other));
    for (const char* group : {"Roads", "Junctions", "Crossings", "SeaFront"}) {
        // Only the promenade slab is compared here, so the rest of the sea front may change with
        // the seed. The other groups must match whole.
        if (std::string(group) == "SeaFront") {
            EXPECT_EQ((*child(*child(first, group), "Promenade")).dump(),
                      (*child(*child(other, group), "Promenade")).dump());
        } else {
            EXPECT_EQ(child(first, group)->dump(), child(other, group)->dump()) << group;
        }
    }
}

TEST(TownLayout, BrokenLayoutsAreRefusedWithTheReason) {
    struct Case {
        std::string text;
        std::string mentions;
    };
    const std::vector<Case> cases = {
        {"not json", "JSON"},
        {R"({"pitch": "wide"})", "pitch"},
        {R"({"pitch": 30})", "pitch"},
        {R"({"columns": "AbC"})", "columns"},
        {R"({"columns": "A"})", "columns"},
        {R"({"rows": 1})", "rows"},
        {R"({"blocks": {"C4": "castle"}})", "C4"},
        {R"({"blocks": ["C4"]})", "blocks"},
        {R"({"defaultBlock": 3})", "defaultBlock"},
    };
    // The error string is new for each case, so a message left by an earlier case can't satisfy
    // this one. A refusal alone is not enough: the message must name the offending key or block.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(gentown::parseLayout(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " -> " << error;
    }
    // A layout may leave keys out. B2 gets the kind given for it, while A1, with no entry and no
    // defaultBlock in the text, comes out as Residential.
    std::string error;
    auto layout = gentown::parseLayout(R"({"seed": 7, "blocks": {"B2": "park"}})", &error);
    ASSERT_TRUE(layout) << error;
    EXPECT_EQ(layout->seed, 7u);
    EXPECT_EQ(layout->blockKind("B2"), gentown::BlockKind::Park);
    EXPECT_EQ(layout->blockKind("A1"), gentown::BlockKind::Residential);
}

TEST(TownGenerator, BuildingsStandInsideTheirLotsWithACollidingBodyOfTheirOwnSize) {
    const gentown::TownLayout layout = committedLayout();
    const Json town = generate(layout).town;
    // Half the side of the lot inside the sidewalk, measured from the block's centre. With a pitch
    // of 60, a road of 12 and a sidewalk of 3, for example, it would be (60 - 12) / 2 - 3 = 21.
    const double lotHalf = (layout.pitch - layout.roadWidth) / 2 - layout.sidewalkWidth;
    int buildings = 0;
    for (const Json& block : (*child(town, "Blocks"))["children"]) {
        const glm::dvec3 centre = position(block);
        for (const Json& o : block["children"]) {
            const Json* collider = component(o, "BoxCollider");
            const Json* renderer = component(o, "MeshRenderer");
            // Whatever has both a collider and a renderer counts as a building, apart from the
            // sidewalk slab and the stalls. A new kind of solid, drawn object on a block will be
            // held to the building rules unless it is excluded here.
            if (!collider || !renderer || o["name"] == "Sidewalk" ||
                o["name"].get<std::string>().rfind("Stall", 0) == 0) {
                continue;
            }
            ++buildings;
            const std::string name = o["name"];
            EXPECT_EQ(size(*collider), size(*renderer)) << name;
            const glm::dvec3 s = size(*renderer);
            const glm::dvec3 at = position(o);
            // The position is the box's centre, so a building 10 m tall must sit at y = 5.21 for
            // its base to be at 0.21.
            EXPECT_NEAR(at.y - s.y / 2, 0.21, 1e-3) << name << " stands on its lot";
            for (double sx : {-0.5, 0.5}) {
                for (double sz : {-0.5, 0.5}) {
                    // The corner stays in the block's frame, the one lotHalf is measured in, so
                    // the block's centre is not added. Turning each corner makes the check hold
                    // for any yaw, not just quarter turns.
                    const glm::dvec2 corner = glm::dvec2(at.x, at.z) + turned(sx * s.x, sz * s.z, yaw(o));
                    EXPECT_LE(std::abs(corner.x), lotHalf + 1e-6) << name << " reaches out of its lot";
                    EXPECT_LE(std::abs(corner.y), lotHalf + 1e-6) << name << " reaches out of its lot";
                }
            }
            (void)centre;
        }
    }
    // Keeps the test from passing with nothing checked, should the names or component types above
    // stop matching.
    EXPECT_GT(buildings, 100);
}

TEST(TownGenerator, SpotsLieInALaneWithTheShelterSideOnAWalkway) {
    const Generated g = generate(committedLayout());
    const Surfaces s = surfaces(g.town);
    ASSERT_FALSE(g.spots.empty());
    for (const gentown::Spot& spot : g.spots) {
        const glm::dvec2 at{spot.position.x, spot.position.z};
        bool onRoad = false;
        // One and the same segment must hold the middle of the bus with 1.3 m to spare and the
        // points 6 m ahead and 6 m behind, so a spot across two segments fails.
        for (const Area& r : s.roads) {
            // The bus (2.6 m wide, 12 m long) fits in the segment, not in a junction.
            onRoad = onRoad || (r.name.rfind("Road_", 0) == 0 && r.contains(at, 1.3) &&
                                r.contains(at + turned(0, 6, spot.yawDegrees), 0) &&
                                r.contains(at - turned(0, 6, spot.yawDegrees), 0));
        }
        EXPECT_TRUE(onRoad) << spot.name;
        // A bus stop's shelter stands 4.7 m to the right of the stop (the right is local -X).
        const glm::dvec2 shelter = at + turned(-4.7, 0, spot.yawDegrees);
        bool onWalk = false;
        // With the kerb 3 m to the right, the shelter's centre lies 1.7 m onto the walkway; the
        // margin demands at least 0.5 m from each edge.
        for (const Area& w : s.walks) {
            onWalk = onWalk || w.contains(shelter, 0.5);
        }
        EXPECT_TRUE(onWalk) << spot.name << ": the shelter at " << shelter.x << ", " << shelter.y;
        // ...and the lane is the right-hand one: the kerb on the right is 3 m away, the centre line on the
        // left.
        bool kerbRight = false;
        // The probe at 3.2 m lands just 0.2 m past the kerb. In the wrong lane the centre line
        // would be on that side, and the probe would fall on the road.
        for (const Area& w : s.walks) {
            kerbRight = kerbRight || w.contains(at + turned(-3.2, 0, spot.yawDegrees));
        }
        EXPECT_TRUE(kerbRight) << spot.name;
    }
}

TEST(TownGenerator, NothingStandsWhereASpotsShelterGoes) {
    const Generated g = generate(committedLayout());
    // Street furniture that could stand on a sidewalk or the promenade.
    std::vector<std::pair<std::string, glm::dvec2>> furniture;
    for (const Json& o : (*child(g.town, "StreetLights"))["children"]) {
        furniture.emplace_back(o["name"], glm::dvec2(position(o).x, position(o).z));
    }
    for (const Json& o : (*child(g.town, "SeaFront"))["children"]) {
        const std::string name = o["name"];
        // Sea front objects with other prefixes are not checked, so a new kind of furniture there
        // has to be added to this list.
        for (const char* prefix : {"Palm_", "PromenadeLight_", "Bench_", "Sunshade_"}) {
            if (name.rfind(prefix, 0) == 0) {
                furniture.emplace_back(name, glm::dvec2(position(o).x, position(o).z));
            }
        }
    }
    ASSERT_GT(furniture.size(), 50u);
    for (const gentown::Spot& spot : g.spots) {
        const glm::dvec2 at{spot.position.x, spot.position.z};
        for (const auto& [name, p] : furniture) {
            // The stop's frame: x to the bus's left, z ahead. The shelter and its waiting passengers
            // take 3 to 7 m to the right and 4 m either way along the road.
            const glm::dvec2 local = turned(p.x - at.x, p.y - at.y, -spot.yawDegrees);
            // Negative x is the bus's right. For a spot at the origin with a yaw of 90, a lamp at
            // world (0, 4.7) turns into local (-4.7, 0), which is inside the shelter.
            const bool inShelter = local.x < -3.0 && local.x > -7.0 && std::abs(local.y) < 4.0;
            EXPECT_FALSE(inShelter) << name << " stands in the shelter of " << spot.name;
        }
    }
}

/// The committed town template instantiated in an engine with every engine component type, a Bullet
/// world and Recast navigation (when built), shared by the tests below.
class TownInEngine : public ::testing::Test {
protected:
    // Runs once for the whole suite. The systems join the engine before the town is instantiated,
    // and the bake works on the engine's contents, so it has to come after the town is there.
    static void SetUpTestSuite() {
        eng::Log::setConsoleEnabled(false);
        eng::Assets::setDirectories(BUSGAME_SOURCE_DIR "/assets", BUSGAME_SOURCE_DIR "/build/generated");
        s_registry = std::make_unique<eng::Registry>();
        eng::registerEngineTypes(*s_registry);
        s_engine = std::make_unique<eng::Engine>(*s_registry);
        s_scenes = std::make_unique<eng::SceneManager>(*s_engine);
#if GEN_TOWN_HAS_ENGINE_BULLET
        s_world = std::make_unique<eng::BulletPhysicsWorld>();
        s_physics = std::make_unique<eng::PhysicsSystem>(s_world.get());
        s_engine->addSystem(s_physics.get());
#endif
#if GEN_TOWN_HAS_ENGINE_RECAST
        s_nav = std::make_unique<eng::RecastNavSystem>();
        s_navigation = std::make_unique<eng::NavigationSystem>(s_nav.get());
        s_engine->addSystem(s_navigation.get());
#endif
        s_town = s_scenes->instantiate("town");
        s_engine->runFrame(0.05);
#if GEN_TOWN_HAS_ENGINE_RECAST
        s_navigation->bake(*s_engine);
#endif
    }
    // The systems leave the engine while both still exist. After that, users go before what they
    // were built on: the scene manager before the engine, the navigation and physics systems
    // before their back ends. The registry is not reset here, so it outlives the engine made from
    // it.
    static void TearDownTestSuite() {
#if GEN_TOWN_HAS_ENGINE_RECAST
        s_engine->removeSystem(s_navigation.get());
#endif
#if GEN_TOWN_HAS_ENGINE_BULLET
        s_engine->removeSystem(s_physics.get());
#endif
        s_scenes.reset();
        s_engine.reset();
        s_navigation.reset();
        s_nav.reset();
        s_physics.reset();
        s_world.reset();
        eng::Log::setConsoleEnabled(true);
    }
    // Finds any object by name, junctions and crossings included. An unknown name fails the test
    // but returns the origin, so the caller goes on with a meaningless position instead of a null
    // pointer.
    static glm::vec3 spot(const std::string& name) {
        eng::GameObject* o = s_engine->find(name);
        EXPECT_TRUE(o) << name;
        return o ? o->transform().position() : glm::vec3(0);
    }

    // Shared by every test of the suite, so a test that moved or removed an object would change
    // what the later ones see.
    static inline std::unique_ptr<eng::Registry> s_registry;
    static inline std::unique_ptr<eng::Engine> s_engine;
    static inline std::unique_ptr<eng::SceneManager> s_scenes;
    static inline eng::GameObject* s_town = nullptr;
#if GEN_TOWN_HAS_ENGINE_BULLET
    static inline std::unique_ptr<eng::BulletPhysicsWorld> s_world;
    static inline std::unique_ptr<eng::PhysicsSystem> s_physics;
#else
    // Without Bullet the names still exist as empty pointers, so the reset() calls in
    // TearDownTestSuite compile without conditions. The navigation pair below works the same way.
    static inline std::unique_ptr<int> s_world, s_physics;
#endif
#if GEN_TOWN_HAS_ENGINE_RECAST
    static inline std::unique_ptr<eng::RecastNavSystem> s_nav;
    static inline std::unique_ptr<eng::NavigationSystem> s_navigation;
#else
    static inline std::unique_ptr<int> s_nav, s_navigation;
#endif
};

TEST_F(TownInEngine, LoadsWithItsLandmarksStreetsAndSpotsFoundByName) {
    ASSERT_TRUE(s_town);
    for (const char* name : {"SeaView", "Beach", "BeachBar", "Market", "Park", "Water", "Ground", "Promenade",
                             "Road_D3_D4", "Road_C5_D5", "Junction_D3", "Block_C4", "Spot_Start",
                             "Spot_SeaView", "Spot_Beach", "Spot_BeachBar", "Spot_Market_N", "Spot_Park"}) {
        EXPECT_TRUE(s_engine->find(name)) << name;
    }
    // The landmarks sit where the layout puts them.
    EXPECT_NEAR(s_engine->find("BeachBar")->transform().position().x, 120.0f, 0.01f);
    // The expected numbers are written out here rather than read from the layout, so moving a
    // landmark there means changing them too.
    EXPECT_NEAR(s_engine->find("SeaView")->transform().position().x, -120.0f, 0.01f);
    EXPECT_NEAR(s_engine->find("Junction_D3")->transform().position().x, 0.0f, 0.01f);
    EXPECT_NEAR(s_engine->find("Junction_D3")->transform().position().z, 0.0f, 0.01f);
    EXPECT_GT(s_engine->find("Water")->transform().position().z,
              s_engine->find("Beach")->transform().position().z);
}

#if GEN_TOWN_HAS_ENGINE_BULLET
TEST_F(TownInEngine, GroundSidewalksBuildingsAndSeaBedAreSolid) {
    auto down = [](glm::vec3 at) {
        // The ray runs from 100 m above the point to 50 m below it, so the hit should be the top
        // of whatever stands there. Anything reaching more than 100 m above the point would not be
        // met from outside.
        return s_physics->raycast(at + glm::vec3(0, 100, 0), at - glm::vec3(0, 50, 0));
    };
    // In a lane the bus stands on the ground under the thin road surface.
    auto road = down(spot("Spot_Start"));
    ASSERT_TRUE(road);
    EXPECT_NEAR(road->point.y, 0.0f, 0.01f);
    // A sidewalk is a raised slab: the kerb the bus bumps into.
    auto walk = down(spot("Spot_Start") + glm::vec3(-4.5f, 0, 0));
    ASSERT_TRUE(walk);
    EXPECT_NEAR(walk->point.y, 0.18f, 0.01f);
    // Only 5 cm above the spot, the ray passes under the slab's top at 0.18 and meets its side. It
    // runs along -X, which is towards the kerb only while Spot_Start faces along z with its right
    // side that way.
    auto sideways = s_physics->raycast(spot("Spot_Start") + glm::vec3(0, 0.05f, 0),
                                       spot("Spot_Start") + glm::vec3(-10, 0.05f, 0));
    ASSERT_TRUE(sideways);
    EXPECT_NEAR(sideways->point.x, -6.0f, 0.05f) << "the kerb face";
    // Out at sea there is nothing at the surface: the sea bed lies well below the water.
    auto sea = down(s_engine->find("Water")->transform().position() + glm::vec3(0, 0, 100));
    ASSERT_TRUE(sea);
    EXPECT_LT(sea->point.y, -2.0f);
    // Every building is a solid box as tall as it is drawn.
    const eng::GameObject* tower = nullptr;
    // The walk visits the remaining objects too, so the `!tower` test is what keeps the first
    // match.
    s_engine->forEachObject([&](eng::GameObject& o) {
        if (!tower && o.name().rfind("Tower_", 0) == 0) {
            tower = &o;
        }
    });
    ASSERT_TRUE(tower);
    auto roof = down(tower->transform().position());
    ASSERT_TRUE(roof);
    EXPECT_GT(roof->point.y, 30.0f);
}
#endif

#if GEN_TOWN_HAS_ENGINE_RECAST
TEST_F(TownInEngine, NavmeshesCoverTheLanesTheSidewalksAndTheCrossingsBetweenThem) {
    const eng::NavSystem& nav = s_navigation->backEnd();
    ASSERT_TRUE(nav.hasNavMesh(eng::NavArea::Road));
    ASSERT_TRUE(nav.hasNavMesh(eng::NavArea::Sidewalk));
    // The search reaches this far each way from the point. It is kept small so that a hit means
    // mesh at the spot itself: the kerb, 3 m from a lane spot, is far out of reach.
    const glm::vec3 near(0.4f, 0.5f, 0.4f);
    for (const char* name : {"Spot_Start", "Spot_SeaView", "Spot_Market_N", "Spot_Park", "Junction_D3",
                             "Junction_A1", "Junction_G7", "Crossing_D3_N", "Crossing_B5_E"}) {
        const glm::vec3 at = spot(name);
        auto p = nav.findNearest(eng::NavArea::Road, at, near);
        // ASSERT rather than EXPECT, because the next check dereferences the result.
        ASSERT_TRUE(p) << name << " is drivable";
        EXPECT_GT(p->y, 0.0f) << name << ": traffic placement needs the road above y = 0";
    }
    // Crossing_D3_N is also in the road list above: a crossing has to be on both navmeshes, or
    // pedestrians could not get over the street.
    for (const char* name :
         {"Crossing_D3_N", "Crossing_D3_E", "Crossing_A1_N", "Crossing_G7_W", "Promenade"}) {
        EXPECT_TRUE(nav.findNearest(eng::NavArea::Sidewalk, spot(name), near)) << name << " is walkable";
    }
    // The middle of a sidewalk is walkable; a lane is not, nor is the inside of a block.
    EXPECT_TRUE(
        nav.findNearest(eng::NavArea::Sidewalk, spot("Spot_Start") + glm::vec3(-4.5f, 0.18f, 0), near));
    EXPECT_FALSE(nav.findNearest(eng::NavArea::Sidewalk, spot("Spot_Start"), near));
    // The point is 17 m beyond the kerb, so even a search 3 m each way stays well inside the block
    // and must find no road.
    EXPECT_FALSE(
        nav.findNearest(eng::NavArea::Road, spot("Spot_Start") + glm::vec3(-20, 0.2f, 0), glm::vec3(3)));
}

TEST_F(TownInEngine, ANavmeshPointFoundForTrafficDroppedBelowTheTownLiesInsideItsSearchBox) {
    // Where the traffic pools put their members down: far below the town, searched 5 m sideways.
    const eng::NavSystem& nav = s_navigation->backEnd();
    // From y = -100 a reach of 150 m goes up to y = 50, so the streets near y = 0 are within the
    // box.
    const glm::vec3 box(5.0f, 150.0f, 5.0f);
    int found = 0;
    // The grid has 141 by 141 points, each tried for both areas, which makes 39762 searches.
    for (float x = -260.0f; x <= 260.0f; x += 3.7f) {
        for (float z = -180.0f; z <= 340.0f; z += 3.7f) {
            for (eng::NavArea area : {eng::NavArea::Road, eng::NavArea::Sidewalk}) {
                const auto p = nav.findNearest(area, {x, -100.0f, z}, box);
                // Finding nothing is allowed, as many points lie far from any road or sidewalk.
                // Only a point returned from outside the box is an error, with 1 cm of slack for
                // rounding.
                if (p) {
                    ++found;
                    ASSERT_LE(std::fabs(p->x - x), box.x + 0.01f) << x << ", " << z;
                    ASSERT_LE(std::fabs(p->z - z), box.z + 0.01f) << x << ", " << z;
                }
            }
        }
    }
    // About a quarter of the searches must succeed; otherwise the loop could pass without having
    // tested any returned point.
    EXPECT_GT(found, 10000);
}
#endif

} // namespace
