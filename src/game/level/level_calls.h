#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace game {

/// Level play's calls into the ad mediator, by the operation's name, in one place so that every
/// request can be heard (console event lines, tests).
namespace LevelCalls {

/// Calls the ad mediator's static operation `op` (one of the level-play moments, no arguments).
void requestAd(std::string_view op);

/// Hears every ad request before it is made.
/// Returns an id for removeAdRequestListener.
int addAdRequestListener(std::function<void(const std::string&)> listener);
void removeAdRequestListener(int id);

} // namespace LevelCalls

} // namespace game
