#pragma once

namespace game {

/// The HUD's dialogs, by the numbers scene buttons and callers use.
enum class Dialogs { Objective = 0, Paused = 1, Failed = 2, Complete = 3, RateUs = 4 };

} // namespace game
