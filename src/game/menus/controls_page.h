#pragma once
#include "engine/core/registry.h"
#include "engine/ui/label.h"

#include <string>
#include <utility>
#include <vector>

namespace game {

/// The controls page of the settings: every key of the game with what it does, opened by the
/// settings' keys button and closed by its own close button (or the button again).
class ControlsPage : public eng::Component {
public:
    eng::ObjectRef page;
    /// Two labels side by side: the keys, and what they do.
    eng::Ref<eng::Label> keysText;
    eng::Ref<eng::Label> actionsText;

    /// The keys and their actions, in the order shown (the README's table lists the same).
    static const std::vector<std::pair<std::string, std::string>>& controls();

    void Open();
    void Close();
    void Toggle();
    bool isOpen() const;

    static void describe(eng::TypeBuilder<ControlsPage>& t);
};

} // namespace game
