/*
 * Checks when a listener on a transform hears that the transform moved. A move of the transform or
 * of an ancestor is told once, and then nothing more until acknowledgeMove arms the notice again.
 * MoveLog collects the notices in the order they come, and the tests compare their count and order
 * after changes at different places in the tree.
 */
#include "engine/core/engine.h"
#include "engine/core/registry.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

/// Notes every transform it is told of.
struct MoveLog : eng::TransformListener {
    std::vector<const eng::Transform*> told;
    void transformMoved(eng::Transform& t) override { told.push_back(&t); }
    // Compares addresses, so it counts the notices about this very transform and not those about
    // one with equal values.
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
    // Members are destroyed in reverse order, so the log goes before the engine. Unloading here
    // removes the watched transforms while their listener still exists.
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
    // The grandchild now hangs below Other through Child, so a move of its new ancestor has to
    // reach it.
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
    // The child's move above came while the first notice was unacknowledged and added nothing to
    // the count. Only this change, after the acknowledgement, brings it to 2.
    t.root->transform().setPosition({3, 3, 3});
    EXPECT_EQ(t.log.count(g), 2);
    g.setListener(nullptr);
    t.root->transform().setPosition({4, 4, 4});
    EXPECT_EQ(t.log.count(g), 2) << "an unset listener hears nothing";
}

} // namespace

namespace {

/// A parent with many children, of which a few are watched.
struct Family {
    eng::Registry registry;
    eng::Engine engine{registry};
    eng::GameObject* parent = engine.createObject("Parent");
    std::vector<eng::GameObject*> children;
    MoveLog log;
    explicit Family(int count) {
        for (int i = 0; i < count; ++i) {
            children.push_back(engine.createObject("Child" + std::to_string(i), parent));
        }
    }
    ~Family() { engine.unloadSceneObjects(); }
};

} // namespace

// Watches some children of one parent, moves the parent and expects the notices in sibling order.
// The watched indices are partly given out of order, such as 70, 2, 64, so that the order of
// setting listeners cannot pass for the order of the children.
TEST(TransformListener, WatchedChildrenAreToldInTheirOrderWhereverTheyStand) {
    struct Case {
        const char* name;
        int children;
        std::vector<int> watched;
        // Taking out a sibling shifts those behind it: with child 0 gone, children 6 and 8 stand
        // at 5 and 7, and the notices must still find them.
        int removedBefore; // a sibling taken out after the watched ones computed (-1: none)
    };
    const std::vector<Case> cases = {
        {"first few", 5, {3, 1}, -1},
        {"past the 64th", 80, {70, 2, 64}, -1},
        {"after an earlier sibling left", 10, {6, 8}, 0},
        {"after an earlier sibling left, past the 64th", 70, {65, 66}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Family f(c.children);
        std::vector<eng::Transform*> watched;
        for (int i : c.watched) {
            watched.push_back(&f.children[size_t(i)]->transform());
            watched.back()->setListener(&f.log); // computes its matrix
        }
        if (c.removedBefore >= 0) {
            f.children[size_t(c.removedBefore)]->transform().setParent(nullptr);
        }
        // Drops whatever was told during the setup, so that the list holds only the notices of the
        // parent's move.
        f.log.told.clear();
        f.parent->transform().setPosition({0, 4, 0});
        std::vector<const eng::Transform*> expected(watched.begin(), watched.end());
        // Sorted by the present sibling index, after the removal, and not by the numbers in the
        // case.
        std::sort(expected.begin(), expected.end(), [](const eng::Transform* a, const eng::Transform* b) {
            return a->siblingIndex() < b->siblingIndex();
        });
        EXPECT_EQ(f.log.told, expected) << "every watched child, once, in the children's order";
        for (eng::Transform* t : watched) {
            EXPECT_NEAR(t->position().y, 4.0f, 1e-5f);
            // Without this the second move of the parent would tell nobody, since each child would
            // still have a notice open.
            t->acknowledgeMove();
        }
        f.log.told.clear();
        f.parent->transform().setPosition({0, 7, 0});
        EXPECT_EQ(f.log.told.size(), watched.size()) << "and again after they acknowledged";
    }
}
