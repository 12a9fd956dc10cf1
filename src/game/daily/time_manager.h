#pragma once
#include "engine/core/registry.h"
#include "engine/core/routine.h"

#include <string>
#include <string_view>

namespace eng {
struct WebResponse;
}

namespace game {

/// The current date and time of day as a web server tells them (so that changing the device's clock
/// advances nothing): one GET to the time source, whose "date" header is read, turned into local time
/// and kept as texts. The first instance survives every scene load; later copies remove their
/// object. A failed fetch stores nothing and is not retried by itself.
class TimeManager : public eng::Component {
public:
    /// Used when the edition names no "timeSource/url".
    static constexpr const char* kDefaultTimeSource = "https://www.google.com/";

    /// "MM-dd-yyyy/HH:mm:ss" in local time; empty before the first success.
    std::string _currentDateTime;
    /// The same text; the split into date and time works on this copy.
    std::string _timeData;
    /// "MM-dd-yyyy".
    std::string _currentDate;
    /// "HH:mm:ss", 24-hour clock.
    std::string _currentTime;
    /// Whether the fetch that ended last stored a time.
    bool lastFetchSucceeded = false;
    /// Fetches started and not yet ended.
    int fetchesRunning = 0;

    /// The live instance of an engine (the first one created, kept across scene loads), or null.
    static TimeManager* sharedInstance(const eng::Engine& engine);

    void onCreated() override;
    void onStart() override;

    /// Fetches the server time and refreshes the texts; await it. `succeeded`, when given, tells
    /// whether this fetch stored a time (it must outlive the routine: a local of the awaiting one).
    eng::Routine getTime(bool* succeeded = nullptr);
    std::string getCurrentTimeNow() const { return _currentTime; }
    /// The date as the number of its month, day and year digits ("12-18-2025" gives 12182025); 0
    /// before the first success.
    int getCurrentDateNow() const;

    /// The address asked: the edition's "timeSource/url", else the default.
    std::string timeSourceUrl() const;
    /// Stores the time of one answer; false (and nothing stored) when it carries no usable date.
    bool store(const eng::WebResponse& response);
    /// Stores the moment of one "date" header value; false when it does not fit the pattern.
    bool storeDateHeader(std::string_view value);

    static void describe(eng::TypeBuilder<TimeManager>& t);
};

} // namespace game
