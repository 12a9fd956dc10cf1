/*
 * Leads the player along the level's route with an arrow floating ahead of the bus. onLateUpdate
 * calls collect for a limited number of frames until the route and the bus both exist; collect
 * orders checkpoints and stops into chains, marks the inactive stops on the minimap and has
 * planRoute merge both chains into m_plan. From then on each frame updates the marks, and
 * currentTarget walks the plan to the first unfinished leg for showArrow. The plan refers to
 * checkpoints and stops by index, so those lists must not be reordered after it is built.
 */
#include "game/level/route_guide.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/mini_map_marker.h"
#include "game/bus/parking_controller.h"
#include "game/level/check_point_controller.h"
#include "game/level/hud.h"
#include "game/level/level_hud.h"
#include "game/level/level_loader.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace game {

namespace {

// The level's content is made in the first frame; a scene without a level stops looking after this.
constexpr int kCollectAttempts = 10;

// World z becomes the y of the result, so distances and headings built on this ignore height.
glm::vec2 ground(const glm::vec3& v) {
    return {v.x, v.z};
}

/// Centre of an object's trigger zone: its box collider's centre, else its position.
glm::vec3 zoneCentre(const eng::GameObject& o) {
    glm::vec3 centre = o.transform().position();
    if (const auto* box = o.getComponent<eng::BoxCollider>()) {
        // The box centre is given in the object's own axes, so it is turned with the object before
        // it is added.
        centre += o.transform().rotation() * box->center;
    }
    return centre;
}

/// Orders components linked by `next` into chains, from each one that no other links to; anything
/// left over (a cycle in broken data) follows in the order found.
template <typename T>
std::vector<T*> chainOrder(const std::vector<T*>& items, const std::function<eng::GameObject*(T&)>& next) {
    std::unordered_map<const eng::GameObject*, T*> byObject;
    std::unordered_set<const eng::GameObject*> linked;
    for (T* item : items) {
        byObject[&item->gameObject()] = item;
    }
    for (T* item : items) {
        // Everything that some item points to is gathered first; what is absent from this set is
        // the head of a chain.
        if (eng::GameObject* n = next(*item)) {
            linked.insert(n);
        }
    }
    std::vector<T*> order;
    std::unordered_set<T*> taken;
    for (T* head : items) {
        if (linked.count(&head->gameObject())) {
            continue;
        }
        // The taken test stops a walk that meets an earlier chain or runs into a cycle. With A and
        // C both linked to B, A's walk places A and B, and C's walk then places C alone.
        for (T* item = head; item && !taken.count(item);) {
            taken.insert(item);
            order.push_back(item);
            eng::GameObject* n = next(*item);
            auto it = n ? byObject.find(n) : byObject.end();
            // A link to an object that is not among the items ends the chain here.
            item = it == byObject.end() ? nullptr : it->second;
        }
    }
    for (T* item : items) {
        if (!taken.count(item)) {
            order.push_back(item);
        }
    }
    return order;
}

// Activity is not tested, since stops that are still inactive must be collected as well.
void collectComponents(eng::GameObject& o, std::vector<CheckPointController*>& checkpoints,
                       std::vector<ParkingController*>& stops) {
    if (auto* c = o.getComponent<CheckPointController>()) {
        checkpoints.push_back(c);
    }
    if (auto* s = o.getComponent<ParkingController>()) {
        stops.push_back(s);
    }
    for (size_t i = 0; i < o.childCount(); ++i) {
        collectComponents(*o.child(i), checkpoints, stops);
    }
}

void tint(eng::GameObject& o, const eng::Color& color) {
    if (auto* r = o.getComponent<eng::MeshRenderer>()) {
        r->setColor(color);
    }
    for (size_t i = 0; i < o.childCount(); ++i) {
        tint(*o.child(i), color);
    }
}

} // namespace

eng::GameObject* RouteGuide::bus() {
    if (!vehicle) {
        vehicle = eng::ObjectRef(engine().findWithTag("Player"));
    }
    return vehicle.get();
}

bool RouteGuide::collect() {
    eng::GameObject* root = route.get();
    if (!root) {
        if (auto* loader = engine().findObjectOfType<LevelLoader>()) {
            root = loader->levelContent();
            route = eng::ObjectRef(root);
        }
    }
    eng::GameObject* b = bus();
    // Leaving before the lists are touched lets a later attempt start clean, without double
    // entries.
    if (!root || !b) {
        return false;
    }
    std::vector<CheckPointController*> checkpoints;
    std::vector<ParkingController*> stops;
    collectComponents(*root, checkpoints, stops);
    for (CheckPointController* c : chainOrder<CheckPointController>(
             checkpoints, [](CheckPointController& c) { return c.nextCheckPoint.get(); })) {
        m_checkpoints.emplace_back(c);
    }
    for (ParkingController* s :
         chainOrder<ParkingController>(stops, [](ParkingController& s) { return s.nextParkingLot.get(); })) {
        m_stops.emplace_back(s);
        // Kept in step with m_stops, one entry for each stop; stopDone relies on the shared index.
        m_stopSeenActive.push_back(s->gameObject().activeInHierarchy());
        if (s->gameObject().activeInHierarchy()) {
            continue;
        }
        // The mark gets an object of its own under the route's root, because the stop it stands
        // for is inactive at this moment.
        eng::GameObject* mark = engine().createObject("WaitingMark_" + s->gameObject().name(), root);
        mark->transform().setPosition(zoneCentre(s->gameObject()));
        auto* marker = mark->addComponent<eng::MiniMapMarker>();
        marker->shape = "square";
        marker->color = waitingStopColor;
        marker->size = waitingStopSize;
        m_waiting.push_back({eng::Ref<ParkingController>(s), eng::ObjectRef(mark)});
    }
    planRoute(ground(b->transform().position()));
    return true;
}

void RouteGuide::planRoute(glm::vec2 start) {
    m_plan.clear();
    std::vector<glm::vec2> points;
    // m_plan and points grow together, so points[i] is the ground position of leg i throughout
    // this method.
    for (size_t i = 0; i < m_checkpoints.size(); ++i) {
        m_plan.push_back({false, i});
        points.push_back(ground(zoneCentre(m_checkpoints[i]->gameObject())));
    }
    // Each stop goes into the leg (ending at a checkpoint) where it adds the least distance, after
    // the previous stop's leg; without checkpoints the stops simply follow one another.
    size_t firstLeg = 0;
    for (size_t s = 0; s < m_stops.size(); ++s) {
        const glm::vec2 at = ground(zoneCentre(m_stops[s]->gameObject()));
        if (m_checkpoints.empty()) {
            m_plan.push_back({true, s});
            continue;
        }
        // From (0,0) with checkpoints at (0,10) and (0,20), a stop at (0,15) costs 15 + 5 - 10 =
        // 10 in the first leg and 5 + 5 - 10 = 0 in the second. It is therefore placed between the
        // two checkpoints.
        size_t best = firstLeg;
        float bestCost = std::numeric_limits<float>::max();
        for (size_t leg = firstLeg; leg < m_plan.size(); ++leg) {
            if (m_plan[leg].isStop) {
                continue;
            }
            // The point before a leg may be a stop inserted earlier, in which case the next detour
            // is measured from that stop.
            const glm::vec2 from = leg == 0 ? start : points[leg - 1];
            const glm::vec2 to = points[leg];
            const float cost = glm::distance(from, at) + glm::distance(at, to) - glm::distance(from, to);
            // The small margin keeps rounding noise from deciding, so legs of equal cost resolve
            // to the earliest one.
            if (cost < bestCost - 1e-4f) {
                bestCost = cost;
                best = leg;
            }
        }
        m_plan.insert(m_plan.begin() + static_cast<std::ptrdiff_t>(best), Leg{true, s});
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(best), at);
        // The stop went in before a checkpoint, which now sits at best + 1. The next stop
        // therefore has at least one leg to choose from and cannot come before this one.
        firstLeg = best + 1;
    }
}

size_t RouteGuide::firstActiveCheckpoint() const {
    for (size_t i = 0; i < m_checkpoints.size(); ++i) {
        const CheckPointController* c = m_checkpoints[i].get();
        if (c && c->gameObject().activeInHierarchy()) {
            return i;
        }
    }
    // An index past the end stands for no active checkpoint, and currentTarget then skips every
    // checkpoint leg.
    return m_checkpoints.size();
}

bool RouteGuide::stopDone(size_t index) const {
    const ParkingController* s = m_stops[index].get();
    if (!s) {
        return true;
    }
    // An inactive stop is ambiguous: it may not have opened yet or may be finished. Only one that
    // was seen active before counts as finished; a stop whose reference is gone counts as finished
    // too.
    return s->stayCompleted() || (m_stopSeenActive[index] && !s->gameObject().activeInHierarchy());
}

bool RouteGuide::exchangeRunning() const {
    for (const auto& ref : m_stops) {
        const ParkingController* s = ref.get();
        // A stop whose stay is complete but whose object is still active holds the arrow back
        // until that object goes inactive.
        if (s && s->stayCompleted() && s->gameObject().activeInHierarchy()) {
            return true;
        }
    }
    return false;
}

// Runs before currentTarget in each frame, so that a stop which has just become active is
// remembered before stopDone asks about it.
void RouteGuide::updateWaitingMarks() {
    for (size_t i = 0; i < m_stops.size(); ++i) {
        const ParkingController* s = m_stops[i].get();
        if (s && s->gameObject().activeInHierarchy()) {
            m_stopSeenActive[i] = true;
        }
    }
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        const ParkingController* s = it->stop.get();
        // A mark stays only while its stop exists and is inactive; erase already returns the next
        // entry, so the iterator is advanced by hand only here.
        if (s && !s->gameObject().activeInHierarchy()) {
            ++it;
            continue;
        }
        if (eng::GameObject* mark = it->mark.get()) {
            if (auto* marker = mark->getComponent<eng::MiniMapMarker>()) {
                marker->remove();
            }
            engine().destroy(mark);
        }
        it = m_waiting.erase(it);
    }
}

eng::GameObject* RouteGuide::currentTarget() {
    if (!m_collected) {
        return nullptr;
    }
    HUD* hud = levelHud(m_hud, engine());
    // Without a HUD the level is treated as still running.
    if ((hud && hud->levelEnded()) || exchangeRunning()) {
        return nullptr;
    }
    // Every checkpoint before the first active one of the chain has been passed (all of them when
    // none is active).
    const size_t firstActive = firstActiveCheckpoint();
    // Take a plan of checkpoint 0, stop 0, checkpoint 1 with checkpoint 0 passed: firstActive is
    // 1, so the first leg is skipped and stop 0 decides. While that stop is unfinished and
    // inactive the result is null, even though checkpoint 1 is active.
    for (const Leg& leg : m_plan) {
        if (leg.isStop) {
            if (!stopDone(leg.index)) {
                ParkingController* s = m_stops[leg.index].get();
                // A stop waiting in the chain behind an unfinished one is not reachable yet.
                return s && s->gameObject().activeInHierarchy() ? &s->gameObject() : nullptr;
            }
        } else if (leg.index >= firstActive) {
            CheckPointController* c = m_checkpoints[leg.index].get();
            return c ? &c->gameObject() : nullptr;
        }
    }
    return nullptr;
}

std::string RouteGuide::targetName() {
    eng::GameObject* t = currentTarget();
    return t ? t->name() : std::string();
}

float RouteGuide::targetHeadingDegrees() {
    eng::GameObject* t = currentTarget();
    eng::GameObject* b = bus();
    if (!t || !b) {
        return 0.0f;
    }
    const glm::vec2 d = ground(zoneCentre(*t)) - ground(b->transform().position());
    // The angle is measured in world axes from +z towards +x, so a target straight along +x gives
    // 90. It does not depend on where the bus is facing, and 0 is also the answer when there is no
    // target.
    return std::atan2(d.x, d.y) * 180.0f / 3.14159265358979f;
}

glm::quat RouteGuide::facing(const glm::vec3& direction, const glm::vec3& at) const {
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const eng::GameObject* cam = viewer.get();
    const glm::vec3 toViewer = cam ? cam->transform().position() - at : glm::vec3(0.0f);
    // With no viewer, or one right at the arrow, there is no direction to face, so the arrow lies
    // flat and only turns about the vertical.
    if (glm::length(toViewer) < 1e-3f) {
        return glm::angleAxis(std::atan2(direction.x, direction.z), up);
    }
    // The face turns to the viewer (tilted up a little); the tip points along the direction to the
    // target projected onto that face, so straight ahead reads as "up" and a turn as "left"/"right".
    const glm::vec3 face = glm::normalize(glm::normalize(toViewer) + up * faceUpBias);
    glm::vec3 tip = direction - glm::dot(direction, face) * face;
    // The direction vanishes when it runs along the line of the face. The up vector replaces it;
    // showArrow passes level directions, so the two cannot both vanish.
    if (glm::length(tip) < 1e-3f) {
        tip = up - glm::dot(up, face) * face;
    }
    tip = glm::normalize(tip);
    // The columns are the arrow's axes: its local y becomes the face and its local z the tip. The
    // cross product in this order keeps the matrix a proper rotation without mirroring.
    return glm::quat_cast(glm::mat3(glm::cross(face, tip), face, tip));
}

void RouteGuide::showArrow(eng::GameObject* target) {
    eng::GameObject* a = arrow.get();
    if (!a) {
        return;
    }
    eng::GameObject* b = bus();
    if (!target || !b) {
        a->setActive(false);
        return;
    }
    const glm::vec3 busAt = b->transform().position();
    glm::vec2 heading = ground(b->transform().forward());
    // A bus standing on its nose or tail has almost no ground heading, and normalizing that would
    // give unusable numbers, so +z is used.
    heading = glm::length(heading) > 1e-4f ? glm::normalize(heading) : glm::vec2(0.0f, 1.0f);
    const glm::vec3 at =
        busAt + glm::vec3(heading.x, 0.0f, heading.y) * aheadMetres + glm::vec3(0.0f, heightMetres, 0.0f);
    // Measured from the arrow rather than the bus, so the arrow points back once it has passed
    // over a target that the bus has not reached.
    glm::vec2 d = ground(zoneCentre(*target)) - ground(at);
    d = glm::length(d) > 1e-3f ? glm::normalize(d) : heading;
    a->transform().setPosition(at);
    a->transform().setRotation(facing(glm::vec3(d.x, 0.0f, d.y), at));
    // The tint walks through all children of the arrow, so it is applied only when the target
    // changes.
    if (m_shownColourFor.get() != target) {
        m_shownColourFor = eng::ObjectRef(target);
        tint(*a, target->getComponent<ParkingController>() ? stopColor : checkpointColor);
    }
    a->setActive(true);
}

void RouteGuide::onLateUpdate() {
    if (!m_collected) {
        // After the last failed attempt nothing runs any more, and the arrow stays hidden as that
        // attempt left it.
        if (m_attempts >= kCollectAttempts) {
            return;
        }
        ++m_attempts;
        m_collected = collect();
        if (!m_collected) {
            showArrow(nullptr);
            return;
        }
    }
    updateWaitingMarks();
    showArrow(currentTarget());
}

void RouteGuide::describe(eng::TypeBuilder<RouteGuide>& t) {
    t.name("RouteGuide").field("vehicle", &RouteGuide::vehicle).field("route", &RouteGuide::route);
    t.field("arrow", &RouteGuide::arrow).field("viewer", &RouteGuide::viewer);
    t.field("faceUpBias", &RouteGuide::faceUpBias).field("heightMetres", &RouteGuide::heightMetres);
    t.field("aheadMetres", &RouteGuide::aheadMetres).field("checkpointColor", &RouteGuide::checkpointColor);
    t.field("stopColor", &RouteGuide::stopColor).field("waitingStopColor", &RouteGuide::waitingStopColor);
    t.field("waitingStopSize", &RouteGuide::waitingStopSize);
    t.op("targetName", &RouteGuide::targetName).op("targetHeadingDegrees", &RouteGuide::targetHeadingDegrees);
}

} // namespace game
