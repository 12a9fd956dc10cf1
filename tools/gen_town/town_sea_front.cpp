// The sea front north of the last street: a promenade with palms and lamps, the beach, the water,
// the sea view lookout with its pier and the beach bar.
#include "town_builder.h"
#include "town_palette.h"

#include <cmath>

namespace gentown {

namespace pal = palette;

void TownBuilder::addSeaFront(Json& town) {
    const double hw = halfRoad(), sw = m_l.sidewalkWidth, top = m_h.sidewalkTop;
    const double road = m_l.seaFrontZ();
    const double west = m_l.columnX(0) - hw - sw, east = m_l.columnX(m_l.columnCount() - 1) + hw + sw;
    const double width = east - west, cx = (west + east) / 2;
    const double promenadeZ0 = road + hw, promenadeZ1 = promenadeZ0 + m_l.promenadeWidth;
    const double beachZ1 = promenadeZ1 + m_l.beachDepth;
    Json front = object("SeaFront");

    Json promenade = box("Promenade", {cx, top / 2, (promenadeZ0 + promenadeZ1) / 2},
                         {width, top, m_l.promenadeWidth}, pal::kPromenade, kLayerGround);
    addComponent(promenade, boxCollider({width, top, m_l.promenadeWidth}));
    Json walk = object("Walk", {0, top / 2, 0});
    addComponent(walk, navSurface(kNavSidewalk, width, m_l.promenadeWidth, 0));
    addChild(promenade, std::move(walk));
    addChild(promenade,
             box("Kerb", {0, 0.005, -m_l.promenadeWidth / 2 + 0.12}, {width, top + 0.01, 0.25}, pal::kKerb));
    addChild(promenade,
             box("SeaWall", {0, 0.3, m_l.promenadeWidth / 2 - 0.2}, {width, 0.45, 0.4}, "#F3E6D0"));
    addChild(front, std::move(promenade));

    // The beach: sand a little below the promenade, darker where the waves reach it. Pedestrians keep
    // to the promenade: a walkable beach would add a third to the sidewalk navmesh's bake.
    const double sandTop = 0.08;
    Json beach = box("Beach", {cx, sandTop / 2, (promenadeZ1 + beachZ1) / 2},
                     {width + 120, sandTop, m_l.beachDepth}, pal::kSand, kLayerGround);
    addComponent(beach, boxCollider({width + 120, sandTop, m_l.beachDepth}));
    addChild(beach, box("Shore", {0, 0.005, m_l.beachDepth / 2 - 3}, {width + 120, sandTop + 0.01, 6},
                        pal::kWetSand, kLayerGround));
    addChild(front, std::move(beach));

    // The sea surface has no collider: the sea bed lies below it (see Ground).
    const double waterDepth = 900.0;
    addChild(front, box("Water", {0, -0.35, beachZ1 - 4 + waterDepth / 2}, {1600, 0.1, waterDepth},
                        pal::kWater, kLayerGround));

    // Palms, lamps and benches along the promenade, all at least 6 m from the kerb: the strip along the
    // road stays free for bus stop shelters anywhere on the sea front.
    int n = 0;
    for (double x = west + 14; x < east - 6; x += 26.0) {
        if (std::abs(x - m_l.seaViewX) < 10 || std::abs(x - m_l.beachBarX) < 12) {
            continue;
        }
        addChild(front,
                 makePalm("Palm_" + std::to_string(n), {x, top, promenadeZ0 + 6.5}, m_rng.range(0.9, 1.2)));
        addChild(front, makeStreetLight("PromenadeLight_" + std::to_string(n),
                                        {x + 13, top, promenadeZ1 - 1.0}, 180));
        Json bench = box("Bench_" + std::to_string(n), {x + 6, top + 0.25, promenadeZ1 - 1.6},
                         {2.2, 0.5, 0.7}, pal::kWood);
        addChild(front, std::move(bench));
        ++n;
    }
    // Sunshades and towels on the bathing beach.
    for (int k = 0; k < 16; ++k) {
        const double x = m_l.bathingBeachX + m_rng.range(-70, 70);
        const double z = promenadeZ1 + m_rng.range(8, m_l.beachDepth - 12);
        if (std::abs(x - m_l.seaViewX) < 8 || std::abs(x - m_l.beachBarX) < 14) {
            continue;
        }
        Json shade =
            shape("Sunshade_" + std::to_string(k), "box", {x, sandTop + 1.2, z}, {0.1, 2.4, 0.1}, "#F4F4F4");
        addChild(shade,
                 shape("Canopy", "cylinder", {0, 1.2, 0}, {3.0, 0.25, 3.0}, m_rng.pick(pal::kAwnings)));
        addChild(shade, box("Towel", {0.8, -1.19, 1.4}, {1.0, 0.02, 1.9}, m_rng.pick(pal::kAwnings)));
        addChild(front, std::move(shade));
    }
    addSeaView(front, promenadeZ0);
    addBeachBar(front, promenadeZ1);
    addChild(town, std::move(front));

    // Bus stop spots on the sea front's eastbound lane: the promenade is on the bus's right.
    const double lane = road + hw / 2;
    m_spots.push_back({"Spot_SeaView",
                       {m_l.seaViewX - 16, 0, lane},
                       90.0,
                       "eastbound, the sea view lookout ahead on the right"});
    m_spots.push_back(
        {"Spot_Beach", {m_l.bathingBeachX, 0, lane}, 90.0, "eastbound, the bathing beach on the right"});
    m_spots.push_back({"Spot_BeachBar",
                       {m_l.beachBarX - 14, 0, lane},
                       90.0,
                       "eastbound, the beach bar ahead on the right"});
    m_spots.push_back({"Spot_SeaFront_W",
                       {m_l.columnX(0) + m_l.pitch / 2, 0, lane},
                       90.0,
                       "eastbound, west end of the sea front"});
    m_spots.push_back({"Spot_SeaFront_E",
                       {m_l.columnX(m_l.columnCount() - 1) - m_l.pitch / 2, 0, road - hw / 2},
                       -90.0,
                       "westbound, east end of the sea front"});
}

void TownBuilder::addSeaView(Json& parent, double promenadeZ0) {
    // A round lookout on the promenade and a wooden pier far out over the water.
    const double top = m_h.sidewalkTop;
    const double z = promenadeZ0 + m_l.promenadeWidth / 2;
    Json view = object("SeaView", {m_l.seaViewX, top, z});
    addChild(view, shape("Lookout", "cylinder", {0, 0.1, 0}, {9, 0.2, 9}, "#E9DCC3", kLayerGround));
    addChild(view, shape("Telescope", "cylinder", {2.5, 0.8, 2.5}, {0.25, 1.4, 0.25}, "#3E434B"));
    const double pierLength = m_l.beachDepth + 60;
    const double pierStart = m_l.promenadeWidth / 2;
    Json pier = box("Pier", {0, 0.35, pierStart + pierLength / 2}, {5, 0.3, pierLength}, pal::kWood);
    for (int k = 0; k * 12.0 < pierLength; ++k) {
        const double pz = -pierLength / 2 + 6 + k * 12.0;
        addChild(pier, shape("Post", "box", {-2.3, -1.6, pz}, {0.35, 3.6, 0.35}, pal::kDarkWood));
        addChild(pier, shape("Post", "box", {2.3, -1.6, pz}, {0.35, 3.6, 0.35}, pal::kDarkWood));
    }
    addChild(pier, box("RailL", {-2.4, 0.7, 0}, {0.12, 0.12, pierLength}, "#F3EDE2"));
    addChild(pier, box("RailR", {2.4, 0.7, 0}, {0.12, 0.12, pierLength}, "#F3EDE2"));
    addChild(pier, box("Map", {0, 0.3, 0}, {5, 0.1, pierLength}, pal::kWood, kLayerMiniMap));
    addChild(view, std::move(pier));
    addChild(view, shape("Flag", "box", {-3.5, 3.0, 0}, {0.15, 6.0, 0.15}, "#F3EDE2"));
    addChild(view, box("Banner", {-3.5, 5.4, 0.8}, {0.05, 1.0, 1.6}, "#E63946"));
    addChild(parent, std::move(view));
}

void TownBuilder::addBeachBar(Json& parent, double promenadeZ1) {
    // A hut on a wooden deck on the sand, right below the promenade, with stools and sunshades.
    const double sandTop = 0.08;
    Json bar = object("BeachBar", {m_l.beachBarX, sandTop, promenadeZ1 + 9});
    Json deck = box("Deck", {0, 0.2, 0}, {16, 0.4, 12}, pal::kWood, kLayerGround);
    addComponent(deck, boxCollider({16, 0.4, 12}));
    addChild(bar, std::move(deck));
    Json hut = box("Hut", {0, 0.4 + 1.6, 2.5}, {9, 3.2, 4.5}, "#F5E1B5");
    addComponent(hut, boxCollider({9, 3.2, 4.5}));
    addChild(hut, box("Counter", {0, -0.9, -2.7}, {8, 1.1, 0.9}, pal::kDarkWood));
    addChild(hut, box("Sign", {0, 2.0, -2.2}, {5, 0.9, 0.2}, "#2A9D8F"));
    Json roof = box("Thatch", {0, 1.9, -0.4}, {10.5, 0.4, 6.8}, "#D9B25F");
    setRotation(roof, {-10, 0, 0});
    addChild(hut, std::move(roof));
    addChild(hut, box("Map", {0, -1.3, -0.5}, {16, 0.2, 12}, "#C97B3C", kLayerMiniMap));
    addChild(bar, std::move(hut));
    for (int k = 0; k < 5; ++k) {
        addChild(bar, shape("Stool", "cylinder", {-3.2 + 1.6 * k, 0.9, -1.4}, {0.5, 0.9, 0.5}, "#E63946"));
    }
    for (int k = 0; k < 3; ++k) {
        Json shade = shape("BarShade", "box", {-5.5 + 5.5 * k, 1.6, -4.2}, {0.1, 2.4, 0.1}, "#F4F4F4");
        addChild(shade,
                 shape("Canopy", "cylinder", {0, 1.2, 0}, {3.2, 0.25, 3.2}, k == 1 ? "#F77F00" : "#2A9D8F"));
        addChild(shade, box("Table", {0, -0.5, 0}, {1.0, 0.08, 1.0}, pal::kWood));
        addChild(bar, std::move(shade));
    }
    addChild(bar, makePalm("BarPalm_1", {-9.5, 0, 4}, 1.1));
    addChild(bar, makePalm("BarPalm_2", {9.5, 0, 3}, 1.0));
    addChild(parent, std::move(bar));
}

} // namespace gentown
