// The HTTP date reader (the "date" header of the time source's answer) and what the daily reward makes
// of a date it read: any text either reads as a moment or gives nothing; a moment it gives has a
// local time whose stored text reads back as that very date (in the zone TZ names).
#include "fuzz_support.h"

#include "engine/platform/http_date.h"
#include "game/daily/server_time_text.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto moment = eng::parseHttpDate(fuzz::text(data, size));
    if (!moment) {
        return 0;
    }
    auto local = game::toLocalDateTime(*moment);
    if (!local || local->year > 9999) {
        return 0; // a five-digit local year has no four-digit text to check
    }
    const std::string stored = game::formatServerDateTime(*local);
    auto number = game::dateNumberOf(std::string_view(stored).substr(0, 10));
    if (!number) {
        std::abort(); // a stored date the daily reward could not read back
    }
    const game::CalendarDate date = game::decodeDateNumber(*number);
    if (date.year != local->year || date.month != local->month || date.day != local->day) {
        std::abort();
    }
    return 0;
}
