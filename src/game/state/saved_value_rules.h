#pragma once

namespace eng {
class Preferences;
class PreferenceRules;
} // namespace eng

namespace game {

/// What each of the game's preference keys may hold.
const eng::PreferenceRules& savedValueRules();

/// Brings the values read back from the store into their meaning, so a damaged or hostile save can
/// neither lock the player out nor break payments; each correction is logged once. Called once,
/// right after the store opens and before any game code reads it. Returns the corrections made.
int conformSavedValues(eng::Preferences& prefs);

} // namespace game
