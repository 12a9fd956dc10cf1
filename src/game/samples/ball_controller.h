#pragma once
#include "engine/core/registry.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/draw_list.h"

#include <vector>

namespace eng {
class Collider;
}

namespace game {

/// The roll-a-ball demonstration: an on-screen pad (or the arrow keys) pushes the ball, the four
/// objects "Pick Up 1" .. "Pick Up 4" are collected by rolling into them, and a window offers a
/// new game when the last one is taken. Collected coins count on across new games.
class BallController : public eng::Component {
public:
    /// Force multiplier.
    float Speed = 10.0f;
    /// Pick-ups collected since the object started.
    int coinCount = 0;
    eng::Ref<eng::Rigidbody> rb;
    /// This physics step's input, each -1, 0 or 1: right (the engine's -X) and forward (+Z).
    float horizontalMovement = 0.0f;
    float verticalMovement = 0.0f;
    eng::PixelRect gameOverDialogBounds;
    bool gameOver = false;
    int pickUpsRemaining = 4;
    std::vector<eng::ObjectRef> pickUps;

    void onStart() override;
    void onPhysicsStep() override;
    void onGui() override;
    void onTriggerEnter(eng::Collider& other) override;

    /// A new game: four pick-ups, the ball back at (0, 0.5, 0); the coins stay.
    void ResetGame();
    /// The ball stops where it is.
    void Stop();

    static void describe(eng::TypeBuilder<BallController>& t);

private:
    void readKeys();
    void drawPad(glm::ivec2 screen);
    void drawGameOver(glm::ivec2 screen);
};

} // namespace game
