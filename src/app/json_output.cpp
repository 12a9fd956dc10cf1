/*
 * Writes a JSON value as one compact line, replacing invalid UTF-8 instead of throwing, and
 * flushes it before releasing the lock.
 */
#include "app/json_output.h"

#include <cstdio>
#include <mutex>

namespace app {

void printJsonLine(const nlohmann::ordered_json& line) {
    static std::mutex mutex;
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard lock(mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace app
