/*
 * Tells the engine's registry which component types and static operations the game offers, grouped
 * by area. The single function keeps no state of its own and has no branches, so one call makes
 * the whole list known. Components go in through add<T>(), while static functions go in through
 * addStatic() with an owner name and an operation name given as text. Two calls pass the registry
 * on instead, to the ad sandbox and to AdInitializer, which add their own entries.
 */
#include "game/game_types.h"

#include "engine/ads/ad_overlay.h"
#include "engine/core/registry.h"
#include "game/ads/ad_calling_test.h"
#include "game/ads/ad_initializer.h"
#include "game/ads/ads_controller.h"
#include "game/ads/ads_test_scene_handler.h"
#include "game/ads/google_mobile_ads_rewarded_video_ad.h"
#include "game/ads/interstitial_ad_scene.h"
#include "game/ads/rect_angle_ads.h"
#include "game/bus/bus_door_checking.h"
#include "game/bus/enter_exit_handler.h"
#include "game/bus/foot_path_rider.h"
#include "game/bus/parking_controller.h"
#include "game/bus/passenger_arrival.h"
#include "game/bus/passenger_look.h"
#include "game/bus/playercontroller.h"
#include "game/bus/vehicle_controller.h"
#include "game/daily/daily_event_bonus.h"
#include "game/daily/daily_event_timer.h"
#include "game/daily/daily_reward.h"
#include "game/daily/daily_reward_payout.h"
#include "game/daily/time_manager.h"
#include "game/daily/total_earned_coins.h"
#include "game/level/bus_cameras.h"
#include "game/level/bus_instruments.h"
#include "game/level/check_point_controller.h"
#include "game/level/coins_collector.h"
#include "game/level/driving_hints.h"
#include "game/level/game_over.h"
#include "game/level/hud.h"
#include "game/level/level_loader.h"
#include "game/level/level_result.h"
#include "game/level/pause_key.h"
#include "game/level/ride_quality.h"
#include "game/level/route_guide.h"
#include "game/level/route_line.h"
#include "game/level/timer.h"
#include "game/menus/back_key_handlers.h"
#include "game/menus/coins_in_hand_label.h"
#include "game/menus/controls_page.h"
#include "game/menus/dialog_animation.h"
#include "game/menus/dummy.h"
#include "game/menus/level_tiles.h"
#include "game/menus/main_menu_buttons.h"
#include "game/menus/main_menus.h"
#include "game/menus/orbit_camera.h"
#include "game/menus/purchase_button_label.h"
#include "game/menus/showroom_bus.h"
#include "game/menus/vehicles_rotate_controller.h"
#include "game/platform/fps.h"
#include "game/platform/fps_display.h"
#include "game/platform/frame_rate_toggle.h"
#include "game/platform/immersive_mode_enabler.h"
#include "game/platform/share_and_rate.h"
#include "game/samples/ad_mob_wp8.h"
#include "game/samples/ball_controller.h"
#include "game/samples/camera_controller.h"
#include "game/samples/demo_script.h"
#include "game/samples/rotators.h"
#include "game/samples/run_time_terrain_convertion.h"
#include "game/state/loading.h"
#include "game/state/loading_indicator.h"
#include "game/state/sound_manager.h"
#include "game/state/zorv_application.h"
#include "game/state/zorv_start_loading.h"
#include "game/traffic/footpathian.h"
#include "game/traffic/my_traffic_controller.h"
#include "game/traffic/my_vehicle_traffic_controller.h"
#include "game/traffic/pedestrian_walker.h"
#include "game/traffic/road_hazards.h"
#include "game/traffic/traffic_car_driver.h"
#include "game/traffic/traffic_lanes.h"
#include "game/traffic/traffic_recycler.h"
#include "game/traffic/vehicle_with_path_mover.h"

namespace game {

// A new component needs its add<T>() line here as well as its include; the include alone compiles
// but registers nothing.
void registerGameTypes(eng::Registry& registry) {
    // The sandbox ad networks' overlay (engine-facing: the console closes shown ads through it).
    eng::registerAdSandboxTypes(registry);
    registry.add<SoundManager>();
    // Bus, stops and passengers.
    registry.add<VehicleController>();
    registry.add<ParkingController>();
    registry.add<PassengerArrival>();
    registry.add<PassengerLook>();
    registry.add<BusDoorChecking>();
    registry.add<EnterExitHandler>();
    registry.add<FootPathRider>();
    // The lower-case spelling is the class's own, as with orbitCamera, dummy and fps further down.
    // C++ names are case-sensitive, so a tidied spelling here alone would not compile.
    registry.add<playercontroller>();
    // Scene flow.
    registry.add<ZorvStartLoading>();
    registry.add<ZorvInGameLoading>();
    registry.add<Loading>();
    registry.add<LoadingIndicator>();
    // Only this operation of ZorvApplication is registered here, not the class as a component. The
    // names are plain text, so renaming the C++ function makes the compiler complain about the
    // pointer but not about the text beside it.
    registry.addStatic("ZorvApplication", "LoadLevel", &ZorvApplication::LoadLevel);
    // LoadingIndicator is entered twice on purpose: above as a component, and here for an
    // operation that needs no instance.
    registry.addStatic("LoadingIndicator", "StartLoadingIndicator", &LoadingIndicator::StartLoadingIndicator);
    // Server time and the daily components.
    registry.add<TimeManager>();
    registry.add<DailyReward>();
    // Pays for the claims that DailyReward only reports. The two are separate components joined by
    // a reference field, so each needs its own line.
    registry.add<DailyRewardPayout>();
    registry.add<DailyEventTimer>();
    registry.add<DailyEventBonus>();
    // Earned coins and advertising.
    registry.add<TotalEarnedCoins>();
    // TotalEarnedCoins::describe() lists only the Score field, so the static functions that add
    // coins are registered here one by one. Each takes the number of coins to add to the stored
    // total.
    registry.addStatic("TotalEarnedCoins", "CoinsRewardedAfterAd", &TotalEarnedCoins::CoinsRewardedAfterAd);
    registry.addStatic("TotalEarnedCoins", "CoinsRewardedAfterGameComplete",
                       &TotalEarnedCoins::CoinsRewardedAfterGameComplete);
    registry.addStatic("TotalEarnedCoins", "CoinsRewardedAfterFreePlay",
                       &TotalEarnedCoins::CoinsRewardedAfterFreePlay);
    registry.add<InterstitialAdScene>();
    registry.add<RectAngleAds>();
    // No include above is named after AdViewScene; its declaration arrives through one of the
    // other headers, so dropping an include that looks unneeded can break this line.
    registry.add<AdViewScene>();
    registry.add<AdInitializer>();
    // The static operations of AdInitializer are entered by the class itself, so a change to them
    // belongs there and not in this list.
    AdInitializer::registerStatics(registry);
    registry.add<GoogleMobileAdsRewardedVideoAd>();
    registry.add<AdCallingTest>();
    registry.add<AdsTestSceneHandler>();
    registry.add<AdsController>();
    // Level play.
    registry.add<HUD>();
    registry.add<LevelLoader>();
    registry.add<CheckPointController>();
    registry.add<CoinsCollector>();
    registry.add<GameOver>();
    registry.add<Timer>();
    registry.add<RouteGuide>();
    registry.add<RouteLine>();
    registry.add<BusInstruments>();
    // NextView and ShowView need no addStatic() here: they work on an instance and are listed by
    // BusCameras::describe() through t.op().
    registry.add<BusCameras>();
    registry.add<PauseKey>();
    registry.add<DrivingHints>();
    registry.add<RideQuality>();
    registry.add<LevelResult>();
    // Traffic.
    registry.add<TrafficRecycler>();
    // Not a duplicate of the next line: the two similar names are different classes with a header
    // each.
    registry.add<MyTrafficController>();
    registry.add<MyVehicleTrafficController>();
    registry.add<Footpathian>();
    registry.add<VehicleWithPathMover>();
    registry.add<TrafficLanes>();
    registry.add<RoadHazards>();
    registry.add<TrafficCarDriver>();
    registry.add<PedestrianWalker>();
    // Menus.
    registry.add<MainMenus>();
    registry.add<PurchaseButtonLabel>();
    registry.add<LevelTiles>();
    registry.add<ControlsPage>();
    registry.add<CoinsInHandLabel>();
    registry.add<MainMenuButtons>();
    // This handler and the three after it have no include named after them either. A header can
    // declare several components, so the includes and this list do not match line by line.
    registry.add<MainMenuHandler>();
    registry.add<MainMenuBackHandler>();
    registry.add<SelectionScreenBackHandler>();
    registry.add<GamePlaySceneBackHandler>();
    registry.add<DialogAnimation>();
    registry.add<VehiclesRotateController>();
    registry.add<ShowroomBus>();
    registry.add<orbitCamera>();
    registry.add<dummy>();
    // Platform helpers.
    registry.add<ShareAndRate>();
    registry.add<ImmersiveModeEnabler>();
    registry.add<FpsDisplay>();
    // Separate from FpsDisplay above, with its own header; both lines are needed.
    registry.add<fps>();
    registry.add<FrameRateToggle>();
    registry.add<FrameRateSwitch>();
    // Sample and tool scripts.
    registry.add<BallController>();
    registry.add<CameraController>();
    registry.add<Rotator>();
    registry.add<AxisRotator>();
    registry.add<DemoScript>();
    registry.add<AdMobWP8>();
    // The unusual spelling matches the class and its header, so it can only be changed in all
    // places together.
    registry.add<RunTime_Terrain_Convertion>();
}

} // namespace game
