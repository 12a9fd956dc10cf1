#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace game {

/// Calls from level play into the ad mediator, which it reaches only by the mediator's registered
/// static operations: level play does not depend on how the mediator is built, and an operation that
/// is not registered is logged once and skipped.
namespace LevelCalls {

/// Calls the ad mediator's static operation `op` (no arguments, result ignored).
void requestAd(std::string_view op);

/// Hears every ad request, whether or not a mediator is registered (the console's event lines, tests).
/// Returns an id for removeAdRequestListener.
int addAdRequestListener(std::function<void(const std::string&)> listener);
void removeAdRequestListener(int id);

} // namespace LevelCalls

} // namespace game
