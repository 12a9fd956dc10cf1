#pragma once
#include "town_json.h"

#include <string>

namespace gentown {

/// Writes a template document with one object per line (children indented under their parent), so
/// the file is compact enough to load fast and still reads and diffs line by line. The same document
/// always gives the same bytes.
std::string writeTemplate(const Json& root);

} // namespace gentown
