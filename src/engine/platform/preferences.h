#pragma once
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace eng {

/// A stored preference value: an int or a string.
using PrefValue = std::variant<int, std::string>;

/// Key-value store of the player's saved progress and settings. Keys are case-sensitive and kept
/// exactly as given. Writes are held in memory until save(); save() makes every pending write
/// durable at once (all or nothing). A read of a missing key returns the given default.
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual int getInt(const std::string& key, int defaultValue = 0) const = 0;
    virtual std::string getString(const std::string& key, const std::string& defaultValue = "") const = 0;
    virtual void setInt(const std::string& key, int value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual bool hasKey(const std::string& key) const = 0;
    virtual void deleteKey(const std::string& key) = 0;
    /// Commits pending writes in one transaction. Returns false (and logs) when the store failed.
    virtual bool save() = 0;
    /// Every key currently visible (saved or pending), with its value.
    virtual std::map<std::string, PrefValue> all() const = 0;
};

/// In-memory preferences (tests and the null back end). save() only clears the pending flag.
class MemoryPreferences : public Preferences {
public:
    int getInt(const std::string& key, int defaultValue = 0) const override;
    std::string getString(const std::string& key, const std::string& defaultValue = "") const override;
    void setInt(const std::string& key, int value) override;
    void setString(const std::string& key, const std::string& value) override;
    bool hasKey(const std::string& key) const override;
    void deleteKey(const std::string& key) override;
    bool save() override;
    std::map<std::string, PrefValue> all() const override { return m_values; }
    int saveCount() const { return m_saveCount; }

private:
    std::map<std::string, PrefValue> m_values;
    int m_saveCount = 0;
};

} // namespace eng
