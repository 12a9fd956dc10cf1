#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace game {

/// The publisher account an edition is uploaded under.
enum class Brand : int32_t { Zorv = 0, Zorv1 = 1, Zorv2 = 2, Zorv3 = 3, Zorv4 = 4, Zorv5 = 5 };

// The identifier keys held as texts, in declaration order (the brands come first).
#define ZORV_TEXT_KEYS(X)                                                                                    \
    X(ANDROID_PACKAGE)                                                                                       \
    X(NAME)                                                                                                  \
    X(BUNDLE_VERSION)                                                                                        \
    X(FLURRY_API_ANDROID)                                                                                    \
    X(VIDEO_ADS_ANDROID)                                                                                     \
    X(VIDEO_PROJECT_ID_ANDROID)                                                                              \
    X(ADMOB_PROJECT_ID_ANDROID)                                                                              \
    X(AD_UNIT_ID_ANDROID)                                                                                    \
    X(AD_UNIT_ID_INTERSTETIAL_ANDROID)                                                                       \
    X(AD_UNIT_ID_REWARDED_VIDEO_ANDROID)                                                                     \
    X(IOS_APP_ID)                                                                                            \
    X(FLURRY_API_IOS)                                                                                        \
    X(VIDEO_ADS_IOS)                                                                                         \
    X(AD_UNIT_ID_IOS)                                                                                        \
    X(AD_UNIT_ID_INTERSTETIAL_IOS)                                                                           \
    X(AD_UNIT_ID_REWARDED_VIDEO_IOS)                                                                         \
    X(ADMOB_PROJECT_ID_IOS)                                                                                  \
    X(VIDEO_PROJECT_ID_IOS)                                                                                  \
    X(GOOGLE_ANALYTICS_TRACKER_ID_IOS)                                                                       \
    X(GOOGLE_ANALYTICS_TRACKER_ID_ANDROID)                                                                   \
    X(RATE_US_WP8_URL)

#define ZORV_BRAND_KEYS(X)                                                                                   \
    X(APPLICATION_UPLOAD_BRAND_ANDROID)                                                                      \
    X(APPLICATION_UPLOAD_BRAND_IOS)

/// The identifiers that differ between published editions, read from the resource "Zorv Ids" on
/// first use. Without that resource (or with one of another type) every text is its own key's name
/// and both brands are Zorv; the ad networks then refuse those identifiers.
class ZorvSettings {
public:
    static constexpr const char* cbSettingsAssetName = "Zorv Ids";
    static constexpr const char* cbSettingsPath = "Zorv/Resources";
    static constexpr const char* cbSettingsAssetExtension = ".asset";
    static constexpr const char* kTypeName = "ZorvSettings";

    ZorvSettings();

#define ZORV_DECLARE_BRAND(key) Brand key = Brand::Zorv;
    ZORV_BRAND_KEYS(ZORV_DECLARE_BRAND)
#undef ZORV_DECLARE_BRAND
#define ZORV_DECLARE_TEXT(key) std::string key;
    ZORV_TEXT_KEYS(ZORV_DECLARE_TEXT)
#undef ZORV_DECLARE_TEXT

#define ZORV_ACCESS_BRAND(key)                                                                               \
    static Brand get##key() {                                                                                \
        return Instance().key;                                                                               \
    }                                                                                                        \
    void Set##key(Brand br) {                                                                                \
        Instance().key = br;                                                                                 \
    }
    ZORV_BRAND_KEYS(ZORV_ACCESS_BRAND)
#undef ZORV_ACCESS_BRAND
#define ZORV_ACCESS_TEXT(key)                                                                                \
    static std::string get##key() {                                                                          \
        return Instance().key;                                                                               \
    }                                                                                                        \
    void Set##key(const std::string& id) {                                                                   \
        Instance().key = id;                                                                                 \
    }
    ZORV_TEXT_KEYS(ZORV_ACCESS_TEXT)
#undef ZORV_ACCESS_TEXT

    /// Reads the fields an asset names; false (with the reason) when it is not a ZorvSettings or a
    /// value has the wrong type.
    bool readAsset(const nlohmann::json& asset, std::string* why);

    /// Loads a resource by name as JSON ("untyped": the caller checks the type); nullopt when absent.
    using ResourceLoader = std::function<std::optional<nlohmann::json>(const std::string& name)>;
    /// Replaces the resource loader (tests); an empty function restores the assets-folder loader,
    /// which reads resources/<name in lower case, spaces as underscores>.json.
    static void setResourceLoader(ResourceLoader loader);
    /// Forgets the loaded singleton, as if the asset had been destroyed; the next getter loads again.
    static void DestroyInstance();
    /// How often the resource loader has been asked (tests).
    static int resourceLoads();

private:
    static ZorvSettings& Instance();
    static void DirtyEditor() {}
    static std::unique_ptr<ZorvSettings> instance;
};

} // namespace game
