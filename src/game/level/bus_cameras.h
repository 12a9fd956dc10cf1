#pragma once
#include "engine/core/registry.h"
#include "engine/render/follow_camera.h"

#include <string>
#include <vector>

namespace game {

/// The driving views of the main camera, cycled by the C key or the camera button: the chase view
/// behind the bus, the cab view from the driver's seat and a view from high above. Each view is a
/// set of the FollowCamera's values. While the boarding camera is on (the doors are open at a stop),
/// any control the player touches (a key, a click or a touch) turns it off and gives the driving
/// view back.
class BusCameras : public eng::Component {
public:
    struct View {
        std::string name;
        float distance = 13.0f;
        float height = 5.5f;
        float lookAhead = 4.0f;
        float lookHeight = 1.5f;
        float rotationDamping = 3.0f;
        float heightDamping = 2.0f;
        bool keepLineOfSight = true;
    };

    eng::Ref<eng::FollowCamera> follow;
    /// The camera shown while the doors are open.
    eng::ObjectRef boardingCamera;
    bool useKeys = true;

    void NextView();
    void ShowView(int index);
    int viewIndex() const { return m_index; }
    std::string viewName() const;
    static const std::vector<View>& views();

    void onStart() override;
    void onUpdate() override;
    static void describe(eng::TypeBuilder<BusCameras>& t);

private:
    bool playerTouchedAControl() const;

    int m_index = 0;
};

} // namespace game
