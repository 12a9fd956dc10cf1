/*
 * Resolves a clip name in layers: clips put by code win, then results remembered from files, then
 * a fresh load whose outcome is stored under the name as it was asked for.
 */
#include "engine/audio/audio_clip_cache.h"

#include "engine/core/assets.h"
#include "engine/core/log.h"

#include <filesystem>

namespace eng {

AudioClipPtr AudioClipCache::get(const std::string& name) {
    if (auto it = m_made.find(name); it != m_made.end()) {
        return it->second;
    }
    // Only file results are dropped here. Clips put by code stay, and anyone still holding a
    // dropped clip keeps it alive.
    if (m_assetsRevision != Assets::revision()) {
        m_clips.clear();
        m_assetsRevision = Assets::revision();
    }
    if (auto it = m_clips.find(name); it != m_clips.end()) {
        return it->second;
    }
    AudioClipPtr clip;
    const bool isPath = name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0;
    if (isPath) {
        std::filesystem::path p(name);
        // A relative path not found among the assets goes to loadWav() unchanged.
        auto found = p.is_absolute() ? std::optional<std::string>(name) : Assets::find(name);
        clip = AudioClip::loadWav(found.value_or(name));
    } else if (auto found = Assets::find("audio/" + name + ".wav")) {
        clip = AudioClip::loadWav(*found);
    } else {
        logError("Audio clip '{}': no file audio/{}.wav in '{}' or '{}'", name, name, Assets::assetsDir(),
                 Assets::generatedDir());
    }
    // Failures are remembered too, so a missing clip is reported once, not on every play.
    m_clips[name] = clip;
    return clip;
}

} // namespace eng
