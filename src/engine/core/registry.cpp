/*
 * Reads colours from scene-file JSON and answers lookups in the table of component types and
 * operations. Bad colour values throw FieldError, while lookups return null when nothing matches.
 * Field and operation searches climb from a type to its bases, and a call by name builds on them:
 * it finds the component's type, then the operation, then runs it and turns a FieldError into a
 * false result with a message.
 */
#include "engine/core/registry.h"

#include <cmath>

namespace eng {

namespace {
float channel(const Json& v) {
    if (!v.is_number()) {
        throw FieldError("expected colour channels as numbers");
    }
    // The value is not limited to 0 to 1 here.
    return readNumber<float>(v, false);
}

bool parseHex(const std::string& s, uint8_t out[4]) {
    if (s.size() != 7 && s.size() != 9) {
        return false;
    }
    if (s[0] != '#') {
        return false;
    }
    // Opaque unless a fourth pair overwrites it below.
    out[3] = 255;
    // Seven characters give three rounds and nine give four: "#FF8000" becomes 255, 128, 0 with
    // alpha 255. A bad digit can leave earlier channels written, so callers use the output only on
    // true.
    for (size_t i = 0; i * 2 + 1 < s.size(); ++i) {
        unsigned v = 0;
        for (int k = 0; k < 2; ++k) {
            char ch = s[1 + i * 2 + k];
            v <<= 4;
            if (ch >= '0' && ch <= '9') {
                v |= static_cast<unsigned>(ch - '0');
            } else if (ch >= 'a' && ch <= 'f') {
                v |= static_cast<unsigned>(ch - 'a' + 10);
            } else if (ch >= 'A' && ch <= 'F') {
                v |= static_cast<unsigned>(ch - 'A' + 10);
            } else {
                return false;
            }
        }
        out[i] = static_cast<uint8_t>(v);
    }
    return true;
}
} // namespace

void FieldCodec<Color>::fromJson(const Json& j, Color& c, LoadContext&) {
    if (j.is_string()) {
        uint8_t b[4];
        if (!parseHex(j.get<std::string>(), b)) {
            throw FieldError("expected a colour as \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]");
        }
        c = Color32{b[0], b[1], b[2], b[3]}.toColor();
        return;
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) {
        throw FieldError("expected a colour as \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]");
    }
    // All channels are converted before the assignment, so a bad one leaves the old colour in
    // place.
    c = {channel(j[0]), channel(j[1]), channel(j[2]), j.size() == 4 ? channel(j[3]) : 1.0f};
}

void FieldCodec<Color32>::fromJson(const Json& j, Color32& c, LoadContext&) {
    if (j.is_string()) {
        uint8_t b[4];
        if (!parseHex(j.get<std::string>(), b)) {
            throw FieldError("expected a colour as \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]");
        }
        c = {b[0], b[1], b[2], b[3]};
        return;
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) {
        throw FieldError("expected a colour as \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a] (0-255)");
    }
    auto ch = [](const Json& v) {
        // Only whole JSON numbers that fit a byte pass: 255 is taken, while 256, -1 and 128.0 are
        // refused.
        std::optional<uint8_t> channel = v.is_number_integer() ? json_number::as<uint8_t>(v) : std::nullopt;
        if (!channel) {
            throw FieldError("expected colour channels from 0 to 255");
        }
        return *channel;
    };
    c = {ch(j[0]), ch(j[1]), ch(j[2]), j.size() == 4 ? ch(j[3]) : uint8_t(255)};
}

const FieldInfo* TypeInfo::findField(std::string_view field) const {
    // Starting at the type itself lets its own field hide one of the same name in a base.
    for (const TypeInfo* t = this; t; t = t->base) {
        for (const FieldInfo& f : t->fields) {
            if (f.name == field) {
                return &f;
            }
        }
    }
    return nullptr;
}

const OpInfo* TypeInfo::findOp(std::string_view op) const {
    for (const TypeInfo* t = this; t; t = t->base) {
        for (const OpInfo& o : t->ops) {
            if (o.name == op) {
                return &o;
            }
        }
    }
    return nullptr;
}

const TypeInfo* Registry::find(std::string_view name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

const TypeInfo* Registry::typeOf(const Component& c) const {
    if (c.type()) {
        return c.type();
    }
    // The lookup uses the object's exact run-time type, so an unregistered subclass is not found
    // through its registered base.
    auto it = m_byType.find(std::type_index(typeid(c)));
    return it == m_byType.end() ? nullptr : it->second;
}

void Registry::addStatic(StaticOpInfo op) {
    // Growing the list may move its entries, so pointers from findStatic() must not be kept across
    // an addition.
    m_statics.push_back(std::move(op));
}

const StaticOpInfo* Registry::findStatic(std::string_view className, std::string_view name) const {
    for (const StaticOpInfo& s : m_statics) {
        // If two entries share class and name, the one added first is found.
        if (s.className == className && s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

bool Registry::call(Component& c, std::string_view op, std::span<const ArgValue> args, Json* result,
                    std::string* error) const {
    const TypeInfo* t = typeOf(c);
    const OpInfo* o = t ? t->findOp(op) : nullptr;
    if (!o) {
        if (error) {
            *error = "no operation '" + std::string(op) + "' on " + (t ? t->name : std::string("component"));
        }
        return false;
    }
    try {
        // Arguments are counted and converted before the method runs, so a bad argument leaves the
        // component untouched. The result is stored only on success.
        Json r = o->invoke(c, args);
        if (result) {
            *result = std::move(r);
        }
        return true;
    } catch (const FieldError& e) {
        if (error) {
            *error = e.what();
        }
        return false;
    }
}

} // namespace eng
