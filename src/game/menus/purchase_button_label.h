#pragma once
#include "engine/core/color.h"
#include "engine/core/registry.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_image.h"

namespace game {

/// Makes the bus panel read clearly: on a bus the player does not own the select button says that
/// it buys and what it costs ("BUY 2000", in the buy colour), and the price badge turns red while
/// the coins in hand do not reach the price. It only shows; what a press does is the menu's.
class PurchaseButtonLabel : public eng::Component {
public:
    /// The button's own text.
    eng::Ref<eng::Label> label;
    /// The button's background.
    eng::Ref<eng::UiImage> button;
    /// The price in the badge.
    eng::Ref<eng::Label> price;
    std::string selectText = "SELECT";
    std::string buyText = "BUY";
    eng::Color selectColor{0.21f, 0.7f, 0.29f, 1.0f};
    eng::Color buyColor{0.88f, 0.56f, 0.17f, 1.0f};
    eng::Color affordableColor{1.0f, 1.0f, 1.0f, 1.0f};
    eng::Color unaffordableColor{0.95f, 0.3f, 0.26f, 1.0f};

    /// The button's text for a bus: the select text when owned, else "BUY <price>".
    std::string textFor(int vehicle) const;

    void onLateUpdate() override;
    static void describe(eng::TypeBuilder<PurchaseButtonLabel>& t);
};

} // namespace game
