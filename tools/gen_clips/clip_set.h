#pragma once
#include "synth.h"

#include <string>
#include <vector>

namespace genclips {

struct ClipRecipe {
    std::string fileName; ///< e.g. "coin.wav"
    bool loops;           ///< made to repeat without a seam
    Track (*render)();
};

/// Every clip the game uses, in a fixed order.
const std::vector<ClipRecipe>& clipRecipes();

/// Renders every clip into `directory` (created when missing). Returns false, after logging, when a clip
/// cannot be written; a run with the same generator always writes the same bytes.
bool generateAll(const std::string& directory);

} // namespace genclips
