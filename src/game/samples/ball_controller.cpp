/*
 * Runs a small ball game from three callbacks that share the movement fields and gameOver. onGui
 * draws the pad and stores its presses, onPhysicsStep lets held keys override them, applies the
 * force and clears them, and onTriggerEnter counts pick-ups. When none remain, gameOver stops key
 * reading and replaces the pad with a window, whose buttons start a new game or just close it.
 */
#include "game/samples/ball_controller.h"

#include "engine/core/engine.h"
#include "engine/input/input_system.h"
#include "engine/physics/collider.h"
#include "engine/render/gui.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

/// Rounds to the nearest whole number, halves to the even one.
float roundEven(float v) {
    // Follows the current rounding mode; under the default one 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(v);
}

eng::GuiStyle withFont(eng::GuiStyle style, float size, float padding = -1.0f) {
    style.fontSize = size;
    // A negative padding keeps the skin's own; 0 is a real value and removes it.
    if (padding >= 0.0f) {
        style.padding = padding;
    }
    return style;
}

} // namespace

void BallController::onStart() {
    rb = eng::Ref<eng::Rigidbody>(getComponent<eng::Rigidbody>());
    pickUps.clear();
    for (int i = 1; i <= 4; ++i) {
        // The references are kept because ResetGame has to switch collected objects back on. The
        // list must be full before ResetGame runs below.
        pickUps.emplace_back(engine().find("Pick Up " + std::to_string(i)));
    }
    ResetGame();
}

void BallController::ResetGame() {
    pickUpsRemaining = 4;
    gameOver = false;
    transform().setPosition({0.0f, 0.5f, 0.0f});
    for (const eng::ObjectRef& p : pickUps) {
        if (eng::GameObject* o = p.get()) {
            o->setActive(true);
        }
    }
}

void BallController::Stop() {
    horizontalMovement = 0.0f;
    verticalMovement = 0.0f;
    if (eng::Rigidbody* body = rb.get()) {
        body->setVelocity(glm::vec3(0.0f));
        body->setAngularVelocity(glm::vec3(0.0f));
    }
}

void BallController::readKeys() {
    // Later tests win: with both up and down held the ball goes back, with both left and right it
    // goes right. An axis with no key held keeps what the pad stored.
    const eng::Input& in = eng::InputSystem::of(engine());
    if (in.keyHeld("up")) {
        verticalMovement = 1.0f;
    }
    if (in.keyHeld("down")) {
        verticalMovement = -1.0f;
    }
    if (in.keyHeld("left")) {
        horizontalMovement = -1.0f;
    }
    if (in.keyHeld("right")) {
        horizontalMovement = 1.0f;
    }
}

void BallController::onPhysicsStep() {
    if (!gameOver) {
        readKeys();
    }
    // The two axes are not normalised: forward and right at Speed 10 give (-10, 0, 10), a force of
    // about 14.1.
    if (eng::Rigidbody* body = rb.get()) {
        // Right is the engine's -X (its frames are right-handed with +Z forward).
        body->addForce(glm::vec3(-horizontalMovement, 0.0f, verticalMovement) * Speed);
    }
    // Input lasts for one step. A held pad button sets it again in onGui, so letting go ends the
    // push.
    horizontalMovement = 0.0f;
    verticalMovement = 0.0f;
}

void BallController::onTriggerEnter(eng::Collider& other) {
    eng::GameObject& o = other.gameObject();
    // Matches the text anywhere in the name, so numbered objects such as "Pick Up 3" count.
    if (o.name().find("Pick Up") != std::string::npos) {
        o.setActive(false);
        coinCount += 1;
        pickUpsRemaining -= 1;
        if (pickUpsRemaining == 0) {
            gameOver = true;
            Stop();
        }
    } else if (pickUpsRemaining == 0) {
        // Reached after Dismiss, when play goes on with nothing left to collect: entering another
        // trigger brings the window back.
        gameOver = true;
        Stop();
    }
}

void BallController::onGui() {
    const glm::ivec2 screen = eng::Gui::screenSize();
    eng::GuiStyle coins = withFont(eng::Gui::skin().label, roundEven(screen.y * 0.06f));
    coins.text = {0.0f, 1.0f, 0.0f, 1.0f};
    coins.horizontal = eng::TextAlign::End;
    coins.vertical = eng::TextAlign::End;
    // The rectangle is the whole screen, so the two End alignments put the text in the bottom
    // right corner. At a height of 1080 the font size is 64.8, rounded to 65.
    eng::Gui::label({0, 0, static_cast<float>(screen.x), static_cast<float>(screen.y)},
                    "Coins: " + std::to_string(coinCount), coins);
    if (!gameOver) {
        drawPad(screen);
    } else {
        drawGameOver(screen);
    }
}

void BallController::drawPad(glm::ivec2 screen) {
    // The pad is a three by three grid with the corners and centre empty. On a 1920 by 1080 screen
    // its side is 540, each cell is 180, and its top is at 1080 - 10 - 540 = 530.
    const float side = std::min(screen.x, screen.y) / 2.0f;
    const float third = side / 3.0f;
    const eng::GuiStyle style = withFont(eng::Gui::skin().button, roundEven(screen.y * 0.05f), 0.0f);
    // Button positions below are relative to this group, so they start from 0.
    eng::Gui::beginGroup({0.0f, screen.y - 10.0f - side, side, side});
    if (eng::Gui::repeatButton({third, 0, third, third}, "\u25B2", style)) {
        verticalMovement = 1.0f;
    }
    if (eng::Gui::repeatButton({0, third, third, third}, "\u25C0", style)) {
        horizontalMovement = -1.0f;
    }
    if (eng::Gui::repeatButton({2 * third, third, third, third}, "\u25B6", style)) {
        horizontalMovement = 1.0f;
    }
    if (eng::Gui::repeatButton({third, 2 * third, third, third}, "\u25BC", style)) {
        verticalMovement = -1.0f;
    }
    eng::Gui::endGroup();
}

void BallController::drawGameOver(glm::ivec2 screen) {
    const float w = static_cast<float>(screen.x), h = static_cast<float>(screen.y);
    const eng::PixelRect bounds{0.15f * w, 0.33f * h, 0.7f * w, 0.33f * h};
    // Font sizes are cut, not rounded: a height of 1080 gives 32 for the window and 21 for its
    // buttons.
    const eng::GuiStyle window = withFont(eng::Gui::skin().window, std::trunc(h * 0.03f));
    const eng::GuiStyle button = withFont(eng::Gui::skin().button, std::trunc(h * 0.02f));
    gameOverDialogBounds = eng::Gui::window(
        0, bounds,
        [&](int) {
            // Measured from the window's own corner, hence only the width and height of bounds are
            // used.
            const eng::PixelRect area{0.15f * bounds.width, 0.25f * bounds.height, 0.7f * bounds.width,
                                      0.55f * bounds.height};
            eng::Gui::beginGroup(area);
            const float half = area.height / 2.0f;
            // Each button gives up 2 pixels at the middle, which leaves a gap of 4 between them.
            if (eng::Gui::button({0, 0, area.width, half - 2.0f}, "Restart Game", button)) {
                ResetGame();
            }
            if (eng::Gui::button({0, half + 2.0f, area.width, half - 2.0f}, "Dismiss", button)) {
                // Only closes the window: pickUpsRemaining stays 0 and the collected objects stay
                // inactive.
                gameOver = false;
            }
            eng::Gui::endGroup();
        },
        "Game Over. Want to play again?", window);
}

void BallController::describe(eng::TypeBuilder<BallController>& t) {
    t.name("BallController")
        .field("Speed", &BallController::Speed)
        .field("coinCount", &BallController::coinCount);
    t.field("horizontalMovement", &BallController::horizontalMovement)
        .field("verticalMovement", &BallController::verticalMovement);
    t.field("gameOver", &BallController::gameOver)
        .field("pickUpsRemaining", &BallController::pickUpsRemaining)
        .field("pickUps", &BallController::pickUps);
    t.op("ResetGame", &BallController::ResetGame).op("Stop", &BallController::Stop);
}

} // namespace game
