// The packed form of JSON documents: every kind of value comes back as it went in (the same types,
// not only equal numbers), damaged or outdated bytes are refused instead of read, and the copies the
// build packed are those of the current scene and template files.
#include "engine/core/assets.h"
#include "engine/core/packed_json.h"
#include "support/temp_dir.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using eng::PackedJson;
using Json = nlohmann::json;

/// Same values of the same types all the way down (Json's == takes 5 and 5u and 5.0 as equal).
void expectIdentical(const Json& a, const Json& b, const std::string& path = "") {
    // A failing ASSERT leaves only this call; the callers further up go on comparing their other
    // members.
    ASSERT_EQ(a.type(), b.type()) << "at " << path;
    if (a.is_object()) {
        ASSERT_EQ(a.size(), b.size()) << "at " << path;
        auto ia = a.begin();
        // Both objects keep their keys sorted, so the iterators move in step. The size check above
        // keeps `ia` from running past its end.
        for (auto ib = b.begin(); ib != b.end(); ++ia, ++ib) {
            ASSERT_EQ(ia.key(), ib.key()) << "at " << path;
            expectIdentical(*ia, *ib, path + "/" + ia.key());
        }
    } else if (a.is_array()) {
        ASSERT_EQ(a.size(), b.size()) << "at " << path;
        for (size_t i = 0; i < a.size(); ++i) {
            expectIdentical(a[i], b[i], path + "/" + std::to_string(i));
        }
    } else if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        // Compares the bits, because == treats 0.0 and -0.0 as equal.
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "at " << path; // -0.0 stays -0.0
    } else {
        EXPECT_EQ(a, b) << "at " << path;
    }
}

const char* kEveryKind = R"({"null": null, "yes": true, "no": false, "negative": -9223372036854775808,
    "large": 18446744073709551615, "small": 0, "float": 0.1, "negativeZero": -0.0, "huge": 1e300,
    "empty": "", "text": "caf\u00e9 \u0000 with a NUL", "list": [1, -2, 3.5, "x", [], {}, [[null]]],
    "nested": {"b": {"c": [true, {"d": "deep"}]}, "a": 1}, "longKey_______________________________": 2})";

TEST(PackedJson, EveryKindOfValueComesBackAsItWasRead) {
    for (const char* text :
         {kEveryKind, "[]", "{}", "null", "3", "\"only a string\"", "[1e-320, 4.9e-324]"}) {
        SCOPED_TRACE(text);
        const Json doc = Json::parse(text);
        // Packing and unpacking both derive the key from the same text, as unpack refuses a key
        // that does not match.
        const auto packed = PackedJson::pack(doc, PackedJson::keyOf(text));
        ASSERT_TRUE(packed);
        const auto back = PackedJson::unpack(*packed, PackedJson::keyOf(text));
        ASSERT_TRUE(back);
        expectIdentical(doc, *back);
    }
}

TEST(PackedJson, WhatHasNoTextFormOrNestsTooDeepIsNotPacked) {
    // Binary values have no JSON text form, so pack refuses them both as the whole document and,
    // in the next line, deep inside one.
    EXPECT_FALSE(PackedJson::pack(Json::binary({1, 2, 3}), 1));
    EXPECT_FALSE(PackedJson::pack(Json{{"a", {1, Json::binary({1})}}}, 1));
    Json deep = 1;
    // The loop runs kMaxDepth + 1 times, so `deep` is one array too deep. `deep[0]` takes off the
    // outermost array and sits exactly on the limit.
    for (int i = 0; i <= PackedJson::kMaxDepth; ++i) {
        deep = Json::array({deep});
    }
    EXPECT_FALSE(PackedJson::pack(deep, 1));
    EXPECT_TRUE(PackedJson::pack(deep[0], 1));
}

TEST(PackedJson, DamagedOrOutdatedBytesAreRefused) {
    const std::string text = kEveryKind;
    const uint64_t key = PackedJson::keyOf(text);
    // Packed from a document whose root is an object; the offsets in the cases below rely on that.
    const std::string good = *PackedJson::pack(Json::parse(text), key);
    ASSERT_TRUE(PackedJson::unpack(good, key));
    // Made from another text, or from this one changed by a character.
    EXPECT_FALSE(PackedJson::unpack(good, key + 1));
    EXPECT_NE(PackedJson::keyOf(text + " "), key);
    // Cut short anywhere, or with bytes after the document.
    for (size_t n = 0; n < good.size(); ++n) {
        // Tries every shorter length, including zero, so a cut inside the header, a count or a
        // string is covered.
        EXPECT_FALSE(PackedJson::unpack(std::string_view(good).substr(0, n), key)) << n;
    }
    EXPECT_FALSE(PackedJson::unpack(good + '\0', key));
    // Each case overwrites one byte of a good copy. The document begins at offset 16, right after
    // the header, with its tag and then its count.
    struct Case {
        const char* what;
        size_t at;
        char byte;
    };
    const Case cases[] = {
        {"another magic", 0, 'X'},
        {"another version", 4, 9},
        {"an unknown tag", 16, 42},
        {"a count larger than the bytes left", 17, char(0xff)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        bad[c.at] = c.byte;
        EXPECT_FALSE(PackedJson::unpack(bad, key));
    }
    // Nesting deeper than any packer writes (a stack overflow otherwise), and a key given twice.
    std::string header = good.substr(0, 16);
    // The reused header carries the right key, so it must be the body that is refused, and by a
    // false result instead of unbounded recursion.
    EXPECT_FALSE(PackedJson::unpack(header + std::string(100000, char(7)) + std::string(1, char(0)), key));
    using namespace std::string_literals;
    // The s suffix makes a std::string that keeps the embedded zero bytes, where a plain literal
    // would end at the first one. The pieces are split because "a" and "b" are hex digits and
    // would be read as part of the \x escape before them.
    EXPECT_FALSE(PackedJson::unpack(header + "\x08\x02\x01"
                                             "a"
                                             "\x00"
                                             "\x01"
                                             "a"
                                             "\x00"s,
                                    key));
    // The same bytes with a different second key are accepted, which shows that the repeated key
    // alone caused the refusal above.
    EXPECT_TRUE(PackedJson::unpack(header + "\x08\x02\x01"
                                            "a"
                                            "\x00"
                                            "\x01"
                                            "b"
                                            "\x00"s,
                                   key));
}

/// Points the generated-assets folder elsewhere for a test and back at its end.
class GeneratedDirFixture : public testing::Test {
protected:
    // The current folders are saved by the initialisers before the body redirects the generated
    // one; the assets folder stays as it was.
    GeneratedDirFixture() : m_assets(eng::Assets::assetsDir()), m_generated(eng::Assets::generatedDir()) {
        eng::Assets::setDirectories(m_assets, m_dir.path().string());
    }
    // This body runs before the members are destroyed, so the old folder is back in place before
    // `m_dir` goes.
    ~GeneratedDirFixture() override { eng::Assets::setDirectories(m_assets, m_generated); }
    void writeCopy(const std::string& relative, const std::string& bytes) {
        // For "templates/a.json" this gives packed/templates/a.json.pack, the place where readCopy
        // is expected to look.
        const auto path = m_dir / ("packed/" + relative + ".pack");
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps newline bytes from being translated. The temporary stream closes at
        // the end of the statement, so the file is complete when this returns.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    testing_support::TempDir m_dir{"busgame-packed-json"};
    std::string m_assets, m_generated;
};

TEST_F(GeneratedDirFixture, ACopyIsReadOnlyWhenItWasMadeFromTheSameText) {
    const std::string text = R"({"format": 1, "root": {"name": "A"}})";
    EXPECT_FALSE(PackedJson::readCopy("templates/a.json", text)); // none made
    writeCopy("templates/a.json", *PackedJson::pack(Json::parse(text), PackedJson::keyOf(text)));
    const auto doc = PackedJson::readCopy("templates/a.json", text);
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["root"]["name"], "A");
    // The text was edited after the copy was made, or the copy was damaged.
    EXPECT_FALSE(PackedJson::readCopy("templates/a.json", R"({"format": 1, "root": {"name": "B"}})"));
    // Four bytes are shorter than the 16-byte header, so there is not even a whole key to compare.
    writeCopy("templates/a.json", "BGPJ");
    EXPECT_FALSE(PackedJson::readCopy("templates/a.json", text));
}

TEST(PackedJsonCopies, TheBuildsCopiesAreThoseOfTheCurrentFiles) {
    namespace fs = std::filesystem;
    const fs::path assets = BUSGAME_SOURCE_DIR "/assets";
    const fs::path packed = BUSGAME_GENERATED_DIR "/packed";
    int checked = 0;
    for (const char* folder : {"scenes", "templates"}) {
        for (const auto& entry : fs::directory_iterator(assets / folder)) {
            if (entry.path().extension() != ".json") {
                continue;
            }
            const std::string relative = std::string(folder) + "/" + entry.path().filename().string();
            SCOPED_TRACE(relative);
            const auto text = eng::Assets::readText(entry.path().string());
            ASSERT_TRUE(text);
            const auto bytes = eng::Assets::readText((packed / (relative + ".pack")).string());
            // ASSERT ends the test at the first file without a copy, as there would be no bytes to
            // unpack.
            ASSERT_TRUE(bytes) << "no packed copy: the build packs every scene and template file";
            // The key comes from the text as it is now, so a copy made before the last edit does
            // not match and unpack returns nothing.
            const auto doc = PackedJson::unpack(*bytes, PackedJson::keyOf(*text));
            ASSERT_TRUE(doc) << "the packed copy is older than the file";
            // The key shows only which text the copy was made from; this also compares the
            // contents with a fresh parse.
            expectIdentical(Json::parse(*text), *doc);
            ++checked;
        }
    }
    // Without this the test would pass with nothing compared if the folders held no JSON files.
    EXPECT_GT(checked, 1);
}

} // namespace
