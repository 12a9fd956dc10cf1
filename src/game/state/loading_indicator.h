#pragma once
#include "engine/core/registry.h"

#include <string>

namespace game {

/// Shows the platform's small activity spinner and opens a scene after a delay.
class LoadingIndicator : public eng::Component {
public:
    /// The platform's style code for the small spinner.
    static constexpr int kSmallSpinnerStyle = 1;

    int LoadingDelay = 2;
    std::string CurrentLoadingScene;

    static void StartLoadingIndicator(int RequiredLoadingDelay, std::string RequiredLoadingSceneName);
    void Calling();
    void Run();

    static void describe(eng::TypeBuilder<LoadingIndicator>& t);

private:
    eng::Routine Load();
};

} // namespace game
