/*
 * Collects the time of each frame part twice, once for the whole run and once for the frame's
 * scene, and turns the samples into percentiles. Both reports, JSON and text, read the same Parts
 * and add the process's peak memory. Percentiles are worked out when a report is asked for, so
 * adding a frame only stores samples.
 */
#include "app/frame_stats.h"

#include <algorithm>
#include <fmt/format.h>
#include <sys/resource.h>

namespace app {

namespace {

nlohmann::ordered_json percentiles(const eng::SampleStats& s) {
    return {
        {"p50", s.percentile(50)}, {"p90", s.percentile(90)}, {"p99", s.percentile(99)}, {"max", s.max()}};
}

} // namespace

void FrameStats::Parts::add(double frameMs, double drawListMs, double submitMs, double presentMs) {
    // Simulation is what remains after drawing and presenting. A frame of 16 ms with 5 of submit
    // and 8 of present gives 3; the draw list, say 2 ms, is already inside submit, so it is not
    // subtracted, and own work becomes 3 + 2 = 5. The clamp keeps timer differences from giving a
    // negative time.
    const double simulationMs = std::max(0.0, frameMs - submitMs - presentMs);
    frame.add(frameMs);
    simulation.add(simulationMs);
    drawList.add(drawListMs);
    submit.add(submitMs);
    present.add(presentMs);
    own.add(simulationMs + drawListMs);
}

nlohmann::ordered_json FrameStats::Parts::summary() const {
    return {{"frames", frame.count()},
            {"frame_ms", percentiles(frame)},
            {"simulation_ms", percentiles(simulation)},
            {"render_submit_ms", percentiles(submit)},
            {"draw_list_ms", percentiles(drawList)},
            {"present_ms", percentiles(present)},
            {"own_ms", percentiles(own)}};
}

std::string FrameStats::Parts::text(const std::string& title) const {
    std::string out = fmt::format("{:<16}{:>9}{:>9}{:>9}{:>9}  ms, {} frames\n", title, "P50", "P90", "P99",
                                  "max", frame.count());
    const std::pair<const char*, const eng::SampleStats*> rows[] = {
        {"  frame", &frame},          {"  simulation", &simulation}, {"  render submit", &submit},
        {"    draw list", &drawList}, {"  present", &present},       {"  own work", &own}};
    for (const auto& [name, s] : rows) {
        out += fmt::format("{:<16}{:>9.3f}{:>9.3f}{:>9.3f}{:>9.3f}\n", name, s->percentile(50),
                           s->percentile(90), s->percentile(99), s->max());
    }
    return out;
}

void FrameStats::addFrame(const std::string& scene, double frameMs, double drawListMs, double submitMs,
                          double presentMs) {
    m_all.add(frameMs, drawListMs, submitMs, presentMs);
    // The first frame of a scene creates its entry; the map later lists scenes in name order.
    m_scenes[scene].add(frameMs, drawListMs, submitMs, presentMs);
}

double FrameStats::peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

nlohmann::ordered_json FrameStats::summary() const {
    nlohmann::ordered_json out = {{"type", "stats"}, {"peak_rss_mb", peakResidentMegabytes()}};
    // Merges the run's figures into the top level, beside "type" and "peak_rss_mb".
    out.update(m_all.summary());
    // Starts as an object so that a run without frames prints {} and not null.
    nlohmann::ordered_json scenes = nlohmann::ordered_json::object();
    for (const auto& [name, parts] : m_scenes) {
        scenes[name] = parts.summary();
    }
    out["scenes"] = scenes;
    return out;
}

std::string FrameStats::text() const {
    std::string out = fmt::format("peak resident memory {:.1f} MB\n", peakResidentMegabytes());
    out += m_all.text("whole run");
    for (const auto& [name, parts] : m_scenes) {
        out += parts.text(name);
    }
    return out;
}

} // namespace app
