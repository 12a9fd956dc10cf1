/*
 * Reads loosely typed Java values as C++ ones and gives bridge references an owner that releases
 * them. Reading a value as another kind gives a converted number or an empty default. A call on a
 * class or object wrapper goes to the bridge by name, and its result then takes one of two paths:
 * plain calls release a returned reference and answer null, while the object variants wrap it for
 * later release. A wrapper with no bridge or no reference skips the bridge and answers empty, so a
 * failed lookup can pass through a chain of calls.
 */
#include "engine/platform/android_bridge.h"

#include <fmt/format.h>

namespace eng {

namespace {
/// A result the caller keeps only as a value: an object reference in it is let go at once.
JavaValue dropRef(AndroidBridge& bridge, JavaValue v) {
    if (v.kind() == JavaValue::Kind::Ref) {
        // A JavaValue holds only the id and releases nothing itself, so the reference would leak
        // if it were dropped without this call.
        bridge.release(v.asRef());
        return {};
    }
    return v;
}
} // namespace

bool JavaValue::asBool() const {
    if (const bool* b = std::get_if<bool>(&m_value)) {
        return *b;
    }
    // Numbers are truncated first, so 0.5 becomes 0 and reads as false; null, text, references and
    // runnables also read as false.
    return asInt() != 0;
}

int64_t JavaValue::asInt() const {
    if (const int64_t* i = std::get_if<int64_t>(&m_value)) {
        return *i;
    }
    if (const double* d = std::get_if<double>(&m_value)) {
        // The cast cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<int64_t>(*d);
    }
    if (const bool* b = std::get_if<bool>(&m_value)) {
        return *b ? 1 : 0;
    }
    return 0;
}

double JavaValue::asDouble() const {
    if (const double* d = std::get_if<double>(&m_value)) {
        return *d;
    }
    return static_cast<double>(asInt());
}

std::string JavaValue::asString() const {
    const std::string* s = std::get_if<std::string>(&m_value);
    return s ? *s : std::string();
}

JavaRef JavaValue::asRef() const {
    const JavaRef* r = std::get_if<JavaRef>(&m_value);
    return r ? *r : JavaRef{};
}

JavaRunnable JavaValue::asRunnable() const {
    const JavaRunnable* r = std::get_if<JavaRunnable>(&m_value);
    return r ? *r : JavaRunnable{};
}

std::string JavaValue::describe() const {
    // kind() is the variant's index, so these cases hold only while Kind lists its members in the
    // same order as the variant's alternatives.
    switch (kind()) {
    case Kind::Null:
        return "null";
    case Kind::Bool:
        return asBool() ? "true" : "false";
    case Kind::Int:
        return std::to_string(asInt());
    case Kind::Double:
        return fmt::format("{}", asDouble());
    case Kind::String:
        return "\"" + asString() + "\"";
    case Kind::Ref:
        return "ref#" + std::to_string(asRef().id);
    case Kind::Runnable:
        return "runnable";
    }
    return "?";
}

// --- held references ------------------------------------------------------------------------------

HeldJavaRef& HeldJavaRef::operator=(HeldJavaRef&& other) noexcept {
    // Without this check a self-move would release the reference and then clear it.
    if (this != &other) {
        reset();
        m_bridge = other.m_bridge;
        m_ref = other.m_ref;
        // Leaves a single owner, so the source's destructor does not release the same id again.
        other.m_ref = {};
    }
    return *this;
}

void HeldJavaRef::reset() {
    if (m_bridge && m_ref) {
        m_bridge->release(m_ref);
    }
    m_ref = {};
}

JavaValue JavaClass::getStatic(const std::string& field) const {
    return m_bridge && m_ref ? dropRef(*m_bridge, m_bridge->getStatic(m_ref, field)) : JavaValue();
}

JavaObject JavaClass::getStaticObject(const std::string& field) const {
    if (!m_bridge || !m_ref) {
        return {};
    }
    // A null or plain result has no reference, so the object comes back empty and its own calls
    // return null.
    return JavaObject(*m_bridge, m_bridge->getStatic(m_ref, field).asRef());
}

JavaValue JavaClass::callStatic(const std::string& method, const JavaArgs& args) const {
    return m_bridge && m_ref ? dropRef(*m_bridge, m_bridge->callStatic(m_ref, method, args)) : JavaValue();
}

JavaObject JavaClass::callStaticObject(const std::string& method, const JavaArgs& args) const {
    if (!m_bridge || !m_ref) {
        return {};
    }
    return JavaObject(*m_bridge, m_bridge->callStatic(m_ref, method, args).asRef());
}

JavaObject JavaObject::create(AndroidBridge& bridge, const std::string& className, const JavaArgs& args) {
    return JavaObject(bridge, bridge.newObject(className, args));
}

JavaValue JavaObject::call(const std::string& method, const JavaArgs& args) const {
    return m_bridge && m_ref ? dropRef(*m_bridge, m_bridge->call(m_ref, method, args)) : JavaValue();
}

JavaObject JavaObject::callObject(const std::string& method, const JavaArgs& args) const {
    if (!m_bridge || !m_ref) {
        return {};
    }
    return JavaObject(*m_bridge, m_bridge->call(m_ref, method, args).asRef());
}

JavaValue JavaObject::callStatic(const std::string& method, const JavaArgs& args) const {
    if (!m_bridge || !m_ref) {
        return {};
    }
    // Holds the class reference just for this call and releases it on return.
    JavaClass cls(*m_bridge, m_bridge->classOf(m_ref));
    return cls.callStatic(method, args);
}

} // namespace eng
