#pragma once
#include "engine/core/registry.h"

#include <string>

namespace game {

/// A menu's share and rate buttons: share opens Android's share sheet ("Share Via") with the game's
/// name as subject and its store page as text, through the platform's bridge to Java; rate opens
/// the store app on the game's page.
class ShareAndRate : public eng::Component {
public:
    static constexpr const char* kChooserTitle = "Share Via";

    /// The product name, taken when the component starts.
    std::string subject;
    /// The store's app-details page of this game, taken when the component starts.
    std::string body;

    void onStart() override;
    /// Starts a share routine (each press its own, each opening its own chooser).
    void OnAndroidTextSharingClick();
    /// Opens the store app's page of this game ("market://details?id=...").
    void RateUs();

    static void describe(eng::TypeBuilder<ShareAndRate>& t);
};

} // namespace game
