// Preferences store timings on the real file system (the temporary folder; set TMPDIR to measure
// another disk). Saves are synchronous (WAL, synchronous=FULL), so they include the fsync.
#include "engine/core/log.h"
#include "engine/platform/sqlite/sqlite_preferences.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

/// A fresh folder for one benchmark run, removed afterwards.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "busgame-bench-prefs-XXXXXX").string();
        // mkdtemp fills in the X characters in place, so it needs a writable buffer. On failure
        // m_path stays empty, which is what ok() tests.
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~BenchFolder() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, as a destructor must.
        fs::remove_all(m_path, ec);
    }
    bool ok() const { return !m_path.empty(); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

/// A store of the size a long-played game reaches: progress, unlocked buses, settings.
void fillStore(eng::SqlitePreferences& prefs, int keyCount) {
    for (int i = 0; i < keyCount; ++i) {
        // Multiples of 3 become strings and the rest integers: setting.0, level.1, level.2,
        // setting.3. The benchmarks below rely on this naming.
        if (i % 3 == 0) {
            prefs.setString("setting." + std::to_string(i), "value " + std::to_string(i));
        } else {
            prefs.setInt("level." + std::to_string(i), i);
        }
    }
    prefs.save();
}

void BM_PreferencesSaveTwentyChangedKeys(benchmark::State& state) {
    eng::Log::setConsoleEnabled(false);
    // Declared before the store, so the folder is removed only after prefs is gone.
    BenchFolder folder;
    if (!folder.ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    auto prefs = eng::SqlitePreferences::open(folder.file("prefs.db"));
    fillStore(*prefs, 200);
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int k = 0; k < 20; ++k) {
            if (k % 4 == 0) {
                // Both branches hit keys that fillStore wrote: k = 4 gives setting.12 and k = 5
                // gives level.16. The round number makes each value differ from the last save, so
                // the store keeps its size while 20 values change.
                prefs->setString("setting." + std::to_string(k * 3), "round " + std::to_string(round));
            } else {
                prefs->setInt("level." + std::to_string(k * 3 + 1), round * 100 + k);
            }
        }
        if (!prefs->save()) {
            state.SkipWithError("save failed");
            break;
        }
    }
    eng::Log::setConsoleEnabled(true);
}
// Real time, because waiting for the disk uses no CPU time.
BENCHMARK(BM_PreferencesSaveTwentyChangedKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreferencesOpenAndLoad(benchmark::State& state) {
    eng::Log::setConsoleEnabled(false);
    BenchFolder folder;
    if (!folder.ok()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = folder.file("prefs.db");
    // The store is a temporary that ends with this statement, before the timed opens begin.
    fillStore(*eng::SqlitePreferences::open(path), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto prefs = eng::SqlitePreferences::open(path);
        // level.1 exists at either size, since 1 is not a multiple of 3.
        benchmark::DoNotOptimize(prefs->getInt("level.1"));
    }
    eng::Log::setConsoleEnabled(true);
}
BENCHMARK(BM_PreferencesOpenAndLoad)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
