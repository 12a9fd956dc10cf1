#pragma once
#include "engine/platform/preferences.h"

#include <climits>
#include <map>
#include <optional>
#include <string>

namespace eng {

/// What each known key of a preferences store may hold, so that values read back from a damaged or
/// hostile file are brought into their meaning before anything uses them. Keys without a rule are
/// left as they are.
class PreferenceRules {
public:
    /// An int in min..max. Out of range it becomes the nearest bound, or `replacement` when given
    /// (for values whose neighbours mean something else, such as a 0/1 flag).
    PreferenceRules& integer(const std::string& key, int min = INT_MIN, int max = INT_MAX,
                             std::optional<int> replacement = std::nullopt);
    /// A text.
    PreferenceRules& text(const std::string& key);

    /// Corrects every value of `prefs` that breaks its rule, as a pending write (the next save
    /// repairs the file), and logs one warning per corrected key. An int held as a text that reads
    /// as a whole decimal number becomes that number; any other text under an int key is removed
    /// (it then reads as the key's default); an int under a text key becomes its decimal digits.
    /// Returns the number of corrected keys.
    int conform(Preferences& prefs) const;

private:
    struct Rule {
        bool isInt = true;
        int min = INT_MIN;
        int max = INT_MAX;
        std::optional<int> replacement;
    };
    bool conformInt(Preferences& prefs, const std::string& key, const PrefValue& value,
                    const Rule& rule) const;

    std::map<std::string, Rule> m_rules;
};

} // namespace eng
