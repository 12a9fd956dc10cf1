// Kill at any instant: runs the real game headless on data folders, lets the autopilot play and a
// script buy buses, SIGKILLs it at random instants, and after every run checks that the store is
// sound and that nothing a finished earlier run or a completed save stored was lost.
//
//   busgame_kill_soak [--kills N] [--jobs J] [--seed S] [--binary PATH] [--work DIR] [--keep]
//
// Prints "N kills, M stores damaged, K values lost" and exits 1 when M or K is not 0 or the game
// crashed.
#include "soak_job.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;
using kill_soak::SoakJob;
using kill_soak::SoakOptions;
using kill_soak::Tally;

namespace {

bool parse(int argc, char** argv, SoakOptions& options, bool& keep) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--keep") {
            keep = true;
        } else if (arg == "--kills" && hasValue) {
            options.kills = std::atoi(argv[++i]);
        } else if (arg == "--jobs" && hasValue) {
            options.jobs = std::atoi(argv[++i]);
        } else if (arg == "--seed" && hasValue) {
            options.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--binary" && hasValue) {
            options.binary = argv[++i];
        } else if (arg == "--work" && hasValue) {
            options.work = argv[++i];
        } else {
            std::cerr
                << "usage: busgame_kill_soak [--kills N] [--jobs J] [--seed S] [--binary PATH] [--work DIR] "
                   "[--keep]\n";
            return false;
        }
    }
    if (options.kills < 1 || options.jobs < 1 || options.jobs > 64) {
        std::cerr << "--kills must be 1 or more and --jobs 1 to 64\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    SoakOptions options;
    options.binary = BUSGAME_BINARY;
    bool keep = false;
    if (!parse(argc, argv, options, keep)) {
        return 2;
    }
    const bool ownWork = options.work.empty();
    if (ownWork) {
        std::string pattern = (fs::temp_directory_path() / "busgame-kills-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::cerr << "cannot make a work folder\n";
            return 2;
        }
        options.work = pattern;
    }
    fs::create_directories(options.work);

    const auto started = std::chrono::steady_clock::now();
    std::atomic<int> killsLeft{options.kills};
    std::vector<Tally> tallies(static_cast<size_t>(options.jobs));
    std::vector<std::thread> threads;
    for (int j = 0; j < options.jobs; ++j) {
        threads.emplace_back(
            [&, j] { tallies[static_cast<size_t>(j)] = SoakJob(options, j, killsLeft).run(); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    Tally total;
    for (const Tally& t : tallies) {
        total.add(t);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    for (const std::string& r : total.reports) {
        std::cerr << r << "\n";
    }
    std::cout << fmt::format("{} kills, {} stores damaged, {} values lost", total.kills, total.damaged,
                             total.lost)
              << std::endl;
    std::cerr << fmt::format(
        "({} runs ended by themselves, {} crashes; {} kills came after a saved level payout "
        "and {} after a saved purchase; {:.0f} s with {} jobs)\n",
        total.finished, total.crashes, total.payoutsBeforeKill, total.purchasesBeforeKill, seconds,
        options.jobs);
    const bool clean = total.damaged == 0 && total.lost == 0 && total.crashes == 0;
    if (clean && ownWork && !keep) {
        fs::remove_all(options.work);
    } else {
        std::cerr << "data folders kept in " << options.work << "\n";
    }
    return clean ? 0 : 1;
}
