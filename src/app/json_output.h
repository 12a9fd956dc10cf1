#pragma once
#include <nlohmann/json.hpp>

namespace app {

/// Prints one JSON object per line on standard output (the automation console's channel). Safe from
/// any thread; lines never interleave.
void printJsonLine(const nlohmann::json& line);

} // namespace app
