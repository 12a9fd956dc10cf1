/*
 * Runs the game on one data folder round after round, killing it at random instants, and judges
 * the store after each run. run repeats round until a wanted kill cannot be reserved or the
 * program does not start; round picks a plan, runs the child, counts how it ended and passes the
 * printed events to check. check compares the store with m_progress, the state after the previous
 * round, and then replaces it. Jobs on other threads share only the kill counter and the options,
 * which are just read; folder, random numbers and tally belong to one job.
 */
#include "soak_job.h"

#include "child_process.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace kill_soak {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxReports = 40;
constexpr double kFirstGuessPlaySeconds = 2.0;
constexpr double kFirstGuessBuySeconds = 0.8;

// Play plans use 0 to 9 and purchases 100 to 103, so the two kinds never share a run time. The bus
// of a play run is left out of the key.
int planKey(const RunPlan& plan) {
    return plan.kind == RunKind::Play ? plan.level : 100 + plan.bus;
}

std::string describe(const RunPlan& plan) {
    return plan.kind == RunKind::Play ? fmt::format("play level {} with bus {}", plan.level, plan.bus)
                                      : fmt::format("buy bus {}", plan.bus);
}

void readEvents(const std::string& line, const RunPlan& plan, RunEvents& events) {
    // With exceptions off, a line that is not JSON gives a discarded value, which is no object and
    // is skipped.
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) {
        return;
    }
    const std::string type = j.value("type", "");
    if (type == "autoplay" && j.value("event", "") == "level_end" && j.value("result", "") == "completed") {
        events.levelCompleted = true;
    }
    if (type == "prefs" && j.contains("values") && j["values"].is_object()) {
        const auto& values = j["values"];
        const std::string key = "UnlockedVehiclesStatus_" + std::to_string(plan.bus);
        events.purchaseSaved = values.contains(key) && values[key] == 1;
    }
}

} // namespace

void Tally::add(const Tally& other) {
    kills += other.kills;
    finished += other.finished;
    damaged += other.damaged;
    lost += other.lost;
    crashes += other.crashes;
    payoutsBeforeKill += other.payoutsBeforeKill;
    purchasesBeforeKill += other.purchasesBeforeKill;
    for (const std::string& r : other.reports) {
        if (reports.size() < kMaxReports) {
            reports.push_back(r);
        }
    }
}

// Seed and index together give each job of a soak its own random sequence: seed 1 starts job 0 at
// 7919 and job 1 at 7920.
SoakJob::SoakJob(const SoakOptions& options, int index, std::atomic<int>& killsLeft)
    : m_options(options), m_index(index), m_killsLeft(killsLeft),
      m_rng(options.seed * 7919u + static_cast<unsigned>(index)),
      m_folder((fs::path(options.work) / fmt::format("job{}", index)).string()) {}

Tally SoakJob::run() {
    Tally tally;
    startOver();
    while (round(tally)) {
    }
    return tally;
}

bool SoakJob::reserveKill() {
    int left = m_killsLeft.load();
    // A failed exchange reloads left, so the loop ends either with one kill taken and left still
    // above 0, or with none left to take.
    while (left > 0 && !m_killsLeft.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
}

void SoakJob::startOver() {
    std::error_code ec;
    // The folder and m_progress must be reset together; old progress beside an empty folder would
    // make check report its keys as gone.
    fs::remove_all(m_folder, ec);
    fs::create_directories(m_folder, ec);
    m_progress = Progress::of(StoreSnapshot{});
}

RunPlan SoakJob::choosePlan() {
    RunPlan plan;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    plan.bus = std::uniform_int_distribution<int>(0, kBuses - 1)(m_rng);
    if (unit(m_rng) < 0.25) {
        plan.kind = RunKind::Buy;
        return plan;
    }
    // A fresh store has 1 level unlocked, so the newest is level 0. About a quarter of the play
    // runs draw from all ten levels instead, locked ones included.
    const int newest = static_cast<int>(m_progress.unlockedLevels()) - 1;
    plan.level = unit(m_rng) < 0.75 ? newest : std::uniform_int_distribution<int>(0, kLevels - 1)(m_rng);
    return plan;
}

std::vector<std::string> SoakJob::argumentsFor(const RunPlan& plan) {
    // Offline: no web request leaves the machine (the daily panel then waits for a server time).
    std::vector<std::string> args = {"--headless", "--offline", "--data-dir",
                                     m_folder,     "--seed",    std::to_string(m_round)};
    if (plan.kind == RunKind::Play) {
        args.insert(args.end(),
                    {"--autoplay", std::to_string(plan.level), "--bus", std::to_string(plan.bus)});
        return args;
    }
    const std::string script =
        (fs::path(m_options.work) / fmt::format("buy{}-job{}.txt", plan.bus, m_index)).string();
    // The script sits in the work folder, out of reach of startOver, and its name holds the bus
    // and job so parallel jobs do not overwrite it. The stream closes on return, before the child
    // starts.
    std::ofstream out(script, std::ios::trunc);
    out << "wait 2\npress Menu/Canvas/MainMenuPanel/PlayButton\nwait 4\n"
           "press Menu/Canvas/LevelSelectionPanel/NextButton\n";
    for (int i = 0; i < plan.bus; ++i) {
        out << "press Menu/Canvas/VehicleSelectionPanel/NextVehicle\n";
    }
    // The menu stays up a while after the purchase, so kills land after its save too.
    out << "press Menu/Canvas/VehicleSelectionPanel/InfoCard/SelectButton\nprefs\nwait 2\nquit\n";
    args.insert(args.end(), {"--script", script});
    return args;
}

bool SoakJob::round(Tally& tally) {
    ++m_round;
    const RunPlan plan = choosePlan();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const bool toKill = unit(m_rng) >= m_options.finishShare;
    if (toKill && !reserveKill()) {
        return false;
    }
    auto known = m_runSeconds.find(planKey(plan));
    const double runSeconds = known != m_runSeconds.end()  ? known->second
                              : plan.kind == RunKind::Play ? kFirstGuessPlaySeconds
                                                           : kFirstGuessBuySeconds;
    // A run time of 2 s puts the kill anywhere from 0 to 2 s; a run meant to finish gets an hour
    // instead.
    const double killAfter = toKill ? unit(m_rng) * runSeconds : 3600.0;

    std::error_code ec;
    fs::remove(fs::path(m_folder) / "busgame.log", ec);
    ChildProcess child;
    if (!child.start(m_options.binary, argumentsFor(plan))) {
        report(tally, "cannot start " + m_options.binary);
        return false;
    }
    const auto started = std::chrono::steady_clock::now();
    RunEvents events;
    const ChildEnd end =
        child.runUntil(started + std::chrono::microseconds(static_cast<long long>(killAfter * 1e6)),
                       [&](const std::string& line) { readEvents(line, plan, events); });
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string what =
        fmt::format("job {} round {}: {}, {}", m_index, m_round, describe(plan),
                    end.killed ? fmt::format("killed after {:.3f} s", took) : "ran to its end");
    if (end.killed) {
        ++tally.kills;
        // Must come before check, which moves m_progress on to the state after this run.
        tally.payoutsBeforeKill += events.levelCompleted && plan.paysOnCompletion(m_progress) ? 1 : 0;
        tally.purchasesBeforeKill += events.purchaseSaved && plan.canBuy(m_progress) ? 1 : 0;
    } else {
        if (toKill) {
            // This job goes on to another round, so the returned kill can still be taken even when
            // the other jobs have stopped.
            m_killsLeft.fetch_add(1); // it ended before its instant came: no kill
        }
        ++tally.finished;
        m_runSeconds[planKey(plan)] = took;
        const bool expected =
            end.signal == 0 && (end.exitCode == 0 || (plan.kind == RunKind::Play && end.exitCode == 1));
        if (!expected) {
            ++tally.crashes;
            report(tally, fmt::format("{}: exit code {}, signal {}", what, end.exitCode, end.signal));
        }
    }
    check(plan, events, end.killed, tally, what);
    return true;
}

void SoakJob::check(const RunPlan& plan, const RunEvents& events, bool killed, Tally& tally,
                    const std::string& what) {
    const StoreSnapshot snapshot = readStore(m_folder);
    // A copy moved aside counts as damage even when the current store is sound. report comes
    // before startOver, since it copies the folder that startOver deletes.
    if (!snapshot.sound || !snapshot.backups.empty()) {
        ++tally.damaged;
        report(tally, fmt::format("{}: store damaged: {}", what,
                                  snapshot.sound ? "the game moved it aside as " + snapshot.backups[0]
                                                 : snapshot.problem));
        startOver();
        return;
    }
    const Progress after = Progress::of(snapshot);
    std::vector<std::string> problems = lostValues(m_progress, after, plan, events);
    for (std::string& invalid : invalidValues(after)) {
        problems.push_back(std::move(invalid));
    }
    if (!killed && plan.paysOnCompletion(m_progress) && events.levelCompleted &&
        after.unlocked != plan.level + 2) {
        problems.push_back("a finished run that completed the newest level did not unlock the next");
    }
    if (!problems.empty()) {
        // Counts the run once, however many problems it lists.
        ++tally.lost;
        std::string text = what + ":";
        for (const std::string& p : problems) {
            text += " " + p + ";";
        }
        report(tally, text);
    }
    // Taking over the new state even after a loss keeps the same loss from being reported again
    // every round.
    m_progress = after;
    if (m_progress.everything()) {
        startOver(); // everything unlocked and bought: a fresh install plays again
    }
}

void SoakJob::report(Tally& tally, const std::string& text) {
    // The cap also limits the number of copied folders; the counts in the tally go on beyond it.
    if (tally.reports.size() < kMaxReports) {
        tally.reports.push_back(text);
        // Keep the data folder that showed it, for a look afterwards.
        std::error_code ec;
        const fs::path evidence =
            fs::path(m_options.work) / fmt::format("evidence-job{}-{}", m_index, ++m_evidence);
        fs::copy(m_folder, evidence, fs::copy_options::recursive, ec);
    }
}

} // namespace kill_soak
