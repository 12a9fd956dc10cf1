/*
 * Builds the whole town as one JSON tree, pass by pass, from the street grid of the layout. Each
 * pass fills a group object and then moves it into the town. The passes share the surface heights
 * in m_h, the random sequence in m_rng and the list m_spots, so their order matters: the blocks
 * add spots that a later pass writes out, and moving a pass that draws random numbers changes what
 * follows. The counting at the end walks the finished tree and depends on no builder state.
 */
#include "town_builder.h"

#include "town_palette.h"

#include <algorithm>
#include <cmath>

namespace gentown {

namespace pal = palette;

// The heights build on each other, road to sidewalk to lot, so they are set in this order. With a
// road top of 0.02 and a kerb of 0.15 the sidewalk lies at 0.17 and the lots at 0.20.
TownBuilder::TownBuilder(const TownLayout& layout) : m_l(layout), m_rng(layout.seed) {
    m_h.sidewalkTop = m_h.roadTop + m_l.kerbHeight;
    m_h.lotTop = m_h.sidewalkTop + 0.03;
}

Json TownBuilder::build() {
    // Keeps a repeated call from listing the spots twice. The random generator is not reseeded
    // here, so a second call on the same builder carries on with its sequence.
    m_spots.clear();
    Json town = object("Town");
    addLighting(town);
    addGround(town);
    addRoads(town);
    addBlocks(town);
    addStreetLights(town);
    addSeaFront(town);
    addOuterBelt(town);
    // Has to follow addBlocks, which collects the park and market spots; spots added after this
    // call would not reach the document.
    addSpots(town);
    addNavPaths(town);
    return town;
}

void TownBuilder::addLighting(Json& town) {
    // Afternoon sun from behind the chase camera's usual headings, a soft sky fill and a light haze
    // that hides the far edge of the world.
    Json light = object("TownLighting");
    setRotation(light, {48, 35, 0});
    addComponent(light, {{"type", "DirectionalLightSource"},
                         {"color", "#F2E6D0"},
                         {"intensity", 0.8},
                         {"ambient", "#7A8496"}});
    addComponent(light, {{"type", "FogSettings"}, {"color", "#CFE3F2"}, {"start", 140.0}, {"end", 520.0}});
    addChild(town, std::move(light));
}

void TownBuilder::addGround(Json& town) {
    // The shore line where ground and sea bed meet; both boxes are derived from it, so they join
    // without a gap or an overlap.
    const double seaEdge = m_l.seaFrontZ() + halfRoad() + m_l.promenadeWidth + m_l.beachDepth;
    const double south = -800.0;
    const double depth = seaEdge - south;
    // The box is 2 thick and centred at -1, so its top is at height 0. If the shore is at 300, the
    // depth is 1100 and the centre lies at -800 + 550 = -250.
    Json ground = box("Ground", {0, -1.0, south + depth / 2}, {1600, 2.0, depth}, pal::kGrass, kLayerGround);
    addComponent(ground, boxCollider({1600, 2.0, depth}));
    addChild(town, std::move(ground));
    // The sea bed lies well under the water surface: a bus that leaves the beach drops into the sea.
    const double bedDepth = 900.0;
    // The top of the bed is at -2.5, which makes a step of that height down from the ground's
    // edge.
    Json bed =
        box("SeaBed", {0, -3.5, seaEdge + bedDepth / 2}, {1600, 2.0, bedDepth}, pal::kSeaBed, kLayerDefault);
    addComponent(bed, boxCollider({1600, 2.0, bedDepth}));
    addChild(town, std::move(bed));
}

bool TownBuilder::busyJunction(int column, int row) const {
    // Junctions touching the market or a park get painted pedestrian crossings.
    for (int di = -1; di <= 0; ++di) {
        for (int dj = -1; dj <= 0; ++dj) {
            // Block (i, j) has junction (i, j) at its south-west corner, so the up to four blocks
            // around a junction have the same index or one less on each axis. There is one block
            // fewer than junctions each way, hence the limits; the corner junction (0, 0) touches
            // block (0, 0) alone.
            const int bi = column + di, bj = row + dj;
            if (bi < 0 || bj < 0 || bi >= m_l.columnCount() - 1 || bj >= m_l.rows - 1) {
                continue;
            }
            // Rows are numbered from 1 in the id. It must come out the same as the id addBlocks
            // looks up through junctionName, or the painted crossings would end up at other
            // blocks.
            const BlockKind k = m_l.blockKind(columnName(bi) + std::to_string(bj + 1));
            if (k == BlockKind::Market || k == BlockKind::Park) {
                return true;
            }
        }
    }
    return false;
}

void TownBuilder::addRoads(Json& town) {
    const double hw = halfRoad();
    const double len = blockSize();
    const double sw = m_l.sidewalkWidth;
    // Roads are thin slabs just above the ground; their NavSurfaces lie on the top face. Crossings
    // are sidewalk NavSurfaces at exactly the road's height, so the two bakes agree there and both
    // the pedestrian and the vehicle navmesh stay connected across every junction.
    const double slabY = m_h.roadTop - 0.01;
    Json roads = object("Roads");
    Json junctions = object("Junctions");
    Json crossings = object("Crossings");

    // A segment is modelled along z and turned by the yaw, so 90 serves the streets along x. Its
    // length is that of a block; the squares between segments are left to the junction slabs.
    auto addSegment = [&](const std::string& name, const Vec3& centre, double yaw) {
        Json road = object(name, centre, yaw);
        addComponent(road, meshRenderer("box", {m_l.roadWidth, 0.02, len}, pal::kAsphalt, kLayerGround));
        addComponent(road, navSurface(kNavRoad, m_l.roadWidth, len, 0.01));
        const double period = 18.0, dash = 5.0;
        // The largest number of dashes that fits, centred on the segment. For a length of 60 it is
        // floor(55 / 18) + 1 = 4, at -27, -9, 9 and 27, and the outer dashes end at 29.5, just
        // short of the junction.
        const int n = int(std::floor((len - dash) / period)) + 1;
        for (int k = 0; k < n; ++k) {
            const double z = -(n - 1) * period / 2 + k * period;
            addChild(road, box("Dash", {0, 0.013, z}, {0.2, 0.01, dash}, pal::kLaneWhite));
        }
        addChild(roads, std::move(road));
    };
    auto addCrossing = [&](const std::string& name, const Vec3& centre, bool acrossX, bool painted) {
        // acrossX: the crossing runs along x (over a road that runs along z).
        Json c = object(name, centre);
        // The long side spans the road and the short side matches the sidewalk, so the surface
        // joins the sidewalks on both sides of the street.
        const double w = acrossX ? m_l.roadWidth : sw;
        const double d = acrossX ? sw : m_l.roadWidth;
        addComponent(c, navSurface(kNavSidewalk, w, d, 0.01));
        if (painted) {
            // The stripes are centred at -4.5, -1.5, 1.5 and 4.5 and cover 10.5 in all. They do
            // not scale with the road width, so a narrower road would have them reach onto the
            // sidewalk.
            for (int k = 0; k < 4; ++k) {
                const double o = -4.5 + 3.0 * k;
                // The road's top face is 0.01 above this origin. Centred at 0.013 and 0.01 thick,
                // the paint ends 0.008 above the asphalt instead of in the same plane.
                const Vec3 at = acrossX ? Vec3{o, 0.013, 0} : Vec3{0, 0.013, o};
                const Vec3 size = acrossX ? Vec3{1.5, 0.01, sw - 0.4} : Vec3{sw - 0.4, 0.01, 1.5};
                addChild(c, box("Stripe", at, size, pal::kZebra));
            }
        }
        addChild(crossings, std::move(c));
    };

    const int cols = m_l.columnCount();
    for (int i = 0; i < cols; ++i) {
        for (int j = 0; j < m_l.rows; ++j) {
            const double x = m_l.columnX(i), z = m_l.rowZ(j);
            Json jn = object("Junction_" + junctionName(i, j), {x, slabY, z});
            addComponent(
                jn, meshRenderer("box", {m_l.roadWidth, 0.02, m_l.roadWidth}, pal::kJunction, kLayerGround));
            addComponent(jn, navSurface(kNavRoad, m_l.roadWidth, m_l.roadWidth, 0.01));
            addChild(junctions, std::move(jn));
            const bool painted = busyJunction(i, j);
            // Crossings on every arm, lined up with the sidewalks of the street that meets here.
            if (j + 1 < m_l.rows) {
                addCrossing("Crossing_" + junctionName(i, j) + "_N", {x, slabY, z + hw + sw / 2}, true,
                            painted);
            }
            // An arm exists only where there is a neighbouring junction, so the edge of the grid
            // gets no crossing that leads out of town.
            if (j > 0) {
                addCrossing("Crossing_" + junctionName(i, j) + "_S", {x, slabY, z - hw - sw / 2}, true,
                            painted);
            }
            if (i + 1 < cols) {
                addCrossing("Crossing_" + junctionName(i, j) + "_E", {x + hw + sw / 2, slabY, z}, false,
                            painted);
            }
            if (i > 0) {
                addCrossing("Crossing_" + junctionName(i, j) + "_W", {x - hw - sw / 2, slabY, z}, false,
                            painted);
            }
            // Segments are made only towards the next row and the next column, so each street
            // between two junctions is built once, from its southern or western end.
            if (j + 1 < m_l.rows) {
                addSegment("Road_" + junctionName(i, j) + "_" + junctionName(i, j + 1),
                           {x, slabY, z + m_l.pitch / 2}, 0.0);
            }
            if (i + 1 < cols) {
                addSegment("Road_" + junctionName(i, j) + "_" + junctionName(i + 1, j),
                           {x + m_l.pitch / 2, slabY, z}, 90.0);
            }
        }
    }
    addChild(town, std::move(roads));
    addChild(town, std::move(junctions));
    addChild(town, std::move(crossings));
}

void TownBuilder::addBlocks(Json& town) {
    const double size = blockSize();
    const double sw = m_l.sidewalkWidth;
    const double top = m_h.sidewalkTop;
    Json blocks = object("Blocks");
    bool parkLandmark = false;
    for (int j = 0; j + 1 < m_l.rows; ++j) {
        for (int i = 0; i + 1 < m_l.columnCount(); ++i) {
            const std::string id = junctionName(i, j);
            const BlockKind kind = m_l.blockKind(id);
            // The block's origin is at height 0, so the heights of its children are world heights.
            // Its position is set before the fill functions run, since they work out their spots
            // from it.
            Json block =
                object("Block_" + id, {m_l.columnX(i) + m_l.pitch / 2, 0, m_l.rowZ(j) + m_l.pitch / 2});
            // One slab with one collider makes the raised sidewalk ring and its kerb.
            Json slab = box("Sidewalk", {0, top / 2, 0}, {size, top, size}, pal::kSidewalk, kLayerGround);
            addComponent(slab, boxCollider({size, top, size}));
            addChild(block, std::move(slab));
            const double half = size / 2;
            // Sides 0 to 3 are north, south, east and west: the first two run along x, and even
            // numbers lie on the positive side. The names in walkNames follow the same order.
            for (int side = 0; side < 4; ++side) {
                const bool alongX = side < 2;
                const double s = (side % 2 == 0) ? 1.0 : -1.0;
                // The kerb stands out 0.005 beyond the slab and 0.01 above it, so no faces share a
                // plane. The east and west pieces are shortened by 0.5 to fit between the other
                // two.
                const Vec3 at = alongX ? Vec3{0, top / 2 + 0.005, s * (half - 0.12)}
                                       : Vec3{s * (half - 0.12), top / 2 + 0.005, 0};
                const Vec3 sz = alongX ? Vec3{size, top + 0.01, 0.25} : Vec3{0.25, top + 0.01, size - 0.5};
                addChild(block, box("Kerb", at, sz, pal::kKerb));
            }
            static const char* walkNames[] = {"Walk_N", "Walk_S", "Walk_E", "Walk_W"};
            for (int side = 0; side < 4; ++side) {
                const bool alongX = side < 2;
                const double s = (side % 2 == 0) ? 1.0 : -1.0;
                Json walk = object(walkNames[side], alongX ? Vec3{0, top, s * (half - sw / 2)}
                                                           : Vec3{s * (half - sw / 2), top, 0});
                // North and south run the full length and take the corners; east and west lose a
                // sidewalk's width at each end, so the four surfaces meet without overlapping.
                addComponent(walk, alongX ? navSurface(kNavSidewalk, size, sw, 0)
                                          : navSurface(kNavSidewalk, sw, size - 2 * sw, 0));
                addChild(block, std::move(walk));
            }
            switch (kind) {
            case BlockKind::Park:
                // Only the first park in row order becomes the landmark, so there is a single park
                // spot however many parks the layout has.
                fillPark(block, id, !parkLandmark);
                parkLandmark = true;
                break;
            case BlockKind::Market:
                fillMarket(block, id);
                break;
            default:
                fillBuiltBlock(block, id, kind);
                break;
            }
            // The block is moved away here, so everything that belongs to it has to be added
            // before.
            addChild(blocks, std::move(block));
        }
    }
    addChild(town, std::move(blocks));
}

void TownBuilder::addStreetLights(Json& town) {
    // One light per segment, a third of the way along and on alternating sides, so lights never
    // stand where the middle of a segment keeps room for a bus stop.
    const double hw = halfRoad();
    const double len = blockSize();
    Json lights = object("StreetLights");
    for (int i = 0; i < m_l.columnCount(); ++i) {
        for (int j = 0; j < m_l.rows; ++j) {
            const double x = m_l.columnX(i), z = m_l.rowZ(j);
            const double side = ((i + j) % 2 == 0) ? 1.0 : -1.0;
            // Lights that would stand on the outer side of an edge street are left out together
            // with their segment's turn: for i = 0, j = 1 the side is -1, so the segment to the
            // north gets none.
            if (j + 1 < m_l.rows && !(i == 0 && side < 0) && !(i == m_l.columnCount() - 1 && side > 0)) {
                // Stands 0.7 in from the kerb. A light on the positive side is turned by -90, so
                // its lamp reaches towards -X and hangs over the road.
                const Vec3 at{x + side * (hw + 0.7), m_h.sidewalkTop, z + hw + len / 3};
                addChild(lights,
                         makeStreetLight("Light_" + junctionName(i, j) + "_N", at, side > 0 ? -90 : 90));
            }
            if (i + 1 < m_l.columnCount() && !(j == 0 && side < 0) && !(j == m_l.rows - 1 && side > 0)) {
                // Measured from the western end this is two thirds, which is a third from the
                // eastern one. The lamp again points at the road: 180 from the north side, 0 from
                // the south side.
                const Vec3 at{x + hw + 2 * len / 3, m_h.sidewalkTop, z + side * (hw + 0.7)};
                addChild(lights,
                         makeStreetLight("Light_" + junctionName(i, j) + "_E", at, side > 0 ? 180 : 0));
            }
        }
    }
    addChild(town, std::move(lights));
}

void TownBuilder::addOuterBelt(Json& town) {
    // Sidewalks on the outer side of the edge streets, then a line of trees and low hills, so the town
    // ends in countryside instead of at a cliff.
    const double hw = halfRoad(), sw = m_l.sidewalkWidth, top = m_h.sidewalkTop;
    // These four are the outer edges of the edge streets, except that seaRoad is the near edge of
    // the sea-front street, where the strips stop.
    const double west = m_l.columnX(0) - hw, east = m_l.columnX(m_l.columnCount() - 1) + hw;
    const double south = m_l.rowZ(0) - hw, seaRoad = m_l.seaFrontZ() - hw;
    Json belt = object("Outskirts");
    auto strip = [&](const std::string& name, double x0, double x1, double z0, double z1) {
        const double w = x1 - x0, d = z1 - z0;
        Json s =
            box(name, {(x0 + x1) / 2, top / 2, (z0 + z1) / 2}, {w, top, d}, pal::kSidewalk, kLayerGround);
        addComponent(s, boxCollider({w, top, d}));
        // The parent's origin is the middle of the slab, so half its height up puts the walkable
        // surface on the top face.
        Json walk = object("Walk", {0, top / 2, 0});
        addComponent(walk, navSurface(kNavSidewalk, w, d, 0));
        addChild(s, std::move(walk));
        addChild(belt, std::move(s));
    };
    // The west and east strips run on to the far side of the southern one and take its corners, so
    // that one only fills the stretch between them.
    strip("OuterWalk_W", west - sw, west, south - sw, seaRoad);
    strip("OuterWalk_E", east, east + sw, south - sw, seaRoad);
    strip("OuterWalk_S", west, east, south - sw, south);

    int n = 0;
    auto treeLine = [&](double x0, double z0, double x1, double z1) {
        const double length = std::hypot(x1 - x0, z1 - z0);
        // Rounded down, so trees are at least 22 apart before the random shift, with one at each
        // end: a line of 100 gives 4 gaps of 25 and 5 trees. A line shorter than 22 gets a single
        // tree at its start, and the test below avoids dividing by zero.
        const int count = int(length / 22.0);
        for (int k = 0; k <= count; ++k) {
            const double t = count == 0 ? 0 : double(k) / count;
            const Vec3 at{x0 + (x1 - x0) * t + m_rng.range(-1.5, 1.5), 0,
                          z0 + (z1 - z0) * t + m_rng.range(-1.5, 1.5)};
            addChild(belt, makeTree("EdgeTree_" + std::to_string(n++), at, m_rng.range(1.0, 1.5)));
        }
    };
    treeLine(west - sw - 6, south - sw - 6, west - sw - 6, seaRoad - 4);
    treeLine(east + sw + 6, south - sw - 6, east + sw + 6, seaRoad - 4);
    treeLine(west - sw + 10, south - sw - 6, east + sw - 10, south - sw - 6);

    const double cx = (west + east) / 2, cz = (south + seaRoad) / 2;
    // The hills stand on an ellipse 130 outside the edge streets; their own random shift is at
    // most 20 on each axis.
    const double rx = (east - west) / 2 + 130, rz = (seaRoad - south) / 2 + 130;
    for (int k = 0; k < 14; ++k) {
        // Angle 0 points north, to the sea. The values run from 0.4 to 1.6 times pi, or 72 to 288
        // degrees, which leaves the northern 144 degrees open.
        const double a = 3.14159265358979 * (0.4 + 1.2 * k / 13.0); // around the land sides only
        const Vec3 at{cx + std::sin(a) * rx + m_rng.range(-20, 20), 0,
                      cz + std::cos(a) * rz + m_rng.range(-20, 20)};
        const double h = m_rng.range(8, 16);
        Json hill = shape("Hill_" + std::to_string(k), "capsule", at,
                          {m_rng.range(170, 240), h, m_rng.range(130, 190)},
                          k % 2 ? pal::kHill : pal::kMeadow, kLayerGround);
        setRotation(hill, {0, m_rng.range(0, 180), 0});
        addChild(belt, std::move(hill));
    }
    addChild(town, std::move(belt));
}

void TownBuilder::addSpots(Json& town) {
    // A start on the middle avenue, a little south of the centre, heading north towards the sea.
    const int mid = m_l.columnCount() / 2;
    const double hw = halfRoad();
    const double x = m_l.columnX(mid);
    // The northern edge of the junction two rows below the middle one: with 7 rows this is row
    // index 1. It takes at least 4 rows, or the index would be negative.
    const double z0 = m_l.rowZ(m_l.rows / 2 - 2) + hw;
    // Put in front of the spots the blocks have collected, so the start is first both in the
    // document and in the builder's list.
    m_spots.insert(
        m_spots.begin(),
        {"Spot_Start", {x - hw / 2, 0, z0 + blockSize() * 0.3}, 0.0, "northbound lane of the middle avenue"});
    m_spots.push_back({"Spot_Avenue_South",
                       {x + hw / 2, 0, z0 + blockSize() * 0.5},
                       180.0,
                       "southbound lane of the middle avenue"});
    Json spots = object("Spots");
    // Each spot becomes an object with a position, a heading and its note as a comment, without
    // any components.
    for (const Spot& s : m_spots) {
        Json o = object(s.name, s.position, s.yawDegrees);
        o["comment"] = s.note;
        addChild(spots, std::move(o));
    }
    addChild(town, std::move(spots));
}

void TownBuilder::addNavPaths(Json& town) {
    // A "NavPath" marker on every corner of every block's sidewalk ring, where the two sidewalks of
    // the block and the two crossings of the junction meet: a pedestrian walking into one turns to
    // the marker's heading (along one of the four ways out of the corner). The headings come from a
    // generator of their own, so the rest of the town does not change with them.
    Rng rng(m_l.seed ^ 0x4E61u);
    // The middle of the square where two sidewalks cross: with a block of 60 and a sidewalk of 4
    // it is 28 from the block's centre on both axes.
    const double inset = blockSize() / 2 - m_l.sidewalkWidth / 2;
    // Leaves 0.3 free on each side, so the trigger stays within the corner square.
    const double size = m_l.sidewalkWidth - 0.6;
    Json marks = object("NavPaths");
    for (int j = 0; j + 1 < m_l.rows; ++j) {
        for (int i = 0; i + 1 < m_l.columnCount(); ++i) {
            const double cx = m_l.columnX(i) + m_l.pitch / 2, cz = m_l.rowZ(j) + m_l.pitch / 2;
            static const char* corners[] = {"SW", "SE", "NW", "NE"};
            for (int k = 0; k < 4; ++k) {
                // The low bit of k picks west or east and the high bit south or north, in the
                // order of the corners array: k = 1 is SE, k = 2 is NW.
                const double sx = (k % 2 == 0) ? -1.0 : 1.0, sz = (k < 2) ? -1.0 : 1.0;
                Json mark = object("NavPath_" + junctionName(i, j) + "_" + corners[k],
                                   {cx + sx * inset, m_h.sidewalkTop, cz + sz * inset}, 90.0 * rng.index(4));
                mark["tag"] = "NavPath";
                // Two high and centred 1.0 up, so the box stands on the sidewalk rather than half
                // below it.
                Json trigger = boxCollider({size, 2.0, size}, {0, 1.0, 0});
                trigger["isTrigger"] = true;
                addComponent(mark, std::move(trigger));
                addChild(marks, std::move(mark));
            }
        }
    }
    addChild(town, std::move(marks));
}

namespace {
// Counts the object itself and then all its descendants, adding each comparison as 0 or 1. A
// component without a type counts for none of them, and trigger boxes count as box colliders too.
void countInto(const Json& o, TownStats& s) {
    ++s.objects;
    if (o.contains("components")) {
        for (const Json& c : o["components"]) {
            const std::string type = c.value("type", "");
            s.renderers += type == "MeshRenderer";
            s.colliders += type == "BoxCollider";
            s.navSurfaces += type == "NavSurface";
        }
    }
    if (o.contains("children")) {
        for (const Json& c : o["children"]) {
            countInto(c, s);
        }
    }
}
} // namespace

TownStats countTown(const Json& root) {
    TownStats s;
    countInto(root, s);
    return s;
}

} // namespace gentown
