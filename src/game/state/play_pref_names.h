#pragma once
#include <string>

namespace game {

/// Names the preference keys of the two numeric progress values. A key is the member's name looked
/// up by its numeric value; UNLOCK_LEVEL and UNLOCK_VEHICLE share 0, so both give "UNLOCK_VEHICLE"
/// (saved progress is stored under that key).
enum class PlayPrefNames : int { UNLOCK_LEVEL = 0, UNLOCK_VEHICLE = 0, COINS_IN_HAND = 2000 };

std::string prefKeyName(PlayPrefNames name);

} // namespace game
