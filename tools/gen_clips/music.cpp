/*
 * Renders two looping tunes from note tables. Bar by bar the code turns beats into seconds and
 * adds notes to four stereo tracks of equal length, all of which wrap at the end. The lead then
 * gets its echo, the four are balanced into one mix, and a separate send track feeds the reverb.
 * Clipping and normalising set the final level, so they come last. Each tune has one seeded
 * generator, so the order of the calls that share it is part of the result.
 */
#include "music.h"

#include "instruments.h"

#include <cmath>
#include <vector>

namespace genclips {
namespace {

struct Note {
    double beat;  ///< start within its bar
    double beats; ///< length
    int midi;
};

// Pitches are MIDI numbers, 60 being middle C. The chord needs at least three notes, as both tunes
// index 0 to 2 without a check.
struct Bar {
    int bassRoot;
    std::vector<int> chord; ///< voiced around middle C
    std::vector<Note> melody;
};

/// Feedback echo for the lead, in beats; applied over the looping track so echoes cross the seam.
void echo(Track& t, double delaySeconds, float feedback, float wet) {
    // Each channel gets its own delay line. The delay has to come to at least one frame, because
    // the index wraps modulo the buffer size.
    t.process([=](int channel) {
        // Left and right repeat at slightly different times for a little width.
        auto buffer = std::make_shared<std::vector<float>>(
            static_cast<size_t>(delaySeconds * kSampleRate * (channel == 0 ? 1.0 : 1.03)), 0.0f);
        // Shared pointers let the lambda change its state although its call operator is const, and
        // keep copies made by std::function on the same buffer.
        auto index = std::make_shared<size_t>(0);
        return [=](float x) {
            float& slot = (*buffer)[*index];
            const float delayed = slot;
            // The old value has to be read before this overwrites the slot. Feeding it back makes
            // the repeats fade: with feedback 0.3 and wet 0.28 they come at 0.28, 0.084 and 0.025
            // of the dry level.
            slot = x + delayed * feedback;
            *index = (*index + 1) % buffer->size();
            return x + delayed * wet;
        };
    });
}

// Adds only the reverberated copy to the target and leaves the source untouched. The right
// channel's delay lines are 23 samples longer than the left's, so the two tails differ and sound
// wide.
void reverbInto(Track& target, const Track& source, float room, float damping, float wet) {
    Track wetTrack = source;
    wetTrack.process([=](int channel) {
        auto reverb = std::make_shared<Reverb>(room, damping, channel * 23);
        return [reverb](float x) { return reverb->process(x); };
    });
    target.mix(wetTrack, wet);
}

// Chord voicings and roots shared by the two tunes.
const std::vector<int> kC = {60, 64, 67}, kG = {59, 62, 67}, kAm = {60, 64, 69}, kF = {60, 65, 69},
                       kEm = {59, 64, 67}, kDm = {62, 65, 69}, kBb = {62, 65, 70}, kGm = {62, 67, 70};

} // namespace

Track gameplayMusic() {
    constexpr double bpm = 126.0; // 21000 samples a beat: bars fall on whole samples
    const double beat = 60.0 / bpm;
    const std::vector<Bar> bars = {
        {36, kC, {{0, .5, 67}, {.5, .5, 72}, {1, .5, 76}, {1.5, .5, 79}, {2, 1, 76}, {3, 1, 72}}},
        {43, kG, {{0, .5, 74}, {.5, .5, 79}, {1, 1, 83}, {2, .5, 81}, {2.5, .5, 79}, {3, 1, 74}}},
        {45, kAm, {{0, .5, 72}, {.5, .5, 76}, {1, 1, 81}, {2, .5, 79}, {2.5, .5, 76}, {3, 1, 72}}},
        {41, kF, {{0, 1, 81}, {1, .5, 79}, {1.5, .5, 77}, {2, 1, 76}, {3, 1, 74}}},
        {36, kC, {{0, .5, 67}, {.5, .5, 72}, {1, .5, 76}, {1.5, .5, 79}, {2, 1, 76}, {3, 1, 72}}},
        {43, kG, {{0, .5, 74}, {.5, .5, 79}, {1, 1, 83}, {2, .5, 81}, {2.5, .5, 79}, {3, 1, 74}}},
        {41, kF, {{0, .5, 77}, {.5, .5, 81}, {1, 1, 84}, {2, .5, 81}, {2.5, .5, 77}, {3, 1, 81}}},
        {43, kG, {{0, 1.5, 79}, {1.5, .5, 77}, {2, .5, 76}, {2.5, .5, 74}, {3, 1, 71}}},
        {41, kF, {{0, .5, 81}, {.5, .5, 81}, {1, .5, 81}, {1.5, .5, 79}, {2, 1, 77}, {3, 1, 72}}},
        {43, kG, {{0, .5, 83}, {.5, .5, 83}, {1, .5, 83}, {1.5, .5, 81}, {2, 1, 79}, {3, 1, 74}}},
        {40, kEm, {{0, .5, 79}, {.5, .5, 76}, {1, .5, 71}, {1.5, .5, 76}, {2, 1, 79}, {3, 1, 83}}},
        {45, kAm, {{0, 1.5, 84}, {1.5, .5, 83}, {2, 1, 81}, {3, 1, 76}}},
        {41, kF, {{0, .5, 77}, {.5, .5, 79}, {1, .5, 81}, {1.5, .5, 84}, {2, 1, 81}, {3, 1, 77}}},
        {43, kG, {{0, .5, 79}, {.5, .5, 81}, {1, .5, 83}, {1.5, .5, 86}, {2, 1, 83}, {3, 1, 79}}},
        {36, kC, {{0, 1, 84}, {1, .5, 79}, {1.5, .5, 76}, {2, 1, 72}, {3, 1, 76}}},
        {43, kG, {{0, 1, 74}, {1, 1, 79}, {2, .5, 71}, {2.5, .5, 72}, {3, 1, 74}}},
    };
    // 16 bars * 4 beats * 21000 samples = 1344000 frames. Rounding matters because beat is an
    // inexact fraction, and truncation could lose a frame.
    const size_t frames = static_cast<size_t>(std::lround(bars.size() * 4 * beat * kSampleRate));
    Track drums(frames, 2, true), keys(frames, 2, true), lead(frames, 2, true), low(frames, 2, true);
    Rng rng(0xB05A11);

    // Semitones above the bar's root: 12 is the octave, 7 the fifth. A C bar with root 36 plays
    // 36, 36, 48, 36, 43, 36, 48, 43.
    const int bassPattern[8] = {0, 0, 12, 0, 7, 0, 12, 7};
    for (size_t b = 0; b < bars.size(); ++b) {
        const Bar& bar = bars[b];
        const double t0 = static_cast<double>(b) * 4 * beat;
        for (int e = 0; e < 8; ++e) {
            bass(low, t0 + e * 0.5 * beat, 0.42 * beat, bar.bassRoot + bassPattern[e],
                 e % 2 == 0 ? 0.9f : 0.7f);
        }
        for (int k = 0; k < 4; ++k) {
            const auto& c = bar.chord;
            organStab(keys, t0 + (k + 0.5) * beat, 0.22 * beat, {double(c[0]), double(c[1]), double(c[2])},
                      0.55f, -0.35f);
        }
        // The lower two chord notes drop an octave and the top one stays, so C (60, 64, 67) is
        // played as 48, 52, 67.
        pad(keys, t0, 3.8 * beat,
            {double(bar.chord[0] - 12), double(bar.chord[1] - 12), double(bar.chord[2])}, 0.22f);
        // Playing 88% of the written length leaves a gap, so repeated pitches such as the three
        // 81s in the ninth bar are heard as separate notes.
        for (const Note& n : bar.melody) {
            pulseLead(lead, t0 + n.beat * beat, n.beats * beat * 0.88, n.midi, 0.55f, 0.15f);
        }

        // Drums: kick on 1 and 3 (and the "and" of 3), snare on 2 and 4, eighth hats, a fill every 4 bars.
        kick(drums, t0, 1.0f);
        kick(drums, t0 + 2 * beat, 0.95f);
        kick(drums, t0 + 2.5 * beat, 0.7f);
        snare(drums, t0 + beat, 0.75f, 0.05f, rng);
        snare(drums, t0 + 3 * beat, 0.75f, 0.05f, rng);
        for (int e = 0; e < 8; ++e) {
            const bool open = e == 7 && b % 2 == 1;
            hiHat(drums, t0 + e * 0.5 * beat, e % 2 == 1 ? 0.34f : 0.22f, open, 0.3f, rng);
        }
        // Bars 4, 8 and 12 get two sixteenths, the last bar four with velocities rising from 0.45
        // to 0.525. The first of those four lands on top of the regular snare at beat 3.
        if (b % 4 == 3) {
            const bool last = b + 1 == bars.size();
            for (double f :
                 last ? std::vector<double>{3.0, 3.25, 3.5, 3.75} : std::vector<double>{3.5, 3.75}) {
                snare(drums, t0 + f * beat, 0.45f + 0.1f * static_cast<float>(f - 3.0), -0.1f, rng);
            }
        }
        if (b == 0 || b == 8) {
            crashCymbal(drums, t0, 0.35f, -0.4f, rng);
        }
    }
    // Runs before the mixing below so that both the dry lead and its reverb send carry the
    // repeats. Three quarters of a beat is about 15750 samples on the left.
    echo(lead, 0.75 * beat, 0.3f, 0.28f);

    Track mix(frames, 2, true);
    mix.mix(drums, 0.85f);
    mix.mix(low, 0.55f);
    mix.mix(keys, 0.42f);
    mix.mix(lead, 0.5f);
    Track sends(frames, 2, true);
    sends.mix(keys, 0.4f);
    sends.mix(lead, 0.5f);
    sends.mix(drums, 0.15f);
    reverbInto(mix, sends, 0.78f, 0.4f, 0.35f);
    // softClip() first scales the mix to a peak of 1, so the gains above matter only relative to
    // each other. It also leaves the peak at 1, so normalize() has to follow it to set the final
    // 0.84.
    mix.softClip(1.4f);
    mix.normalize(0.84f);
    return mix;
}

Track menuMusic() {
    constexpr double bpm = 105.0; // 25200 samples a beat
    const double beat = 60.0 / bpm;
    const std::vector<int> arpF = {65, 69, 72, 77}, arpDm = {62, 65, 69, 74}, arpBb = {62, 65, 70, 74},
                           arpC = {64, 67, 72, 76}, arpGm = {62, 67, 70, 74}, arpAm = {64, 69, 72, 76};
    struct MenuBar {
        Bar bar;
        std::vector<int> arp;
    };
    const std::vector<MenuBar> bars = {
        {{41, kF, {{0, 1, 81}, {1, 1, 84}, {2, 1, 81}, {3, 1, 77}}}, arpF},
        {{38, kDm, {{0, 1, 77}, {1, 1, 81}, {2, 2, 74}}}, arpDm},
        {{34, kBb, {{0, 1, 74}, {1, 1, 77}, {2, 1.5, 82}, {3.5, .5, 81}}}, arpBb},
        {{36, kC, {{0, 2, 79}, {2, 1, 76}, {3, 1, 72}}}, arpC},
        {{41, kF, {{0, .5, 81}, {.5, .5, 82}, {1, 1, 84}, {2, 1, 81}, {3, 1, 77}}}, arpF},
        {{38, kDm, {{0, 1, 81}, {1, 1, 77}, {2, 1, 74}, {3, 1, 77}}}, arpDm},
        {{43, kGm, {{0, 1, 79}, {1, 1, 82}, {2, 1, 86}, {3, .5, 84}, {3.5, .5, 82}}}, arpGm},
        {{36, kC, {{0, 1, 81}, {1, 1, 79}, {2, 2, 76}}}, arpC},
        {{34, kBb, {{0, 1.5, 77}, {1.5, .5, 79}, {2, 1, 77}, {3, 1, 74}}}, arpBb},
        {{36, kC, {{0, 1.5, 76}, {1.5, .5, 77}, {2, 2, 79}}}, arpC},
        {{45, kAm, {{0, 1, 81}, {1, 1, 79}, {2, 1, 76}, {3, 1, 72}}}, arpAm},
        {{38, kDm, {{0, 1, 74}, {1, 1, 77}, {2, 2, 81}}}, arpDm},
        {{43, kGm, {{0, 1, 82}, {1, 1, 81}, {2, 1, 79}, {3, 1, 74}}}, arpGm},
        {{36, kC, {{0, 1, 76}, {1, 1, 79}, {2, 2, 84}}}, arpC},
        {{41, kF, {{0, 1.5, 81}, {1.5, .5, 79}, {2, 1, 77}, {3, 1, 72}}}, arpF},
        {{36, kC, {{0, 1, 76}, {1, 1, 79}, {2, 2, 72}}}, arpC},
    };
    const size_t frames = static_cast<size_t>(std::lround(bars.size() * 4 * beat * kSampleRate));
    Track drums(frames, 2, true), keys(frames, 2, true), lead(frames, 2, true), low(frames, 2, true);
    Rng rng(0x3E7B);

    // Indices into the bar's arpeggio, which therefore needs four notes. An F bar plays 65, 69,
    // 72, 77, 72, 69, 77, 69.
    const int arpOrder[8] = {0, 1, 2, 3, 2, 1, 3, 1};
    for (size_t b = 0; b < bars.size(); ++b) {
        const Bar& bar = bars[b].bar;
        const double t0 = static_cast<double>(b) * 4 * beat;
        // Root, fifth and octave at beats 0, 2 and 3.5: an F bar gives 41, 48 and 53. Each length
        // stops short of the next start.
        bass(low, t0, 1.7 * beat, bar.bassRoot, 0.9f);
        bass(low, t0 + 2 * beat, 1.2 * beat, bar.bassRoot + 7, 0.75f);
        bass(low, t0 + 3.5 * beat, 0.4 * beat, bar.bassRoot + 12, 0.6f);
        for (int e = 0; e < 8; ++e) {
            marimba(keys, t0 + e * 0.5 * beat, bars[b].arp[static_cast<size_t>(arpOrder[e])],
                    e % 2 == 0 ? 0.5f : 0.36f, e % 2 == 0 ? -0.4f : 0.4f);
        }
        pad(keys, t0, 3.85 * beat,
            {double(bar.chord[0] - 12), double(bar.chord[1] - 12), double(bar.chord[2] - 12)}, 0.3f);
        // Flute and bell share the lead track, so the echo and the reverb send below treat them
        // alike.
        for (const Note& n : bar.melody) {
            flute(lead, t0 + n.beat * beat, n.beats * beat * 0.92, n.midi, 0.5f, 0.1f, rng);
            if (b >= 8) {
                // Second half: a glockenspiel doubles the tune an octave up.
                bell(lead, t0 + n.beat * beat, n.midi + 12, 0.09f, 0.6, -0.2f);
            }
        }
        kick(drums, t0, 0.8f);
        kick(drums, t0 + 2.5 * beat, 0.6f);
        snare(drums, t0 + beat, 0.3f, 0.1f, rng);
        snare(drums, t0 + 3 * beat, 0.36f, 0.1f, rng);
        for (int e = 0; e < 8; ++e) {
            shaker(drums, t0 + e * 0.5 * beat, e % 2 == 1 ? 0.3f : 0.18f, 0.35f, rng);
        }
    }
    echo(lead, 0.5 * beat, 0.25f, 0.2f);

    Track mix(frames, 2, true);
    mix.mix(drums, 0.7f);
    mix.mix(low, 0.5f);
    mix.mix(keys, 0.5f);
    mix.mix(lead, 0.55f);
    Track sends(frames, 2, true);
    sends.mix(keys, 0.5f);
    sends.mix(lead, 0.6f);
    reverbInto(mix, sends, 0.82f, 0.35f, 0.4f);
    mix.softClip(1.3f);
    mix.normalize(0.8f);
    return mix;
}

} // namespace genclips
