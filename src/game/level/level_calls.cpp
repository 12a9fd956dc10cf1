#include "game/level/level_calls.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <set>
#include <utility>
#include <vector>

namespace game::LevelCalls {

namespace {

constexpr const char* kMediatorClass = "AdInitializer";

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
        eng::logWarning("{} is not available; the call is skipped", what);
    }
}

} // namespace

void requestAd(std::string_view op) {
    const std::string name(op);
    const auto listeners = adListeners(); // a listener may remove itself
    for (const AdListener& l : listeners) {
        l.fn(name);
    }
    eng::Engine* engine = eng::Engine::current();
    if (!engine) {
        return;
    }
    const eng::StaticOpInfo* info = engine->registry().findStatic(kMediatorClass, op);
    if (!info) {
        warnOnce(std::string(kMediatorClass) + "." + name);
        return;
    }
    try {
        info->invoke({});
    } catch (const std::exception& e) {
        eng::logError("{}.{} failed: {}", kMediatorClass, name, e.what());
    }
}

int addAdRequestListener(std::function<void(const std::string&)> listener) {
    const int id = nextListenerId()++;
    adListeners().push_back({id, std::move(listener)});
    return id;
}

void removeAdRequestListener(int id) {
    auto& list = adListeners();
    std::erase_if(list, [id](const AdListener& l) { return l.id == id; });
}

} // namespace game::LevelCalls
