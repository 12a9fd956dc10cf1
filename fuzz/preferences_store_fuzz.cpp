// The preferences store file (prefs.db in the data folder): any bytes as the database file, opened as
// the program opens it (a damaged file is moved aside, an unreadable one left alone), its values brought
// into their meaning, the saved progress loaded from it, and the corrections saved.
// With BUSGAME_FUZZ_SEED_DIR set, the first call writes seed stores there with the store's own writer.
#include "fuzz_support.h"

#include "engine/platform/sqlite/sqlite_preferences.h"
#include "game/state/game_contants.h"
#include "game/state/pref_keys.h"
#include "game/state/saved_value_rules.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path workDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("busgame-fuzz-store-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

/// Stores as the game leaves them: fresh, part way, everything bought, and with values out of range.
void writeSeeds(const fs::path& dir) {
    using namespace game::PrefKeys;
    struct Seed {
        const char* name;
        int unlocked;
        int coins;
    };
    const Seed seeds[] = {{"fresh", 1, kDefaultCoins},
                          {"midway", 5, 3120},
                          {"all", 10, 90000},
                          {"negative", -3, -40},
                          {"extreme", INT_MIN, INT_MAX}};
    fs::create_directories(dir);
    for (const Seed& s : seeds) {
        const fs::path file = workDir() / (std::string(s.name) + ".db");
        fs::remove(file);
        {
            auto store = eng::SqlitePreferences::open(file.string());
            store->setInt(kUnlockedLevels, s.unlocked);
            store->setInt(kCoinsInHand, s.coins);
            store->setInt(kVehicles, 1);
            for (int i = 0; i < game::GameContants::kVehicleCount; ++i) {
                store->setInt(kVehicleStatusPrefix + std::to_string(i), i <= s.unlocked % 4 ? 1 : 0);
            }
            store->setString(kSceneToLoadName, "MainMenu");
            store->save();
        }
        fs::copy_file(file, dir / (std::string(s.name) + ".db"), fs::copy_options::overwrite_existing);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUp();
    workDir(); // made before the clean-up is registered, so it is still there when that runs
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(workDir(), ec);
    });
    if (const char* seeds = std::getenv("BUSGAME_FUZZ_SEED_DIR"); seeds && *seeds) {
        writeSeeds(seeds);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path dir = workDir() / "data";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "prefs.db";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<long>(size));
    {
        auto store = eng::SqlitePreferences::open(file.string());
        game::conformSavedValues(*store);
        game::GameContants::resetToProcessStart();
        game::GameContants::LoadSavedProgress(*store);
        store->all();
        store->save(); // the corrections go to the file, or stay pending when it cannot be written
    }
    game::GameContants::resetToProcessStart();
    return 0;
}
