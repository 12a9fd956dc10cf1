#pragma once
#include "engine/core/sample_stats.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace app {

/// Frame times of a run (--stats), split into simulation (everything but drawing), render submit
/// (building the draw list and handing it to the GPU) and present (swapping the window's buffers),
/// in milliseconds, for the whole run and for each scene, with the run's peak resident memory. The
/// draw list's share of render submit is given too: with the simulation, it is the program's own
/// work in a frame, the rest being the graphics driver's.
class FrameStats {
public:
    /// One frame, counted for the scene that was current when it began.
    void addFrame(const std::string& scene, double frameMs, double drawListMs, double submitMs,
                  double presentMs);
    size_t frames() const { return m_all.frame.count(); }

    /// P50, P90, P99 and the maximum of each part, the frame count and the peak resident memory, for
    /// the run and, under "scenes", for each scene.
    nlohmann::ordered_json summary() const;
    /// The same as a few lines of text for a person.
    std::string text() const;

    /// The process's peak resident memory so far, in megabytes.
    static double peakResidentMegabytes();

private:
    struct Parts {
        eng::SampleStats frame, simulation, drawList, submit, present, own;
        void add(double frameMs, double drawListMs, double submitMs, double presentMs);
        nlohmann::ordered_json summary() const;
        std::string text(const std::string& title) const;
    };

    Parts m_all;
    std::map<std::string, Parts> m_scenes;
};

} // namespace app
