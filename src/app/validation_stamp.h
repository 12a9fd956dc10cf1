#pragma once
#include <string>
#include <vector>

namespace app {

/// Checking every scene and template file at start-up costs more than the rest of the start: a
/// stamp records that a given set of files passed the check with a given program, so that starts on
/// the very same files skip it. The key covers the program file and every data file the check reads
/// (the assets folder and the generated audio clips), by path, size and modification time; a change
/// to any of them, or another program build, checks everything again.
class ValidationStamp {
public:
    ValidationStamp(std::string assetsDir, std::string generatedDir);

    /// The key of the program and data files as they are now (32 hexadecimal digits).
    const std::string& key() const { return m_key; }
    /// True when one of the stamp files records this key.
    bool recordedIn(const std::vector<std::string>& stampFiles) const;
    /// Records the key in a stamp file (its folder is made when missing); false, logged, on failure.
    bool record(const std::string& stampFile) const;

private:
    std::string m_key;
};

} // namespace app
