#pragma once
// Note-level instruments shared by the music loops and the jingles. Each adds one note or hit into a
// track at a start time in seconds; `pan` runs from -1 (left) to 1 (right).
#include "synth.h"

#include <initializer_list>

namespace genclips {

void kick(Track& t, double start, float velocity);
void snare(Track& t, double start, float velocity, float pan, Rng& rng);
/// Closed (short) or open (ringing) hi-hat.
void hiHat(Track& t, double start, float velocity, bool open, float pan, Rng& rng);
void shaker(Track& t, double start, float velocity, float pan, Rng& rng);
void crashCymbal(Track& t, double start, float velocity, float pan, Rng& rng);

/// Round synth bass: saw and sine with a plucked filter.
void bass(Track& t, double start, double seconds, double note, float velocity);
/// Bright pulse-wave lead with delayed vibrato.
void pulseLead(Track& t, double start, double seconds, double note, float velocity, float pan);
/// Soft flute-like lead: sine with a touch of breath.
void flute(Track& t, double start, double seconds, double note, float velocity, float pan, Rng& rng);
/// Short organ chord on the off-beat.
void organStab(Track& t, double start, double seconds, std::initializer_list<double> notes, float velocity,
               float pan);
/// Slow warm chord bed.
void pad(Track& t, double start, double seconds, std::initializer_list<double> notes, float velocity);
/// Wooden mallet note (marimba-like partials).
void marimba(Track& t, double start, double note, float velocity, float pan);
/// FM bell with a ringing tail of `decaySeconds`.
void bell(Track& t, double start, double note, float velocity, double decaySeconds, float pan);
/// Brass-like note: saw with a filter that opens on the attack.
void brass(Track& t, double start, double seconds, double note, float velocity, float pan);

} // namespace genclips
