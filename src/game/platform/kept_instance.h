#pragma once
#include "engine/core/engine.h"

namespace game {

/// The component of type T on an object of an engine that is kept across scene loads (the first
/// instance of a type that keeps one instance per engine), or null.
template <typename T>
T* keptInstance(const eng::Engine& engine) {
    for (eng::GameObject* root : engine.roots()) {
        if (root->isPersistent() && !root->isDestroyed()) {
            if (T* found = root->getComponentInChildren<T>(true)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace game
