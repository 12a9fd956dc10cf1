#include "app/platform_setup.h"

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/navigation/navigation_system.h"
#include "engine/navigation/null_nav_system.h"
#include "engine/ui/ui_system.h"

#if BUSGAME_HAS_ENGINE_RECAST
#include "engine/navigation/recast/recast_nav_system.h"
#endif
#if BUSGAME_HAS_ENGINE_OPENAL
#include "engine/audio/openal/openal_audio_device.h"
#endif

namespace app {

namespace {
std::unique_ptr<eng::AudioDevice> openAudio(bool headless) {
#if BUSGAME_HAS_ENGINE_OPENAL
    if (!headless) {
        if (auto device = eng::OpenAlAudioDevice::open()) {
            return device;
        }
        eng::logInfo("No sound device: playing silently");
    }
#else
    (void)headless;
#endif
    return std::make_unique<eng::NullAudioDevice>();
}

std::unique_ptr<eng::NavSystem> makeNavigation() {
#if BUSGAME_HAS_ENGINE_RECAST
    return std::make_unique<eng::RecastNavSystem>();
#else
    return std::make_unique<eng::NullNavSystem>();
#endif
}
} // namespace

PlatformSetup::PlatformSetup(eng::Engine& engine, bool headless) : m_engine(engine) {
    // Input first: the UI reads this frame's touches in its own beginFrame.
    m_input = std::make_unique<eng::InputSystem>(m_inputBackend.get());
    engine.addSystem(m_input.get());
    m_ui = std::make_unique<eng::UiSystem>(engine);
    engine.addSystem(m_ui.get());
    m_navBackend = makeNavigation();
    m_nav = std::make_unique<eng::NavigationSystem>(m_navBackend.get());
    engine.addSystem(m_nav.get());
    m_audioDevice = openAudio(headless);
    m_audio = std::make_unique<eng::AudioSystem>(*m_audioDevice);
    engine.addSystem(m_audio.get());
}

PlatformSetup::~PlatformSetup() {
    m_engine.removeSystem(m_audio.get());
    m_engine.removeSystem(m_nav.get());
    m_engine.removeSystem(m_ui.get());
    m_engine.removeSystem(m_input.get());
}

} // namespace app
