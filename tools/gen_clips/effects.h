#pragma once
#include "synth.h"

namespace genclips {

// Interface sounds.
Track buttonClick();
Track coin();
Track checkpoint();
Track levelComplete();
Track levelFailed();
// The bus's doors: a pneumatic hiss and the clunk of the leaves reaching their stop.
Track doorOpen();
Track doorClose();
// The bus itself. The engine and the reverse beep loop seamlessly. The engine clip is a six-cylinder
// diesel idling at 750 rpm, so a playback pitch of rpm / 750 follows the engine speed.
Track busEngine();
Track busBrake();
Track busReverseBeep();
Track busGear();
Track busTurbo();
Track busCrash();
// Signals: the two-tone horn and one period of the turn indicator's tick-tock (it loops).
Track busHorn();
Track busIndicator();

} // namespace genclips
