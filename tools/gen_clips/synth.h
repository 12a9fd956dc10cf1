#pragma once
// Sound synthesis building blocks for the clip generator: deterministic noise, a mixing buffer that
// can wrap around for seamless loops, filters, oscillators and envelopes.
#include "engine/audio/audio_clip.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace genclips {

inline constexpr int kSampleRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;

/// Frequency of a MIDI note number (69 = A4 = 440 Hz); fractional notes bend the pitch.
double midiHz(double note);

/// Random numbers with the same sequence on every platform and standard library (SplitMix64).
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t next();
    /// Uniform in [0, 1).
    float uniform();
    /// Uniform in [-1, 1).
    float bipolar() { return uniform() * 2.0f - 1.0f; }
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

private:
    uint64_t m_state;
};

/// A float mixing buffer of one or two channels. A looping track wraps everything written past its end
/// to its start, so note tails and echoes cross the seam and the clip repeats without a click.
class Track {
public:
    Track(size_t frames, int channels, bool loop);
    static Track ofSeconds(double seconds, int channels, bool loop);

    size_t frames() const { return m_frames; }
    int channels() const { return static_cast<int>(m_data.size()); }
    bool loops() const { return m_loop; }
    double seconds() const { return static_cast<double>(m_frames) / kSampleRate; }

    /// Adds a sample at a frame (out-of-range frames wrap when looping, else are dropped). On a stereo
    /// track `pan` places it from -1 (left) to 1 (right) with constant power.
    void add(long frame, float value, float pan = 0.0f);
    std::vector<float>& channel(int c) { return m_data[static_cast<size_t>(c)]; }
    const std::vector<float>& channel(int c) const { return m_data[static_cast<size_t>(c)]; }
    /// Mixes another track of the same length in, scaled by `gain`.
    void mix(const Track& other, float gain);

    /// Replaces each channel by `processor(channelIndex)` run over it sample by sample. Looping tracks
    /// are run round twice and keep the second lap, so a filter's state at the seam is already settled.
    void process(const std::function<std::function<float(float)>(int channel)>& makeProcessor);
    /// Scales so the loudest sample has magnitude `peak` (a silent track stays silent).
    void normalize(float peak);
    /// Gentle tanh saturation that rounds off the few loudest peaks before normalising.
    void softClip(float drive);
    eng::AudioClipPtr toClip(const std::string& name) const;

private:
    size_t m_frames;
    bool m_loop;
    std::vector<std::vector<float>> m_data;
};

/// RBJ biquad filter; coefficients can be changed while running for sweeps.
class Biquad {
public:
    enum class Kind { LowPass, HighPass, BandPass, Peak };
    Biquad() = default;
    Biquad(Kind kind, double hz, double q, double gainDb = 0.0) { set(kind, hz, q, gainDb); }
    void set(Kind kind, double hz, double q, double gainDb = 0.0);
    float process(float x);

private:
    double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

/// One-pole low-pass smoother (cheap tone control).
class OnePole {
public:
    void setCutoff(double hz);
    float process(float x) {
        m_y += m_a * (x - m_y);
        return m_y;
    }

private:
    float m_a = 1.0f;
    float m_y = 0.0f;
};

/// A small Schroeder/Freeverb-style room: parallel damped combs into series all-passes.
class Reverb {
public:
    /// `spread` offsets the delay lengths (use a different value per stereo channel).
    Reverb(float roomSize, float damping, int spread);
    /// Wet signal only.
    float process(float x);

private:
    struct Comb {
        std::vector<float> buffer;
        size_t index = 0;
        float store = 0.0f;
    };
    struct AllPass {
        std::vector<float> buffer;
        size_t index = 0;
    };
    std::vector<Comb> m_combs;
    std::vector<AllPass> m_allPasses;
    float m_feedback;
    float m_damping;
};

/// Band-limited oscillators (PolyBLEP) over a phase in [0, 1).
float polyBlep(double phase, double step);
float sawWave(double phase, double step);
float pulseWave(double phase, double step, double duty);
float triangleWave(double phase);

/// Attack-decay-sustain-release level at time `t` of a note held for `holdSeconds`.
float adsr(double t, double holdSeconds, double attack, double decay, double sustain, double release);

/// Frame index of a time in seconds.
inline long frameAt(double seconds) {
    return static_cast<long>(seconds * kSampleRate + 0.5);
}

} // namespace genclips
