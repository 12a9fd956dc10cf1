/*
 * Shared ground for the motion tests: a fixture that owns a filled type registry and an engine
 * built on it, and helpers that advance that engine in fixed steps. Tests create objects, start a
 * motion, call run or runSeconds, and then look at transforms, call counters or captured log
 * lines.
 */
#pragma once
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/motion/motion_types.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace motion_test {

// runSeconds converts with the same 60 frames per second, so the two must change together.
constexpr double kFrame = 1.0 / 60.0;

/// Counts calls of its operation "Done" (a tween's on-complete target).
class CompletionCounter : public eng::Component {
public:
    int calls = 0;
    void Done() { ++calls; }
    void Hide() {
        // Counted before the object is deactivated, so a test can see both effects of the one
        // call.
        ++calls;
        gameObject().setActive(false);
    }
    static void describe(eng::TypeBuilder<CompletionCounter>& t) {
        t.name("CompletionCounter").op("Done", &CompletionCounter::Done).op("Hide", &CompletionCounter::Hide);
    }
};

/// Collects the lines logged at warning level or above while it lives.
class LogCapture {
public:
    LogCapture() {
        // The callback holds this, so the capture must stay at its address until the destructor
        // removes the listener by its id.
        m_id = eng::Log::addListener([this](eng::LogLevel level, std::string_view text) {
            if (level >= eng::LogLevel::Warning) {
                // Stores a copy, since the view need not outlive the callback.
                lines.emplace_back(text);
            }
        });
    }
    ~LogCapture() { eng::Log::removeListener(m_id); }
    bool contains(const std::string& part) const {
        for (const std::string& l : lines) {
            if (l.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> lines;

private:
    int m_id = 0;
};

// Fills the registry in its constructor, so a member declared after one of these can use the types
// at once.
struct MotionRegistry {
    eng::Registry registry;
    MotionRegistry() {
        eng::registerMotionTypes(registry);
        registry.add<CompletionCounter>();
    }
};

/// An engine with the motion types and the repository's assets.
class MotionFixture : public ::testing::Test {
protected:
    // The source directory macro must expand to a string literal, because it is joined with
    // "/assets" at compile time.
    MotionFixture() { eng::Assets::setDirectories(BUSGAME_SOURCE_DIR "/assets", BUSGAME_GENERATED_DIR); }

    void run(int frames, double dt = kFrame) {
        for (int i = 0; i < frames; ++i) {
            engine.runFrame(dt);
        }
    }
    // Rounds to the nearest whole frame: 1.0 s gives 60 frames, and 0.33 s gives 19.8 + 0.5, cut
    // to 20.
    void runSeconds(double seconds) { run(static_cast<int>(seconds * 60.0 + 0.5)); }

    /// A path object whose children stand at `points` (world positions when it has no parent).
    eng::GameObject* makePathObject(const std::vector<glm::vec3>& points, eng::GameObject* parent = nullptr) {
        eng::GameObject* p = engine.createObject("Path", parent);
        for (size_t i = 0; i < points.size(); ++i) {
            eng::GameObject* w = engine.createObject("W" + std::to_string(i), p);
            w->transform().setLocalPosition(points[i]);
        }
        return p;
    }

    // Must stay above engine: members are built in declaration order, and the engine takes this
    // registry.
    MotionRegistry types;
    eng::Engine engine{types.registry};
};

// The tolerance bounds the straight distance between the points, not each coordinate, and 0 still
// accepts equal points.
inline testing::AssertionResult near3(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-4f) {
    if (glm::distance(a, b) <= tolerance) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within "
                                       << tolerance << " of (" << b.x << ", " << b.y << ", " << b.z << ")";
}

} // namespace motion_test
