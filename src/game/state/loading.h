#pragma once
#include "engine/core/registry.h"
#include "engine/ui/label.h"

namespace game {

/// The loading screen: loads the scene chosen in GameContants::currentScene in the background and
/// animates progress dots until it replaces this screen.
class Loading : public eng::Component {
public:
    static constexpr double kStepSeconds = 0.01;

    eng::Ref<eng::Label> mStart;
    int count = 0;

    void onStart() override;

    static void describe(eng::TypeBuilder<Loading>& t);

private:
    eng::Routine LoadScene();
    void setDots(const std::string& text);
};

} // namespace game
