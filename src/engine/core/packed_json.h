#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

/// A JSON document in a compact binary form that reads several times faster than its text: every
/// value as a tag byte and its bytes (numbers as they are held, strings and containers with their
/// lengths), objects with their keys in the order they are kept. The build packs the large data files
/// (the town template is 590 KB of text), and the text stays the source: a packed copy carries the
/// key of the text it was made from, and a copy whose key differs from the text's is ignored.
class PackedJson {
public:
    /// Key of a JSON text (a hash of its bytes and of this form's version).
    static uint64_t keyOf(std::string_view text);
    /// The packed form of a document, under the key of the text it was read from. Binary values
    /// (which no JSON text holds) are not packed: nullopt.
    static std::optional<std::string> pack(const nlohmann::json& doc, uint64_t key);
    /// The document of packed bytes made under `key`; nullopt when the bytes are damaged, of another
    /// version, or were made from another text.
    static std::optional<nlohmann::json> unpack(std::string_view bytes, uint64_t key);
    /// The packed copy of the data file `relative` (as named among the assets) that the build made in
    /// the generated-assets folder, if there is one made from `text`. A damaged or outdated copy is
    /// logged and ignored: the caller reads the text.
    static std::optional<nlohmann::json> readCopy(const std::string& relative, std::string_view text);
    /// Deepest nesting unpacked (the packer writes no deeper documents): damaged bytes cannot
    /// overflow the stack.
    static constexpr int kMaxDepth = 256;
};

} // namespace eng
