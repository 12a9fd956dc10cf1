#include "engine/core/engine.h"
#include "engine/core/registry.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

glm::quat turn(float degrees, const glm::vec3& axis) {
    return glm::angleAxis(glm::radians(degrees), axis);
}

/// Root (turned about Y, placed) > Parent (turned about X) > Leaf (turned about Z), and a turned Other.
struct Chain {
    eng::Registry registry;
    eng::Engine engine{registry};
    eng::GameObject* root = engine.createObject("Root");
    eng::GameObject* parent = engine.createObject("Parent", root);
    eng::GameObject* leaf = engine.createObject("Leaf", parent);
    eng::GameObject* other = engine.createObject("Other");
    Chain() {
        root->transform().setLocalRotation(turn(30, {0, 1, 0}));
        parent->transform().setLocalRotation(turn(20, {1, 0, 0}));
        leaf->transform().setLocalRotation(turn(10, {0, 0, 1}));
        other->transform().setLocalRotation(turn(90, {0, 0, 1}));
        root->transform().setLocalPosition({1, 2, 3});
        parent->transform().setLocalPosition({0, 0, 4});
        leaf->transform().setLocalPosition({2, 0, 0});
        other->transform().setLocalPosition({-5, 0, 0});
    }
    ~Chain() { engine.unloadSceneObjects(); }
    /// The leaf's world rotation from the locals, as the matrices give it.
    glm::quat expected() const { return glm::quat_cast(glm::mat3(leaf->transform().localToWorld())); }
    /// The leaf's world position from the locals, composed by hand up the chain (no scales).
    glm::vec3 expectedPosition() const {
        glm::vec3 p = leaf->transform().localPosition();
        for (const eng::Transform* t = leaf->transform().parent(); t; t = t->parent()) {
            p = t->localPosition() + t->localRotation() * p;
        }
        return p;
    }
};

void expectSameRotation(const glm::quat& a, const glm::quat& b, const std::string& what) {
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f) << what;
}

TEST(TransformCache, WhatWasReadBeforeFollowsEveryLaterChangeAboveIt) {
    struct Case {
        const char* name;
        std::function<void(Chain&)> change;
    };
    const Case cases[] = {
        {"the root turns",
         [](Chain& c) {
             c.root->transform().setLocalRotation(turn(-70, {0, 1, 0}));
         }},
        {"the parent turns in the world",
         [](Chain& c) {
             c.parent->transform().setRotation(turn(45, {0, 0, 1}));
         }},
        {"the leaf turns itself",
         [](Chain& c) {
             c.leaf->transform().rotate({0, 15, 0});
         }},
        {"the parent is re-parented",
         [](Chain& c) { c.parent->transform().setParent(&c.other->transform(), false); }},
        {"the parent leaves the root", [](Chain& c) { c.parent->transform().setParent(nullptr, false); }},
        {"the root moves",
         [](Chain& c) {
             c.root->transform().translate({0, 0, 7});
         }},
        {"the parent moves",
         [](Chain& c) {
             c.parent->transform().setPosition({3, 1, 0});
         }},
    };
    // What was computed before the change: the rotation only, the matrix only, or both.
    enum class Read { Rotation, Matrix, Both };
    for (const Case& test : cases) {
        for (Read read : {Read::Rotation, Read::Matrix, Read::Both}) {
            Chain c;
            if (read != Read::Matrix) {
                (void)c.leaf->transform().rotation();
            }
            if (read != Read::Rotation) {
                (void)c.leaf->transform().localToWorld();
            }
            test.change(c);
            // Twice: the second read comes from what the first one kept.
            for (int i = 0; i < 2; ++i) {
                const std::string what = std::string(test.name) + ", read " + std::to_string(int(read));
                expectSameRotation(c.leaf->transform().rotation(), c.expected(), what);
                const glm::vec3 where = c.leaf->transform().position();
                EXPECT_LT(glm::distance(where, c.expectedPosition()), 1e-4f) << what << ", position";
                // Back from the world to the parent's frame, through the parent's kept inverse.
                const glm::vec3 back = c.parent->transform().inverseTransformPoint(where);
                EXPECT_LT(glm::distance(back, c.leaf->transform().localPosition()), 1e-4f) << what;
            }
            // A change after the re-read is followed too.
            c.root->transform().rotate({0, 0, 25});
            expectSameRotation(c.leaf->transform().rotation(), c.expected(),
                               std::string(test.name) + ", then the root turns");
        }
    }
}

} // namespace
