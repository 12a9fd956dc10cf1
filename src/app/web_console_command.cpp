/*
 * Registers a console command that checks its optional time limit and then has the console hold
 * while web requests are pending.
 */
#include "app/web_console_command.h"

#include "app/automation_console.h"
#include "engine/core/engine.h"
#include "engine/platform/web_requests.h"

#include <string>
#include <vector>

namespace app {

void addWebConsoleCommand(AutomationConsole& console, eng::Engine& engine) {
    // The handler keeps references to both objects, so console and engine must outlive the
    // command.
    console.addCommand("web-wait", [&console, &engine](const std::vector<std::string>& args) -> std::string {
        if (args.size() > 1) {
            return "usage: web-wait [SECONDS]";
        }
        double seconds = 15;
        if (!args.empty()) {
            nlohmann::json v = parseConsoleArgument(args[0]);
            // Zero and negative limits are refused like non-numbers: `web-wait 0` gets this
            // message and holds nothing.
            if (!v.is_number() || v.get<double>() <= 0) {
                return "web-wait needs a number of seconds, got '" + args[0] + "'";
            }
            seconds = v.get<double>();
        }
        eng::WebRequests* web = eng::WebRequests::of(engine);
        if (!web) {
            return "this run has no web requests";
        }
        console.holdWhile([web] { return web->pending() > 0; }, seconds,
                          "web requests still pending after " + std::to_string(seconds) + " s");
        return "";
    });
}

} // namespace app
