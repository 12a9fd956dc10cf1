/*
 * Supplies one shared set of ad identifiers, read from a JSON resource on first use, with built-in
 * values as the fallback. Instance asks the current loader for the asset and readAsset checks and
 * copies it; an absent, unreadable or damaged asset leads to a default-constructed object instead.
 * Either result is kept until DestroyInstance, after which the next Instance call reads again. A
 * replaced loader therefore has no effect on an object that already exists.
 */
#include "game/ads/zorv_settings.h"

#include "engine/core/assets.h"
#include "engine/core/json_number.h"
#include "engine/core/log.h"

#include <cctype>

namespace game {

std::unique_ptr<ZorvSettings> ZorvSettings::instance;

namespace {

// Counts attempts rather than successes, since it is raised before the loader runs.
int g_resourceLoads = 0;

/// Largest identifiers resource read (the shipped one is about two kilobytes).
constexpr size_t kMaxResourceBytes = 1u << 20;

// Spaces become underscores and letters lower case, so "My Settings" is looked up as
// resources/my_settings.json. A file that does not exist gives no result silently; one that cannot
// be read or parsed is also logged.
std::optional<nlohmann::json> loadFromAssets(const std::string& name) {
    std::string file;
    for (char c : name) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char may hold.
        file += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    auto path = eng::Assets::find("resources/" + file + ".json");
    if (!path) {
        return std::nullopt;
    }
    std::string error;
    auto text = eng::Assets::readText(*path, &error, kMaxResourceBytes);
    if (!text) {
        eng::logError("Resource '{}' ({}) cannot be read: {}", name, *path, error);
        return std::nullopt;
    }
    // The last argument turns parse exceptions off, so bad text comes back as a discarded value,
    // tested next.
    nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded()) {
        eng::logError("Resource '{}' ({}) is not valid JSON", name, *path);
        return std::nullopt;
    }
    return j;
}

/// True when the resource says it is a ZorvSettings asset (a "type" text of that name).
bool isSettingsAsset(const nlohmann::json& asset) {
    if (!asset.is_object()) {
        return false;
    }
    auto type = asset.find("type");
    return type != asset.end() && type->is_string() && type->get<std::string>() == ZorvSettings::kTypeName;
}

// A function-local static is built on first use, so it is ready whenever other static objects are
// initialised. Returning a reference lets setResourceLoader assign to it.
ZorvSettings::ResourceLoader& loader() {
    static ZorvSettings::ResourceLoader l = loadFromAssets;
    return l;
}

} // namespace

// Each text key starts out holding its own name: a key FOO would contain "FOO" until an asset
// supplies a value.
ZorvSettings::ZorvSettings() {
#define ZORV_INIT_TEXT(key) key = #key;
    ZORV_TEXT_KEYS(ZORV_INIT_TEXT)
#undef ZORV_INIT_TEXT
}

// Everything is read into a separate object and assigned only at the end, so a failure leaves this
// one unchanged. On failure the reason is written through the second argument, which must not be
// null. Keys absent from the asset end up at their defaults, not at values held before the call,
// and unknown keys are ignored.
bool ZorvSettings::readAsset(const nlohmann::json& asset, std::string* why) {
    if (!isSettingsAsset(asset)) {
        *why = "not a ZorvSettings asset";
        return false;
    }
    const auto fieldsAt = asset.find("fields");
    // An asset with no "fields" entry is accepted and gives all defaults.
    const nlohmann::json fields = fieldsAt == asset.end() ? nlohmann::json::object() : *fieldsAt;
    if (!fields.is_object()) {
        *why = "\"fields\" is not an object";
        return false;
    }
    ZorvSettings read;
// Expanded once per key, with #key as the JSON name and key as the member; its return leaves
// readAsset itself. A number written as 7.0 is refused, because JSON parsing stores it as floating
// point.
#define ZORV_READ_BRAND(key)                                                                                 \
    if (fields.contains(#key)) {                                                                             \
        const auto& v = fields[#key];                                                                        \
        const auto brand = v.is_number_integer() ? eng::json_number::as<int32_t>(v) : std::nullopt;          \
        if (!brand) {                                                                                        \
            *why = "field " #key " is not a 32-bit whole number";                                            \
            return false;                                                                                    \
        }                                                                                                    \
        read.key = static_cast<Brand>(*brand);                                                               \
    }
    ZORV_BRAND_KEYS(ZORV_READ_BRAND)
#undef ZORV_READ_BRAND
#define ZORV_READ_TEXT(key)                                                                                  \
    if (fields.contains(#key)) {                                                                             \
        const auto& v = fields[#key];                                                                        \
        if (!v.is_string()) {                                                                                \
            *why = "field " #key " is not a text";                                                           \
            return false;                                                                                    \
        }                                                                                                    \
        read.key = v.get<std::string>();                                                                     \
    }
    ZORV_TEXT_KEYS(ZORV_READ_TEXT)
#undef ZORV_READ_TEXT
    *this = read;
    return true;
}

ZorvSettings& ZorvSettings::Instance() {
    if (instance) {
        return *instance;
    }
    ++g_resourceLoads;
    std::optional<nlohmann::json> asset = loader() ? loader()(cbSettingsAssetName) : std::nullopt;
    if (asset) {
        // Filled aside and moved into place only on success, so a rejected asset never becomes the
        // shared instance.
        auto loaded = std::make_unique<ZorvSettings>();
        std::string why;
        if (loaded->readAsset(*asset, &why)) {
            instance = std::move(loaded);
        } else {
            // A resource of another type counts as not found; a damaged one is worth a line in the log.
            if (isSettingsAsset(*asset)) {
                eng::logError("Resource '{}' is damaged ({}); using the built-in identifiers",
                              cbSettingsAssetName, why);
            }
        }
    }
    if (!instance) {
        // The fallback is cached too, so a missing resource is looked up once and not on every
        // call.
        instance = std::make_unique<ZorvSettings>();
    }
    return *instance;
}

// An empty loader restores reading from the assets, so the stored one stays callable.
void ZorvSettings::setResourceLoader(ResourceLoader l) {
    loader() = l ? std::move(l) : ResourceLoader(loadFromAssets);
}

// References obtained from Instance dangle after this, so they must not be kept across the call.
void ZorvSettings::DestroyInstance() {
    instance.reset();
}

int ZorvSettings::resourceLoads() {
    return g_resourceLoads;
}

} // namespace game
