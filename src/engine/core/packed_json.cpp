/*
 * Turns JSON documents into tagged bytes and back, and looks up the packed copy of a data file.
 * Packing writes a 16-byte header (mark, version, key), then walks the document recursively;
 * unpacking checks the header in the same order and rebuilds the tree. The two sides must change
 * together, since a value's layout is known only from its tag. A failed read sticks: later reads
 * give empty results, and the document is handed out only after a final check that nothing failed
 * and no bytes remain.
 */
#include "engine/core/packed_json.h"

#include "engine/core/assets.h"
#include "engine/core/log.h"

#include <cstring>
#include <filesystem>
#include <xxhash.h>

namespace eng {
namespace {

constexpr char kMagic[4] = {'B', 'G', 'P', 'J'};
// Stored in the header and also used as the seed of the key hash, so raising it turns away older
// copies. Raise it whenever the layout or the tag numbers change.
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = sizeof kMagic + sizeof(uint32_t) + sizeof(uint64_t);

// These numbers are written to the file, so their order is part of the format. {"a": [true]}
// becomes 8, 1, 1, 'a', 7, 1, 2: object, one member, key length, key, array, one element, true.
enum Tag : uint8_t { Null, False, True, Integer, Unsigned, Float, String, Array, Object };

using Json = nlohmann::json;

class Writer {
public:
    explicit Writer(std::string& out) : m_out(out) {}

    template <typename T>
    void fixed(T v) {
        // The bytes keep the machine's own order. On a machine of the other order the version
        // would not match, so the copy would be refused rather than misread.
        char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        m_out.append(b, sizeof(T));
    }
    void count(uint64_t n) {
        // Seven bits go into each byte, lowest first, with the top bit set while more follow: 300
        // is written as 0xAC 0x02, and 0 as one zero byte.
        while (n >= 0x80) {
            m_out.push_back(static_cast<char>(0x80 | (n & 0x7f)));
            n >>= 7;
        }
        m_out.push_back(static_cast<char>(n));
    }
    void text(const std::string& s) {
        count(s.size());
        m_out.append(s);
    }
    // On false the output still holds the bytes written so far, so the caller must drop it. Depth
    // is checked before the tag is written; the root has depth 0, and a value at depth 257 is
    // refused.
    bool value(const Json& j, int depth) {
        if (depth > PackedJson::kMaxDepth) {
            return false;
        }
        switch (j.type()) {
        case Json::value_t::null:
            tag(Null);
            return true;
        case Json::value_t::boolean:
            tag(j.get<bool>() ? True : False);
            return true;
        case Json::value_t::number_integer:
            tag(Integer);
            fixed(j.get<int64_t>());
            return true;
        case Json::value_t::number_unsigned:
            tag(Unsigned);
            fixed(j.get<uint64_t>());
            return true;
        case Json::value_t::number_float:
            tag(Float);
            fixed(j.get<double>());
            return true;
        case Json::value_t::string:
            tag(String);
            text(j.get_ref<const std::string&>());
            return true;
        case Json::value_t::array:
            tag(Array);
            count(j.size());
            for (const Json& e : j) {
                if (!value(e, depth + 1)) {
                    return false;
                }
            }
            return true;
        case Json::value_t::object:
            tag(Object);
            count(j.size());
            for (const auto& [k, v] : j.items()) {
                text(k);
                if (!value(v, depth + 1)) {
                    return false;
                }
            }
            return true;
        default: // binary values and the parser's "discarded" mark have no text form
            return false;
        }
    }

private:
    void tag(Tag t) { m_out.push_back(static_cast<char>(t)); }
    std::string& m_out;
};

/// Reads packed bytes; every read is checked against the end, and a failed one stops the rest.
class Reader {
public:
    // Keeps pointers into the bytes without copying them, so they must outlive the reader.
    explicit Reader(std::string_view bytes) : m_p(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_p == m_end; }

    template <typename T>
    T fixed() {
        // A failed read gives zero, which looks like a real value; ok() tells them apart.
        T v{};
        if (!need(sizeof(T))) {
            return v;
        }
        std::memcpy(&v, m_p, sizeof(T));
        m_p += sizeof(T);
        return v;
    }
    /// A length or element count: never more than the bytes left could hold (one byte per
    /// element at least), so a damaged count cannot make a huge allocation.
    size_t count() {
        uint64_t n = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (!need(1)) {
                return 0;
            }
            const auto b = static_cast<uint8_t>(*m_p++);
            n |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                // With 3 bytes left a count of 4 is refused here, before anyone reserves memory or
                // loops on it.
                if (n > static_cast<uint64_t>(m_end - m_p)) {
                    return fail();
                }
                return static_cast<size_t>(n);
            }
        }
        // Reached when ten bytes in a row all have the top bit set, so the number never ended.
        return fail();
    }
    std::string text() {
        const size_t n = count();
        // After a failed count n is 0, but need() still refuses because the failure is remembered.
        if (!need(n)) {
            return {};
        }
        std::string s(m_p, n);
        m_p += n;
        return s;
    }
    /// Reads one value into `out` (null before), built in place: no value is moved into its
    /// container after it was read.
    void value(Json& out, int depth) {
        if (depth > PackedJson::kMaxDepth || !need(1)) {
            fail();
            return;
        }
        switch (static_cast<uint8_t>(*m_p++)) {
        case Null:
            return;
        case False:
            out = false;
            return;
        case True:
            out = true;
            return;
        case Integer:
            out = fixed<int64_t>();
            return;
        case Unsigned:
            out = fixed<uint64_t>();
            return;
        case Float:
            out = fixed<double>();
            return;
        case String:
            out = text();
            return;
        case Array:
            array(out, depth);
            return;
        case Object:
            object(out, depth);
            return;
        default:
            fail();
            return;
        }
    }

private:
    void array(Json& out, int depth) {
        const size_t n = count();
        out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        // Reserving is bounded by the check in count(), and it keeps the finished elements from
        // being moved as the array grows.
        elements.reserve(n);
        for (size_t i = 0; i < n && m_ok; ++i) {
            value(elements.emplace_back(), depth + 1);
        }
    }
    void object(Json& out, int depth) {
        const size_t n = count();
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        for (size_t i = 0; i < n && m_ok; ++i) {
            // Keys come in the order the object keeps them: each goes in at the end.
            const size_t before = members.size();
            auto it = members.emplace_hint(members.end(), text(), nullptr);
            // The size stays the same when the key was already there. Going on would overwrite the
            // first value.
            if (members.size() == before) { // a key given twice: not what the packer writes
                fail();
                return;
            }
            value(it->second, depth + 1);
        }
    }
    bool need(size_t n) {
        if (!m_ok || static_cast<size_t>(m_end - m_p) < n) {
            fail();
            return false;
        }
        return true;
    }
    // Moving to the end leaves nothing to read, and the remembered flag stops the container loops.
    // The 0 lets count() return the failure directly.
    size_t fail() {
        m_ok = false;
        m_p = m_end;
        return 0;
    }

    const char* m_p;
    const char* m_end;
    bool m_ok = true;
};

} // namespace

uint64_t PackedJson::keyOf(std::string_view text) {
    return XXH3_64bits_withSeed(text.data(), text.size(), kVersion);
}

std::optional<std::string> PackedJson::pack(const Json& doc, uint64_t key) {
    std::string out(kMagic, sizeof kMagic);
    Writer w(out);
    w.fixed(kVersion);
    w.fixed(key);
    // A half-written document is dropped with the local string, so callers get either the whole
    // form or nothing.
    if (!w.value(doc, 0)) {
        return std::nullopt;
    }
    return out;
}

std::optional<Json> PackedJson::unpack(std::string_view bytes, uint64_t key) {
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    Reader r(bytes.substr(sizeof kMagic));
    // The reads must follow the order in which pack() wrote them; the key is read only once the
    // version matches.
    if (r.fixed<uint32_t>() != kVersion || r.fixed<uint64_t>() != key) {
        return std::nullopt;
    }
    Json doc;
    r.value(doc, 0);
    // Bytes left over after the root value also count as damage.
    if (!r.ok() || !r.atEnd()) {
        return std::nullopt;
    }
    return doc;
}

std::optional<Json> PackedJson::readCopy(const std::string& relative, std::string_view text) {
    const std::string path = Assets::generatedDir() + "/packed/" + relative + ".pack";
    std::error_code ec;
    // A file without a packed copy is normal, so nothing is logged. An error while looking counts
    // as absent instead of throwing.
    if (!std::filesystem::exists(path, ec)) {
        return std::nullopt;
    }
    auto bytes = Assets::readText(path);
    std::optional<Json> doc = bytes ? unpack(*bytes, keyOf(text)) : std::nullopt;
    if (!doc) {
        logInfo("{} is damaged or older than {}: reading the text", path, relative);
    }
    return doc;
}

} // namespace eng
