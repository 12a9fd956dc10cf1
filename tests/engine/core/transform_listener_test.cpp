#include "engine/core/engine.h"
#include "engine/core/registry.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

/// Notes every transform it is told of.
struct MoveLog : eng::TransformListener {
    std::vector<const eng::Transform*> told;
    void transformMoved(eng::Transform& t) override { told.push_back(&t); }
    int count(const eng::Transform& t) const { return int(std::count(told.begin(), told.end(), &t)); }
};

struct Tree {
    eng::Registry registry;
    eng::Engine engine{registry};
    eng::GameObject* root = engine.createObject("Root");
    eng::GameObject* child = engine.createObject("Child", root);
    eng::GameObject* grandchild = engine.createObject("Grandchild", child);
    eng::GameObject* other = engine.createObject("Other");
    MoveLog log;
    ~Tree() { engine.unloadSceneObjects(); }
};

TEST(TransformListener, IsToldOnceOfEveryChangeUntilItAcknowledges) {
    Tree t;
    eng::Transform& g = t.grandchild->transform();
    g.setListener(&t.log);
    g.setLocalPosition({1, 0, 0});
    g.setLocalRotation(glm::angleAxis(0.5f, glm::vec3(0, 1, 0)));
    g.setLocalScale({2, 2, 2});
    EXPECT_EQ(t.log.count(g), 1) << "told once until acknowledged";
    g.acknowledgeMove();
    t.root->transform().setPosition({0, 5, 0});
    t.root->transform().setPosition({0, 6, 0});
    EXPECT_EQ(t.log.count(g), 2) << "an ancestor's move moves it";
    g.acknowledgeMove();
    EXPECT_NEAR(g.position().y, 6.0f, 1e-5f);
    t.child->transform().setParent(&t.other->transform());
    EXPECT_EQ(t.log.count(g), 3) << "re-parenting an ancestor";
    g.acknowledgeMove();
    t.other->transform().setPosition({3, 0, 0});
    EXPECT_EQ(t.log.count(g), 4);
    EXPECT_EQ(t.log.told.size(), 4u) << "nothing but the watched transform is told";
}

TEST(TransformListener, ChangesWhileNobodyComputedTheMatrixAreStillTold) {
    Tree t;
    eng::Transform& g = t.grandchild->transform();
    // The whole branch is dirty (never computed) when the listener comes: it is still told of the
    // next change of an ancestor, which finds the branch dirty already.
    t.root->transform().setPosition({1, 1, 1});
    g.setListener(&t.log);
    t.root->transform().setPosition({2, 2, 2});
    EXPECT_EQ(t.log.count(g), 1);
    // Acknowledged while an ancestor's change was pending: the next one is told too.
    t.child->transform().setPosition({0, 1, 0});
    g.acknowledgeMove();
    t.root->transform().setPosition({3, 3, 3});
    EXPECT_EQ(t.log.count(g), 2);
    g.setListener(nullptr);
    t.root->transform().setPosition({4, 4, 4});
    EXPECT_EQ(t.log.count(g), 2) << "an unset listener hears nothing";
}

} // namespace
