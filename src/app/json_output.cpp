#include "app/json_output.h"

#include <cstdio>
#include <mutex>

namespace app {

void printJsonLine(const nlohmann::json& line) {
    static std::mutex mutex;
    // "type" first, so a reader (human or script) sees what the line is at once.
    std::string text;
    if (line.is_object() && line.contains("type")) {
        nlohmann::json rest = line;
        rest.erase("type");
        text = "{\"type\":" + line["type"].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::string body = rest.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (body.size() > 2) {
            text += "," + body.substr(1);
        } else {
            text += "}";
        }
    } else {
        text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    std::lock_guard lock(mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace app
