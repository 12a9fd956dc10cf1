#pragma once
// Builds the town template (one root object "Town") from a layout.
#include "town_json.h"
#include "town_layout.h"

#include <string>
#include <vector>

namespace gentown {

/// A named place a level can use: a start point or a bus stop spot in a lane, facing along it.
struct Spot {
    std::string name;
    Vec3 position;
    double yawDegrees = 0;
    std::string note;
};

/// Heights shared by every part of the town (metres above the ground plane y = 0).
struct Heights {
    double roadTop = 0.03;
    double sidewalkTop = 0.18; // roadTop + the layout's kerb height
    double lotTop = 0.21;      // the inside of a block, a step above its sidewalks
};

class TownBuilder {
public:
    explicit TownBuilder(const TownLayout& layout);
    /// The whole town as the root object of a template.
    Json build();
    const std::vector<Spot>& spots() const { return m_spots; }

private:
    // town_builder.cpp: the grid
    void addGround(Json& town);
    void addRoads(Json& town);
    void addBlocks(Json& town);
    void addStreetLights(Json& town);
    void addOuterBelt(Json& town);
    void addSpots(Json& town);
    void addNavPaths(Json& town);
    void addLighting(Json& town);
    bool busyJunction(int column, int row) const;

    // town_blocks.cpp: what stands on a block
    void fillBuiltBlock(Json& block, const std::string& id, BlockKind kind);
    void fillPark(Json& block, const std::string& id, bool landmark);
    void fillMarket(Json& block, const std::string& id);
    Json makeBuilding(const std::string& name, const std::string& kind, double width, double depth);
    Json makeHouse(const std::string& name, double width, double depth);
    Json makeShop(const std::string& name, double width, double depth);
    Json makeApartment(const std::string& name, double width, double depth);
    Json makeTower(const std::string& name, double width, double depth);
    Json makeTree(const std::string& name, const Vec3& at, double scale);
    Json makePalm(const std::string& name, const Vec3& at, double scale);
    Json makeStreetLight(const std::string& name, const Vec3& at, double yawDegrees);

    // town_sea_front.cpp: promenade, beach, water, the sea view pier and the beach bar
    void addSeaFront(Json& town);
    void addSeaView(Json& parent, double z);
    void addBeachBar(Json& parent, double z);

    std::string columnName(int i) const { return std::string(1, m_l.columns[size_t(i)]); }
    std::string junctionName(int i, int j) const { return columnName(i) + std::to_string(j + 1); }
    double halfRoad() const { return m_l.roadWidth / 2; }
    double blockSize() const { return m_l.pitch - m_l.roadWidth; }
    double lotSize() const { return blockSize() - 2 * m_l.sidewalkWidth; }

    const TownLayout& m_l;
    Heights m_h;
    Rng m_rng;
    std::vector<Spot> m_spots;
};

/// Numbers of things in a generated town, for the budget report.
struct TownStats {
    int objects = 0;
    int renderers = 0;
    int colliders = 0;
    int navSurfaces = 0;
};
TownStats countTown(const Json& root);

} // namespace gentown
