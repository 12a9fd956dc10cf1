/*
 * Compares the current bus with the shared ownership and coin state on every late update and
 * restyles the button and price to match. Because it polls, MainMenus need not tell it about
 * browsing or a purchase.
 */
#include "game/menus/purchase_button_label.h"

#include "engine/core/engine.h"
#include "game/state/game_contants.h"

namespace game {

namespace {
bool owned(int vehicle) {
    return GameContants::isVehicleIndex(vehicle) && GameContants::UnlockedVehiclesStatus[vehicle];
}
} // namespace

std::string PurchaseButtonLabel::textFor(int vehicle) const {
    // An index outside the bus table gets the select text, which also keeps it from reaching the
    // price lookup.
    if (!GameContants::isVehicleIndex(vehicle) || owned(vehicle)) {
        return selectText;
    }
    return buyText + " " + std::to_string(GameContants::vehiclePrice(vehicle));
}

void PurchaseButtonLabel::onLateUpdate() {
    const int vehicle = GameContants::currentVehicle;
    const bool buying = GameContants::isVehicleIndex(vehicle) && !owned(vehicle);
    if (eng::Label* l = label.get()) {
        // The text is set only when it differs, sparing the label a repeated update each frame.
        if (std::string text = textFor(vehicle); l->text != text) {
            l->setText(text);
        }
    }
    if (eng::UiImage* b = button.get()) {
        b->setColor(buying ? buyColor : selectColor);
    }
    if (eng::Label* p = price.get(); p && buying) {
        // Coins equal to the price count as enough, matching the purchase test in
        // MainMenus::SelectVehicle.
        const bool affordable = GameContants::coinsInHand >= GameContants::vehiclePrice(vehicle);
        p->setColor(affordable ? affordableColor : unaffordableColor);
    }
}

void PurchaseButtonLabel::describe(eng::TypeBuilder<PurchaseButtonLabel>& t) {
    t.name("PurchaseButtonLabel").field("label", &PurchaseButtonLabel::label);
    t.field("button", &PurchaseButtonLabel::button).field("price", &PurchaseButtonLabel::price);
    t.field("selectText", &PurchaseButtonLabel::selectText).field("buyText", &PurchaseButtonLabel::buyText);
    t.field("selectColor", &PurchaseButtonLabel::selectColor)
        .field("buyColor", &PurchaseButtonLabel::buyColor);
    t.field("affordableColor", &PurchaseButtonLabel::affordableColor);
    t.field("unaffordableColor", &PurchaseButtonLabel::unaffordableColor);
    t.op("textFor", &PurchaseButtonLabel::textFor);
}

} // namespace game
