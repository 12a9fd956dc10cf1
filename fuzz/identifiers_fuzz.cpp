// The identifiers resource (assets/resources/zorv_ids.json, "Zorv Ids"): loaded as the game loads it
// on the first getter call, then every identifier read.
#include "fuzz_support.h"

#include "game/ads/zorv_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUp();
    std::optional<nlohmann::json> asset = fuzz::parseJson(data, size);
    game::ZorvSettings::setResourceLoader([&](const std::string&) { return asset; });
    game::ZorvSettings::DestroyInstance();
    std::string all;
#define FUZZ_READ_TEXT(key) all += game::ZorvSettings::get##key();
    ZORV_TEXT_KEYS(FUZZ_READ_TEXT)
#undef FUZZ_READ_TEXT
#define FUZZ_READ_BRAND(key) all += std::to_string(static_cast<int>(game::ZorvSettings::get##key()));
    ZORV_BRAND_KEYS(FUZZ_READ_BRAND)
#undef FUZZ_READ_BRAND
    game::ZorvSettings::DestroyInstance();
    (void)all;
    return 0;
}
