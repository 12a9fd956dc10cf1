/*
 * Gives the render tests a complete engine without a window. The fixture wires registry, engine,
 * render system and null renderer together; its helpers add objects, run one frame and search the
 * resulting draw list by colour.
 */
#pragma once
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_system.h"
#include "engine/render/render_types.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace render_test {

constexpr double kFrame = 1.0 / 60.0;

/// An engine with the render types, an 800 x 600 null renderer and a render system added to it.
class RenderFixture : public ::testing::Test {
protected:
    // The render types are registered before the engine is built on the registry, and the system
    // comes last because it needs both engine and renderer.
    RenderFixture() {
        eng::Log::setConsoleEnabled(false);
        eng::registerRenderTypes(registry);
        engine = std::make_unique<eng::Engine>(registry);
        system = std::make_unique<eng::RenderSystem>(*engine, &renderer);
        engine->addSystem(system.get());
    }
    // Undoes the setup in reverse: the engine holds a plain pointer to the system, and the system
    // refers to the engine, so it is removed first and destroyed before the engine.
    ~RenderFixture() override {
        engine->removeSystem(system.get());
        system.reset();
        engine.reset();
        eng::Log::setConsoleEnabled(true);
    }

    eng::MeshRenderer* addRenderer(const std::string& name, glm::vec3 position, eng::Color color,
                                   const std::string& mesh = "box", eng::GameObject* parent = nullptr) {
        eng::GameObject* o = engine->createObject(name, parent);
        // A local position, so with a parent it is an offset from that parent.
        o->transform().setLocalPosition(position);
        auto* r = o->addComponent<eng::MeshRenderer>();
        r->setMesh(mesh);
        r->setColor(color);
        return r;
    }
    eng::Camera* addCamera(const std::string& name, glm::vec3 position, glm::vec3 lookAt) {
        eng::GameObject* o = engine->createObject(name);
        // The position is set first because the aim is worked out from it.
        o->transform().setPosition(position);
        o->transform().lookAt(lookAt);
        return o->addComponent<eng::Camera>();
    }
    /// The instances of the last built list that carry this colour.
    std::vector<eng::MeshInstance> instancesColored(const eng::Color& c) const {
        std::vector<eng::MeshInstance> out;
        for (const eng::MeshInstance& i : system->drawList().instances) {
            // Colours are compared exactly, so pass the same value that was set.
            if (i.color == c) {
                out.push_back(i);
            }
        }
        return out;
    }
    void frame() { engine->runFrame(kFrame); }

    eng::Registry registry;
    eng::NullRenderer renderer{{800, 600}};
    std::unique_ptr<eng::Engine> engine;
    std::unique_ptr<eng::RenderSystem> system;
};

inline const eng::Color kRed{1, 0, 0, 1};
inline const eng::Color kGreen{0, 1, 0, 1};
inline const eng::Color kBlue{0, 0, 1, 1};
inline const eng::Color kWhite{1, 1, 1, 1};

} // namespace render_test
