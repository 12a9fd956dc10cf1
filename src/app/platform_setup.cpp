#include "app/platform_setup.h"

#include "app/display_module.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/navigation/navigation_system.h"
#include "engine/navigation/null_nav_system.h"
#include "engine/physics/physics_system.h"
#include "engine/platform/app_services.h"
#include "engine/platform/desktop_android_bridge.h"
#include "engine/platform/null_web_transport.h"
#include "engine/platform/web_requests.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"

#if BUSGAME_HAS_ENGINE_RECAST
#include "engine/navigation/recast/recast_nav_system.h"
#endif
#if BUSGAME_HAS_ENGINE_CURL
#include "engine/platform/curl/curl_web_transport.h"
#endif
#if BUSGAME_HAS_ENGINE_ANDROID
#include "engine/platform/android/jni_android_bridge.h"
#endif
#if BUSGAME_HAS_ENGINE_BULLET
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/bullet_vehicle_sim.h"
#endif

#include <cstdlib>
#include <string>

namespace app {

namespace {
// A null display means that silence is wanted, so nothing is logged; a display whose device fails
// to open logs a line and falls back to the same silent device.
std::unique_ptr<eng::AudioDevice> openAudio(DisplayBackends* display) {
    if (display) {
        if (auto device = display->openAudio()) {
            return device;
        }
        eng::logInfo("No sound device: playing silently");
    }
    return std::make_unique<eng::NullAudioDevice>();
}

std::unique_ptr<eng::PhysicsSystem> makePhysics() {
#if BUSGAME_HAS_ENGINE_BULLET
    // The vehicle simulation is built on a reference to the world. Moving the unique_ptr
    // afterwards does not move the world itself, so the reference stays valid.
    auto world = std::make_unique<eng::BulletPhysicsWorld>();
    auto vehicles = std::make_unique<eng::BulletVehicleSim>(*world);
    return std::make_unique<eng::PhysicsSystem>(std::move(world), std::move(vehicles));
#else
    eng::logWarning("This build has no physics: bodies stay where they are");
    return std::make_unique<eng::PhysicsSystem>();
#endif
}

/// The web-request service: libcurl unless the run is offline, with the edition's limits. With
/// BUSGAME_LOOPBACK_ONLY set (the test suite sets it), requests may reach loopback addresses only.
std::unique_ptr<eng::WebRequests> makeWeb(const eng::Engine& engine, bool offline) {
    eng::WebRequestOptions options =
        eng::WebRequests::optionsFromConfig(engine.config().value("web", eng::Json()));
    const char* loopback = std::getenv("BUSGAME_LOOPBACK_ONLY");
    // Unset, empty and "0" all leave the limit off; any other value, such as "1", turns it on.
    options.loopbackOnly = loopback && *loopback && std::string(loopback) != "0";
    std::unique_ptr<eng::WebTransport> transport;
#if BUSGAME_HAS_ENGINE_CURL
    if (!offline) {
        transport = std::make_unique<eng::CurlWebTransport>();
    }
#else
    if (!offline) {
        eng::logWarning("This build has no web client: running offline");
    }
#endif
    // Reached both by an offline run and by a build without curl, so WebRequests gets a transport
    // in either case.
    if (!transport) {
        transport = std::make_unique<eng::NullWebTransport>();
    }
    return std::make_unique<eng::WebRequests>(std::move(transport), options);
}

std::unique_ptr<eng::NavSystem> makeNavigation() {
#if BUSGAME_HAS_ENGINE_RECAST
    return std::make_unique<eng::RecastNavSystem>();
#else
    return std::make_unique<eng::NullNavSystem>();
#endif
}
} // namespace

// Fails in two ways that the constructor treats differently: without back ends it sets
// m_displayMissing and the run cannot start, while a window that does not open returns false alone
// and lets the run go on headless.
bool PlatformSetup::openWindow(bool hidden) {
    std::string error;
    m_display = displayBackends(&error);
    if (!m_display) {
        eng::logError("The window and sound back ends are missing ({}): a run on a display cannot start; "
                      "--headless runs without them",
                      error);
        m_displayMissing = true;
        return false;
    }
    m_window = m_display->openWindow("City Bus Driver", hidden);
    return m_window != nullptr;
}

PlatformSetup::PlatformSetup(eng::Engine& engine, RunMode mode, bool offline)
    : m_engine(engine), m_mode(mode) {
    // The mode is tested first, so a headless run never gets as far as loading the display module.
    // Only an offscreen run asks for a hidden window.
    if (m_mode != RunMode::Headless && !openWindow(m_mode == RunMode::Offscreen)) {
        if (m_displayMissing) {
            // Stops before any system is made or added to the engine.
            return;
        }
        eng::logWarning("No window could be opened: running headless");
        m_mode = RunMode::Headless;
    }
    if (m_window) {
        m_inputBackend = m_window->takeInput();
        m_appServices = m_window->takeAppServices();
    }
    // Must follow takeAppServices, as it makes plain services when the window has given none.
    setUpAppServices();
    // Input first: the UI reads this frame's touches in its own beginFrame.
    m_input = std::make_unique<eng::InputSystem>(m_inputBackend.get());
    if (m_window) {
        DisplayWindow* window = m_window.get();
        m_input->setFullscreenToggle([window] { window->toggleFullscreen(); });
    }
    engine.addSystem(m_input.get());
    // Web answers are handed to the game at the start of a frame, before any component runs.
    m_web = makeWeb(engine, offline);
    engine.addSystem(m_web.get());
    m_ui = std::make_unique<eng::UiSystem>(engine);
    engine.addSystem(m_ui.get());
    m_navBackend = makeNavigation();
    m_nav = std::make_unique<eng::NavigationSystem>(m_navBackend.get());
    engine.addSystem(m_nav.get());
    // Offscreen runs pass null as well, so they stay silent although they have a display.
    m_audioDevice = openAudio(m_mode == RunMode::Windowed ? m_display : nullptr);
    m_audio = std::make_unique<eng::AudioSystem>(*m_audioDevice);
    engine.addSystem(m_audio.get());
    m_physics = makePhysics();
    engine.addSystem(m_physics.get());
    // Made in a headless run too, with a null renderer, but then not added to the engine below.
    m_render = std::make_unique<eng::RenderSystem>(engine, m_window ? &m_window->renderer() : nullptr);
    // An offscreen run draws its frames without presenting them.
    m_render->setPresentEnabled(m_mode == RunMode::Windowed);
    // A headless run draws nothing: building frames nobody sees would only slow the simulation.
    if (m_mode != RunMode::Headless) {
        engine.addSystem(m_render.get());
    }
}

// Gives an empty function unless the run is windowed, so test the result before calling it.
std::function<void()> PlatformSetup::developerOverlay() {
    return m_display && m_mode == RunMode::Windowed ? m_display->developerOverlay(m_engine) : nullptr;
}

void PlatformSetup::setUpAppServices() {
    if (!m_appServices) {
        m_appServices = std::make_unique<eng::AppServices>();
    }
    m_appServices->setStoreHost(m_engine.configString("store/host", "https://play.google.com"));
#if BUSGAME_HAS_ENGINE_ANDROID
    m_appServices->setStoreAppAvailable(true);
    m_bridge = std::make_unique<eng::JniAndroidBridge>();
#else
    eng::DesktopBridgeSettings bridge;
    bridge.immersiveFullscreen = m_engine.configBool("platform/immersiveFullscreen", false);
    // The desktop bridge is given a reference to the app services, so these must exist before it
    // is made.
    m_bridge = std::make_unique<eng::DesktopAndroidBridge>(*m_appServices, bridge);
#endif
}

PlatformSetup::~PlatformSetup() {
    // All systems leave the engine, in the reverse of the order they were added, before the first
    // of them is destroyed, so the engine is not left holding a pointer to a dead one.
    m_engine.removeSystem(m_render.get());
    m_engine.removeSystem(m_physics.get());
    m_engine.removeSystem(m_audio.get());
    m_engine.removeSystem(m_nav.get());
    m_engine.removeSystem(m_ui.get());
    m_engine.removeSystem(m_web.get());
    m_engine.removeSystem(m_input.get());
    // Cancels what is still running and joins the web worker.
    m_web.reset();
    // The render system was given a pointer to the window's renderer, so it has to go before the
    // window does.
    m_render.reset();
    m_physics.reset();
    m_bridge.reset();
    m_window.reset(); // the renderer, then the window
}

} // namespace app
