#pragma once
#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/json_number.h"

#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace eng {

using Json = nlohmann::json;

/// A bad value in a scene file or an operation's arguments; the loader adds file, path and field.
struct FieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A mistake in the registration of the types (a name given twice, a base registered after a type
/// that names it): found when the program registers its types at start.
struct RegistryError : std::logic_error {
    using std::logic_error::logic_error;
};

/// What a field needs while its value is read from a scene file.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    /// Object at a "/"-separated path inside the file being loaded; throws FieldError when absent.
    virtual GameObject* resolveObject(const std::string& path) = 0;
    virtual bool templateExists(const std::string& name) = 0;
};

/// The name of a template file in assets/templates (without ".json"); checked at load.
struct TemplateRef {
    std::string name;
    bool empty() const { return name.empty(); }
};

/// An argument of a public operation: a JSON value or an object reference.
struct ArgValue {
    Json value;
    ObjectRef object;
    bool isObject = false;
};

/// A JSON value as text for a message: a number, text, true, false or null as written (bytes that are
/// not UTF-8, which a console argument may hold, as U+FFFD rather than making the conversion throw);
/// an array or object only by its kind and size, so a huge or deeply nested value cannot swamp the
/// message or the stack.
inline std::string jsonText(const Json& j) {
    if (j.is_array()) {
        return "an array of " + std::to_string(j.size());
    }
    if (j.is_object()) {
        return "an object of " + std::to_string(j.size()) + " key(s)";
    }
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

/// A number from a file or an argument as T; throws FieldError when it is no number, or one that T
/// does not hold (out of range, not finite, or fractional for a whole-number type). JSON floats with a
/// whole value count as whole numbers only where `wholeFloatsAllowed`.
template <typename T>
T readNumber(const Json& j, bool wholeFloatsAllowed) {
    std::string problem = json_number::problem<T>(j, wholeFloatsAllowed);
    if (!problem.empty()) {
        throw FieldError(problem + ", got " + jsonText(j));
    }
    return *json_number::as<T>(j, wholeFloatsAllowed);
}

/// Converts field values between C++ and scene-file JSON.
template <typename T, typename Enable = void>
struct FieldCodec;

template <>
struct FieldCodec<bool> {
    static Json toJson(bool v) { return v; }
    static void fromJson(const Json& j, bool& v, LoadContext&) {
        if (!j.is_boolean()) {
            throw FieldError("expected true or false");
        }
        v = j.get<bool>();
    }
};

template <typename T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static Json toJson(T v) { return v; }
    static void fromJson(const Json& j, T& v, LoadContext&) { v = readNumber<T>(j, false); }
};

template <typename T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static Json toJson(T v) { return v; }
    static void fromJson(const Json& j, T& v, LoadContext&) { v = readNumber<T>(j, false); }
};

template <typename T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static Json toJson(T v) { return static_cast<int>(v); }
    static void fromJson(const Json& j, T& v, LoadContext&) {
        v = static_cast<T>(readNumber<std::underlying_type_t<T>>(j, false));
    }
};

template <>
struct FieldCodec<std::string> {
    static Json toJson(const std::string& v) { return v; }
    static void fromJson(const Json& j, std::string& v, LoadContext&) {
        if (!j.is_string()) {
            throw FieldError("expected a text");
        }
        v = j.get<std::string>();
    }
};

template <int N>
struct FieldCodec<glm::vec<N, float, glm::defaultp>> {
    using V = glm::vec<N, float, glm::defaultp>;
    static Json toJson(const V& v) {
        Json a = Json::array();
        for (int i = 0; i < N; ++i) {
            a.push_back(v[i]);
        }
        return a;
    }
    static void fromJson(const Json& j, V& v, LoadContext&) {
        if (!j.is_array() || j.size() != N) {
            throw FieldError("expected an array of " + std::to_string(N) + " numbers");
        }
        for (int i = 0; i < N; ++i) {
            if (!j[i].is_number()) {
                throw FieldError("expected an array of " + std::to_string(N) + " numbers");
            }
            try {
                v[i] = readNumber<float>(j[i], false);
            } catch (const FieldError& e) {
                throw FieldError("[" + std::to_string(i) + "]: " + e.what());
            }
        }
    }
};

template <>
struct FieldCodec<Color> {
    static Json toJson(const Color& c) { return Json::array({c.r, c.g, c.b, c.a}); }
    static void fromJson(const Json& j, Color& c, LoadContext&);
};

template <>
struct FieldCodec<Color32> {
    static Json toJson(const Color32& c) { return Json::array({c.r, c.g, c.b, c.a}); }
    static void fromJson(const Json& j, Color32& c, LoadContext&);
};

template <>
struct FieldCodec<TemplateRef> {
    static Json toJson(const TemplateRef& t) { return t.name.empty() ? Json() : Json(t.name); }
    static void fromJson(const Json& j, TemplateRef& t, LoadContext& ctx) {
        if (j.is_null()) {
            t.name.clear();
            return;
        }
        if (!j.is_string()) {
            throw FieldError("expected a template name");
        }
        t.name = j.get<std::string>();
        if (!t.name.empty() && !ctx.templateExists(t.name)) {
            throw FieldError("missing template '" + t.name + "'");
        }
    }
};

template <>
struct FieldCodec<ObjectRef> {
    static Json toJson(const ObjectRef& r) {
        GameObject* o = r.get();
        return o ? Json(o->path()) : Json();
    }
    static void fromJson(const Json& j, ObjectRef& r, LoadContext& ctx) {
        if (j.is_null()) {
            r = ObjectRef();
            return;
        }
        if (!j.is_string()) {
            throw FieldError("expected an object path");
        }
        r = ObjectRef(ctx.resolveObject(j.get<std::string>()));
    }
};

template <typename T>
struct FieldCodec<Ref<T>> {
    static Json toJson(const Ref<T>& r) {
        T* c = r.get();
        return c ? Json(static_cast<Component*>(c)->gameObject().path()) : Json();
    }
    static void fromJson(const Json& j, Ref<T>& r, LoadContext& ctx) {
        if (j.is_null()) {
            r = Ref<T>();
            return;
        }
        if (!j.is_string()) {
            throw FieldError("expected an object path");
        }
        GameObject* o = ctx.resolveObject(j.get<std::string>());
        T* c = o->getComponent<T>();
        if (!c) {
            throw FieldError("object '" + j.get<std::string>() + "' has no component of the needed type");
        }
        r = Ref<T>(c);
    }
};

template <typename T>
struct FieldCodec<std::vector<T>> {
    static Json toJson(const std::vector<T>& v) {
        Json a = Json::array();
        for (const auto& e : v) {
            a.push_back(FieldCodec<T>::toJson(e));
        }
        return a;
    }
    static void fromJson(const Json& j, std::vector<T>& v, LoadContext& ctx) {
        if (!j.is_array()) {
            throw FieldError("expected an array");
        }
        std::vector<T> out(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            try {
                FieldCodec<T>::fromJson(j[i], out[i], ctx);
            } catch (const FieldError& e) {
                throw FieldError("[" + std::to_string(i) + "]: " + e.what());
            }
        }
        v = std::move(out);
    }
};

template <>
struct FieldCodec<std::vector<bool>> {
    static Json toJson(const std::vector<bool>& v) {
        Json a = Json::array();
        for (bool b : v) {
            a.push_back(b);
        }
        return a;
    }
    static void fromJson(const Json& j, std::vector<bool>& v, LoadContext&) {
        if (!j.is_array()) {
            throw FieldError("expected an array");
        }
        v.clear();
        for (const auto& e : j) {
            if (!e.is_boolean()) {
                throw FieldError("expected an array of true/false");
            }
            v.push_back(e.get<bool>());
        }
    }
};

/// Converts an operation's argument to the parameter's C++ type.
template <typename T, typename Enable = void>
struct ArgCodec {
    static T from(const ArgValue& a) {
        try {
            return a.value.get<T>();
        } catch (const Json::exception&) {
            throw FieldError("bad argument '" + jsonText(a.value) + "'");
        }
    }
};
template <>
struct ArgCodec<bool> {
    static bool from(const ArgValue& a) {
        if (a.value.is_boolean()) {
            return a.value.get<bool>();
        }
        if (a.value.is_number_integer()) {
            return a.value != 0;
        }
        throw FieldError("expected true or false, got '" + jsonText(a.value) + "'");
    }
};
template <typename T>
struct ArgCodec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static T from(const ArgValue& a) { return readNumber<T>(a.value, true); }
};
template <typename T>
struct ArgCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static T from(const ArgValue& a) {
        return static_cast<T>(readNumber<std::underlying_type_t<T>>(a.value, true));
    }
};
template <>
struct ArgCodec<std::string> {
    static std::string from(const ArgValue& a) {
        if (a.value.is_string()) {
            return a.value.get<std::string>();
        }
        return jsonText(a.value);
    }
};
template <>
struct ArgCodec<GameObject*> {
    static GameObject* from(const ArgValue& a) { return a.object.get(); }
};
template <>
struct ArgCodec<ObjectRef> {
    static ObjectRef from(const ArgValue& a) { return a.object; }
};

enum class ParamKind { Bool, Int, Float, String, Object, Other };

template <typename T>
constexpr ParamKind paramKindOf() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
        return ParamKind::Bool;
    } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
        return ParamKind::Int;
    } else if constexpr (std::is_floating_point_v<U>) {
        return ParamKind::Float;
    } else if constexpr (std::is_same_v<U, std::string>) {
        return ParamKind::String;
    } else if constexpr (std::is_same_v<U, GameObject*> || std::is_same_v<U, ObjectRef>) {
        return ParamKind::Object;
    } else {
        return ParamKind::Other;
    }
}

/// A check of one field's value as read from a file: what is wrong with it, or empty when it is fine.
template <typename F>
using FieldCheck = std::function<std::string(const F&)>;

/// What a component's check of its loaded values found wrong: the field and the problem.
struct FieldProblem {
    std::string field;
    std::string message;
};

struct FieldInfo {
    std::string name;
    std::function<Json(const Component&)> get;
    std::function<void(Component&, const Json&, LoadContext&)> set;
};

struct OpInfo {
    std::string name;
    std::vector<ParamKind> params;
    /// Throws FieldError on bad arguments; returns the operation's result (null for void).
    std::function<Json(Component&, std::span<const ArgValue>)> invoke;
};

struct StaticOpInfo {
    std::string className;
    std::string name;
    std::vector<ParamKind> params;
    std::function<Json(std::span<const ArgValue>)> invoke;
};

/// Self-description of a component type: its name, fields and public operations.
struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> factory;
    std::function<bool(const Component&)> isInstance;
    uint32_t hooks = 0;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    const TypeInfo* base = nullptr;
    /// Checks the values of a loaded component as a whole (fields that only make sense together);
    /// loading and validation refuse a file whose component it faults. Empty when the type has none.
    std::function<std::optional<FieldProblem>(const Component&)> check;

    const FieldInfo* findField(std::string_view field) const;
    const OpInfo* findOp(std::string_view op) const;
};

template <typename T>
class TypeBuilder;

/// The table of every component type and static operation the engine and the game expose.
class Registry {
public:
    /// Registers T as it describes itself. A name or a type given twice, or a base type that is not
    /// registered yet, throws RegistryError (and registers nothing).
    template <typename T>
    TypeInfo& add() {
        auto info = std::make_unique<TypeInfo>();
        info->factory = [] { return std::make_unique<T>(); };
        info->isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
        info->hooks = hookMaskOf<T>();
        TypeBuilder<T> builder(*this, *info);
        T::describe(builder);
        if (m_byType.count(std::type_index(typeid(T)))) {
            throw RegistryError("component type '" + info->name + "' is registered twice");
        }
        if (m_byName.count(info->name)) {
            throw RegistryError("two component types are named '" + info->name + "'");
        }
        TypeInfo& ref = *info;
        m_types.push_back(std::move(info));
        m_byName[ref.name] = &ref;
        m_byType[std::type_index(typeid(T))] = &ref;
        return ref;
    }

    const TypeInfo* find(std::string_view name) const;
    template <typename T>
    const TypeInfo* of() const {
        auto it = m_byType.find(std::type_index(typeid(T)));
        return it == m_byType.end() ? nullptr : it->second;
    }
    const TypeInfo* typeOf(const Component& c) const;
    const std::vector<std::unique_ptr<TypeInfo>>& types() const { return m_types; }

    void addStatic(StaticOpInfo op);
    template <typename R, typename... A>
    void addStatic(const std::string& className, const std::string& name, R (*fn)(A...));
    const StaticOpInfo* findStatic(std::string_view className, std::string_view name) const;
    const std::vector<StaticOpInfo>& statics() const { return m_statics; }

    /// Calls `op` on a component; returns false (and sets error) when the type has no such op or the
    /// arguments do not fit.
    bool call(Component& c, std::string_view op, std::span<const ArgValue> args, Json* result = nullptr,
              std::string* error = nullptr) const;

private:
    std::vector<std::unique_ptr<TypeInfo>> m_types;
    std::map<std::string, const TypeInfo*, std::less<>> m_byName;
    std::map<std::type_index, const TypeInfo*> m_byType;
    std::vector<StaticOpInfo> m_statics;
};

namespace detail {
template <typename T>
Json resultToJson(const T& v) {
    if constexpr (std::is_enum_v<T>) {
        return static_cast<int>(v);
    } else if constexpr (std::is_constructible_v<Json, T>) {
        return Json(v);
    } else {
        return Json();
    }
}
template <typename R, typename... A, typename F, size_t... I>
Json invokeWithArgs(F&& f, std::span<const ArgValue> args, std::index_sequence<I...>) {
    if (args.size() != sizeof...(A)) {
        throw FieldError("expected " + std::to_string(sizeof...(A)) + " argument(s), got " +
                         std::to_string(args.size()));
    }
    if constexpr (std::is_void_v<R>) {
        f(ArgCodec<std::remove_cvref_t<A>>::from(args[I])...);
        return Json();
    } else {
        return resultToJson(f(ArgCodec<std::remove_cvref_t<A>>::from(args[I])...));
    }
}
} // namespace detail

template <typename T>
class TypeBuilder {
public:
    TypeBuilder(Registry& registry, TypeInfo& info) : m_registry(registry), m_info(info) {}

    TypeBuilder& name(std::string n) {
        m_info.name = std::move(n);
        return *this;
    }
    /// Inherits the fields and operations of an already registered base type (RegistryError when the
    /// base is not registered yet: register it first).
    template <typename B>
    TypeBuilder& base() {
        m_info.base = m_registry.template of<B>();
        if (!m_info.base) {
            throw RegistryError("component type '" + m_info.name +
                                "' names a base type that is registered after it, or not at all");
        }
        return *this;
    }
    /// A field stored in a member of T (or of a base class of T).
    /// A field stored in a member of T (or of a base class of T). A value that `check` faults is
    /// refused as a bad field value, at load and in validation alike.
    template <typename F, typename C>
    TypeBuilder& field(const std::string& n, F C::*member, std::type_identity_t<FieldCheck<F>> check = {}) {
        static_assert(std::is_base_of_v<C, T>, "the member must belong to the type or a base of it");
        m_info.fields.push_back(FieldInfo{n,
                                          [member](const Component& c) {
                                              return FieldCodec<F>::toJson(
                                                  static_cast<const C&>(static_cast<const T&>(c)).*member);
                                          },
                                          [member, check](Component& c, const Json& j, LoadContext& ctx) {
                                              F& target = static_cast<C&>(static_cast<T&>(c)).*member;
                                              if (!check) {
                                                  FieldCodec<F>::fromJson(j, target, ctx);
                                                  return;
                                              }
                                              F v{};
                                              FieldCodec<F>::fromJson(j, v, ctx);
                                              throwIfFaulted(check, v);
                                              target = std::move(v);
                                          }});
        return *this;
    }
    /// A field read and written through accessors.
    template <typename F>
    TypeBuilder& property(const std::string& n, F (T::*getter)() const, void (T::*setter)(F),
                          std::type_identity_t<FieldCheck<F>> check = {}) {
        m_info.fields.push_back(FieldInfo{n,
                                          [getter](const Component& c) {
                                              return FieldCodec<F>::toJson(
                                                  (static_cast<const T&>(c).*getter)());
                                          },
                                          [setter, check](Component& c, const Json& j, LoadContext& ctx) {
                                              F v{};
                                              FieldCodec<F>::fromJson(j, v, ctx);
                                              throwIfFaulted(check, v);
                                              (static_cast<T&>(c).*setter)(v);
                                          }});
        return *this;
    }
    /// A check of the loaded component as a whole (see TypeInfo::check).
    TypeBuilder& check(std::function<std::optional<FieldProblem>(const T&)> fn) {
        m_info.check = [fn = std::move(fn)](const Component& c) { return fn(static_cast<const T&>(c)); };
        return *this;
    }
    template <typename R, typename C, typename... A>
    TypeBuilder& op(const std::string& n, R (C::*fn)(A...)) {
        static_assert(std::is_base_of_v<C, T>, "the operation must belong to the type or a base of it");
        m_info.ops.push_back(
            OpInfo{n, {paramKindOf<A>()...}, [fn](Component& c, std::span<const ArgValue> args) {
                       T& self = static_cast<T&>(c);
                       return detail::invokeWithArgs<R, A...>(
                           [&](auto&&... a) -> R { return (self.*fn)(std::forward<decltype(a)>(a)...); },
                           args, std::index_sequence_for<A...>{});
                   }});
        return *this;
    }
    template <typename R, typename C, typename... A>
    TypeBuilder& op(const std::string& n, R (C::*fn)(A...) const) {
        static_assert(std::is_base_of_v<C, T>, "the operation must belong to the type or a base of it");
        m_info.ops.push_back(
            OpInfo{n, {paramKindOf<A>()...}, [fn](Component& c, std::span<const ArgValue> args) {
                       const T& self = static_cast<const T&>(c);
                       return detail::invokeWithArgs<R, A...>(
                           [&](auto&&... a) -> R { return (self.*fn)(std::forward<decltype(a)>(a)...); },
                           args, std::index_sequence_for<A...>{});
                   }});
        return *this;
    }

private:
    template <typename F>
    static void throwIfFaulted(const FieldCheck<F>& check, const F& v) {
        if (check) {
            if (std::string problem = check(v); !problem.empty()) {
                throw FieldError(problem);
            }
        }
    }

    Registry& m_registry;
    TypeInfo& m_info;
};

template <typename R, typename... A>
void Registry::addStatic(const std::string& className, const std::string& name, R (*fn)(A...)) {
    addStatic(StaticOpInfo{className, name, {paramKindOf<A>()...}, [fn](std::span<const ArgValue> args) {
                               return detail::invokeWithArgs<R, A...>(
                                   [&](auto&&... a) -> R { return fn(std::forward<decltype(a)>(a)...); },
                                   args, std::index_sequence_for<A...>{});
                           }});
}

} // namespace eng
