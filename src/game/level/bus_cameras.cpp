#include "game/level/bus_cameras.h"

#include "engine/core/engine.h"
#include "engine/input/input_system.h"

namespace game {

const std::vector<BusCameras::View>& BusCameras::views() {
    // Chase: behind and above. Cab: the driver's eye line at the front of the cab, just ahead of the
    // windscreen (inside, its glass would fill the picture), rigid, looking down the road. Top: high
    // above and a little behind, looking down steeply.
    static const std::vector<View> v = {
        {"chase", 13.0f, 5.5f, 4.0f, 1.5f, 3.0f, 2.0f, true},
        {"cab", -6.35f, 2.2f, 25.0f, 1.2f, 0.0f, 0.0f, false},
        {"top", 9.0f, 42.0f, 4.0f, 0.0f, 2.0f, 2.0f, false},
    };
    return v;
}

void BusCameras::onStart() {
    if (!follow) {
        follow = eng::Ref<eng::FollowCamera>(getComponent<eng::FollowCamera>());
    }
    ShowView(m_index);
}

void BusCameras::ShowView(int index) {
    const auto& all = views();
    if (index < 0 || index >= static_cast<int>(all.size())) {
        return;
    }
    m_index = index;
    eng::FollowCamera* f = follow.get();
    if (!f) {
        return;
    }
    const View& v = all[index];
    f->distance = v.distance;
    f->height = v.height;
    f->lookAhead = v.lookAhead;
    f->lookHeight = v.lookHeight;
    f->rotationDamping = v.rotationDamping;
    f->heightDamping = v.heightDamping;
    f->keepLineOfSight = v.keepLineOfSight;
    f->snap();
}

void BusCameras::NextView() {
    if (eng::GameObject* boarding = boardingCamera.get(); boarding && boarding->activeSelf()) {
        boarding->setActive(false); // the first press only brings the driving view back
        return;
    }
    ShowView((m_index + 1) % static_cast<int>(views().size()));
}

std::string BusCameras::viewName() const {
    return views()[m_index].name;
}

bool BusCameras::playerTouchedAControl() const {
    const eng::Input& input = eng::InputSystem::of(engine());
    if (input.anyKeyDown()) {
        return true;
    }
    for (const eng::Touch& t : input.touches()) {
        if (t.phase == eng::TouchPhase::Began) {
            return true;
        }
    }
    return false;
}

void BusCameras::onUpdate() {
    eng::GameObject* boarding = boardingCamera.get();
    if (boarding && boarding->activeSelf()) {
        if (playerTouchedAControl()) {
            boarding->setActive(false);
        }
        return;
    }
    static const eng::KeyId c = eng::Input::keyId("c");
    if (useKeys && eng::InputSystem::of(engine()).keyDown(c)) {
        NextView();
    }
}

void BusCameras::describe(eng::TypeBuilder<BusCameras>& t) {
    t.name("BusCameras").field("follow", &BusCameras::follow);
    t.field("boardingCamera", &BusCameras::boardingCamera).field("useKeys", &BusCameras::useKeys);
    t.op("NextView", &BusCameras::NextView).op("ShowView", &BusCameras::ShowView);
    t.op("viewIndex", &BusCameras::viewIndex).op("viewName", &BusCameras::viewName);
}

} // namespace game
