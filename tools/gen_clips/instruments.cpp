/*
 * Synthesises drum, bass, lead and chord notes sample by sample and adds them to a track the
 * caller owns, so notes can overlap. The functions share one shape: turn start and length into
 * frames, compute a sound source, shape it with filters or an envelope, then scale by velocity.
 * Oscillator phases and filters are local to a call, so notes don't disturb one another. The
 * caller's Rng is the exception: noisy instruments draw one value from it per frame, so reordering
 * calls that share one changes the output.
 */
#include "instruments.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace genclips {
namespace {

using Kind = Biquad::Kind;

// Gives the part of a cycle an oscillator advances in one frame; added up frame by frame, it lets
// the pitch change without a jump in the wave.
double stepOf(double hz) {
    return hz / kSampleRate;
}

double wrap(double phase) {
    return phase - std::floor(phase);
}

} // namespace

void kick(Track& t, double start, float velocity) {
    const long first = frameAt(start);
    const long count = frameAt(0.4);
    double phase = 0.0;
    OnePole click;
    click.setCutoff(3000);
    for (long i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / kSampleRate;
        // The pitch drops from 168 Hz towards 48 Hz, passing about 55 Hz after 0.1 s. Because it
        // moves, the phase is summed per frame; sin(hz * s) would bend the pitch by a different
        // curve.
        const double hz = 48.0 + 120.0 * std::exp(-s * 28.0);
        phase += stepOf(hz);
        float v = static_cast<float>(std::sin(kTwoPi * phase) * std::exp(-s * 7.0));
        // The beater's click: a very short burst that gives the kick its attack on small speakers.
        v += static_cast<float>(std::exp(-s * 400.0) * 0.5 * std::sin(kTwoPi * 1200.0 * s));
        t.add(first + i, v * velocity);
    }
}

void snare(Track& t, double start, float velocity, float pan, Rng& rng) {
    const long first = frameAt(start);
    const long count = frameAt(0.3);
    Biquad body(Kind::HighPass, 1200, 0.7);
    Biquad sizzle(Kind::Peak, 5000, 1.0, 6.0);
    Biquad soften(Kind::LowPass, 8000, 0.7);
    for (long i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / kSampleRate;
        const float tone = static_cast<float>(
            (std::sin(kTwoPi * 185.0 * s) * 0.6 + std::sin(kTwoPi * 330.0 * s) * 0.3) * std::exp(-s * 28.0));
        // The noise passes the three filters in series and fades more slowly than the tone (18
        // against 28), so the rattle outlasts the drum's body.
        const float noise = soften.process(sizzle.process(body.process(rng.bipolar()))) *
                            static_cast<float>(std::exp(-s * 18.0));
        t.add(first + i, (tone + noise * 0.55f) * velocity, pan);
    }
}

void hiHat(Track& t, double start, float velocity, bool open, float pan, Rng& rng) {
    const long first = frameAt(start);
    const double decay = open ? 9.0 : 70.0;
    // Length and decay go together: an open hat has faded to about 2% after 0.45 s and a closed
    // one to 0.4% after 0.08 s, so the cut at the end is barely heard. Slowing a decay calls for a
    // longer count.
    const long count = frameAt(open ? 0.45 : 0.08);
    Biquad hp(Kind::HighPass, 7000, 0.8);
    Biquad ring(Kind::Peak, 10000, 2.0, 5.0);
    for (long i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / kSampleRate;
        const float v = ring.process(hp.process(rng.bipolar())) * static_cast<float>(std::exp(-s * decay));
        t.add(first + i, v * velocity, pan);
    }
}

void shaker(Track& t, double start, float velocity, float pan, Rng& rng) {
    const long first = frameAt(start);
    const long count = frameAt(0.09);
    Biquad bp(Kind::BandPass, 6000, 1.2);
    for (long i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / kSampleRate;
        // A 12 ms linear swell, then an exponential fall. Both branches give 1 at 0.012 s, so the
        // level has no step where they meet; change that time in all its places.
        const double env = (s < 0.012 ? s / 0.012 : std::exp(-(s - 0.012) * 45.0));
        t.add(first + i, bp.process(rng.bipolar()) * static_cast<float>(env) * velocity, pan);
    }
}

void crashCymbal(Track& t, double start, float velocity, float pan, Rng& rng) {
    const long first = frameAt(start);
    const long count = frameAt(2.0);
    Biquad hp(Kind::HighPass, 3500, 0.7);
    Biquad shimmer(Kind::Peak, 8000, 0.8, 4.0);
    for (long i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / kSampleRate;
        const double env = std::exp(-s * 2.8) * (s < 0.003 ? s / 0.003 : 1.0);
        t.add(first + i, shimmer.process(hp.process(rng.bipolar())) * static_cast<float>(env) * velocity,
              pan);
    }
}

void bass(Track& t, double start, double seconds, double note, float velocity) {
    const long first = frameAt(start);
    const double release = 0.04;
    // The note sounds past its held length while the release fades: 0.5 s held fills 0.54 s of
    // frames.
    const long count = frameAt(seconds + release);
    const double hz = midiHz(note);
    double phase = 0.0;
    Biquad lp;
    for (long i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / kSampleRate;
        phase = wrap(phase + stepOf(hz));
        // New coefficients every 32 frames are often enough for a smooth sweep and cheaper than
        // one set per sample. Frame 0 is included, so the filter is set before it processes
        // anything. The cutoff falls from 1620 Hz to about 565 Hz at 0.1 s, which gives the pluck.
        if (i % 32 == 0) {
            lp.set(Kind::LowPass, 220.0 + 1400.0 * std::exp(-s * 14.0), 1.1);
        }
        const float raw =
            sawWave(phase, stepOf(hz)) * 0.55f + static_cast<float>(std::sin(kTwoPi * phase)) * 0.8f;
        const float env = adsr(s, seconds, 0.004, 0.12, 0.75, release);
        t.add(first + i, lp.process(raw) * env * velocity);
    }
}

void pulseLead(Track& t, double start, double seconds, double note, float velocity, float pan) {
    const long first = frameAt(start);
    const double release = 0.09;
    const long count = frameAt(seconds + release);
    double phaseA = 0.0, phaseB = 0.0;
    Biquad lp(Kind::LowPass, 3800, 0.8);
    for (long i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / kSampleRate;
        // Vibrato fades in after the attack, as a player would add it on a held note.
        const double vibratoDepth = 0.18 * std::clamp((s - 0.15) / 0.2, 0.0, 1.0);
        // The vibrato is added to the note number, not to the frequency, so it swings by the same
        // musical interval, at most 0.18 semitone, on low and high notes.
        const double hz = midiHz(note + vibratoDepth * std::sin(kTwoPi * 5.5 * s));
        phaseA = wrap(phaseA + stepOf(hz));
        // The second oscillator runs 0.4% sharp, so the two drift in and out of step: at 440 Hz
        // they beat about 1.8 times a second.
        phaseB = wrap(phaseB + stepOf(hz * 1.004));
        const float raw =
            pulseWave(phaseA, stepOf(hz), 0.3) * 0.5f + pulseWave(phaseB, stepOf(hz), 0.5) * 0.3f;
        const float env = adsr(s, seconds, 0.008, 0.1, 0.65, release);
        t.add(first + i, lp.process(raw) * env * velocity, pan);
    }
}

void flute(Track& t, double start, double seconds, double note, float velocity, float pan, Rng& rng) {
    const long first = frameAt(start);
    const double release = 0.12;
    const long count = frameAt(seconds + release);
    double phase = 0.0;
    // The breath noise is centred an octave above the written note and stays there; the vibrato
    // moves only the tone.
    Biquad breath(Kind::BandPass, midiHz(note) * 2.0, 2.0);
    for (long i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / kSampleRate;
        const double vibratoDepth = 0.12 * std::clamp((s - 0.2) / 0.25, 0.0, 1.0);
        const double hz = midiHz(note + vibratoDepth * std::sin(kTwoPi * 5.0 * s));
        phase = wrap(phase + stepOf(hz));
        // The overtones can use the wrapped phase because 2 and 3 are whole numbers: a wrap skips
        // full cycles of each sine. A fractional multiple would click at each wrap.
        const double tone = std::sin(kTwoPi * phase) + 0.25 * std::sin(2.0 * kTwoPi * phase) +
                            0.08 * std::sin(3.0 * kTwoPi * phase);
        const float env = adsr(s, seconds, 0.045, 0.1, 0.8, release);
        const float air = breath.process(rng.bipolar()) * 0.18f;
        t.add(first + i, (static_cast<float>(tone) + air) * env * velocity, pan);
    }
}

void organStab(Track& t, double start, double seconds, std::initializer_list<double> notes, float velocity,
               float pan) {
    const long first = frameAt(start);
    const double release = 0.05;
    const long count = frameAt(seconds + release);
    std::vector<double> hz;
    for (double n : notes) {
        hz.push_back(midiHz(n));
    }
    for (long i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / kSampleRate;
        double v = 0.0;
        for (double f : hz) {
            // The pitch is fixed, so the phase can come straight from the time, with no running
            // sum per note.
            const double p = kTwoPi * f * s;
            v += std::sin(p) + 0.5 * std::sin(2 * p) + 0.3 * std::sin(3 * p) + 0.12 * std::sin(4 * p);
        }
        const float env = adsr(s, seconds, 0.003, 0.06, 0.5, release);
        // Dividing by the number of notes keeps a full chord about as loud as a single note, and
        // means that the list must hold at least one.
        t.add(first + i, static_cast<float>(v / hz.size()) * env * velocity, pan);
    }
}

void pad(Track& t, double start, double seconds, std::initializer_list<double> notes, float velocity) {
    const long first = frameAt(start);
    const double release = 0.4;
    const long count = frameAt(seconds + release);
    struct Voice {
        double hz, phaseL, phaseR;
    };
    std::vector<Voice> voices;
    for (double n : notes) {
        // The right copy starts 0.37 of a cycle away from the left, so the two sides already
        // differ on the first frame, before the detuning has pulled them apart.
        voices.push_back({midiHz(n), 0.0, 0.37});
    }
    // One filter per side, since a filter carries its past samples along; sharing one would bleed
    // left into right.
    Biquad lpL(Kind::LowPass, 1400, 0.7), lpR(Kind::LowPass, 1400, 0.7);
    for (long i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / kSampleRate;
        float l = 0.0f, r = 0.0f;
        for (auto& v : voices) {
            // Slightly detuned left and right copies give the bed its width.
            v.phaseL = wrap(v.phaseL + stepOf(v.hz * 0.997));
            v.phaseR = wrap(v.phaseR + stepOf(v.hz * 1.003));
            l += sawWave(v.phaseL, stepOf(v.hz));
            r += sawWave(v.phaseR, stepOf(v.hz));
        }
        const float env =
            adsr(s, seconds, 0.25, 0.3, 0.8, release) * velocity / static_cast<float>(voices.size());
        t.add(first + i, lpL.process(l) * env, -0.7f);
        t.add(first + i, lpR.process(r) * env, 0.7f);
    }
}

void marimba(Track& t, double start, double note, float velocity, float pan) {
    const long first = frameAt(start);
    const long count = frameAt(0.6);
    const double hz = midiHz(note);
    for (long i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / kSampleRate;
        const double attack = std::min(1.0, s / 0.002);
        // Higher partials die sooner, as on a struck bar: after 0.1 s the fundamental is at about
        // 0.5, the second partial at 0.017 and the third is practically gone.
        const double v = std::sin(kTwoPi * hz * s) * std::exp(-s * 7.0) +
                         0.35 * std::sin(kTwoPi * hz * 3.93 * s) * std::exp(-s * 30.0) +
                         0.12 * std::sin(kTwoPi * hz * 9.2 * s) * std::exp(-s * 70.0);
        t.add(first + i, static_cast<float>(v * attack) * velocity, pan);
    }
}

void bell(Track& t, double start, double note, float velocity, double decaySeconds, float pan) {
    const long first = frameAt(start);
    // The envelope reaches about 1% at decaySeconds, since exp(-4.6) is 0.01, and 0.1% at one and
    // a half times that, where the note ends. A decay of 0.8 s therefore takes 1.2 s of track.
    const long count = frameAt(decaySeconds * 1.5);
    const double hz = midiHz(note);
    for (long i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / kSampleRate;
        // The modulation depth falls from 2.5 to 0.3, so the strike is bright and the tail nearly
        // pure. The modulator's ratio of 3.5 puts overtones between the whole multiples, which
        // makes it metallic.
        const double index = 2.2 * std::exp(-s * 6.0) + 0.3;
        const double modulator = std::sin(kTwoPi * hz * 3.5 * s) * index;
        const double env = std::min(1.0, s / 0.002) * std::exp(-s * 4.6 / decaySeconds);
        const double v = std::sin(kTwoPi * hz * s + modulator) + 0.3 * std::sin(kTwoPi * hz * 2.0 * s);
        t.add(first + i, static_cast<float>(v * env) * velocity, pan);
    }
}

void brass(Track& t, double start, double seconds, double note, float velocity, float pan) {
    const long first = frameAt(start);
    const double release = 0.12;
    const long count = frameAt(seconds + release);
    double phaseA = 0.0, phaseB = 0.0;
    Biquad lp;
    for (long i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) / kSampleRate;
        const double vibratoDepth = 0.15 * std::clamp((s - 0.25) / 0.3, 0.0, 1.0);
        const double hz = midiHz(note + vibratoDepth * std::sin(kTwoPi * 5.2 * s));
        phaseA = wrap(phaseA + stepOf(hz));
        phaseB = wrap(phaseB + stepOf(hz * 1.006));
        if (i % 32 == 0) {
            // The filter opens with the breath and settles, which is what makes a saw sound blown.
            const double open = std::min(1.0, s / 0.05) * (0.6 + 0.4 * std::exp(-s * 5.0));
            // The cutoff starts at 400 Hz, peaks near 3860 Hz at 0.05 s and settles towards 2680
            // Hz. As frame 0 passes the test above, the filter is set before its first sample.
            lp.set(Kind::LowPass, 400.0 + 3800.0 * open, 1.0);
        }
        const float raw = sawWave(phaseA, stepOf(hz)) * 0.6f + sawWave(phaseB, stepOf(hz)) * 0.4f;
        const float env = adsr(s, seconds, 0.03, 0.15, 0.8, release);
        t.add(first + i, lp.process(raw) * env * velocity, pan);
    }
}

} // namespace genclips
