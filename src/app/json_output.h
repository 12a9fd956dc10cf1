#pragma once
#include <nlohmann/json.hpp>

namespace app {

/// Prints one JSON object per line on standard output (the automation console's channel). Safe from
/// any thread; lines never interleave.
/// Keys print in the order given, "type" first.
void printJsonLine(const nlohmann::ordered_json& line);

} // namespace app
