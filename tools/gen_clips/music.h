#pragma once
#include "synth.h"

namespace genclips {

/// The main menu's loop: a relaxed tune in F major at 105 bpm, 16 bars (about 36.6 s), marimba
/// arpeggios, flute melody, pad, bass and light percussion.
Track menuMusic();
/// The driving loop: an upbeat tune in C major at 126 bpm, 16 bars (about 30.5 s), pulse lead, organ
/// off-beat stabs, pumping bass and a pop drum kit.
Track gameplayMusic();

} // namespace genclips
