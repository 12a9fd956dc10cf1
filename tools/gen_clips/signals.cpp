#include "effects.h"

#include <algorithm>
#include <cmath>

namespace genclips {
namespace {

double secondsOf(long i) {
    return static_cast<double>(i) / kSampleRate;
}

Track finished(Track t, float peak) {
    t.softClip(1.2f);
    t.normalize(peak);
    return t;
}

} // namespace

Track busHorn() {
    // A two-tone air horn (a major third apart, as on many buses) with a soft attack and release, the
    // pitch settling as the air pressure builds. Rich in odd harmonics like a reed.
    const double seconds = 0.9;
    Track t = Track::ofSeconds(seconds, 1, false);
    const long frames = frameAt(seconds);
    const long attack = frameAt(0.03);
    const long release = frameAt(0.12);
    Biquad body(Biquad::Kind::Peak, 900, 1.2, 6.0);
    double p1 = 0.0, p2 = 0.0;
    for (long i = 0; i < frames; ++i) {
        const double s = secondsOf(i);
        const double env =
            std::min({1.0, static_cast<double>(i) / attack, static_cast<double>(frames - i) / release});
        const double bend = 1.0 - 0.03 * std::exp(-s * 25.0);
        p1 += 311.0 * bend / kSampleRate;
        p2 += 392.0 * bend / kSampleRate;
        p1 -= std::floor(p1);
        p2 -= std::floor(p2);
        auto reed = [](double phase) {
            const double x = kTwoPi * phase;
            return std::sin(x) + 0.45 * std::sin(3 * x) + 0.25 * std::sin(5 * x) + 0.12 * std::sin(7 * x);
        };
        t.add(i, body.process(static_cast<float>((reed(p1) + reed(p2)) * 0.5 * env)));
    }
    return finished(std::move(t), 0.8f);
}

Track busIndicator() {
    // One blink period of a turn signal's relay: a crisp "tick" as it closes and a softer "tock" as it
    // opens half a period later; looping it gives the steady ticking while the indicator is on.
    const double period = 0.7;
    Track t = Track::ofSeconds(period, 1, true);
    auto click = [&t](double at, double hz, float level) {
        const long first = frameAt(at);
        const long count = frameAt(0.03);
        for (long i = 0; i < count; ++i) {
            const double s = secondsOf(i);
            const double v = std::sin(kTwoPi * hz * s) * std::exp(-s * 260.0);
            t.add(first + i, static_cast<float>(v * level));
        }
    };
    // Both halves of the loop hold one click, so it repeats at an even level.
    click(0.1, 2300.0, 1.0f);
    click(0.1 + period / 2, 1500.0, 0.8f);
    return finished(std::move(t), 0.6f);
}

} // namespace genclips
