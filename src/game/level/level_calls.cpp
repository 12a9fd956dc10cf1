/*
 * Passes an advertisement request, given as a name, first to the registered listeners and then
 * through a fixed table to the matching static function of AdInitializer. The listener list, the
 * id counter and the set of reported names are function-local statics, so they last for the whole
 * process. Nothing here locks them, so requests and listener changes must not overlap between
 * threads.
 */
#include "game/level/level_calls.h"

#include "engine/core/log.h"
#include "game/ads/ad_initializer.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace game::LevelCalls {

namespace {

struct AdListener {
    int id;
    std::function<void(const std::string&)> fn;
};

std::vector<AdListener>& adListeners() {
    static std::vector<AdListener> listeners;
    return listeners;
}

int& nextListenerId() {
    static int id = 1;
    return id;
}

// Each missing operation is reported once per process, not at every request.
void warnOnce(const std::string& what) {
    static std::set<std::string> reported;
    if (reported.insert(what).second) {
        eng::logWarning("{} is not a level-play advertisement; the call is skipped", what);
    }
}

} // namespace

void requestAd(std::string_view op) {
    const std::string name(op);
    const auto listeners = adListeners(); // a listener may remove itself
    // Listeners run before the table lookup, so they also hear a name that the table does not
    // hold.
    for (const AdListener& l : listeners) {
        l.fn(name);
    }
    using Op = void (*)();
    static const std::map<std::string, Op, std::less<>> ops = {
        {"ShowBannerViewTopRightCorner", &AdInitializer::ShowBannerViewTopRightCorner},
        {"HideBannerView", &AdInitializer::HideBannerView},
        {"ShowRectAngleAdd", &AdInitializer::ShowRectAngleAdd},
        {"HideRectAngleAdd", &AdInitializer::HideRectAngleAdd},
        {"ShowGamePausedAdd", &AdInitializer::ShowGamePausedAdd},
        {"ShowGameFaillScreenAdd", &AdInitializer::ShowGameFaillScreenAdd},
        {"ShowGameCompleteScreenAdd", &AdInitializer::ShowGameCompleteScreenAdd},
        {"ShowBackToMainMenuScreenAdd", &AdInitializer::ShowBackToMainMenuScreenAdd},
    };
    auto it = ops.find(op);
    if (it == ops.end()) {
        warnOnce("AdInitializer." + name);
        return;
    }
    it->second();
}

// Ids start at 1 and only count up, so removing a listener does not free its id for a later one.
int addAdRequestListener(std::function<void(const std::string&)> listener) {
    const int id = nextListenerId()++;
    adListeners().push_back({id, std::move(listener)});
    return id;
}

// An id that is not in the list leaves it unchanged, so removing twice does nothing more.
void removeAdRequestListener(int id) {
    auto& list = adListeners();
    std::erase_if(list, [id](const AdListener& l) { return l.id == id; });
}

} // namespace game::LevelCalls
