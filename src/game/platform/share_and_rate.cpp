/*
 * Builds the share text once at the start, then serves two buttons. Sharing runs as a routine that
 * waits for the end of the frame, fills an Android send intent and starts a chooser for it through
 * the Java bridge. Rating needs no bridge: it passes a store address to the app services.
 */
#include "game/platform/share_and_rate.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/android_bridge.h"
#include "engine/platform/app_services.h"
#include "game/ads/ad_initializer.h"
#include "game/ads/zorv_settings.h"

namespace game {

namespace {

eng::Routine ShareAndroidText(eng::Ref<ShareAndRate> owner) {
    co_await eng::endOfFrame();
    // The component may be gone after the wait, so it is reached through the reference and tested
    // before use.
    ShareAndRate* self = owner.get();
    eng::AndroidBridge* bridge = self ? self->engine().androidBridge() : nullptr;
    if (!bridge) {
        eng::logError("ShareAndRate: this platform has no bridge to Java; nothing to share with");
        co_return;
    }
    eng::JavaClass intentClass(*bridge, eng::android::kIntentClass);
    eng::JavaObject intentObject = eng::JavaObject::create(*bridge, eng::android::kIntentClass);
    // The action and the plain-text type decide which apps the chooser can offer; the two extras
    // carry the subject and body as they stand at this moment, not as they were at the press.
    intentObject.call("setAction", {intentClass.getStatic("ACTION_SEND")});
    intentObject.call("setType", {"text/plain"});
    intentObject.call("putExtra", {intentClass.getStatic("EXTRA_SUBJECT"), self->subject});
    intentObject.call("putExtra", {intentClass.getStatic("EXTRA_TEXT"), self->body});
    eng::JavaClass player(*bridge, eng::android::kPlayerClass);
    eng::JavaObject currentActivity = player.getStaticObject(eng::android::kCurrentActivityField);
    // Wrapping the intent in a chooser makes Android ask for an app each time instead of going
    // straight to a default one.
    eng::JavaObject chooser =
        intentClass.callStaticObject("createChooser", {intentObject.ref(), ShareAndRate::kChooserTitle});
    currentActivity.call("startActivity", {chooser.ref()});
}

} // namespace

void ShareAndRate::onStart() {
    subject = ZorvSettings::getNAME();
    // The setting replaces only the host; the path and the bundle identifier are appended either
    // way.
    body = engine().configString("store/host", "https://play.google.com") +
           "/store/apps/details?id=" + AdInitializer::GetbundleIdentifier();
}

void ShareAndRate::OnAndroidTextSharingClick() {
    startRoutine(ShareAndroidText(this));
}

void ShareAndRate::RateUs() {
    engine().app().openUrl("market://details?id=" + AdInitializer::GetbundleIdentifier());
}

void ShareAndRate::describe(eng::TypeBuilder<ShareAndRate>& t) {
    t.name("ShareAndRate").field("subject", &ShareAndRate::subject).field("body", &ShareAndRate::body);
    t.op("OnAndroidTextSharingClick", &ShareAndRate::OnAndroidTextSharingClick)
        .op("RateUs", &ShareAndRate::RateUs);
}

} // namespace game
