#pragma once

namespace game::PrefKeys {

// Every preference key of the game. Saved progress is found by these exact texts.
inline constexpr const char* kUnlockedLevels = "UNLOCK_VEHICLE";
inline constexpr const char* kCoinsInHand = "COINS_IN_HAND";
inline constexpr const char* kVehicles = "Vehicles";
inline constexpr const char* kVehicleStatusPrefix = "UnlockedVehiclesStatus_";
inline constexpr const char* kTotalEarnedCoins = "TotalEarnedCoins";
inline constexpr const char* kSceneToLoadName = "ZorvSceneToLoadName";
inline constexpr const char* kDailyTimer = "_timer";
inline constexpr const char* kDailyDate = "_date";
/// Server date number of the last collected daily-event bonus (the menu's evening bonus).
inline constexpr const char* kDailyEventBonusDate = "DailyEventBonusDate";
/// Best star rating (1..3) of a level, followed by the level index: "BestStars_0".."BestStars_9".
inline constexpr const char* kBestStarsPrefix = "BestStars_";
/// 1 once the first-run driving hints have all been shown and dismissed.
inline constexpr const char* kHintsDone = "DrivingHintsDone";
inline constexpr const char* kAdsGameStart = "AdsGameStartEvenOdd";
inline constexpr const char* kAdsGamePause = "AdsGamePauseEvenOdd";
inline constexpr const char* kAdsGameComplete = "AdsGameCompleteEvenOdd";
inline constexpr const char* kAdsGameFail = "AdsGameFailEvenOdd";
inline constexpr const char* kRectAngleAds = "RectAngleAdsEvenOdd";
inline constexpr const char* kSmartBannerView = "SmartBannerView";

inline constexpr int kDefaultCoins = 2500;

} // namespace game::PrefKeys
