/*
 * Reads the time from the date header of a web answer and keeps it as local-time texts. The first
 * instance marks its object persistent on creation, and starting runs one fetch; other routines
 * can await getTime() for another. A fetch waits for the request, then passes the response through
 * store() to storeDateHeader(), which writes the four texts together. A failure on that path
 * leaves the earlier texts in place, so lastFetchSucceeded, not the texts, tells how the latest
 * fetch ended.
 */
#include "game/daily/time_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/http_date.h"
#include "engine/platform/web_requests.h"
#include "game/daily/server_time_text.h"

namespace game {

namespace {

/// Counts a fetch as running for as long as its routine lives (it may end early with its caller).
struct RunningFetch {
    // Held as a Ref because the manager can be destroyed during the request; the destructor then
    // finds null and skips the decrement.
    eng::Ref<TimeManager> manager;
    explicit RunningFetch(eng::Ref<TimeManager> m) : manager(m) {
        if (TimeManager* t = manager.get()) {
            ++t->fetchesRunning;
        }
    }
    ~RunningFetch() {
        if (TimeManager* t = manager.get()) {
            --t->fetchesRunning;
        }
    }
    // A copy would decrement the count a second time for a single increment.
    RunningFetch(const RunningFetch&) = delete;
    RunningFetch& operator=(const RunningFetch&) = delete;
};

eng::Routine fetchTime(eng::Ref<TimeManager> self, bool* succeeded) {
    // Set before the first exit, so each early co_return already reads as a failure to the
    // awaiting routine.
    if (succeeded) {
        *succeeded = false;
    }
    TimeManager* manager = self.get();
    if (!manager) {
        co_return;
    }
    eng::WebRequests* web = eng::WebRequests::of(manager->engine());
    if (!web) {
        eng::logWarning("TimeManager: this run has no web requests; the server time stays unknown");
        manager->lastFetchSucceeded = false;
        co_return;
    }
    eng::WebRequestOptions options = web->defaults();
    options.maxBodyBytes = 0; // only the headers matter
    eng::WebRequest request = web->get(manager->timeSourceUrl(), options);
    // Created after the early exits, which therefore never count, and kept in the coroutine frame
    // so that ending the routine during the wait still lowers the count.
    RunningFetch running(self);
    co_await request.completion();
    manager = self.get();
    if (!manager) {
        co_return; // the instance went away while the request ran
    }
    const bool stored = manager->store(request.response());
    manager->lastFetchSucceeded = stored;
    if (succeeded) {
        *succeeded = stored;
    }
}

} // namespace

TimeManager* TimeManager::sharedInstance(const eng::Engine& engine) {
    // The instance marks its object to survive scene loads, so it is found among the kept roots.
    for (eng::GameObject* root : engine.roots()) {
        // An instance already destroyed but still listed must not pass for the live one.
        if (root->isPersistent() && !root->isDestroyed()) {
            if (auto* manager = root->getComponentInChildren<TimeManager>(true)) {
                return manager;
            }
        }
    }
    return nullptr;
}

void TimeManager::onCreated() {
    TimeManager* current = sharedInstance(engine());
    // The result can be this very component when its object already sits under a kept root; only a
    // different instance makes this one a surplus copy.
    if (current && current != this) {
        engine().destroy(&gameObject());
        return;
    }
    engine().markPersistent(&gameObject());
}

void TimeManager::onStart() {
    startRoutine(getTime());
}

// Hands over a Ref instead of this, since the coroutine may resume after the instance is gone.
eng::Routine TimeManager::getTime(bool* succeeded) {
    return fetchTime(eng::Ref<TimeManager>(this), succeeded);
}

int TimeManager::getCurrentDateNow() const {
    return dateNumberOf(_currentDate).value_or(0);
}

std::string TimeManager::timeSourceUrl() const {
    return engine().configString("timeSource/url", kDefaultTimeSource);
}

bool TimeManager::store(const eng::WebResponse& response) {
    if (!response.completed) {
        eng::logWarning("TimeManager: the time source could not be reached ({}: {})",
                        eng::webErrorName(response.error), response.detail);
        return false;
    }
    // Redirect answers (3xx) pass too, as their date header serves equally well.
    if (response.status >= 400) {
        eng::logWarning("TimeManager: the time source answered with status {}", response.status);
        return false;
    }
    auto date = response.header("date");
    if (!date) {
        eng::logWarning("TimeManager: the time source's answer has no date header");
        return false;
    }
    return storeDateHeader(*date);
}

bool TimeManager::storeDateHeader(std::string_view value) {
    auto utc = eng::parseHttpDate(value);
    if (!utc) {
        eng::logWarning("TimeManager: the date header '{}' is not an HTTP date; nothing stored", value);
        return false;
    }
    auto local = toLocalDateTime(*utc);
    if (!local) {
        eng::logWarning("TimeManager: the date header '{}' has no local time here; nothing stored", value);
        return false;
    }
    // Nothing is written until both conversions have succeeded, so the texts never mix two
    // answers.
    _currentDateTime = formatServerDateTime(*local);
    _timeData = _currentDateTime;
    // The format puts a slash in each text: in "12-18-2025/18:05:09" it is at index 10, which
    // leaves "12-18-2025" before it and "18:05:09" after it.
    const size_t slash = _timeData.find('/');
    _currentDate = _timeData.substr(0, slash);
    _currentTime = _timeData.substr(slash + 1);
    return true;
}

void TimeManager::describe(eng::TypeBuilder<TimeManager>& t) {
    t.name("TimeManager")
        .field("_currentDateTime", &TimeManager::_currentDateTime)
        .field("_timeData", &TimeManager::_timeData)
        .field("_currentDate", &TimeManager::_currentDate)
        .field("_currentTime", &TimeManager::_currentTime)
        .field("lastFetchSucceeded", &TimeManager::lastFetchSucceeded)
        .field("fetchesRunning", &TimeManager::fetchesRunning);
    t.op("getCurrentTimeNow", &TimeManager::getCurrentTimeNow)
        .op("getCurrentDateNow", &TimeManager::getCurrentDateNow);
}

} // namespace game
