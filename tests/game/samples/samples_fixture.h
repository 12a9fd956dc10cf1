#pragma once
#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/physics_system.h"
#include "engine/render/gui.h"
#include "game/samples/ball_controller.h"
#include "game/support/game_fixture.h"

#include <functional>
#include <memory>
#include <variant>

namespace samples_test {

/// The game's sample scene on Bullet physics, with an input system for the arrow keys and GUI
/// frames run by hand (headless runs draw no GUI).
class SamplesFixture : public game_test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        eng::Log::setConsoleEnabled(false);
        world = std::make_unique<eng::BulletPhysicsWorld>();
        physics = std::make_unique<eng::PhysicsSystem>(world.get());
        engine->addSystem(physics.get());
        engine->addSystem(&input);
    }
    void TearDown() override {
        engine->unloadSceneObjects();
        engine->removeSystem(&input);
        engine->removeSystem(physics.get());
        GameFixture::TearDown();
        physics.reset();
        world.reset();
        eng::Log::setConsoleEnabled(true);
    }
    void openSamples() {
        ASSERT_TRUE(scenes->loadSceneNow("SampleScene"));
        frames(2);
        ball = engine->findObjectOfType<game::BallController>();
        ASSERT_NE(ball, nullptr);
    }
    /// One GUI frame of every GUI hook on a screen of this size, with this pointer.
    eng::DrawList gui(glm::ivec2 screen, eng::GuiInput in = {}) {
        eng::DrawList list;
        eng::Gui::beginFrame(list, screen, in, &guiState);
        engine->runGuiHooks();
        eng::Gui::endFrame();
        return list;
    }
    /// Presses and releases the pointer at a point over two GUI frames.
    void click(glm::ivec2 screen, glm::vec2 at) {
        eng::GuiInput down;
        down.pointer = at;
        down.pointerDown = down.pointerHeld = true;
        gui(screen, down);
        eng::GuiInput up;
        up.pointer = at;
        up.pointerUp = true;
        gui(screen, up);
    }
    static std::vector<eng::UiText> texts(const eng::DrawList& list) {
        std::vector<eng::UiText> out;
        for (const auto& item : list.ui) {
            if (const auto* t = std::get_if<eng::UiText>(&item)) {
                out.push_back(*t);
            }
        }
        return out;
    }
    static const eng::UiText* textOf(const std::vector<eng::UiText>& all, const std::string& text) {
        for (const auto& t : all) {
            if (t.text == text) {
                return &t;
            }
        }
        return nullptr;
    }

    std::unique_ptr<eng::BulletPhysicsWorld> world;
    std::unique_ptr<eng::PhysicsSystem> physics;
    eng::InputSystem input;
    eng::GuiState guiState;
    game::BallController* ball = nullptr;
};

} // namespace samples_test
