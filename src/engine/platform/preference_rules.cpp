/*
 * Checks stored preferences against per-key rules and repairs those that do not fit. integer() and
 * text() fill the rule table, and conform() then walks the store, handing int keys to
 * conformInt(). Repairs go through the store's own setters and are not saved here, so the caller
 * decides when to save.
 */
#include "engine/platform/preference_rules.h"

#include "engine/core/log.h"

#include <charconv>

namespace eng {
namespace {

constexpr size_t kShownTextLength = 40;

/// A stored text as it appears in a log line: quoted, cut short, control characters escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size() && i < kShownTextLength; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The cast to unsigned char above keeps bytes from 0x80 up out of the control range, so
        // UTF-8 text passes unescaped.
        out += c < 0x20 || c == 0x7f || c == '"' ? fmt::format("\\x{:02x}", c) : std::string(1, text[i]);
    }
    return out + (text.size() > kShownTextLength ? "...\"" : "\"");
}

/// The int a text spells in decimal digits, held at the int range's ends when it is bigger.
std::optional<int> wholeNumber(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [last, error] = std::from_chars(text.data(), end, value);
    // from_chars takes no leading blank or plus sign, and stops at the first character that does
    // not fit, so "12abc", " 5" and "+5" are all refused.
    if (text.empty() || last != end) {
        return std::nullopt;
    }
    // On overflow from_chars still moves past all the digits, so "99999999999" gets through the
    // check above and ends as INT_MAX. The text is known not to be empty, so text[0] may be read.
    if (error == std::errc::result_out_of_range) {
        return text[0] == '-' ? INT_MIN : INT_MAX;
    }
    return error == std::errc() ? std::optional<int>(value) : std::nullopt;
}

} // namespace

PreferenceRules& PreferenceRules::integer(const std::string& key, int min, int max,
                                          std::optional<int> replacement) {
    // A later rule for the same key replaces the earlier one.
    m_rules[key] = Rule{true, min, max, replacement};
    return *this;
}

PreferenceRules& PreferenceRules::text(const std::string& key) {
    m_rules[key] = Rule{false, INT_MIN, INT_MAX, std::nullopt};
    return *this;
}

int PreferenceRules::conform(Preferences& prefs) const {
    int corrected = 0;
    // all() returns a map by value, so the loop walks a snapshot and may set or delete keys in the
    // store meanwhile.
    for (const auto& [key, value] : prefs.all()) {
        auto rule = m_rules.find(key);
        if (rule == m_rules.end()) {
            continue;
        }
        if (rule->second.isInt) {
            corrected += conformInt(prefs, key, value, rule->second) ? 1 : 0;
        } else if (const int* number = std::get_if<int>(&value)) {
            logWarning(
                "Saved preference \"{}\" held the number {} where a text belongs; using the text \"{}\"", key,
                *number, *number);
            prefs.setString(key, std::to_string(*number));
            ++corrected;
        }
    }
    return corrected;
}

bool PreferenceRules::conformInt(Preferences& prefs, const std::string& key, const PrefValue& value,
                                 const Rule& rule) const {
    int number = 0;
    std::string was;
    if (const int* stored = std::get_if<int>(&value)) {
        number = *stored;
        was = std::to_string(number);
    } else {
        const std::string& text = std::get<std::string>(value);
        std::optional<int> parsed = wholeNumber(text);
        if (!parsed) {
            logWarning(
                "Saved preference \"{}\" held the text {} where a number belongs; it is removed and reads "
                "as its default",
                key, quoted(text));
            prefs.deleteKey(key);
            return true;
        }
        number = *parsed;
        was = "the text " + quoted(text);
    }
    int fixed = number;
    if (number < rule.min || number > rule.max) {
        // With the range 0..1, a stored 7 becomes 1, or 0 if the replacement is 0.
        fixed = rule.replacement ? *rule.replacement : (number < rule.min ? rule.min : rule.max);
    }
    // A number that was in range but held as text still goes on to setInt: the text "5" is
    // rewritten as the int 5 and counts as corrected.
    if (fixed == number && std::holds_alternative<int>(value)) {
        return false;
    }
    logWarning("Saved preference \"{}\" held {}{}; using {}", key, was,
               fixed == number ? "" : fmt::format(", outside {}..{}", rule.min, rule.max), fixed);
    prefs.setInt(key, fixed);
    return true;
}

} // namespace eng
