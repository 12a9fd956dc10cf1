/*
 * Implements the sample-level tools that sounds are built from. Oscillators and envelopes are pure
 * functions, so the caller advances phase and time, while filters, reverb and the random generator
 * carry state between calls; a filter or reverb therefore needs one object per signal. Results add
 * up in a Track as unbounded floats, which normalize() scales and toClip() finally clamps and
 * converts to 16 bits.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace genclips {

double midiHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

uint64_t Rng::next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 24 bits, which a float holds exactly. The largest result is 1 - 2^-24, so rounding
// can't produce 1.
float Rng::uniform() {
    return static_cast<float>(next() >> 40) / static_cast<float>(1ull << 24);
}

Track::Track(size_t frames, int channels, bool loop)
    : m_frames(frames), m_loop(loop),
      m_data(static_cast<size_t>(channels), std::vector<float>(frames, 0.0f)) {}

Track Track::ofSeconds(double seconds, int channels, bool loop) {
    return Track(static_cast<size_t>(std::lround(seconds * kSampleRate)), channels, loop);
}

void Track::add(long frame, float value, float pan) {
    const long n = static_cast<long>(m_frames);
    if (n == 0) {
        return;
    }
    if (frame < 0 || frame >= n) {
        if (!m_loop) {
            return;
        }
        // The remainder of a negative number is negative in C++, hence the added n and the second
        // modulo: with 100 frames, -5 becomes 95 and 205 becomes 5.
        frame = ((frame % n) + n) % n;
    }
    const auto i = static_cast<size_t>(frame);
    if (m_data.size() == 1) {
        m_data[0][i] += value;
        return;
    }
    // Maps pan -1..1 to an angle of 0..90 degrees. Hard left gives 1.41 on the left and 0 on the
    // right.
    const double angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * kPi / 4.0;
    // Constant power, scaled so a centred sound keeps the level it has on a mono track.
    m_data[0][i] += value * static_cast<float>(std::cos(angle) * std::sqrt(2.0));
    m_data[1][i] += value * static_cast<float>(std::sin(angle) * std::sqrt(2.0));
}

void Track::mix(const Track& other, float gain) {
    for (size_t c = 0; c < m_data.size(); ++c) {
        // A mono source feeds both channels of a stereo track, while a stereo source gives a mono
        // track only its first channel.
        const auto& src = other.m_data[std::min(c, other.m_data.size() - 1)];
        for (size_t i = 0; i < m_frames && i < src.size(); ++i) {
            m_data[c][i] += src[i] * gain;
        }
    }
}

void Track::process(const std::function<std::function<float(float)>(int channel)>& makeProcessor) {
    for (size_t c = 0; c < m_data.size(); ++c) {
        auto processor = makeProcessor(static_cast<int>(c));
        auto& data = m_data[c];
        // The first lap's output is thrown away and the data stays unchanged; the lap only fills
        // filter and delay memory with the end of the loop.
        if (m_loop) {
            for (float x : data) {
                processor(x);
            }
        }
        for (float& x : data) {
            x = processor(x);
        }
    }
}

void Track::normalize(float peak) {
    float loudest = 0.0f;
    for (const auto& data : m_data) {
        for (float x : data) {
            loudest = std::max(loudest, std::abs(x));
        }
    }
    if (loudest < 1e-9f) {
        return;
    }
    // One gain for all channels keeps the stereo balance.
    const float gain = peak / loudest;
    for (auto& data : m_data) {
        for (float& x : data) {
            x *= gain;
        }
    }
}

void Track::softClip(float drive) {
    normalize(1.0f);
    const float norm = std::tanh(drive);
    for (auto& data : m_data) {
        for (float& x : data) {
            x = std::tanh(drive * x) / norm;
        }
    }
}

eng::AudioClipPtr Track::toClip(const std::string& name) const {
    std::vector<int16_t> samples(m_frames * m_data.size());
    for (size_t i = 0; i < m_frames; ++i) {
        for (size_t c = 0; c < m_data.size(); ++c) {
            // Clamping has to come before the cast, as a larger value would not fit in 16 bits.
            const float x = std::clamp(m_data[c][i], -1.0f, 1.0f);
            samples[i * m_data.size() + c] = static_cast<int16_t>(std::lround(x * 32767.0f));
        }
    }
    return eng::AudioClip::fromSamples(name, kSampleRate, static_cast<int>(m_data.size()),
                                       std::move(samples));
}

// Changes only the coefficients and keeps the sample history, so a sweep carries on without a
// restart. q must not be zero, and gainDb matters only for Peak.
void Biquad::set(Kind kind, double hz, double q, double gainDb) {
    hz = std::clamp(hz, 10.0, kSampleRate * 0.45);
    const double w = kTwoPi * hz / kSampleRate;
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (kind) {
    case Kind::LowPass:
        b0 = (1 - cw) / 2;
        b1 = 1 - cw;
        b2 = (1 - cw) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    case Kind::HighPass:
        b0 = (1 + cw) / 2;
        b1 = -(1 + cw);
        b2 = (1 + cw) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    case Kind::BandPass: // constant 0 dB peak gain
        b0 = alpha;
        b1 = 0;
        b2 = -alpha;
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
        break;
    case Kind::Peak: {
        // Square root of the linear gain, as it acts in both numerator and denominator: 6 dB gives
        // 1.41, and the centre frequency is raised by its square, about 2.
        const double a = std::pow(10.0, gainDb / 40.0);
        b0 = 1 + alpha * a;
        b1 = -2 * cw;
        b2 = 1 - alpha * a;
        a0 = 1 + alpha / a;
        a1 = -2 * cw;
        a2 = 1 - alpha / a;
        break;
    }
    }
    m_b0 = b0 / a0;
    m_b1 = b1 / a0;
    m_b2 = b2 / a0;
    m_a1 = a1 / a0;
    m_a2 = a2 / a0;
}

float Biquad::process(float x) {
    const double y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
    m_x2 = m_x1;
    m_x1 = x;
    m_y2 = m_y1;
    m_y1 = y;
    return static_cast<float>(y);
}

void OnePole::setCutoff(double hz) {
    // 1000 Hz gives 1 - exp(-0.142) = 0.13, so each sample moves the output 13% of the way to the
    // input.
    m_a = static_cast<float>(1.0 - std::exp(-kTwoPi * std::clamp(hz, 1.0, kSampleRate * 0.49) / kSampleRate));
}

Reverb::Reverb(float roomSize, float damping, int spread) : m_feedback(roomSize), m_damping(damping) {
    // Freeverb's tunings, scaled from 44.1 kHz (the generator's rate).
    for (int length : {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617}) {
        m_combs.push_back(Comb{std::vector<float>(static_cast<size_t>(length + spread), 0.0f)});
    }
    for (int length : {556, 441, 341, 225}) {
        m_allPasses.push_back(AllPass{std::vector<float>(static_cast<size_t>(length + spread), 0.0f)});
    }
}

float Reverb::process(float x) {
    float out = 0.0f;
    const float input = x * 0.015f;
    for (auto& c : m_combs) {
        float y = c.buffer[c.index];
        // This low-pass sits inside the feedback loop, so high frequencies fade sooner than low
        // ones. The feedback has to stay below 1 for the tail to die away.
        c.store = y * (1.0f - m_damping) + c.store * m_damping;
        c.buffer[c.index] = input + c.store * m_feedback;
        c.index = (c.index + 1) % c.buffer.size();
        out += y;
    }
    for (auto& a : m_allPasses) {
        float b = a.buffer[a.index];
        a.buffer[a.index] = out + b * 0.5f;
        a.index = (a.index + 1) % a.buffer.size();
        out = b - out;
    }
    return out;
}

// Correction that rounds off a jump at the phase wrap, with dt the phase step per sample. It
// climbs from 0 to 1 just before the wrap, goes from -1 back to 0 just after it, and is 0
// elsewhere. dt has to stay below 0.5 or the two zones overlap.
float polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return static_cast<float>(t + t - t * t - 1.0);
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return static_cast<float>(t * t + t + t + 1.0);
    }
    return 0.0f;
}

float sawWave(double phase, double step) {
    return static_cast<float>(2.0 * phase - 1.0) - polyBlep(phase, step);
}

float pulseWave(double phase, double step, double duty) {
    float v = phase < duty ? 1.0f : -1.0f;
    v += polyBlep(phase, step);
    // Moves the falling edge at duty to phase 0, where polyBlep() expects it: with duty 0.25,
    // phase 0.1 becomes 0.85.
    double shifted = phase - duty;
    if (shifted < 0.0) {
        shifted += 1.0;
    }
    v -= polyBlep(shifted, step);
    return v;
}

float triangleWave(double phase) {
    return static_cast<float>(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
}

float adsr(double t, double holdSeconds, double attack, double decay, double sustain, double release) {
    if (t < 0.0) {
        return 0.0f;
    }
    auto held = [&](double time) {
        if (time < attack) {
            return time / attack;
        }
        if (time < attack + decay) {
            return 1.0 - (1.0 - sustain) * (time - attack) / decay;
        }
        return sustain;
    };
    if (t < holdSeconds) {
        return static_cast<float>(held(t));
    }
    // Release starts from the level actually reached, which avoids a jump on short notes: an
    // attack of 0.02 s held for 0.01 s fades from 0.5. release must be above zero.
    const double level = held(holdSeconds);
    const double r = (t - holdSeconds) / release;
    return r >= 1.0 ? 0.0f : static_cast<float>(level * (1.0 - r));
}

} // namespace genclips
