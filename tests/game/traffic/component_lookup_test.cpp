/*
 * Checks that kept component lookups and a cached reference never give a different answer from a
 * fresh getComponent or a plain Ref. The first test asks both lookups again after each change to
 * two objects' colliders, through adding, marking destroyed, freeing and replacing an object. The
 * second follows one reference across the same stages. Both depend on destroy only marking a
 * component, with runFrames then freeing it.
 */
#include "game/traffic/component_lookup.h"

#include "engine/physics/collider.h"
#include "game/support/game_fixture.h"
#include "game/traffic/footpathian.h"

#include <gtest/gtest.h>

namespace {

using game_test::gameRegistry;

// What the kept answers must match at every moment: a fresh getComponent, and a fresh Ref.
TEST(ComponentLookup, AnswersAsAFreshLookUpWhileComponentsComeAndGo) {
    eng::Engine engine(gameRegistry(), 7);
    eng::GameObject* car = engine.createObject("Car");
    eng::GameObject* other = engine.createObject("Other");
    game::ComponentLookup<eng::BoxCollider> boxes;
    game::CachedComponent<eng::BoxCollider> hullBox;
    // Only boxes is restarted before it is asked; hullBox gets no such call, so it has to notice
    // added, destroyed and freed components, and a change of object, by itself.
    auto agree = [&](eng::GameObject* o, const char* when) {
        SCOPED_TRACE(when);
        boxes.restart();
        EXPECT_EQ(boxes.of(*o), o->getComponent<eng::BoxCollider>());
        EXPECT_EQ(hullBox.of(*o), o->getComponent<eng::BoxCollider>());
    };
    agree(car, "none yet");
    auto* first = car->addComponent<eng::BoxCollider>();
    agree(car, "one added");
    boxes.restart();
    EXPECT_NE(boxes.of(*car), nullptr);
    auto* second = car->addComponent<eng::BoxCollider>();
    agree(car, "the first of two");
    agree(other, "another object, asked in between");
    agree(car, "the first object again");
    // Passes over several objects, in an order that changes from one pass to the next.
    auto* otherBox = other->addComponent<eng::BoxCollider>();
    // In the second pass other is asked first, where car was before, so an answer reused by its
    // place in the pass would wrongly give first instead of otherBox.
    for (const bool swapped : {false, true, false}) {
        SCOPED_TRACE(swapped ? "swapped" : "in order");
        boxes.restart();
        EXPECT_EQ(boxes.of(swapped ? *other : *car), swapped ? otherBox : first);
        EXPECT_EQ(boxes.of(swapped ? *car : *other), swapped ? first : otherBox);
    }
    // No frame runs before the next checks, so first is marked but not yet freed, and lookups must
    // already skip to second.
    engine.destroy(first);
    agree(car, "the first marked destroyed: the second");
    boxes.restart();
    EXPECT_EQ(boxes.of(*car), second);
    game_test::runFrames(engine, 1);
    agree(car, "the first freed");
    engine.destroy(second);
    game_test::runFrames(engine, 1);
    agree(car, "none left");
    boxes.restart();
    EXPECT_EQ(boxes.of(*car), nullptr);

    // An object made in a freed object's slot is a different object.
    engine.destroy(other);
    // This frame frees other before the newcomer is created; without it the slot could not be
    // reused.
    game_test::runFrames(engine, 1);
    eng::GameObject* newcomer = engine.createObject("Newcomer");
    newcomer->addComponent<eng::BoxCollider>();
    agree(newcomer, "a new object");
}

TEST(ComponentLookup, ACachedRefReadsEmptyOnceItsComponentIsFreed) {
    eng::Engine engine(gameRegistry(), 7);
    eng::GameObject* walker = engine.createObject("Walker");
    auto* marker = walker->addComponent<game::Footpathian>();
    game::CachedRef<game::Footpathian> cached;
    cached = marker;
    eng::Ref<game::Footpathian> plain(marker);
    EXPECT_EQ(cached.get(engine), marker);
    engine.destroy(marker);
    EXPECT_EQ(cached.get(engine), plain.get()) << "marked destroyed, it is still there until the frame ends";
    game_test::runFrames(engine, 1);
    EXPECT_EQ(plain.get(), nullptr);
    EXPECT_EQ(cached.get(engine), nullptr);

    // Even if this component lands where the freed one was, cached must stay empty until it is
    // assigned again.
    auto* again = walker->addComponent<game::Footpathian>();
    EXPECT_EQ(cached.get(engine), nullptr) << "a reference does not move to a new component";
    cached = again;
    EXPECT_EQ(cached.get(engine), again);
}

} // namespace
