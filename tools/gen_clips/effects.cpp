#include "effects.h"

#include "instruments.h"

#include <algorithm>
#include <cmath>

namespace genclips {
namespace {

using Kind = Biquad::Kind;

double secondsOf(long i) {
    return static_cast<double>(i) / kSampleRate;
}

/// Compressed air escaping: filtered noise with a level curve and a band that can move.
/// `level(s)` and `bandHz(s)` take seconds since `start`.
template <typename Level, typename Band>
void hiss(Track& t, double start, double seconds, Rng& rng, Level level, Band bandHz, double q = 0.9) {
    Biquad band, top(Kind::HighPass, 900, 0.7);
    const long first = frameAt(start);
    const long count = frameAt(seconds);
    for (long i = 0; i < count; ++i) {
        const double s = secondsOf(i);
        if (i % 64 == 0) {
            band.set(Kind::BandPass, bandHz(s), q);
        }
        t.add(first + i, top.process(band.process(rng.bipolar())) * static_cast<float>(level(s)));
    }
}

/// A heavy mechanical stop: low thump, a knock in the body panels and a short click of metal.
void clunk(Track& t, double start, float velocity, double thumpHz, Rng& rng) {
    const long first = frameAt(start);
    const long count = frameAt(0.35);
    Biquad knock(Kind::BandPass, 420, 3.0), click(Kind::BandPass, 2600, 2.0);
    for (long i = 0; i < count; ++i) {
        const double s = secondsOf(i);
        const double hz = thumpHz * (1.0 + 0.6 * std::exp(-s * 40.0));
        const double thump = std::sin(kTwoPi * hz * s) * std::exp(-s * 18.0);
        const float noise = rng.bipolar();
        const float k = knock.process(noise) * static_cast<float>(std::exp(-s * 30.0)) * 2.2f;
        const float c = click.process(noise) * static_cast<float>(std::exp(-s * 160.0)) * 1.6f;
        t.add(first + i, (static_cast<float>(thump) + k + c) * velocity);
    }
}

/// A struck metal panel: inharmonic partials that ring and fade at different rates.
void metalHit(Track& t, double start, float velocity, double baseHz) {
    const double ratios[] = {1.0, 1.59, 2.14, 2.83, 3.91, 5.27, 6.8};
    const double decays[] = {5.0, 7.0, 9.0, 12.0, 16.0, 22.0, 30.0};
    const long first = frameAt(start);
    const long count = frameAt(1.2);
    for (long i = 0; i < count; ++i) {
        const double s = secondsOf(i);
        double v = 0.0;
        for (int p = 0; p < 7; ++p) {
            v += std::sin(kTwoPi * baseHz * ratios[p] * s + p) * std::exp(-s * decays[p]) / (1.0 + 0.3 * p);
        }
        t.add(first + i, static_cast<float>(v * std::min(1.0, s / 0.001)) * velocity * 0.4f);
    }
}

Track finish(Track t, float peak) {
    t.normalize(peak);
    return t;
}

} // namespace

Track buttonClick() {
    Track t = Track::ofSeconds(0.07, 1, false);
    Rng rng(11);
    OnePole tick;
    tick.setCutoff(6000);
    double phase = 0.0;
    for (long i = 0; i < static_cast<long>(t.frames()); ++i) {
        const double s = secondsOf(i);
        // A short rising "tock" with a crisp edge: the feel of a plastic key.
        phase += (900.0 + 700.0 * std::min(1.0, s / 0.012)) / kSampleRate;
        const double body = std::sin(kTwoPi * phase) * std::exp(-s * 90.0);
        const double edge = tick.process(rng.bipolar()) * std::exp(-s * 900.0) * 0.8;
        t.add(i, static_cast<float>((body + edge) * std::min(1.0, s / 0.0005)));
    }
    return finish(std::move(t), 0.6f);
}

Track coin() {
    Track t = Track::ofSeconds(0.55, 1, false);
    // The classic two-note pick-up: B5 then a ringing E6.
    const struct { double start, hold, note; } notes[] = {{0.0, 0.075, 83}, {0.075, 0.42, 88}};
    for (const auto& n : notes) {
        double phase = 0.0;
        const double hz = midiHz(n.note);
        Biquad lp(Kind::LowPass, 7000, 0.7);
        const long first = frameAt(n.start);
        const long count = frameAt(n.hold + 0.03);
        for (long i = 0; i < count; ++i) {
            const double s = secondsOf(i);
            phase = phase + hz / kSampleRate;
            phase -= std::floor(phase);
            const double env = std::min(1.0, s / 0.002) * (n.hold > 0.1 ? std::exp(-s * 7.0) : 1.0) *
                               (s > n.hold ? std::max(0.0, 1.0 - (s - n.hold) / 0.03) : 1.0);
            const float v =
                pulseWave(phase, hz / kSampleRate, 0.5) * 0.5f + static_cast<float>(std::sin(kTwoPi * phase));
            t.add(first + i, lp.process(v) * static_cast<float>(env));
        }
    }
    return finish(std::move(t), 0.7f);
}

Track checkpoint() {
    Track t = Track::ofSeconds(1.1, 1, false);
    // A bright rising chime: C6, E6, G6, then C7 ringing.
    const double notes[] = {84, 88, 91, 96};
    for (int i = 0; i < 4; ++i) {
        bell(t, i * 0.07, notes[i], i == 3 ? 1.0f : 0.7f, i == 3 ? 0.8 : 0.45, 0.0f);
        marimba(t, i * 0.07, notes[i] - 12, 0.4f, 0.0f);
    }
    return finish(std::move(t), 0.75f);
}

Track levelComplete() {
    Track t = Track::ofSeconds(3.2, 2, false);
    Rng rng(77);
    const double q = 0.115; // a quick triplet step of the fanfare
    // Fanfare: C-E-G up to a held C, a short turn, then a full C major chord with cymbal.
    const struct {
        double start, hold, note;
    } lead[] = {{0, q, 72},
                {q, q, 76},
                {2 * q, q, 79},
                {3 * q, 2.2 * q, 84},
                {5.5 * q, q * 0.9, 79},
                {6.5 * q, q * 0.9, 84},
                {7.5 * q, q * 0.9, 86},
                {8.5 * q, 1.75, 88}};
    for (const auto& n : lead) {
        brass(t, n.start, n.hold, n.note, 0.6f, 0.1f);
        bell(t, n.start, n.note + 12, 0.12f, 0.5, -0.2f);
    }
    const double chordAt = 8.5 * q;
    for (double n : {60.0, 64.0, 67.0, 72.0}) {
        brass(t, chordAt, 1.75, n, 0.3f, n < 66 ? -0.5f : 0.5f);
    }
    bass(t, chordAt, 1.7, 36, 0.8f);
    for (int i = 0; i < 6; ++i) { // snare roll into the chord
        snare(t, chordAt - 0.3 + i * 0.05, 0.2f + 0.06f * i, 0.0f, rng);
    }
    kick(t, chordAt, 0.9f);
    crashCymbal(t, chordAt, 0.4f, 0.3f, rng);
    Track wet = t;
    wet.process([](int c) {
        auto r = std::make_shared<Reverb>(0.8f, 0.4f, c * 23);
        return [r](float x) { return r->process(x); };
    });
    t.mix(wet, 0.3f);
    return finish(std::move(t), 0.85f);
}

Track levelFailed() {
    Track t = Track::ofSeconds(2.9, 2, false);
    // The "wah wah wah waaah" of a muted trombone sliding down by semitones.
    const struct {
        double start, hold, note;
    } notes[] = {{0.0, 0.36, 67}, {0.42, 0.36, 66}, {0.84, 0.36, 65}, {1.26, 1.3, 64}};
    for (const auto& n : notes) {
        double phase = 0.0;
        Biquad wah;
        const long first = frameAt(n.start);
        const long count = frameAt(n.hold + 0.15);
        const bool last = n.hold > 1.0;
        for (long i = 0; i < count; ++i) {
            const double s = secondsOf(i);
            const double wobble =
                last ? 0.3 * std::clamp((s - 0.2) / 0.3, 0.0, 1.0) * std::sin(kTwoPi * 6.0 * s) : 0.0;
            const double sag = last ? -0.6 * std::clamp((s - 0.7) / 0.6, 0.0, 1.0) : 0.0;
            const double hz = midiHz(n.note - 12 + wobble + sag);
            phase += hz / kSampleRate;
            phase -= std::floor(phase);
            if (i % 32 == 0) {
                // The mute opening and closing: the filter rises then falls within each note.
                const double open = last ? 0.5 + 0.5 * std::sin(kTwoPi * 3.0 * s) * std::exp(-s * 0.8)
                                         : std::sin(kPi * std::clamp(s / n.hold, 0.0, 1.0));
                wah.set(Kind::LowPass, 350.0 + 1600.0 * std::max(0.0, open), 3.5);
            }
            const float env = adsr(s, n.hold, 0.03, 0.1, 0.85, 0.15);
            t.add(first + i, wah.process(sawWave(phase, hz / kSampleRate)) * env * 0.7f);
        }
    }
    Track wet = t;
    wet.process([](int c) {
        auto r = std::make_shared<Reverb>(0.7f, 0.5f, c * 23);
        return [r](float x) { return r->process(x); };
    });
    t.mix(wet, 0.25f);
    return finish(std::move(t), 0.8f);
}

Track doorOpen() {
    Track t = Track::ofSeconds(1.25, 1, false);
    Rng rng(21);
    // Valve: a sharp burst as the cylinder fills, then a softer, falling hiss while the leaves swing.
    hiss(
        t, 0.0, 0.95, rng,
        [](double s) {
            return std::min(1.0, s / 0.01) * (0.9 * std::exp(-s * 10.0) + 0.35 * std::exp(-s * 2.2));
        },
        [](double s) { return 5200.0 - 2400.0 * std::min(1.0, s / 0.9); });
    clunk(t, 0.82, 0.9f, 70.0, rng);
    hiss(
        t, 0.84, 0.4, rng, [](double s) { return 0.3 * std::exp(-s * 12.0); }, [](double) { return 3000.0; },
        1.5);
    return finish(std::move(t), 0.8f);
}

Track doorClose() {
    Track t = Track::ofSeconds(1.2, 1, false);
    Rng rng(22);
    hiss(
        t, 0.0, 0.7, rng,
        [](double s) {
            return std::min(1.0, s / 0.015) * (0.7 * std::exp(-s * 6.0) + 0.2 * std::exp(-s * 1.5));
        },
        [](double s) { return 3600.0 + 1800.0 * std::min(1.0, s / 0.6); });
    // The leaves meet the frame with a harder slam, the seals thud a moment later.
    clunk(t, 0.62, 1.0f, 60.0, rng);
    clunk(t, 0.71, 0.45f, 95.0, rng);
    hiss(
        t, 0.64, 0.5, rng, [](double s) { return 0.45 * std::exp(-s * 9.0); }, [](double) { return 2400.0; },
        1.2);
    return finish(std::move(t), 0.85f);
}

Track busEngine() {
    // A six-cylinder diesel at idle: 750 rpm fires 37.5 times a second, 1176 samples per firing, so 75
    // firings make a loop of exactly two seconds that restarts on a firing.
    constexpr int kFiringSamples = 1176;
    constexpr int kFirings = 75;
    Track excitation(kFiringSamples * kFirings, 1, true);
    Track clatter(kFiringSamples * kFirings, 1, true);
    Rng rng(0xD1E5E1);
    const float cylinderLevel[6] = {1.0f, 0.82f, 0.93f, 0.78f, 0.97f, 0.86f};
    for (int f = 0; f < kFirings; ++f) {
        const long at = f * kFiringSamples + static_cast<long>(rng.range(-25.0f, 25.0f));
        const float level = cylinderLevel[f % 6] * rng.range(0.85f, 1.1f);
        // Combustion: a fast pressure pulse with noisy edges.
        for (long i = 0; i < 700; ++i) {
            const double s = secondsOf(i);
            const double pulse = std::exp(-s * 260.0) * (1.0 - std::exp(-s * 4000.0));
            excitation.add(at + i, static_cast<float>(pulse * (1.0 + 0.5 * rng.bipolar())) * level);
        }
        // Injector knock: the hard, ticking part of a diesel's sound, just after each firing.
        const long knockAt = at + 90;
        for (long i = 0; i < 220; ++i) {
            const double s = secondsOf(i);
            clatter.add(knockAt + i, rng.bipolar() * static_cast<float>(std::exp(-s * 900.0)) * level);
        }
    }
    // The exhaust and block resonate the pulses; the knock rings in the valve gear.
    Track body = excitation;
    body.process([](int) {
        auto low = std::make_shared<Biquad>(Kind::BandPass, 75.0, 1.5);
        auto mid = std::make_shared<Biquad>(Kind::BandPass, 160.0, 2.0);
        auto growl = std::make_shared<Biquad>(Kind::BandPass, 420.0, 1.2);
        auto rasp = std::make_shared<Biquad>(Kind::BandPass, 900.0, 1.0);
        auto top = std::make_shared<Biquad>(Kind::LowPass, 2600.0, 0.7);
        return [=](float x) {
            return top->process(low->process(x) * 1.6f + mid->process(x) * 1.1f + growl->process(x) * 1.2f +
                                rasp->process(x) * 0.8f);
        };
    });
    clatter.process([](int) {
        auto ring = std::make_shared<Biquad>(Kind::BandPass, 2300.0, 2.5);
        auto ring2 = std::make_shared<Biquad>(Kind::BandPass, 3900.0, 3.0);
        return [=](float x) { return ring->process(x) + ring2->process(x) * 0.6f; };
    });
    Track t(excitation.frames(), 1, true);
    t.mix(body, 1.0f);
    t.mix(clatter, 0.9f);
    // A faint constant whine of the fan belt and alternator keeps the idle from sounding hollow.
    Track hum(excitation.frames(), 1, true);
    for (long i = 0; i < static_cast<long>(hum.frames()); ++i) {
        const double s = secondsOf(i);
        hum.add(i, static_cast<float>(std::sin(kTwoPi * 37.5 * s) * 0.5 + std::sin(kTwoPi * 75.0 * s) * 0.3 +
                                      std::sin(kTwoPi * 450.0 * s) * 0.03));
    }
    t.normalize(1.0f);
    t.mix(hum, 0.12f);
    t.softClip(1.2f);
    return finish(std::move(t), 0.8f);
}

Track busBrake() {
    Track t = Track::ofSeconds(1.6, 1, false);
    Rng rng(31);
    // The relay valve's short "chk", then the loud, bright "pssshh" of the exhaust port.
    clunk(t, 0.0, 0.25f, 180.0, rng);
    hiss(
        t, 0.02, 1.55, rng,
        [](double s) { return std::min(1.0, s / 0.02) * (s < 0.25 ? 1.0 : std::exp(-(s - 0.25) * 3.2)); },
        [](double s) { return 6500.0 - 2500.0 * std::min(1.0, s / 1.4); }, 0.6);
    return finish(std::move(t), 0.8f);
}

Track busReverseBeep() {
    // One second of a reversing alarm: 0.5 s at 1.1 kHz between two quarter seconds of quiet, so the
    // loop's seam falls in the pause.
    Track t = Track::ofSeconds(1.0, 1, true);
    const long offset = frameAt(0.25);
    const long onFrames = frameAt(0.5);
    const long fade = frameAt(0.006);
    for (long i = 0; i < onFrames; ++i) {
        const double s = secondsOf(i);
        const double ramp =
            std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(onFrames - i) / fade});
        const double p = kTwoPi * 1100.0 * s;
        // A piezo's hard tone: the fundamental with its odd harmonics.
        const double v = std::sin(p) + 0.3 * std::sin(3 * p) + 0.12 * std::sin(5 * p);
        t.add(offset + i, static_cast<float>(v * ramp));
    }
    return finish(std::move(t), 0.7f);
}

Track busGear() {
    Track t = Track::ofSeconds(0.45, 1, false);
    Rng rng(41);
    // Air-assisted shift: the selector's double click, a clunk of the dogs engaging, a small puff of air.
    metalHit(t, 0.0, 0.35f, 1800.0);
    clunk(t, 0.0, 0.35f, 140.0, rng);
    clunk(t, 0.07, 0.8f, 110.0, rng);
    hiss(
        t, 0.1, 0.32, rng, [](double s) { return 0.25 * std::min(1.0, s / 0.02) * std::exp(-s * 12.0); },
        [](double) { return 2500.0; });
    return finish(std::move(t), 0.75f);
}

Track busTurbo() {
    Track t = Track::ofSeconds(1.9, 1, false);
    Rng rng(51);
    // Spool: a whistle rising in pitch and level as the turbine speeds up.
    double phase = 0.0;
    Biquad air(Kind::BandPass, 3000, 8.0);
    const double spool = 1.0;
    for (long i = 0; i < frameAt(spool + 0.08); ++i) {
        const double s = secondsOf(i);
        const double x = std::min(1.0, s / spool);
        const double hz = 1500.0 + 3600.0 * (1.0 - std::pow(1.0 - x, 2.0));
        phase += hz / kSampleRate;
        phase -= std::floor(phase);
        if (i % 64 == 0) {
            air.set(Kind::BandPass, hz, 6.0);
        }
        const double level = x * x * (s > spool ? std::max(0.0, 1.0 - (s - spool) / 0.08) : 1.0);
        const float v =
            static_cast<float>(std::sin(kTwoPi * phase) * 0.5) + air.process(rng.bipolar()) * 1.5f;
        t.add(i, v * static_cast<float>(level) * 0.6f);
    }
    // Blow-off: the valve dumps the boost with a fluttering "pssh-tu-tu".
    hiss(
        t, spool, 0.85, rng,
        [](double s) {
            const double flutter = 0.65 + 0.35 * std::cos(kTwoPi * 22.0 * s) * std::exp(-s * 3.0);
            return std::min(1.0, s / 0.008) * std::exp(-s * 4.5) * flutter * 1.2;
        },
        [](double s) { return 2600.0 + 1200.0 * std::exp(-s * 6.0); }, 0.8);
    return finish(std::move(t), 0.8f);
}

Track busCrash() {
    Track t = Track::ofSeconds(1.8, 1, false);
    Rng rng(61);
    // Impact: a deep boom with a burst of broadband crunch whose brightness falls quickly.
    Biquad crunch;
    for (long i = 0; i < frameAt(0.9); ++i) {
        const double s = secondsOf(i);
        const double hz = 45.0 + 60.0 * std::exp(-s * 20.0);
        const double boom = std::sin(kTwoPi * hz * s) * std::exp(-s * 5.0);
        if (i % 32 == 0) {
            crunch.set(Kind::LowPass, 300.0 + 7000.0 * std::exp(-s * 9.0), 0.7);
        }
        const double noise = crunch.process(rng.bipolar()) * std::exp(-s * 7.0) * 1.3;
        t.add(i, static_cast<float>((boom + noise) * std::min(1.0, s / 0.002)));
    }
    // Panels buckle and ring, then a second, smaller hit as the body settles.
    metalHit(t, 0.0, 1.0f, 210.0);
    metalHit(t, 0.02, 0.7f, 530.0);
    clunk(t, 0.2, 0.6f, 80.0, rng);
    metalHit(t, 0.21, 0.4f, 340.0);
    // Debris: small pieces of glass and plastic landing.
    for (int i = 0; i < 14; ++i) {
        const double at = 0.12 + 0.9 * rng.uniform() * rng.uniform();
        bell(t, at, rng.range(95.0f, 110.0f), 0.06f * rng.range(0.5f, 1.0f), 0.12, 0.0f);
    }
    return finish(std::move(t), 0.9f);
}

} // namespace genclips
