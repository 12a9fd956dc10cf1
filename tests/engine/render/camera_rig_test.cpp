#include "engine/render/follow_camera.h"
#include "engine/render/instance_batcher.h"
#include "engine/render/mini_map_camera.h"
#include "engine/render/mini_map_marker.h"
#include "engine/scene/scene_loader.h"
#include "engine/ui/ui_system.h"
#include "render_test_support.h"

using namespace eng;
using namespace render_test;

namespace {

class CameraRigTest : public RenderFixture {
protected:
    /// A target object with a FollowCamera chasing it.
    FollowCamera* chase(GameObject* target) {
        auto* follow = engine->createObject("Chase")->addComponent<FollowCamera>();
        follow->gameObject().addComponent<Camera>();
        follow->target = target;
        follow->distance = 8;
        follow->height = 3;
        follow->lookAhead = 2;
        return follow;
    }
};

TEST_F(CameraRigTest, FollowCameraSwingsRoundAndSettlesBehindAMovingTarget) {
    GameObject* bus = engine->createObject("Bus");
    FollowCamera* follow = chase(bus);
    frame(); // start: snapped behind the bus, which faces +Z
    EXPECT_NEAR(glm::distance(follow->transform().position(), glm::vec3(0, 3, -8)), 0.0f, 1e-4f);

    // The bus turns to face +X and drives on at 10 m/s.
    bus->transform().setEulerAngles({0, 90, 0});
    const glm::vec3 forward = bus->transform().forward();
    ASSERT_NEAR(forward.x, 1.0f, 1e-5f);
    float farthestAfterFirstFrame = 0;
    for (int i = 0; i < 360; ++i) {
        bus->transform().translate(forward * float(10 * kFrame), Space::World);
        frame();
        const glm::vec3 settled = bus->transform().position() - forward * 8.0f + glm::vec3(0, 3, 0);
        if (i == 0) {
            // Damped: one frame after the turn the camera has not jumped behind.
            farthestAfterFirstFrame = glm::distance(follow->transform().position(), settled);
        }
        // The distance along the ground stays exact while it swings.
        glm::vec3 flat = bus->transform().position() - follow->transform().position();
        flat.y = 0;
        ASSERT_NEAR(glm::length(flat), 8.0f, 1e-3f);
    }
    EXPECT_GT(farthestAfterFirstFrame, 5.0f);
    const glm::vec3 settled = bus->transform().position() - forward * 8.0f + glm::vec3(0, 3, 0);
    EXPECT_NEAR(glm::distance(follow->transform().position(), settled), 0.0f, 0.05f);
    // Looking at a point ahead of the bus.
    const glm::vec3 look = glm::normalize(bus->transform().position() + forward * 2.0f +
                                          glm::vec3(0, 1.2f, 0) - follow->transform().position());
    EXPECT_GT(glm::dot(follow->transform().forward(), look), 0.999f);
}

TEST_F(CameraRigTest, FollowCameraJumpsWithATeleportedTarget) {
    GameObject* bus = engine->createObject("Bus");
    FollowCamera* follow = chase(bus);
    frame();
    // Placed at a level's start, facing -Z: the camera is behind it at once, not swinging round.
    bus->transform().setPosition({100, 0, 50});
    bus->transform().setEulerAngles({0, 180, 0});
    frame();
    EXPECT_NEAR(glm::distance(follow->transform().position(), glm::vec3(100, 3, 58)), 0.0f, 1e-3f);
}

TEST_F(CameraRigTest, FollowCameraNeverGoesBelowTheGround) {
    GameObject* bus = engine->createObject("Bus");
    FollowCamera* follow = chase(bus);
    follow->groundHeight = 0;
    follow->groundClearance = 0.5f;
    frame();
    // The target drops into a pit far below the ground: the camera stays above ground.
    bus->transform().setPosition({0, -20, 0});
    for (int i = 0; i < 300; ++i) {
        frame();
        ASSERT_GE(follow->transform().position().y, 0.5f - 1e-4f);
    }
    // A probe overrides the flat ground (a hill under the camera).
    follow->groundProbe = [](const glm::vec3&) { return std::optional<float>(12.0f); };
    frame();
    EXPECT_NEAR(follow->transform().position().y, 12.5f, 1e-4f);
}

/// A town with a main camera, a bus carrying a marker and a mini-map camera, and ground.
constexpr const char* kMiniMapScene = R"({"format": 1, "objects": [
  {"name": "Main", "tag": "MainCamera", "position": [0, 6, -20],
   "components": [{"type": "Camera", "fov": 50, "far": 500}]},
  {"name": "Ground", "components": [{"type": "MeshRenderer", "mesh": "plane", "size": [200, 1, 200],
                                     "layer": 4, "color": "#448844"}]},
  {"name": "Bus", "position": [0, 0, 0],
   "components": [{"type": "MeshRenderer", "mesh": "bus_body", "color": [1, 1, 0, 1]},
                  {"type": "MiniMapMarker", "shape": "arrow", "color": [0, 0, 1, 1], "size": 10}]},
  {"name": "Stop", "position": [10, 0, 30],
   "components": [{"type": "MeshRenderer", "mesh": "box"},
                  {"type": "MiniMapMarker", "color": [1, 0, 0, 1]}]},
  {"name": "Map", "components": [{"type": "MiniMapCamera", "target": "Bus", "altitude": 100,
                                  "viewport": [0.75, 0.0, 0.25, 0.25]}]}
]})";

TEST_F(CameraRigTest, MiniMapShowsOnlyMarkersAndGroundInItsCorner) {
    SceneLoader loader(*engine);
    LoadError error;
    ASSERT_TRUE(loader.loadScene(Json::parse(kMiniMapScene), "minimap.json", &error)) << error.text();
    engine->find("Main")->transform().lookAt({0, 0, 0});
    frame();

    const DrawList& list = system->drawList();
    ASSERT_EQ(list.cameras.size(), 2u);
    const CameraView& main = list.cameras[0];
    const CameraView& map = list.cameras[1];
    EXPECT_EQ(map.viewport, (PixelRect{600, 0, 200, 150}));
    // The map camera hangs over the bus looking straight down.
    const glm::mat4 mapWorld = glm::inverse(map.view);
    EXPECT_NEAR(glm::distance(glm::vec3(mapWorld[3]), glm::vec3(0, 100, 0)), 0.0f, 1e-3f);
    EXPECT_NEAR(-mapWorld[2].y, -1.0f, 1e-5f);

    // What each camera keeps after layer filtering and culling, by colour.
    auto seen = [&](const CameraView& camera, float aspect) {
        InstanceBatcher batcher;
        for (const std::string& name : system->meshes().names()) {
            batcher.setMeshBounds(system->meshId(name), system->meshes().find(name)->bounds());
        }
        batcher.build(list, camera, aspect);
        std::vector<Color> colors;
        for (uint32_t i : batcher.order()) {
            colors.push_back(list.instances[i].color);
        }
        return colors;
    };
    const Color ground{0x44 / 255.0f, 0x88 / 255.0f, 0x44 / 255.0f, 1.0f};
    const std::vector<Color> inMain = seen(main, 800.0f / 600.0f);
    const std::vector<Color> inMap = seen(map, 200.0f / 150.0f);
    auto has = [](const std::vector<Color>& v, const Color& c) {
        return std::find(v.begin(), v.end(), c) != v.end();
    };
    EXPECT_TRUE(has(inMain, ground));
    EXPECT_TRUE(has(inMain, (Color{1, 1, 0, 1})));
    EXPECT_FALSE(has(inMain, kBlue));
    EXPECT_FALSE(has(inMain, kRed));
    EXPECT_TRUE(has(inMap, ground));
    EXPECT_TRUE(has(inMap, kBlue));
    EXPECT_TRUE(has(inMap, kRed));
    EXPECT_FALSE(has(inMap, (Color{1, 1, 0, 1})));
    EXPECT_FALSE(has(inMap, kWhite)); // the stop's box itself

    // Removing the stop's marker takes it off the map in the very next draw.
    engine->find("Stop")->getComponent<MiniMapMarker>()->remove();
    system->buildDrawList();
    EXPECT_TRUE(instancesColored(kRed).empty());
    frame();
    EXPECT_EQ(engine->find("Stop")->getComponent<MiniMapMarker>(), nullptr);
    EXPECT_NE(engine->find("Stop")->getComponent<MeshRenderer>(), nullptr);
}

TEST_F(CameraRigTest, MarkerWithAnIconIsASpriteAtItsPlaceInsideTheMiniMapOnly) {
    UiSystem ui(*engine);
    engine->addSystem(&ui);
    SceneLoader loader(*engine);
    LoadError error;
    ASSERT_TRUE(loader.loadScene(Json::parse(kMiniMapScene), "minimap.json", &error)) << error.text();
    auto* busMarker = engine->find("Bus")->getComponent<MiniMapMarker>();
    busMarker->icon = "icon:bus_front";
    busMarker->iconSizePx = 16;
    frame();

    std::vector<UiRect> rects;
    int clips = 0;
    for (const UiItem& item : system->drawList().ui) {
        if (const auto* r = std::get_if<UiRect>(&item)) {
            rects.push_back(*r);
        } else if (const auto* c = std::get_if<UiClip>(&item); c && c->enabled) {
            EXPECT_EQ(c->rect, (PixelRect{600, 0, 200, 150}));
            ++clips;
        }
    }
    EXPECT_EQ(clips, 1);
    ASSERT_EQ(rects.size(), 1u);
    // The map is centred on the bus, so the icon sits in the middle of the map's corner.
    EXPECT_NEAR(rects[0].rect.x, 700 - 8, 1e-3f);
    EXPECT_NEAR(rects[0].rect.y, 75 - 8, 1e-3f);
    EXPECT_NE(rects[0].sprite, 0u);
    EXPECT_EQ(rects[0].color, kBlue);
    // The bus's marker is no longer a shape on the map; the stop's still is.
    EXPECT_TRUE(instancesColored(kBlue).empty());
    EXPECT_EQ(instancesColored(kRed).size(), 1u);
    EXPECT_EQ(system->stats().markers, 2);
    engine->removeSystem(&ui);
}

TEST_F(CameraRigTest, MiniMapTurnsWithItsTargetUnlessToldNotTo) {
    SceneLoader loader(*engine);
    LoadError error;
    ASSERT_TRUE(loader.loadScene(Json::parse(kMiniMapScene), "minimap.json", &error)) << error.text();
    GameObject* bus = engine->find("Bus");
    bus->transform().setEulerAngles({0, 90, 0}); // heading +X
    frame();
    auto mapUp = [&] { return glm::vec3(glm::inverse(system->drawList().cameras[1].view)[1]); };
    EXPECT_NEAR(glm::distance(mapUp(), glm::vec3(1, 0, 0)), 0.0f, 1e-4f);
    engine->find("Map")->getComponent<MiniMapCamera>()->rotateWithTarget = false;
    frame();
    EXPECT_NEAR(glm::distance(mapUp(), glm::vec3(0, 0, 1)), 0.0f, 1e-4f);
}

TEST_F(CameraRigTest, BadRenderFieldsInASceneFileAreReportedWithTheField) {
    SceneLoader loader(*engine);
    LoadError error;
    const char* bad = R"({"format": 1, "objects": [
      {"name": "Cam", "components": [{"type": "Camera", "viewport": [0, 0, 1]}]}]})";
    EXPECT_FALSE(loader.loadScene(Json::parse(bad), "bad.json", &error));
    EXPECT_EQ(error.field, "Camera.viewport");
    EXPECT_EQ(engine->find("Cam"), nullptr);
}

} // namespace
