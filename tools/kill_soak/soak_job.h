#pragma once
#include "progress_model.h"

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace kill_soak {

struct SoakOptions {
    std::string binary;        ///< the game (build/busgame)
    std::string work;          ///< a folder for the jobs' data folders
    int kills = 300;           ///< how many kills in all
    int jobs = 2;              ///< runs in parallel
    unsigned seed = 1;         ///< of the instants, levels and buses
    double finishShare = 0.05; ///< share of runs left to end by themselves
};

/// The sums of a soak.
struct Tally {
    int kills = 0;
    int finished = 0;
    int damaged = 0;
    int lost = 0;
    int crashes = 0;
    int payoutsBeforeKill = 0;   ///< kills after a completed level's payout was saved
    int purchasesBeforeKill = 0; ///< kills after a purchase was saved
    std::vector<std::string> reports;

    void add(const Tally& other);
};

/// One data folder played, bought in and killed over and over, checking the store after every run.
class SoakJob {
public:
    SoakJob(const SoakOptions& options, int index, std::atomic<int>& killsLeft);
    Tally run();

private:
    RunPlan choosePlan();
    std::vector<std::string> argumentsFor(const RunPlan& plan);
    bool round(Tally& tally);
    /// Takes one of the kills still to do; false when none is left.
    bool reserveKill();
    void check(const RunPlan& plan, const RunEvents& events, bool killed, Tally& tally,
               const std::string& what);
    void report(Tally& tally, const std::string& text);
    void startOver();

    const SoakOptions& m_options;
    int m_index;
    std::atomic<int>& m_killsLeft;
    std::mt19937 m_rng;
    std::string m_folder;
    int m_round = 0;
    int m_evidence = 0;
    Progress m_progress;
    /// Longest run seen of each plan (seconds), so kills fall anywhere inside a run.
    std::map<int, double> m_runSeconds;
};

} // namespace kill_soak
