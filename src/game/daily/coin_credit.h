#pragma once

namespace eng {
class Label;
class Preferences;
} // namespace eng

namespace game {

/// Adds `coins` to the spendable balance ("COINS_IN_HAND" and its copy in memory) and saves at once,
/// together with whatever else is pending, as a purchase does. Writes the new balance into `label`
/// when there is one. Returns the new balance.
int creditCoins(eng::Preferences& prefs, int coins, eng::Label* label);

} // namespace game
