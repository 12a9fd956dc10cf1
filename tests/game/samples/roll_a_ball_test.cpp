/*
 * Plays the ball sample through a whole round: rolling by keys, collecting the pick-ups, the
 * game-over window, and restarting or dismissing it. The ball component holds the score and the
 * state, and the tests read it directly, while the window, the coin label and the pad are checked
 * through the texts of a GUI pass. A click or a held pointer is fed into such a pass at a position
 * worked out from the drawn rectangles or the screen size.
 */
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "samples_fixture.h"

namespace {

using samples_test::SamplesFixture;

class RollABall : public SamplesFixture {
protected:
    /// Puts the ball on each pick-up in turn until all are collected.
    void collectAll() {
        for (int i = 1; i <= 4; ++i) {
            eng::GameObject* p = engine->find("Pick Up " + std::to_string(i));
            ASSERT_NE(p, nullptr);
            // The ball is placed straight onto the pick-up, and the frames after it give physics
            // time to report the contact.
            ball->transform().setPosition(p->transform().position());
            frames(3);
        }
    }
};

TEST_F(RollABall, ArrowKeysPushTheBallRightAndForward) {
    openSamples();
    frames(30); // settles on the converted terrain
    const glm::vec3 start = ball->transform().position();
    EXPECT_NEAR(start.y, 0.5f, 0.1f) << "the ball rests on the terrain's mesh colliders";
    input.input().pressKey("up");
    input.input().pressKey("right");
    frames(60);
    input.input().releaseKey("up");
    input.input().releaseKey("right");
    // A difference from the settled position, so where the ball starts does not matter.
    const glm::vec3 moved = ball->transform().position() - start;
    EXPECT_GT(moved.z, 0.5f) << "forward is +Z";
    EXPECT_LT(moved.x, -0.5f) << "right is the engine's -X";
}

TEST_F(RollABall, TheLastPickUpEndsTheGameAndARestartKeepsTheCoins) {
    openSamples();
    collectAll();
    EXPECT_EQ(ball->coinCount, 4);
    EXPECT_EQ(ball->pickUpsRemaining, 0);
    EXPECT_TRUE(ball->gameOver);
    const glm::vec3 v = ball->rb->velocity();
    // Only sideways speed is measured, as gravity may still move the ball up or down.
    EXPECT_LT(glm::length(glm::vec2(v.x, v.z)), 1e-3f) << "the ball was stopped (it may still settle)";
    for (int i = 1; i <= 4; ++i) {
        // Collected pick-ups are switched off and not destroyed, which lets a restart bring them
        // back.
        EXPECT_FALSE(engine->findByPath("Pick Up " + std::to_string(i))->activeSelf());
    }

    const glm::ivec2 screen{1280, 720};
    // Kept in a variable because textOf returns pointers into it.
    const auto shown = texts(gui(screen));
    const eng::UiText* title = textOf(shown, "Game Over. Want to play again?");
    ASSERT_NE(title, nullptr) << "the game-over window";
    EXPECT_EQ(title->sizePx, 21.0f) << "720 x 0.03, truncated";
    // On 1280 x 720 the window starts 15% in (192) and is 70% wide (896); its top and its height
    // are both 33% of 720, or 237.6.
    EXPECT_EQ(ball->gameOverDialogBounds, (eng::PixelRect{192, 237.6f, 896, 237.6f}));
    EXPECT_EQ(textOf(shown, "\u25B2"), nullptr) << "no pad while the game is over";
    const eng::UiText* restart = textOf(shown, "Restart Game");
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->sizePx, 14.0f) << "720 x 0.02, truncated";

    click(screen, {restart->rect.x + restart->rect.width / 2, restart->rect.y + restart->rect.height / 2});
    EXPECT_FALSE(ball->gameOver);
    EXPECT_EQ(ball->pickUpsRemaining, 4);
    EXPECT_EQ(ball->coinCount, 4) << "coins are kept across games";
    EXPECT_EQ(ball->transform().position(), glm::vec3(0, 0.5f, 0));
    EXPECT_TRUE(engine->findByPath("Pick Up 1")->activeSelf());
    // Coins run on from 4 to 8, while the remaining count began again at 4.
    collectAll();
    EXPECT_EQ(ball->coinCount, 8);
}

TEST_F(RollABall, DismissClosesTheWindowWithoutANewGame) {
    openSamples();
    collectAll();
    const glm::ivec2 screen{1280, 720};
    const std::vector<eng::UiText> shown = texts(gui(screen));
    const eng::UiText* dismiss = textOf(shown, "Dismiss");
    ASSERT_NE(dismiss, nullptr);
    const glm::vec2 at{dismiss->rect.x + dismiss->rect.width / 2, dismiss->rect.y + dismiss->rect.height / 2};
    click(screen, at);
    EXPECT_FALSE(ball->gameOver);
    // Still 0, which shows that no new round began; a restart would have set it to 4.
    EXPECT_EQ(ball->pickUpsRemaining, 0);
    // With nothing left to collect, touching anything else ends it again.
    ball->onTriggerEnter(*engine->find("Terrain")->child(0)->getComponent<eng::Collider>());
    EXPECT_TRUE(ball->gameOver);
}

TEST_F(RollABall, ThePadAndTheCoinLabelAreSizedByTheScreen) {
    openSamples();
    const auto shown = texts(gui({1280, 775}));
    const eng::UiText* coins = textOf(shown, "Coins: 0");
    ASSERT_NE(coins, nullptr);
    EXPECT_EQ(coins->sizePx, 46.0f) << "775 x 0.06 = 46.5, to the even 46";
    EXPECT_EQ(coins->horizontal, eng::TextAlign::End);
    EXPECT_EQ(coins->vertical, eng::TextAlign::End);
    EXPECT_EQ(coins->color, (eng::Color{0, 1, 0, 1}));
    const eng::UiText* up = textOf(shown, "\u25B2");
    ASSERT_NE(up, nullptr);
    // Rounded to the nearest whole number, giving 39, unlike the window's texts, which are
    // truncated.
    EXPECT_EQ(up->sizePx, 39.0f) << "775 x 0.05 = 38.75";
    // The pad: 387.5 px square, its bottom 10 px above the screen's; the up button in its top middle.
    const float side = 775 / 2.0f, third = side / 3.0f;
    // The pad is a 3 x 3 grid with cells of about 129.2 px. The middle column's centre is x =
    // 193.75, and the top row's is y = 775 - 10 - 387.5 + 64.6, about 442.1.
    const glm::vec2 upCentre{third * 1.5f, 775 - 10 - side + third * 0.5f};
    eng::GuiInput hold;
    hold.pointer = upCentre;
    // Both flags are set, as in the first frame of a press: the pointer goes down and is held.
    hold.pointerDown = hold.pointerHeld = true;
    gui({1280, 775}, hold);
    EXPECT_EQ(ball->verticalMovement, 1.0f) << "held: this step pushes forward";
    EXPECT_EQ(ball->horizontalMovement, 0.0f);
}

} // namespace
