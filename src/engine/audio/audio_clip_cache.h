#pragma once
#include "engine/audio/audio_clip.h"

#include <string>
#include <unordered_map>

namespace eng {

/// Loads clips by name once and shares them. A name is looked up as "audio/<name>.wav" among the
/// asset folders (see Assets), or used as a path when it ends in ".wav". A clip that is missing or
/// damaged logs one error the first time it is asked for and then reads as nullptr (no sound) until
/// the asset folders change: what was found, or not found, in other folders is looked up again.
class AudioClipCache {
public:
    AudioClipPtr get(const std::string& name);
    /// Adds a clip made in code (tests, tools) under a name, replacing what was there.
    void put(const std::string& name, AudioClipPtr clip) { m_made[name] = std::move(clip); }
    void clear() {
        m_clips.clear();
        m_made.clear();
    }
    size_t size() const { return m_clips.size() + m_made.size(); }

private:
    std::unordered_map<std::string, AudioClipPtr> m_clips; // read from files (or missing)
    std::unordered_map<std::string, AudioClipPtr> m_made;  // put by code
    unsigned m_assetsRevision = 0;
};

} // namespace eng
