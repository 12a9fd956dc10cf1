/*
 * Turns the layout's JSON text into a checked TownLayout that TownBuilder can use without testing
 * its ranges again. loadLayout reads the file and hands the text to parseLayout, which starts from
 * the struct's defaults and overwrites just the keys that are present. The first problem found
 * stops the parse: fail() records its message and the caller gets nullopt, never a half-filled
 * layout.
 */
#include "town_layout.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace gentown {

namespace {

// Matching is exact and case-sensitive, so "Park" gives nullopt. A new BlockKind needs an entry
// here before a layout can name it.
std::optional<BlockKind> kindFromText(const std::string& s) {
    static const std::map<std::string, BlockKind> kinds = {{"residential", BlockKind::Residential},
                                                           {"commercial", BlockKind::Commercial},
                                                           {"downtown", BlockKind::Downtown},
                                                           {"park", BlockKind::Park},
                                                           {"market", BlockKind::Market}};
    auto it = kinds.find(s);
    return it == kinds.end() ? std::nullopt : std::optional<BlockKind>(it->second);
}

// Returns false so that a check can report and fail in one statement. `error` may be null when the
// caller wants no message.
bool fail(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
    return false;
}

// A missing key counts as success and leaves `out` at its default; a key that is present must be a
// number within lo..hi, both ends included.
template <typename T>
bool readNumber(const nlohmann::json& doc, const char* key, T& out, double lo, double hi,
                std::string* error) {
    if (!doc.contains(key)) {
        return true;
    }
    if (!doc[key].is_number()) {
        return fail(error, std::string("\"") + key + "\" must be a number");
    }
    const double v = doc[key].get<double>();
    if (!(v >= lo && v <= hi)) {
        return fail(error, std::string("\"") + key + "\" is out of range");
    }
    // Converting to an int drops the fraction after the range check: "rows" 6.9 becomes 6, while
    // 26.5 is refused.
    out = static_cast<T>(v);
    return true;
}

} // namespace

std::optional<TownLayout> parseLayout(const std::string& text, std::string* error) {
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing. An empty text ends here too.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        fail(error, "the layout is not a JSON object");
        return std::nullopt;
    }
    TownLayout l;
    double seed = l.seed;
    // The || chain stops at the first failure, so `error` names the first bad key in this order.
    if (!readNumber(doc, "seed", seed, 0, 4294967295.0, error) ||
        !readNumber(doc, "pitch", l.pitch, 40, 200, error) ||
        !readNumber(doc, "roadWidth", l.roadWidth, 6, 20, error) ||
        !readNumber(doc, "sidewalkWidth", l.sidewalkWidth, 1, 8, error) ||
        !readNumber(doc, "kerbHeight", l.kerbHeight, 0.05, 0.4, error) ||
        !readNumber(doc, "firstColumnX", l.firstColumnX, -5000, 5000, error) ||
        !readNumber(doc, "rows", l.rows, 2, 26, error) ||
        !readNumber(doc, "firstRowZ", l.firstRowZ, -5000, 5000, error) ||
        !readNumber(doc, "promenadeWidth", l.promenadeWidth, 4, 30, error) ||
        !readNumber(doc, "beachDepth", l.beachDepth, 10, 200, error) ||
        !readNumber(doc, "seaViewX", l.seaViewX, -5000, 5000, error) ||
        !readNumber(doc, "beachBarX", l.beachBarX, -5000, 5000, error) ||
        !readNumber(doc, "bathingBeachX", l.bathingBeachX, -5000, 5000, error)) {
        return std::nullopt;
    }
    l.seed = static_cast<uint32_t>(seed);
    // Each width can be in range and still not fit together. The 20 is the smallest lot side left
    // over: road 20 and sidewalks 8 need a pitch of at least 20 + 16 + 20 = 56.
    if (l.pitch < l.roadWidth + 2 * l.sidewalkWidth + 20) {
        fail(error, "\"pitch\" leaves no room for blocks between the streets");
        return std::nullopt;
    }
    if (doc.contains("columns")) {
        if (!doc["columns"].is_string() || doc["columns"].get<std::string>().size() < 2 ||
            doc["columns"].get<std::string>().size() > 26) {
            fail(error, "\"columns\" must be a text of 2 to 26 letters");
            return std::nullopt;
        }
        l.columns = doc["columns"].get<std::string>();
        for (char c : l.columns) {
            if (c < 'A' || c > 'Z') {
                fail(error, "\"columns\" must be capital letters");
                return std::nullopt;
            }
        }
    }
    if (doc.contains("defaultBlock")) {
        // A value that is not a string takes the same error path as an unknown word.
        auto k = doc["defaultBlock"].is_string() ? kindFromText(doc["defaultBlock"].get<std::string>())
                                                 : std::nullopt;
        if (!k) {
            fail(error, "\"defaultBlock\" is not a block kind");
            return std::nullopt;
        }
        l.defaultBlock = *k;
    }
    if (doc.contains("blocks")) {
        if (!doc["blocks"].is_object()) {
            fail(error, "\"blocks\" must map block names to kinds");
            return std::nullopt;
        }
        // Blocks not listed here get defaultBlock through blockKind().
        for (const auto& [name, kind] : doc["blocks"].items()) {
            auto k = kind.is_string() ? kindFromText(kind.get<std::string>()) : std::nullopt;
            if (!k) {
                fail(error, "block \"" + name + "\" has an unknown kind");
                return std::nullopt;
            }
            l.blocks[name] = *k;
        }
    }
    return l;
}

std::optional<TownLayout> loadLayout(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(error, "cannot read " + path);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseLayout(text.str(), error);
}

} // namespace gentown
