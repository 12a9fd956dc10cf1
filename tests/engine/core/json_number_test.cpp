/*
 * Checks that a JSON number converts to a C++ number type only if that type can hold it, and
 * otherwise gives an empty optional instead of a wrapped or cut-off value. A table of texts is
 * parsed and converted to int and float, and single cases cover the limits of other widths. The
 * last test follows the same rule through a registry call, where an argument that does not fit
 * fails the call and fills in an error text.
 */
#include "engine/core/json_number.h"
#include "engine/core/test_support.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

using namespace eng;
using namespace testing_support;

namespace {

// An empty optional means that the conversion must be refused.
struct NumberCase {
    const char* text; // as it would stand in a file or on a console line
    std::optional<int> asInt;
    std::optional<float> asFloat;
};

// Each text goes through nlohmann's parser, as every file and console argument does.
const NumberCase kCases[] = {
    {"7", 7, 7.0f},
    {"-2147483648", std::numeric_limits<int>::min(), -2147483648.0f},
    {"2147483647", std::numeric_limits<int>::max(), 2147483647.0f},
    {"2147483648", std::nullopt, 2147483648.0f},
    {"-2147483649", std::nullopt, -2147483649.0f},
    {"18446744073709551615", std::nullopt, 18446744073709551615.0f},
    {"1e2", 100, 100.0f},
    {"2.5", std::nullopt, 2.5f},
    {"1e300", std::nullopt, std::nullopt},
    {"-1e300", std::nullopt, std::nullopt},
    {"1e39", std::nullopt, std::nullopt},
    {"3e38", std::nullopt, 3e38f},
};

TEST(JsonNumber, ConvertsOnlyWhatTheTargetTypeHolds) {
    for (const NumberCase& c : kCases) {
        Json j = Json::parse(c.text);
        EXPECT_EQ(json_number::as<int>(j), c.asInt) << c.text;
        // A float has to cover the range but not every digit: 2147483647 is accepted although the
        // nearest float is 2147483648. 1e39 is refused because it lies beyond the largest float,
        // about 3.4e38.
        EXPECT_EQ(json_number::as<float>(j), c.asFloat) << c.text;
        EXPECT_EQ(json_number::problem<int>(j).empty(), c.asInt.has_value()) << c.text;
    }
    EXPECT_EQ(json_number::as<double>(Json::parse("1e300")), 1e300);
    EXPECT_EQ(json_number::as<uint8_t>(Json(256)), std::nullopt);
    EXPECT_EQ(json_number::as<uint8_t>(Json(-1)), std::nullopt);
    EXPECT_EQ(json_number::as<uint64_t>(Json(-1)), std::nullopt);
    EXPECT_EQ(json_number::as<int64_t>(Json::parse("9223372036854775807")), INT64_MAX);
    // This is 2^63, one more than the int64_t maximum, and the parser keeps it as an unsigned
    // integer. The next case exceeds the same limit as a floating-point value.
    EXPECT_EQ(json_number::as<int64_t>(Json::parse("9223372036854775808")), std::nullopt);
    EXPECT_EQ(json_number::as<int64_t>(Json::parse("9.3e18")), std::nullopt);
}

TEST(JsonNumber, NonFiniteAndNonNumbersAreRefused) {
    // JSON text cannot spell these values, so they are put into Json directly.
    for (double d : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(json_number::as<double>(Json(d)), std::nullopt);
        EXPECT_EQ(json_number::as<float>(Json(d)), std::nullopt);
        EXPECT_EQ(json_number::as<int>(Json(d)), std::nullopt);
    }
    EXPECT_EQ(json_number::as<int>(Json("7")), std::nullopt);
    EXPECT_EQ(json_number::as<int>(Json(true)), std::nullopt);
    EXPECT_EQ(json_number::as<int>(Json(2.0), false), std::nullopt) << "a file's whole-number field wants 2";
}

TEST(JsonNumber, OperationArgumentsOutOfTheParametersRangeAreRefusedWithTheValue) {
    Engine engine{testRegistry()};
    GameObject* o = engine.createObject("O");
    auto* r = o->addComponent<Recorder>();
    // Returns the sum, or nothing if the call failed; `error` then holds the reason.
    auto call = [&](const char* a, const char* b, std::string* error) {
        std::vector<ArgValue> args(2);
        args[0].value = Json::parse(a);
        args[1].value = Json::parse(b);
        Json result;
        bool ok = engine.registry().call(*r, "Add", args, &result, error);
        return ok ? std::optional<int>(result.get<int>()) : std::nullopt;
    };
    std::string error;
    EXPECT_EQ(call("2", "3", &error), 5);
    EXPECT_EQ(call("1e1", "3", &error), 13) << "a whole float is a whole number";
    EXPECT_EQ(call("1e300", "3", &error), std::nullopt);
    EXPECT_NE(error.find("from -2147483648 to 2147483647"), std::string::npos) << error;
    // The value appears as the JSON library prints it, 1e+300, not as it was typed.
    EXPECT_NE(error.find("1e+300"), std::string::npos) << error;
    EXPECT_EQ(call("2.5", "3", &error), std::nullopt);
    // 4294967296 is 2^32. Cut down to 32 bits it would become 0 and the call would wrongly return
    // 2.
    EXPECT_EQ(call("2", "4294967296", &error), std::nullopt);
}

} // namespace
