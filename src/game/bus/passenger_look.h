#pragma once
#include "engine/core/color.h"
#include "engine/core/registry.h"

#include <string>

namespace game {

/// Dresses a passenger in one of several looks (shirt, trousers, skin, hair and height), so a
/// crowd at a stop is not a row of twins. The look is `look` when set, otherwise it follows from
/// the passenger's name, so a level always shows the same people.
class PassengerLook : public eng::Component {
public:
    struct Look {
        eng::Color shirt, trousers, skin, hair;
        float height = 1.0f; ///< Scale of the whole passenger.
    };

    /// Index into looks(); -1 picks by name.
    int look = -1;

    static const std::vector<Look>& looks();
    /// The look used for a passenger of this name when `look` is -1.
    static int lookForName(const std::string& name);
    int appliedLook() const { return m_applied; }

    void onCreated() override;
    static void describe(eng::TypeBuilder<PassengerLook>& t);

private:
    int m_applied = -1;
};

} // namespace game
