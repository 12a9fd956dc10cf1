#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace eng;
using namespace testing_support;

namespace {

// Two engines number their slots alike, so a handle must know which engine it belongs to.
TEST(Handles, ResolveOnlyInTheEngineThatOwnsTheirTarget) {
    auto first = std::make_unique<Engine>(testRegistry());
    GameObject* a = first->createObject("A");
    auto* recorder = a->addComponent<Recorder>();
    ObjectRef objectRef(a);
    Ref<Recorder> recorderRef(recorder);
    Ref<Component> anyRef(recorder);

    // A second engine running now: the handles still reach the first engine's objects.
    auto second = std::make_unique<Engine>(testRegistry());
    GameObject* b = second->createObject("B");
    b->addComponent<Ticker>();
    second->runFrame(kFrame);
    ASSERT_EQ(Engine::current(), second.get());
    EXPECT_EQ(objectRef.get(), a);
    EXPECT_EQ(recorderRef.get(), recorder);
    EXPECT_EQ(anyRef.get(), recorder);

    // Once the first engine is gone they read as empty, not as what sits in the same slot elsewhere.
    first.reset();
    GameObject* c = second->createObject("C");
    c->addComponent<Recorder>();
    EXPECT_FALSE(objectRef);
    EXPECT_FALSE(recorderRef);
    EXPECT_FALSE(anyRef);
}

TEST(Handles, ARefNeverResolvesToAComponentOfAnotherType) {
    // The engine gone, its successor puts a component of another type in the very same slot.
    Ref<Recorder> stale;
    {
        Engine earlier(testRegistry());
        stale = earlier.createObject("A")->addComponent<Recorder>();
    }
    Engine later(testRegistry());
    auto* ticker = later.createObject("A")->addComponent<Ticker>();
    EXPECT_EQ(ticker->handle(), stale.handle()) << "the same slot and generation";
    EXPECT_EQ(stale.get(), nullptr);
}

TEST(Handles, EngineLocalStateEndsWithItsEngine) {
    struct Count {
        int value = 0;
    };
    {
        Engine e(testRegistry());
        e.local<Count>().value = 5;
        EXPECT_EQ(e.local<Count>().value, 5);
    }
    Engine e(testRegistry());
    EXPECT_EQ(e.local<Count>().value, 0);
}

} // namespace
