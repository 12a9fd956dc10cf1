/*
 * Collects raw key, pad, touch, text and window reports and turns them into state that holds still
 * for a whole frame. Key, button and touch events change raw fields and latched flags;
 * advanceFrame() folds these into the published fields that readers use, then clears the latches.
 * Pad axes, pad connection, window size and hover position skip that step and change at once. Key
 * names resolve through one fixed table to ids, which index the per-key buttons. Call
 * advanceFrame() once per frame, after the events are in, because a second call ends the down and
 * up edges of the first.
 */
#include "engine/input/input.h"

#include "engine/core/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace eng {

namespace {

// Together with std::equal_to<>, is_transparent lets find() take a string_view without building a
// std::string. Stored names are hashed as views too, so both sides agree on the hash.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The order of the add() calls fixes the ids: "a" is 0, "0" is 26, "up" is 36, "back" is 51 and
// "f1" to "f12" are 52 to 63. A name inserted earlier shifts all later ids, so get ids from
// keyId() rather than writing numbers.
struct KeyTable {
    std::vector<std::string> names;
    std::unordered_map<std::string, KeyId, NameHash, std::equal_to<>> ids;

    KeyTable() {
        for (char c = 'a'; c <= 'z'; ++c) {
            add(std::string(1, c));
        }
        for (char c = '0'; c <= '9'; ++c) {
            add(std::string(1, c));
        }
        for (const char* n : {"up", "down", "left", "right", "space", "escape", "return", "tab", "backspace",
                              "lshift", "rshift", "lctrl", "rctrl", "lalt", "ralt", "back"}) {
            add(n);
        }
        for (int i = 1; i <= 12; ++i) {
            add("f" + std::to_string(i));
        }
    }
    void add(std::string name) {
        // The id is the size before the push, which makes names[id] the inverse of ids. The map
        // must take its copy before the name is moved away.
        ids.emplace(name, static_cast<KeyId>(names.size()));
        names.push_back(std::move(name));
    }
};

// Built on first use and constant afterwards, so the views keyName() hands out stay valid while
// the program runs.
const KeyTable& keyTable() {
    static const KeyTable table;
    return table;
}

size_t index(PadButton b) {
    return static_cast<size_t>(b);
}
size_t index(PadAxis a) {
    return static_cast<size_t>(a);
}

} // namespace

// One Button per known name. The vector keeps this size, so an id that passes the keyCount() check
// is a valid index.
Input::Input() : m_keys(keyTable().names.size()) {}

KeyId Input::keyId(std::string_view name) {
    const auto& ids = keyTable().ids;
    auto it = ids.find(name);
    // The -1 needs no check by callers that only read: keyHeld(), keyDown() and keyUp() answer
    // false for it.
    return it == ids.end() ? -1 : it->second;
}

std::string_view Input::keyName(KeyId id) {
    const auto& names = keyTable().names;
    return id >= 0 && id < static_cast<KeyId>(names.size()) ? std::string_view(names[id])
                                                            : std::string_view();
}

int Input::keyCount() {
    return static_cast<int>(keyTable().names.size());
}

bool Input::keyHeld(KeyId id) const {
    return id >= 0 && id < keyCount() && m_keys[id].held;
}
bool Input::keyDown(KeyId id) const {
    return id >= 0 && id < keyCount() && m_keys[id].down;
}
bool Input::anyKeyDown() const {
    for (const Button& k : m_keys) {
        if (k.down) {
            return true;
        }
    }
    for (const Button& b : m_padButtons) {
        if (b.down) {
            return true;
        }
    }
    return false;
}
bool Input::keyUp(KeyId id) const {
    return id >= 0 && id < keyCount() && m_keys[id].up;
}

bool Input::backKeyPressed() const {
    static const KeyId escape = keyId("escape");
    static const KeyId back = keyId("back");
    return keyDown(escape) || keyDown(back) || padDown(PadButton::Back);
}

// --- buttons ---

void Input::press(Button& b) {
    if (b.raw) {
        return; // auto-repeat or a duplicate report
    }
    b.raw = true;
    // Stays set through a later release, which is how publish() notices a tap whose raw state is
    // already up again.
    b.sawPress = true;
}

void Input::release(Button& b) {
    // A release without a press, such as a key-up that arrives after releaseAll(), must not
    // produce an up edge.
    if (!b.raw) {
        return;
    }
    b.raw = false;
    b.sawRelease = true;
}

// Turns the latches into this frame's edges. For a tap between two frames, the first publish gives
// down and held with deferredUp set; the next gives up and not held.
void Input::publish(Button& b) {
    b.down = false;
    b.up = false;
    bool wasHeld = b.held;
    if (b.deferredUp) {
        // The release of last frame's tap.
        b.deferredUp = false;
        b.up = true;
        // The tap is over, so a press that arrived since then counts as new: this frame then reads
        // both up and down.
        wasHeld = false;
    }
    bool held = b.raw;
    if (wasHeld && b.sawRelease) {
        b.up = true;
    }
    // A press after the last published state. Released and pressed again between two frames
    // gives both edges in this frame.
    bool newPress = b.sawPress && (!wasHeld || b.sawRelease);
    if (newPress) {
        b.down = true;
        if (!b.raw) {
            // Pressed and released between two frames: held for this frame, up in the next.
            held = true;
            b.deferredUp = true;
        }
    }
    b.held = held;
    b.sawPress = false;
    b.sawRelease = false;
}

bool Input::pressKey(std::string_view name) {
    KeyId id = keyId(name);
    if (id < 0) {
        logWarning("Input: unknown key name '{}'", name);
        return false;
    }
    pressKey(id);
    return true;
}

bool Input::releaseKey(std::string_view name) {
    KeyId id = keyId(name);
    if (id < 0) {
        logWarning("Input: unknown key name '{}'", name);
        return false;
    }
    releaseKey(id);
    return true;
}

bool Input::tapKey(std::string_view name) {
    KeyId id = keyId(name);
    if (id < 0) {
        logWarning("Input: unknown key name '{}'", name);
        return false;
    }
    // A press and a release before the next publish read as a tap (see publish()).
    Button& b = m_keys[id];
    // press() ignores a button that is already down, so a held key is let go first; the frame then
    // shows up and down together.
    if (b.raw) {
        release(b);
    }
    press(b);
    release(b);
    return true;
}

void Input::pressKey(KeyId id) {
    if (id >= 0 && id < keyCount()) {
        press(m_keys[id]);
    }
}

void Input::releaseKey(KeyId id) {
    if (id >= 0 && id < keyCount()) {
        release(m_keys[id]);
    }
}

// --- game controller ---

float Input::padAxis(PadAxis axis) const {
    return axis < PadAxis::Count && m_padConnected ? m_padAxes[index(axis)] : 0.0f;
}
float Input::padAxisFiltered(PadAxis axis, float deadZone) const {
    // With the default dead zone of 0.15, an input of 0.575 gives (0.575 - 0.15) / 0.85 = 0.5, and
    // -0.575 gives -0.5. Limiting the dead zone to 0.95 keeps the divisor above zero.
    float v = padAxis(axis);
    float dead = std::clamp(deadZone, 0.0f, 0.95f);
    float magnitude = std::fabs(v);
    return magnitude <= dead ? 0.0f : std::copysign((magnitude - dead) / (1.0f - dead), v);
}

bool Input::padHeld(PadButton b) const {
    return b < PadButton::Count && m_padButtons[index(b)].held;
}
bool Input::padDown(PadButton b) const {
    return b < PadButton::Count && m_padButtons[index(b)].down;
}
bool Input::padUp(PadButton b) const {
    return b < PadButton::Count && m_padButtons[index(b)].up;
}

void Input::setPadConnected(bool connected, std::string name) {
    m_padConnected = connected;
    m_padName = connected ? std::move(name) : std::string();
    if (!connected) {
        m_padAxes.fill(0.0f);
        for (Button& b : m_padButtons) {
            // Goes through release() rather than clearing the flags, so held buttons still publish
            // an up edge after the pad is gone.
            release(b);
        }
    }
}

void Input::setPadAxis(PadAxis axis, float value) {
    // NaN would pass through std::clamp unchanged, so a non-finite reading is dropped and the
    // previous value stays.
    if (axis >= PadAxis::Count || !std::isfinite(value)) {
        return;
    }
    bool trigger = axis == PadAxis::TriggerLeft || axis == PadAxis::TriggerRight;
    m_padAxes[index(axis)] = std::clamp(value, trigger ? 0.0f : -1.0f, 1.0f);
}

void Input::pressPadButton(PadButton b) {
    if (b < PadButton::Count) {
        press(m_padButtons[index(b)]);
    }
}

void Input::releasePadButton(PadButton b) {
    if (b < PadButton::Count) {
        release(m_padButtons[index(b)]);
    }
}

// --- touches ---

Input::TouchRecord* Input::touchRecord(int64_t id, bool create) {
    // The returned pointer goes into the vector and is valid only until a record is added or
    // erased.
    for (TouchRecord& r : m_touchRecords) {
        if (r.id == id) {
            return &r;
        }
    }
    if (!create) {
        return nullptr;
    }
    m_touchRecords.push_back(TouchRecord{});
    m_touchRecords.back().id = id;
    return &m_touchRecords.back();
}

void Input::touchDown(int64_t id, float x, float y) {
    glm::vec2 p(x, y);
    if (id == kMouseTouchId) {
        m_hoverPosition = p;
    }
    TouchRecord* r = touchRecord(id, true);
    if (r->raw) {
        r->rawPosition = p; // a second down without an up: treat as a move
        return;
    }
    r->raw = true;
    r->sawDown = true;
    r->rawPosition = p;
    r->downPosition = p;
}

void Input::touchMove(int64_t id, float x, float y) {
    glm::vec2 p(x, y);
    if (id == kMouseTouchId) {
        m_hoverPosition = p;
    }
    // A move without contact makes no touch; for the mouse it has only updated the hover position.
    if (TouchRecord* r = touchRecord(id, false); r && r->raw) {
        r->rawPosition = p;
    }
}

void Input::pointerMove(float x, float y) {
    touchMove(kMouseTouchId, x, y);
}

void Input::touchUp(int64_t id, float x, float y) {
    glm::vec2 p(x, y);
    if (id == kMouseTouchId) {
        m_hoverPosition = p;
    }
    TouchRecord* r = touchRecord(id, false);
    if (!r || !r->raw) {
        return;
    }
    r->raw = false;
    r->sawUp = true;
    r->rawPosition = p;
}

void Input::publishTouches() {
    m_touches.clear();
    for (auto it = m_touchRecords.begin(); it != m_touchRecords.end();) {
        TouchRecord& r = *it;
        if (r.published && r.lastPhase == TouchPhase::Ended) {
            if (!r.restart) {
                it = m_touchRecords.erase(it);
                continue;
            }
            // Lifted and put down again between two frames: a new touch with the same id.
            r.published = false;
            r.restart = false;
            r.sawDown = true;
        }
        TouchPhase phase;
        if (!r.published) {
            if (!r.sawDown) {
                it = m_touchRecords.erase(it);
                continue;
            }
            phase = TouchPhase::Began;
            r.published = true;
            // Copied only when a touch begins. A quick swipe from (10, 10) to (40, 10) within one
            // frame begins with position (40, 10) and startPosition (10, 10).
            r.startPosition = r.downPosition;
            // Down and up between two frames: began now, ends in the next frame.
            r.deferredEnd = !r.raw;
        } else if (r.deferredEnd) {
            phase = TouchPhase::Ended;
            r.deferredEnd = false;
        } else if (r.sawUp) {
            phase = TouchPhase::Ended;
            r.restart = r.raw;
        } else {
            // Compares positions between publishes, not move events: a finger that moved away and
            // came back reads as Stationary.
            phase = r.rawPosition != r.lastPublished ? TouchPhase::Moved : TouchPhase::Stationary;
        }
        r.lastPhase = phase;
        r.lastPublished = r.rawPosition;
        r.sawDown = false;
        r.sawUp = false;
        m_touches.push_back(Touch{r.id, r.rawPosition, r.startPosition, phase});
        ++it;
    }
}

// The pointer refers to this frame's list; do not keep it past the next advanceFrame().
const Touch* Input::findTouch(int64_t id) const {
    for (const Touch& t : m_touches) {
        if (t.id == id) {
            return &t;
        }
    }
    return nullptr;
}

// Only the front touch counts as the pointer. A second finger that stays down after the first is
// gone takes over without a pointerDown().
bool Input::pointerDown() const {
    return !m_touches.empty() && m_touches.front().phase == TouchPhase::Began;
}
bool Input::pointerHeld() const {
    return !m_touches.empty() && m_touches.front().phase != TouchPhase::Ended;
}
bool Input::pointerUp() const {
    return !m_touches.empty() && m_touches.front().phase == TouchPhase::Ended;
}

glm::vec2 Input::pointerPosition() const {
    return m_touches.empty() ? m_hoverPosition : m_touches.front().position;
}

// --- window and frame ---

void Input::setWindowSize(int width, int height) {
    // An empty size, as a minimised window may report, keeps the last usable one.
    if (width > 0 && height > 0) {
        m_windowSize = {width, height};
    }
}

std::vector<WindowEvent> Input::takeWindowEvents() {
    std::vector<WindowEvent> events;
    // The swap empties the queue, so each event is handed out once.
    events.swap(m_windowEvents);
    return events;
}

void Input::releaseAll() {
    for (Button& b : m_keys) {
        release(b);
    }
    for (Button& b : m_padButtons) {
        release(b);
    }
    // Touches end at their last known position, as no lift position was reported.
    for (TouchRecord& r : m_touchRecords) {
        if (r.raw) {
            r.raw = false;
            r.sawUp = true;
        }
    }
}

float Input::emulatedTiltTarget() const {
    static const KeyId left = keyId("left");
    static const KeyId right = keyId("right");
    static const KeyId a = keyId("a");
    static const KeyId d = keyId("d");
    float keys = 0.0f;
    // Opposite keys cancel to 0, which leaves the choice to the stick.
    if (keyHeld(right) || keyHeld(d)) {
        keys += 1.0f;
    }
    if (keyHeld(left) || keyHeld(a)) {
        keys -= 1.0f;
    }
    float stick = padAxisFiltered(PadAxis::LeftX);
    // The stick never exceeds 1 in size, so a single held direction wins over it; with no key
    // held, the stick steers.
    return std::fabs(stick) > std::fabs(keys) ? stick : keys;
}

void Input::advanceFrame(double deltaSeconds) {
    // A button with every flag clear stays so when published: most keys, every frame.
    static constexpr Button kQuiet{};
    static_assert(sizeof(Button) == 7, "a Button is its flags alone, compared as bytes");
    for (Button& b : m_keys) {
        // A held key has raw set and a key with an edge has down or up set, so both still get
        // published. The bytewise test relies on Button having no padding.
        if (std::memcmp(&b, &kQuiet, sizeof(Button)) != 0) {
            publish(b);
        }
    }
    for (Button& b : m_padButtons) {
        if (std::memcmp(&b, &kQuiet, sizeof(Button)) != 0) {
            publish(b);
        }
    }
    publishTouches();
    // The swap reuses both buffers. Clearing afterwards drops the previous frame's text, so
    // typedText() is empty when nothing new was typed.
    m_typed.swap(m_typedRaw);
    m_typedRaw.clear();
    // Must follow the key publishing above, because the tilt target reads the published held
    // state.
    m_tilt.updateEmulation(emulatedTiltTarget(), static_cast<float>(deltaSeconds));
}

} // namespace eng
