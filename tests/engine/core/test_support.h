/*
 * Gives the engine tests their common components, a registry that knows them and a way to run
 * frames. Recorder writes its hooks and calls into one journal, which a test clears, fills by
 * running the engine and then compares. The journal and the registry are single objects for the
 * whole process, so what one test leaves there is seen by the next.
 */
#pragma once
#include "engine/core/engine.h"
#include "engine/core/registry.h"

#include <string>
#include <vector>

namespace testing_support {

/// Records every lifecycle hook, as "Name.hook".
inline std::vector<std::string>& journal() {
    // A static inside an inline function is one object across all source files that include this
    // header, so they write to the same list.
    static std::vector<std::string> j;
    return j;
}

class Recorder : public eng::Component {
public:
    std::string label = "r";
    int counter = 0;
    eng::ObjectRef other;

    void onCreated() override { journal().push_back(label + ".created"); }
    void onEnabled() override { journal().push_back(label + ".enabled"); }
    void onDisabled() override { journal().push_back(label + ".disabled"); }
    void onStart() override { journal().push_back(label + ".start"); }
    void onUpdate() override { journal().push_back(label + ".update"); }
    void onLateUpdate() override { journal().push_back(label + ".late"); }
    void onPhysicsStep() override { journal().push_back(label + ".physics"); }
    void onDestroyed() override { journal().push_back(label + ".destroyed"); }

    void Ping() { journal().push_back(label + ".Ping"); }
    // Adds the counter so that the result depends on the instance called: with counter 5, Add(1,
    // 2) gives 8.
    int Add(int a, int b) { return a + b + counter; }

    static void describe(eng::TypeBuilder<Recorder>& t) {
        t.name("Recorder").field("label", &Recorder::label).field("counter", &Recorder::counter);
        t.field("other", &Recorder::other).op("Ping", &Recorder::Ping).op("Add", &Recorder::Add);
    }
};

/// A component with only an every-frame hook (for the per-frame cost benchmark too).
class Ticker : public eng::Component {
public:
    int ticks = 0;
    void onUpdate() override { ++ticks; }
    static void describe(eng::TypeBuilder<Ticker>& t) { t.name("Ticker").field("ticks", &Ticker::ticks); }
};

// Carries fields of many kinds, among them references, a list, a vector and a colour, for tests
// that go through described fields.
class Holder : public eng::Component {
public:
    eng::Ref<Recorder> recorder;
    std::vector<eng::ObjectRef> list;
    float speed = 1.5f;
    bool flag = false;
    glm::vec3 offset{0.0f};
    eng::Color32 tint;
    eng::TemplateRef prefab;
    static void describe(eng::TypeBuilder<Holder>& t) {
        t.name("Holder").field("recorder", &Holder::recorder).field("list", &Holder::list);
        t.field("speed", &Holder::speed).field("flag", &Holder::flag).field("offset", &Holder::offset);
        t.field("tint", &Holder::tint).field("prefab", &Holder::prefab);
    }
};

// Built on the first call and returned by reference, so a test file can add its own types; it must
// do so once per process, as a repeated add throws.
inline eng::Registry& testRegistry() {
    static eng::Registry r = [] {
        eng::Registry reg;
        reg.add<Recorder>();
        reg.add<Ticker>();
        reg.add<Holder>();
        return reg;
    }();
    return r;
}

constexpr double kFrame = 1.0 / 60.0;

inline void runFrames(eng::Engine& e, int n, double dt = kFrame) {
    for (int i = 0; i < n; ++i) {
        e.runFrame(dt);
    }
}

} // namespace testing_support
