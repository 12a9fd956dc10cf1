// Writes the town template from its layout description: gen_town LAYOUT.json OUTPUT.json
#include "json_writer.h"
#include "town_builder.h"
#include "town_layout.h"

#include "engine/core/log.h"

#include <fstream>

// Returns 2 for a wrong argument count, 1 when the layout cannot be loaded or the output cannot be
// written, and 0 on success.
int main(int argc, char** argv) {
    if (argc != 3) {
        eng::logError("usage: gen_town LAYOUT.json OUTPUT.json");
        return 2;
    }
    std::string error;
    const auto layout = gentown::loadLayout(argv[1], &error);
    if (!layout) {
        eng::logError("gen_town: {}: {}", argv[1], error);
        return 1;
    }
    gentown::TownBuilder builder(*layout);
    const gentown::Json town = builder.build();
    const std::string text = gentown::writeTemplate(town);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the test flushes the buffer, so a write that only fails at the flush still
    // shows in the stream's state.
    out.close();
    if (!out) {
        eng::logError("gen_town: cannot write {}", argv[2]);
        return 1;
    }
    const gentown::TownStats stats = gentown::countTown(town);
    eng::logInfo(
        "gen_town: wrote {} ({} bytes): {} objects, {} mesh renderers, {} box colliders, {} nav surfaces",
        argv[2], text.size(), stats.objects, stats.renderers, stats.colliders, stats.navSurfaces);
    // The spots are collected while build() runs, so this list has to be read after it.
    for (const gentown::Spot& s : builder.spots()) {
        eng::logInfo("  {}: ({}, {}, {}) heading {} - {}", s.name, s.position.x, s.position.y, s.position.z,
                     s.yawDegrees, s.note);
    }
    return 0;
}
