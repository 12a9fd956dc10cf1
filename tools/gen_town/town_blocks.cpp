// What stands on the blocks: buildings of several kinds on a 3 x 3 grid of plots, gardens, parks and
// the market square, plus the trees, palms and street lights used all over the town.
#include "town_builder.h"
#include "town_palette.h"

#include <cmath>

namespace gentown {

namespace pal = palette;

namespace {

constexpr double kSqrt2 = 1.41421356237;

/// Local offset (x, z) turned by a yaw in degrees, the way the engine turns +Z towards +X.
Vec3 turned(double x, double z, double yawDegrees) {
    // For example (0, 5) at 90 degrees gives x = 5, z = 0, and at -90 degrees x = -5: a front
    // facing +Z ends up facing +X or -X.
    const double a = yawDegrees * 3.14159265358979 / 180.0;
    return {x * std::cos(a) + z * std::sin(a), 0, -x * std::sin(a) + z * std::cos(a)};
}

/// Places a building made by a make* function (centred on its own middle, its height in
/// position[1] * 2) with its base at `base`, facing `yaw`.
void place(Json& building, const Vec3& base, double yaw) {
    // Read before the position is overwritten, because the building's height is known here only
    // through it. A body 6 high arrives with y = 3 and leaves with y = base.y + 3, so its
    // underside rests on the base.
    const double halfHeight = building["position"][1].get<double>();
    building["position"] = vec({base.x, base.y + halfHeight, base.z});
    if (yaw != 0) {
        building["rotation"] = vec({0, yaw, 0});
    }
}

/// The building's body: renderer and collider on one object centred in the box.
Json body(const std::string& name, double w, double h, double d, const std::string& color,
          int layer = kLayerDefault) {
    // The origin is the middle of the box, so children added later measure from there: -h / 2 is
    // the ground line, h / 2 the wall top, and d / 2 the front face.
    Json o = object(name, {0, h / 2, 0});
    addComponent(o, meshRenderer("box", {w, h, d}, color, layer));
    addComponent(o, boxCollider({w, h, d}));
    return o;
}

// The slab spans 0.3 to 0.6 above the building's base and sits on the mini-map layer. It has the
// outline of the walls, so it needs the same w, h and d as the body.
void addFootprint(Json& building, double w, double h, double d, const std::string& color) {
    addChild(building, box("Map", {0, -h / 2 + 0.45, 0}, {w, 0.3, d}, color, kLayerMiniMap));
}

} // namespace

// The random draws run in a fixed order: height, wall colour, roof colour, door position. Adding,
// dropping or moving one shifts the numbers every later call on m_rng receives, and so changes the
// rest of the town for the same seed.
Json TownBuilder::makeHouse(const std::string& name, double w, double d) {
    const double h = m_rng.range(5.2, 7.4);
    // Low buildings are drawn on the mini-map as they are (their flat tops read as footprints);
    // tall ones get a flat footprint of their own, since the map's camera is close above them.
    Json o = body(name, w, h, d, m_rng.pick(pal::kHouseWalls), kLayerDefault | kLayerGround);
    // A gable roof: a square beam turned 45 degrees along the front, its lower half hidden in the walls.
    const double s = (d + 0.8) / kSqrt2;
    // With d = 10 the beam's side is about 7.64 and its diagonal 10.8, so the ridge stands 5.4
    // above the walls and the eaves reach 0.4 past front and back. The 0.02 taken off the width
    // keeps the beam's ends from lying in the same plane as the side walls.
    Json roof = box("Roof", {0, h / 2, 0}, {w - 0.02, s, s}, m_rng.pick(pal::kRoofs));
    setRotation(roof, {45, 0, 0});
    addChild(o, std::move(roof));
    // One box running right through the house gives windows on both front and back: it is 0.08
    // deeper than the body and so stands out 0.04 on each face, while its smaller width keeps it
    // hidden at the sides.
    addChild(o, box("Windows", {0, -h / 2 + h * 0.6, 0}, {w * 0.74, 1.1, d + 0.08}, "#5D7B93"));
    // The centre lies 1.1 above the ground line, half the door's height, so the door starts at the
    // ground. The sideways draw stays within a quarter of the width from the middle, which keeps
    // the door clear of the corners.
    addChild(o, box("Door", {m_rng.range(-w * 0.25, w * 0.25), -h / 2 + 1.1, d / 2 + 0.05}, {1.2, 2.2, 0.12},
                    pal::kDoor));
    return o;
}

// Heights on the front are measured from the ground line and must fit the lowest shop, 4.8: the
// sign, the highest part that each shop gets, ends at 4.25 + 0.4 = 4.65.
Json TownBuilder::makeShop(const std::string& name, double w, double d) {
    const double h = m_rng.range(4.8, 8.2);
    Json o = body(name, w, h, d, m_rng.pick(pal::kShopWalls), kLayerDefault | kLayerGround);
    const std::string awning = m_rng.pick(pal::kAwnings);
    addChild(o, box("ShopWindow", {0, -h / 2 + 1.6, d / 2 + 0.04}, {w * 0.86, 2.6, 0.1}, pal::kShopGlass));
    Json cover = box("Awning", {0, -h / 2 + 3.35, d / 2 + 1.0}, {w * 0.9, 0.12, 2.2}, awning);
    setRotation(cover, {16, 0, 0});
    addChild(o, std::move(cover));
    addChild(o, box("Sign", {0, -h / 2 + 4.25, d / 2 + 0.1}, {w * 0.5, 0.8, 0.16}, "#FAF7EF"));
    // The upper window strip spans 5.4 to 6.4 above the ground, so lower shops go without it
    // rather than have it at or over the roof edge.
    if (h > 6.8) {
        addChild(o, box("UpperWindows", {0, -h / 2 + 5.9, 0}, {w + 0.06, 1.0, d + 0.06}, pal::kGlassDark));
    }
    return o;
}

// The height follows from the floor count, 3.0 for each floor plus 0.8 at the top: five floors
// give 15.8.
Json TownBuilder::makeApartment(const std::string& name, double w, double d) {
    const int floors = 4 + m_rng.index(5);
    const double h = floors * 3.0 + 0.8;
    Json o = body(name, w, h, d, m_rng.pick(pal::kApartmentWalls));
    // Starts at 1 because the ground floor has the entrance instead of windows. With five floors
    // the strips are centred 4.7, 7.7, 10.7 and 13.7 above the ground, each wrapping around all
    // four walls.
    for (int k = 1; k < floors; ++k) {
        addChild(o,
                 box("Windows", {0, -h / 2 + 1.7 + 3.0 * k, 0}, {w + 0.08, 1.3, d + 0.08}, pal::kGlassDark));
    }
    // Centred half its own height above the roof, so it rests on the walls, and it overhangs them
    // by 0.2 on each side.
    addChild(o, box("Parapet", {0, h / 2 + 0.25, 0}, {w + 0.4, 0.5, d + 0.4}, m_rng.pick(pal::kFlatRoofs)));
    addChild(o, box("Entrance", {0, -h / 2 + 1.4, d / 2 + 0.06}, {2.4, 2.8, 0.14}, pal::kDoor));
    addChild(o, box("Canopy", {0, -h / 2 + 3.0, d / 2 + 0.9}, {3.6, 0.15, 1.8}, m_rng.pick(pal::kAwnings)));
    addFootprint(o, w, h, d, pal::kMapBuilding);
    return o;
}

// Rounding to multiples of 6 keeps the height in step with the bands: a draw of 34 becomes 36 and
// one of 62 becomes 60, so the towers are 36 to 60 high.
Json TownBuilder::makeTower(const std::string& name, double w, double d) {
    const double h = std::round(m_rng.range(34, 62) / 6.0) * 6.0;
    Json o = body(name, w, h, d, m_rng.pick(pal::kTowerGlass));
    const std::string band = m_rng.pick(pal::kTowerBands);
    addChild(o, box("Lobby", {0, -h / 2 + 2.5, 0}, {w + 0.6, 5.0, d + 0.6}, band));
    // As h is a multiple of 6, the last band lies 7 below the roof: for h = 36 the bands are at
    // 11, 17, 23 and 29, and 35 is cut off by the h - 2 limit. The first one clears the lobby,
    // which ends at 5.
    for (double y = 11.0; y < h - 2; y += 6.0) {
        addChild(o, box("Band", {0, -h / 2 + y, 0}, {w + 0.12, 0.6, d + 0.12}, band));
    }
    addChild(o, box("Crown", {0, h / 2 + 1.5, 0}, {w * 0.7, 3.0, d * 0.7}, band));
    // Only towers of 48, 54 or 60 qualify. The crown ends 3 above the roof and the antenna spans 3
    // to 11 above it, so it stands on the crown; changing the crown's height means moving the
    // antenna too.
    if (h >= 48) {
        addChild(o, shape("Antenna", "box", {0, h / 2 + 7.0, 0}, {0.35, 8.0, 0.35}, "#D6DCE3"));
    }
    addFootprint(o, w, h, d, pal::kMapTower);
    return o;
}

// The kind strings must match those fillBuiltBlock chooses, letter for letter: an unknown kind
// raises no error but comes out as an apartment building.
Json TownBuilder::makeBuilding(const std::string& name, const std::string& kind, double w, double d) {
    if (kind == "House") {
        return makeHouse(name, w, d);
    }
    if (kind == "Shop") {
        return makeShop(name, w, d);
    }
    if (kind == "Tower") {
        return makeTower(name, w, d);
    }
    return makeApartment(name, w, d);
}

// The scale s applies to the trunk and crown alike. The object's origin is the middle of the
// trunk, raised by 1.3 * s so that the foot stands at the given point. The trunk gets a renderer
// but no collider.
Json TownBuilder::makeTree(const std::string& name, const Vec3& at, double s) {
    Json o = object(name, {at.x, at.y + 1.3 * s, at.z});
    addComponent(o, meshRenderer("box", {0.4 * s, 2.6 * s, 0.4 * s}, pal::kTrunk));
    addChild(
        o, shape("Crown", "capsule", {0, 2.4 * s, 0}, {3.4 * s, 1.7 * s, 3.4 * s}, m_rng.pick(pal::kCrowns)));
    return o;
}

// Each frond is one long box centred on the trunk's top, reaching out to both sides, so three of
// them 60 degrees apart look like six leaves. A random start below 60 degrees therefore covers all
// the distinct turns.
Json TownBuilder::makePalm(const std::string& name, const Vec3& at, double s) {
    Json o = object(name, {at.x, at.y + 3.2 * s, at.z});
    addComponent(o, meshRenderer("box", {0.32 * s, 6.4 * s, 0.32 * s}, "#8B6B45"));
    const double yaw0 = m_rng.range(0, 60);
    for (int k = 0; k < 3; ++k) {
        Json frond = box("Frond", {0, 3.2 * s, 0}, {5.6 * s, 0.14, 1.0 * s}, k == 1 ? "#3F9B3A" : "#2E8540");
        setRotation(frond, {0, yaw0 + 60.0 * k, k == 1 ? -8.0 : 8.0});
        addChild(o, std::move(frond));
    }
    return o;
}

// The lamp reaches from the pole towards local +Z, from -0.1 to 1.5, so the yaw decides which side
// is lit. Callers have to turn +Z towards the road.
Json TownBuilder::makeStreetLight(const std::string& name, const Vec3& at, double yaw) {
    Json o = object(name, {at.x, at.y + 3.25, at.z}, yaw);
    addComponent(o, meshRenderer("box", {0.18, 6.5, 0.18}, pal::kPole));
    addChild(o, box("Lamp", {0, 3.2, 0.7}, {0.36, 0.2, 1.6}, pal::kLamp));
    return o;
}

// Splits the lot into nine equal plots, draws a kind for each, then its facing and size, and lets
// makeBuilding and place do the rest. Positions are relative to the block, whose origin is at
// height 0 in its middle.
void TownBuilder::fillBuiltBlock(Json& block, const std::string& id, BlockKind kind) {
    const double lot = lotSize();
    const double cell = lot / 3.0;
    const std::string& ground = kind == BlockKind::Residential  ? pal::kLawn
                                : kind == BlockKind::Commercial ? pal::kPaving
                                                                : pal::kPlaza;
    // Fills exactly the gap between the sidewalk's top and the lot's top, so buildings placed at
    // lotTop stand on its surface.
    addChild(block, box("Lot", {0, (m_h.sidewalkTop + m_h.lotTop) / 2, 0},
                        {lot, m_h.lotTop - m_h.sidewalkTop, lot}, ground, kLayerGround));
    int n = 0;
    for (int b = 0; b < 3; ++b) {
        for (int a = 0; a < 3; ++a) {
            const Vec3 centre{(a - 1) * cell, m_h.lotTop, (b - 1) * cell};
            const bool middle = a == 1 && b == 1;
            // Drawn for each plot, even where the result is not used, such as the middle of a
            // residential block.
            const double r = m_rng.range(0, 1);
            std::string buildingKind;
            if (kind == BlockKind::Residential) {
                // The limits are cumulative: 0.8 of the range gives houses, the next 0.12 shops
                // and the last 0.08 apartments, so r = 0.85 is a shop. An empty kind stands for a
                // garden.
                buildingKind = middle ? "" : r < 0.8 ? "House" : r < 0.92 ? "Shop" : "Apartment";
            } else if (kind == BlockKind::Commercial) {
                buildingKind = middle    ? (r < 0.5 ? "Apartment" : "")
                               : r < 0.5 ? "Shop"
                               : r < 0.9 ? "Apartment"
                                         : "House";
            } else {
                buildingKind = middle     ? (r < 0.5 ? "Tower" : "")
                               : r < 0.45 ? "Tower"
                               : r < 0.8  ? "Apartment"
                                          : "Shop";
            }
            if (buildingKind.empty()) {
                // A garden or a small square with trees in the middle of the block.
                const int trees = 2 + m_rng.index(2);
                for (int t = 0; t < trees; ++t) {
                    // Braced initialisers are evaluated left to right, so x is drawn before z with
                    // any compiler. As plain function arguments the order would be open and the
                    // same seed could give different towns.
                    const Vec3 at{centre.x + m_rng.range(-cell * 0.35, cell * 0.35), m_h.lotTop,
                                  centre.z + m_rng.range(-cell * 0.35, cell * 0.35)};
                    addChild(block, makeTree("Tree", at, m_rng.range(0.9, 1.3)));
                }
                continue;
            }
            // Face the street: the outer row or column of plots; corner plots pick one of their two.
            double yaw = 0;
            const bool xEdge = a != 1, zEdge = b != 1;
            // The short circuit matters for the random sequence: only middle and corner plots draw
            // here. A corner such as a = 0, b = 0 faces -90 or 180, an edge plot has one street to
            // face, and a middle building ends up at 90 or 0.
            const bool useX = middle ? m_rng.chance(0.5) : (xEdge && (!zEdge || m_rng.chance(0.5)));
            if (useX) {
                yaw = a == 0 ? -90.0 : 90.0;
            } else {
                yaw = b == 0 ? 180.0 : 0.0;
            }
            double w = 0, d = 0, setback = 0;
            if (buildingKind == "House") {
                w = m_rng.range(9.5, 13.5), d = m_rng.range(9.0, 12.0), setback = m_rng.range(2.5, 4.0);
            } else if (buildingKind == "Shop") {
                w = m_rng.range(14.0, 18.5), d = m_rng.range(11.0, 15.0), setback = 0.8;
            } else if (buildingKind == "Apartment") {
                w = m_rng.range(15.0, 19.0), d = m_rng.range(13.0, 17.0), setback = 1.5;
            } else {
                w = m_rng.range(15.0, 18.5), d = m_rng.range(15.0, 18.5), setback = 1.8;
            }
            // Puts the front face the setback away from the plot's outer edge. With a plot of 22,
            // a setback of 3 and a depth of 10 the centre moves 11 - 3 - 5 = 3 forward, so the
            // front is at 8 of 11.
            const double forward = middle ? 0.0 : cell / 2 - setback - d / 2;
            const Vec3 offset = turned(0, forward, yaw);
            // The counter moves on only for buildings, not for gardens, so the numbers in the
            // names run without gaps within a block.
            Json building =
                makeBuilding(buildingKind + "_" + id + "_" + std::to_string(++n), buildingKind, w, d);
            place(building, {centre.x + offset.x, centre.y, centre.z + offset.z}, yaw);
            addChild(block, std::move(building));
        }
    }
}

// Only the landmark park gets the plain name and a spot. The block's position must already be set,
// because the spot is worked out from it.
void TownBuilder::fillPark(Json& block, const std::string& id, bool landmark) {
    const double lot = lotSize();
    Json park = object(landmark ? "Park" : "Park_" + id, {0, m_h.lotTop, 0});
    addChild(park, box("Lawn", {0, -0.015, 0}, {lot, 0.03, lot}, pal::kMeadow, kLayerGround));
    // Two paths crossing in the middle around a round pond, walkable for pedestrians.
    for (int k = 0; k < 2; ++k) {
        Json path = box(k == 0 ? "PathX" : "PathZ", {0, 0.01, 0},
                        k == 0 ? Vec3{lot, 0.02, 4} : Vec3{4, 0.02, lot}, pal::kPath, kLayerGround);
        // The surface is raised by half the slab's thickness to lie on the path's top face, with
        // its width and depth swapped along with the slab's.
        addComponent(path, navSurface(kNavSidewalk, k == 0 ? lot : 4, k == 0 ? 4 : lot, 0.01));
        addChild(park, std::move(path));
    }
    addChild(park, shape("PondEdge", "cylinder", {0, 0.1, 0}, {17, 0.2, 17}, "#D8D2C4", kLayerGround));
    addChild(park, shape("Pond", "cylinder", {0, 0.13, 0}, {15, 0.2, 15}, pal::kPond, kLayerGround));
    int n = 0;
    // A rejected try still counts and uses up two draws, so the loop ends after 40 tries at the
    // latest and a park may have fewer than 22 trees.
    for (int t = 0; t < 40 && n < 22; ++t) {
        const double x = m_rng.range(-lot / 2 + 3, lot / 2 - 3), z = m_rng.range(-lot / 2 + 3, lot / 2 - 3);
        // The paths reach 2 from the axes, so 4.5 also leaves room for the benches, whose far side
        // is at 3.55.
        if (std::abs(x) < 4.5 || std::abs(z) < 4.5 || std::hypot(x, z) < 12) {
            continue; // keep paths and the pond clear
        }
        addChild(park, makeTree("Tree_" + std::to_string(n++), {x, 0, z}, m_rng.range(1.0, 1.6)));
    }
    for (int k = 0; k < 4; ++k) {
        // Gives (3.2, 16), (16, -3.2), (-3.2, -16) and (-16, 3.2): one bench beside each arm of
        // the paths, turned so that its long side follows the path.
        const Vec3 at = turned(3.2, 16.0, 90.0 * k);
        Json bench = box("Bench", {at.x, 0.25, at.z}, {0.7, 0.5, 2.2}, pal::kWood);
        setRotation(bench, {0, 90.0 * k, 0});
        addChild(park, std::move(bench));
    }
    addChild(block, std::move(park));
    if (landmark) {
        const double cx = block["position"][0].get<double>(), cz = block["position"][2].get<double>();
        // From the block's middle to its edge, then half of the near half of the road, which is
        // the middle of the lane next to the block: 33 for a block of 60 and a half road of 6.
        const double edge = blockSize() / 2 + halfRoad() / 2;
        m_spots.push_back(
            {"Spot_Park", {cx, 0, cz - edge}, 90.0, "eastbound lane, the park on the bus's right"});
    }
}

void TownBuilder::fillMarket(Json& block, const std::string& id) {
    const double lot = lotSize();
    Json market = object("Market", {0, m_h.lotTop, 0});
    Json square = box("Square", {0, -0.015, 0}, {lot, 0.03, lot}, pal::kMarketPaving, kLayerGround);
    // The whole square is one walkable surface, raised by half the slab's thickness to its top
    // face.
    addComponent(square, navSurface(kNavSidewalk, lot, lot, 0.015));
    addChild(market, std::move(square));
    // Rows of stalls with bright canopies around a fountain.
    int n = 0;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // Rows and columns fall at -21, -7, 7 and 21. The four inner places, at 7 from both
            // axes, are skipped for the fountain, which leaves 12 stalls.
            const double x = -21.0 + col * 14.0, z = -21.0 + row * 14.0;
            if (std::abs(x) < 8 && std::abs(z) < 8) {
                continue;
            }
            // Every other row is turned around; goods and canopy are children of the stall, so the
            // canopy's offset turns with it.
            const double yaw = (row % 2 == 0) ? 0.0 : 180.0;
            Json stall = box("Stall_" + std::to_string(++n), {x, 0.5, z}, {4.0, 1.0, 1.6}, pal::kWood);
            setRotation(stall, {0, yaw, 0});
            addComponent(stall, boxCollider({4.0, 1.0, 1.6}));
            addChild(stall, box("Goods", {0, 0.6, 0}, {3.6, 0.25, 1.2}, m_rng.pick(pal::kGoods)));
            Json canopy = box("Canopy", {0, 2.3, -0.3}, {4.6, 0.12, 3.0}, m_rng.pick(pal::kAwnings));
            setRotation(canopy, {-8, 0, 0});
            addChild(stall, std::move(canopy));
            addChild(stall, box("Map", {0, 0.0, 0}, {4.6, 0.3, 3.0}, "#E07A3F", kLayerMiniMap));
            addChild(market, std::move(stall));
        }
    }
    Json fountain = shape("Fountain", "cylinder", {0, 0.35, 0}, {9, 0.7, 9}, "#D9D4C7");
    // The collider is a box, so 6.4 is roughly the square that fits inside a circle 9 across; its
    // corners do not stick out of the round basin.
    addComponent(fountain, boxCollider({6.4, 0.7, 6.4}));
    addChild(fountain, shape("FountainWater", "cylinder", {0, 0.3, 0}, {8, 0.2, 8}, pal::kPond));
    addChild(fountain, shape("Column", "cylinder", {0, 1.4, 0}, {0.8, 2.8, 0.8}, "#E8E2D4"));
    addChild(market, std::move(fountain));
    addChild(block, std::move(market));

    const double cx = block["position"][0].get<double>(), cz = block["position"][2].get<double>();
    const double edge = blockSize() / 2 + halfRoad() / 2;
    // Uses the lanes next to the block on its north and east streets. As in the park, the block's
    // own position is the base, so it must be set before this call.
    m_spots.push_back(
        {"Spot_Market_N", {cx, 0, cz + edge}, -90.0, "westbound lane, the market on the bus's right"});
    m_spots.push_back(
        {"Spot_Market_E", {cx + edge, 0, cz}, 0.0, "northbound lane, the market on the bus's right"});
    (void)id;
}

} // namespace gentown
