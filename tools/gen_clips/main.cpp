// Writes the game's audio clips as WAV files into the directory given on the command line.
#include "clip_set.h"

#include "engine/core/log.h"

#include <chrono>

int main(int argc, char** argv) {
    if (argc != 2) {
        eng::logError("usage: gen_clips OUTPUT_DIRECTORY");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!genclips::generateAll(argv[1])) {
        return 1;
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    eng::logInfo("gen_clips: wrote {} clips to {} in {} ms", genclips::clipRecipes().size(), argv[1], ms);
    return 0;
}
