#pragma once
// The small description the town is generated from (tools/gen_town/layout.json).
#include <map>
#include <optional>
#include <string>

namespace gentown {

/// What a block of the grid holds.
enum class BlockKind { Residential, Commercial, Downtown, Park, Market };

struct TownLayout {
    uint32_t seed = 1;
    /// Distance between neighbouring street centre lines, metres.
    double pitch = 80.0;
    double roadWidth = 12.0;
    double sidewalkWidth = 3.0;
    /// Height of the raised sidewalks above the road.
    double kerbHeight = 0.15;
    /// One letter per street running along Z (the "avenues"), in order of rising x.
    std::string columns = "ABCDEFG";
    double firstColumnX = -240.0;
    /// Streets running along X, numbered 1.. in order of rising z; the last one is the sea front.
    int rows = 7;
    double firstRowZ = -160.0;
    double promenadeWidth = 10.0;
    double beachDepth = 50.0;
    /// x of the sea view lookout (with its pier), the beach bar and the middle of the bathing beach.
    double seaViewX = -120.0;
    double beachBarX = 120.0;
    double bathingBeachX = 40.0;
    BlockKind defaultBlock = BlockKind::Residential;
    /// Block name ("C4": between columns C and D, rows 4 and 5) to its kind.
    std::map<std::string, BlockKind> blocks;

    double columnX(int i) const { return firstColumnX + pitch * i; }
    double rowZ(int j) const { return firstRowZ + pitch * j; }
    int columnCount() const { return int(columns.size()); }
    /// z of the sea front road's centre line.
    double seaFrontZ() const { return rowZ(rows - 1); }
    BlockKind blockKind(const std::string& name) const {
        auto it = blocks.find(name);
        return it == blocks.end() ? defaultBlock : it->second;
    }
};

/// Reads a layout from JSON text; nullopt with `error` set when the text is not a usable layout.
std::optional<TownLayout> parseLayout(const std::string& text, std::string* error);
std::optional<TownLayout> loadLayout(const std::string& path, std::string* error);

} // namespace gentown
