/*
 * Owns the game objects, drives the frame and runs component hooks and routines. State changes
 * come in through componentStateChanged, which runs the creation and enable hooks, enters the
 * component in the per-phase lists and queues its start; runFrame then walks those lists in order.
 * While m_listWalks is above zero, objects are only marked and queued for destruction, and
 * processDestroys frees them after the walks. Queues hold handles, so an entry whose target was
 * freed reads as null. Removed list, tag and routine entries become null in place and are squeezed
 * out later.
 */
#include "engine/core/engine.h"

#include "engine/core/json_number.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

#include <algorithm>
#include <stdexcept>

namespace eng {

// The frame, in order (runFrame):
//   1. clocks advance: unscaled time by the frame time (capped at kMaxFrameSeconds); game time by the
//      frame time x time scale, not at all while held, and never by more than this frame's physics
//      steps simulate, so a slow device slows the game down instead of letting the clock run ahead
//      of the world
//   2. systems' beginFrame: input and window events
//   3. pending start hooks
//   4. physics steps: while the accumulator holds a fixed 0.02 s step (at most kMaxPhysicsSteps per
//      frame, which is what caps the game time of a frame): components' physics-step hooks, then each
//      system's physicsStep (simulation and trigger reports)
//   5. every-frame hooks
//   6. routines waiting for a frame, for seconds or for a condition
//   7. after-frame hooks
//   8. systems' render (which runs the GUI hooks)
//   9. end-of-frame routines
//  10. deferred destroys
//  11. end-of-frame tasks (atEndOfFrame: coalesced work such as saving progress)
//  12. systems' endFrame: a requested scene change takes effect
// Every phase iterates a snapshot of its list and skips what was destroyed or deactivated meanwhile.
// The systems are set up at start-up: the table cannot change while the frame walks it, and an
// object destroyed "immediately" during steps 2 to 9 goes in step 10 like any other.
// Start hooks run before each of phases 4, 5 and 7 for components that became enabled since.

namespace {
// Five steps of 0.02 s let a frame simulate at most 0.1 s, so below 10 frames a second the game
// runs slower than real time.
constexpr int kMaxPhysicsSteps = 5;
constexpr double kMaxFrameSeconds = 0.25;
} // namespace

// The hook each per-phase list runs, for error reports (in the order of Engine::ListId).
constexpr const char* kListHookNames[] = {"onUpdate", "onLateUpdate",       "onPhysicsStep",
                                          "onGui",    "onApplicationPause", "onApplicationFocus"};

// One running coroutine and its bookkeeping. Records live behind unique_ptr, so a RoutineRecord
// pointer stays valid when m_routines grows during a resume.
struct Engine::RoutineRecord {
    RoutineId id = 0;
    // Compared by address in stopRoutines; whether the owner still exists is asked through
    // ownerHandle.
    Component* owner = nullptr;
    Handle ownerHandle;
    // The outermost coroutine, which is the one destroyed at the end; state.leaf is the one that
    // gets resumed.
    Routine::Handle top;
    RoutineState state;
    bool running = false;
    // Set instead of destroying the coroutine when it is stopped while running; the code that
    // resumed it then cleans up.
    bool cancelled = false;
};

Engine* Engine::s_current = nullptr;

namespace {
// Every engine alive now, for handles that resolve through their own engine.
std::vector<Engine*>& liveEngines() {
    static std::vector<Engine*> engines;
    return engines;
}
uint32_t nextEngineId() {
    static uint32_t next = 0;
    // Ids start at 1, which leaves 0 to mean no engine, as in m_currentBefore and an empty Ref.
    return ++next;
}
} // namespace

// Returns null for id 0 and for an engine that has ended, so an id can be kept safely where a
// pointer would dangle.
Engine* Engine::liveOther(uint32_t id) {
    for (Engine* e : liveEngines()) {
        if (e->m_id == id) {
            return e;
        }
    }
    return nullptr;
}

size_t Engine::liveCount() {
    return liveEngines().size();
}

// The engine that was current is remembered by id, not by pointer, because it may end before this
// one does.
Engine::Engine(Registry& registry, uint64_t seed)
    : m_id(nextEngineId()), m_currentBefore(s_current ? s_current->m_id : 0), m_registry(registry),
      m_random(seed) {
    liveEngines().push_back(this);
    s_current = this;
}

Engine::~Engine() {
    // Hooks that run during the teardown must find this engine as the current one.
    s_current = this;
    // Coroutines go first, while the components that their locals may refer to still exist.
    for (auto& r : m_routines) {
        if (r && r->top) {
            r->top.destroy();
        }
    }
    m_routines.clear();
    // A copy, because destroyImmediate takes each root out of m_roots.
    std::vector<GameObject*> roots = m_roots;
    for (GameObject* r : roots) {
        destroyImmediate(r);
    }
    m_locals.clear();
    auto& live = liveEngines();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (s_current == this) {
        // An engine made and ended while another runs (a scratch engine, say) hands "current" back.
        s_current = liveOther(m_currentBefore);
    }
}

Preferences& Engine::prefs() const {
    if (!m_prefs) {
        throw std::logic_error("Engine: no preferences store was set up (Engine::setPrefs at start-up)");
    }
    return *m_prefs;
}

AppServices& Engine::app() const {
    if (!m_app) {
        throw std::logic_error("Engine: no application services were set up (Engine::setApp at start-up)");
    }
    return *m_app;
}

namespace {
// Follows a path one key at a time: "audio/volume" looks up "audio" in the root, moves start to 6,
// then looks up "volume" in what it found. Returns null as soon as a step is not an object or
// lacks the key, so the config getters fall back both for a missing value and for one of the wrong
// type.
const Json* configAt(const Json& root, const std::string& path) {
    const Json* node = &root;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string key = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!node->is_object() || !node->contains(key)) {
            return nullptr;
        }
        node = &(*node)[key];
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return node;
}
} // namespace

std::string Engine::configString(const std::string& path, const std::string& fallback) const {
    const Json* v = configAt(m_config, path);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

double Engine::configNumber(const std::string& path, double fallback) const {
    const Json* v = configAt(m_config, path);
    std::optional<double> n = v ? json_number::as<double>(*v) : std::nullopt;
    return n ? *n : fallback;
}

bool Engine::configBool(const std::string& path, bool fallback) const {
    const Json* v = configAt(m_config, path);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// Guards the system table against changes while it may be iterated, since adding or removing an
// entry would invalidate the iterators of a running walk. Once freezeSystems has run, changes are
// refused until releaseSystems.
void Engine::checkSystemsChangeable(const char* what) const {
    if (m_systemWalks > 0 || m_listWalks > 0) {
        throw std::logic_error(fmt::format("Engine: a system was {} during a frame or while the engine walks "
                                           "its systems; systems are set up at start-up",
                                           what));
    }
    if (m_systemsFrozen) {
        throw std::logic_error(
            fmt::format("Engine: a system was {} after start-up froze the system table", what));
    }
}

void Engine::addSystem(EngineSystem* system) {
    checkSystemsChangeable("added");
    // Adding the same system twice has no effect, so it gets each frame call once.
    if (std::find(m_systems.begin(), m_systems.end(), system) == m_systems.end()) {
        m_systems.push_back(system);
    }
}

size_t detail::nextSystemSlot() {
    static std::atomic<size_t> next{0};
    // Every call gets a different number, starting at 0. Relaxed order is enough because only the
    // uniqueness of the number matters.
    return next.fetch_add(1, std::memory_order_relaxed);
}

void Engine::freezeSystems() {
    forgetSystemLookups();
    m_systemsFrozen = true;
}

void Engine::releaseSystems() {
    m_systemsFrozen = false;
    forgetSystemLookups();
}

// Marks every cache slot as not looked up. Both freezing and releasing call it, so no result from
// before the switch is used after it.
void Engine::forgetSystemLookups() const {
    for (std::atomic<uintptr_t>& slot : m_systemCache) {
        slot.store(kSystemNotLookedUp, std::memory_order_relaxed);
    }
}

void Engine::removeSystem(EngineSystem* system) {
    checkSystemsChangeable("removed");
    m_systems.erase(std::remove(m_systems.begin(), m_systems.end(), system), m_systems.end());
}

// ---------------------------------------------------------------------------------------------
// Objects

GameObject* Engine::createDormantObject(std::string name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(*this, std::move(name));
    GameObject* o = obj.get();
    o->m_handle = m_handles.add(o, HandleKind::Object);
    // The object's place in m_objects, which lets freeObject remove it without a search.
    o->m_ownerIndex = m_objects.size();
    m_objects.push_back(std::move(obj));
    addToTagIndex(*o);
    noteHierarchyChanged();
    if (parent) {
        // Linked by hand on both sides; an object without a parent is listed in m_roots instead.
        o->m_transform.m_parent = &parent->m_transform;
        parent->m_transform.appendChild(&o->m_transform);
    } else {
        m_roots.push_back(o);
    }
    return o;
}

GameObject* Engine::createObject(std::string name, GameObject* parent) {
    GameObject* o = createDormantObject(std::move(name), parent);
    makeLive(o);
    return o;
}

void Engine::makeLive(GameObject* root) {
    // Mark the whole tree live first so that creation hooks may look at any object of it.
    std::vector<GameObject*> tree;
    visit(*root, [&](GameObject& o) {
        o.m_live = true;
        tree.push_back(&o);
    });
    // The stored flags start as false, so nothing left from the dormant time is taken for an
    // active state when the refresh below runs.
    for (GameObject* o : tree) {
        o->m_activeInHierarchy = false;
    }
    root->refreshActiveInHierarchy();
}

// Marks the whole tree now and frees it in processDestroys. Only the top object's handle is
// queued, as destroying it takes the children along. A child marked here is ignored by a later
// destroy call of its own. Disable and destroy hooks wait until destroyImmediate runs.
void Engine::destroy(GameObject* object) {
    if (!object || object->m_destroyPending) {
        return;
    }
    visit(*object, [](GameObject& o) { o.m_destroyPending = true; });
    noteHierarchyChanged();
    m_pendingObjectDestroys.push_back(object->m_handle);
    // Routines of a destroyed object end now; its components stop receiving hooks.
    visit(*object, [this](GameObject& o) {
        for (auto& c : o.m_components) {
            stopRoutines(*c);
        }
    });
}

void Engine::destroy(Component* component) {
    if (!component || component->m_destroyPending) {
        return;
    }
    component->m_destroyPending = true;
    noteHierarchyChanged();
    stopRoutines(*component);
    // The pending flag is already set, so this runs onDisabled and takes the component off the
    // lists at once; onDestroyed follows in processDestroys.
    componentStateChanged(*component);
    m_pendingComponentDestroys.push_back(component->m_handle);
}

void Engine::destroyImmediate(GameObject* object) {
    if (!object) {
        return;
    }
    // A walk may hold pointers into this tree, so the work is put off. An object already marked as
    // pending is not turned away here, because processDestroys passes exactly such objects.
    if (m_listWalks > 0) {
        destroy(object);
        return;
    }
    // Disable hooks first (while the tree is whole), then destroy hooks, children before parents.
    std::vector<GameObject*> tree;
    visit(*object, [&](GameObject& o) { tree.push_back(&o); });
    for (GameObject* o : tree) {
        o->m_destroyPending = true;
        for (auto& c : o->m_components) {
            stopRoutines(*c);
            // With m_destroyPending set the object counts as inactive, so components that were
            // enabled get onDisabled here.
            componentStateChanged(*c);
        }
    }
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        for (auto& c : (*it)->m_components) {
            // onDestroyed pairs with onCreated: a component whose object was never active gets
            // neither.
            if (c->m_created) {
                callHook(*c, "onDestroyed", [&c] { c->onDestroyed(); });
            }
        }
    }
    // The tree is unlinked from its parent or from m_roots before it is freed, so neither keeps a
    // pointer to it.
    if (Transform* p = object->m_transform.m_parent) {
        p->removeChild(&object->m_transform);
        object->m_transform.m_parent = nullptr;
    } else {
        m_roots.erase(std::remove(m_roots.begin(), m_roots.end(), object), m_roots.end());
    }
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        freeObject(*it);
    }
}

// Appends the object and stores its slot, which removeFromTagIndex uses to find the entry without
// a search.
void Engine::addToTagIndex(GameObject& o) {
    TagList& list = m_tagIndex[o.m_tag];
    o.m_tagSlot = list.objects.size();
    list.objects.push_back(&o);
}

void Engine::removeFromTagIndex(GameObject& o, const std::string& tag) {
    auto it = m_tagIndex.find(tag);
    // The slot must hold this very object; otherwise nothing is removed and the hole count stays
    // right.
    if (it == m_tagIndex.end() || o.m_tagSlot >= it->second.objects.size() ||
        it->second.objects[o.m_tagSlot] != &o) {
        return;
    }
    TagList& list = it->second;
    list.objects[o.m_tagSlot] = nullptr;
    ++list.holes;
    // Empty slots at the end can simply be dropped, as no m_tagSlot of a listed object changes.
    while (!list.objects.empty() && !list.objects.back()) {
        list.objects.pop_back();
        --list.holes;
    }
    // Squeezes the list once more than half of it is holes, keeping the order. With 5 slots,
    // emptying slots 0 and 1 leaves it alone (4 is not above 5); emptying slot 2 as well gives 6 >
    // 5, and the last two objects move to slots 0 and 1.
    if (list.holes * 2 > list.objects.size()) {
        size_t kept = 0;
        for (GameObject* e : list.objects) {
            if (e) {
                e->m_tagSlot = kept;
                list.objects[kept++] = e;
            }
        }
        list.objects.resize(kept);
        list.holes = 0;
    }
}

// Takes the object out of the lists, the tag index and the handle table while it is still whole;
// the pop_back at the end deletes it together with its components.
void Engine::freeObject(GameObject* o) {
    for (auto& c : o->m_components) {
        removeFromLists(*c);
        m_handles.remove(c->m_handle);
    }
    removeFromTagIndex(*o, o->m_tag);
    noteHierarchyChanged();
    m_handles.remove(o->m_handle);
    // The children were freed earlier in destroyImmediate's reverse walk, so these pointers must
    // not be followed any more.
    o->m_transform.m_children.clear();
    size_t idx = o->m_ownerIndex;
    // The last object fills the gap: freeing index 2 of 5 moves the object at 4 to 2 and updates
    // its m_ownerIndex. The order of m_objects is therefore not the order of creation.
    if (idx != m_objects.size() - 1) {
        std::swap(m_objects[idx], m_objects.back());
        m_objects[idx]->m_ownerIndex = idx;
    }
    m_objects.pop_back();
}

void Engine::markPersistent(GameObject* object) {
    if (!object) {
        return;
    }
    // The flag goes on the root because unloadSceneObjects looks only at roots; the whole tree
    // then survives a scene change.
    GameObject* root = object;
    while (root->parent()) {
        root = root->parent();
    }
    root->m_persistent = true;
}

// Systems are told first, while the scene's objects still exist. Only roots are compared with
// keep, so listing a child there does not save its tree.
void Engine::unloadSceneObjects(const std::vector<GameObject*>& keep) {
    walkSystems([this](EngineSystem& s) { s.sceneUnloading(*this); });
    std::vector<GameObject*> roots = m_roots;
    for (GameObject* r : roots) {
        if (!r->m_persistent && std::find(keep.begin(), keep.end(), r) == keep.end()) {
            destroyImmediate(r);
        }
    }
}

void Engine::notifySceneLoaded() {
    walkSystems([this](EngineSystem& s) { s.sceneLoaded(*this); });
}

void Engine::onTagChanged(GameObject& o, const std::string& oldTag) {
    // The old tag is passed in because o.m_tag already holds the new one, which addToTagIndex
    // reads.
    removeFromTagIndex(o, oldTag);
    addToTagIndex(o);
}

// Works when called twice with the same answer: a root is not listed again, and a missing one is
// not erased.
void Engine::onRootChanged(GameObject& o, bool isRoot) {
    auto it = std::find(m_roots.begin(), m_roots.end(), &o);
    if (isRoot && it == m_roots.end()) {
        m_roots.push_back(&o);
    } else if (!isRoot && it != m_roots.end()) {
        m_roots.erase(it);
    }
}

GameObject* Engine::findWithTag(std::string_view tag) const {
    auto it = m_tagIndex.find(tag);
    if (it == m_tagIndex.end()) {
        return nullptr;
    }
    for (GameObject* o : it->second.objects) {
        // Skips holes, inactive objects and those waiting for destruction, so the result is the
        // first usable object in slot order.
        if (o && o->activeInHierarchy() && !o->m_destroyPending) {
            return o;
        }
    }
    return nullptr;
}

std::vector<GameObject*> Engine::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    auto it = m_tagIndex.find(tag);
    if (it == m_tagIndex.end()) {
        return out;
    }
    const TagList& list = it->second;
    for (GameObject* o : list.objects) {
        if (o && o->activeInHierarchy() && !o->m_destroyPending) {
            if (out.empty()) {
                // Slots minus holes is the number of objects with the tag, an upper bound for the
                // result: 8 slots with 2 holes reserve 6.
                out.reserve(list.objects.size() - list.holes); // once one is listed: no regrowing
            }
            out.push_back(o);
        }
    }
    return out;
}

GameObject* Engine::findByPath(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    // Several roots may share a name, so when the rest of the path is not found under one, the
    // search goes on with the next. Inactive objects are returned too; find() filters them out.
    for (GameObject* r : m_roots) {
        if (r->name() == first && !r->m_destroyPending) {
            if (slash == std::string_view::npos) {
                return r;
            }
            if (GameObject* f = r->findChild(path.substr(slash + 1))) {
                return f;
            }
        }
    }
    return nullptr;
}

GameObject* Engine::find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        GameObject* o = findByPath(nameOrPath);
        return o && o->activeInHierarchy() ? o : nullptr;
    }
    // A plain name is compared with every object at any depth, so the cost grows with the number
    // of objects.
    GameObject* found = nullptr;
    forEachObject([&](GameObject& o) {
        if (!found && o.activeInHierarchy() && !o.m_destroyPending && o.name() == nameOrPath) {
            found = &o;
        }
    });
    return found;
}

// ---------------------------------------------------------------------------------------------
// Component state and per-phase lists

void Engine::componentStateChanged(Component& c) {
    GameObject& o = *c.m_object;
    // A dormant object runs no hooks yet; makeLive sets this flag before it activates the tree.
    if (!o.m_live) {
        return;
    }
    bool objectActive = o.m_activeInHierarchy && !o.m_destroyPending;
    // onCreated needs an active object but not an enabled component. The flag is set before the
    // hook, so a call that comes back here from inside the hook does not run it twice.
    if (objectActive && !c.m_created && !c.m_destroyPending) {
        c.m_created = true;
        callHook(c, "onCreated", [&c] { c.onCreated(); });
    }
    // Worked out after onCreated, because the hook may have disabled or destroyed its own
    // component.
    bool shouldBeEnabled = objectActive && c.m_enabled && !c.m_destroyPending && c.m_created;
    if (shouldBeEnabled && !c.m_enabledCalled) {
        c.m_enabledCalled = true;
        addToLists(c);
        callHook(c, "onEnabled", [&c] { c.onEnabled(); });
        // The start is queued once: m_startQueued stops a second entry when the component is
        // switched off and on before its start, and m_started stops any start after the first.
        if (!c.m_started && !c.m_startQueued) {
            c.m_startQueued = true;
            m_pendingStarts.push_back(c.m_handle);
        }
    } else if (!shouldBeEnabled && c.m_enabledCalled) {
        // Cleared before onDisabled runs, so a nested call for the same component does not repeat
        // the hook.
        c.m_enabledCalled = false;
        removeFromLists(c);
        callHook(c, "onDisabled", [&c] { c.onDisabled(); });
    }
    // An inactive object ends its components' routines, whereas disabling just the component on an
    // active object leaves them running.
    if (!objectActive) {
        stopRoutines(c);
    }
}

void Engine::addToLists(Component& c) {
    // The bits stand in ListId order, since the same index picks the list. Trigger and start hooks
    // have no list here.
    static constexpr uint32_t kBits[kListCount] = {kHookUpdate, kHookLateUpdate, kHookPhysicsStep,
                                                   kHookGui,    kHookAppPause,   kHookAppFocus};
    for (int i = 0; i < kListCount; ++i) {
        if ((c.m_hooks & kBits[i]) && c.m_listIndex[i] < 0) {
            c.m_listIndex[i] = static_cast<int>(m_lists[i].size());
            m_lists[i].push_back(&c);
        }
    }
}

// Leaves a null in the slot instead of erasing it, so a walk in progress keeps its indices;
// compactLists removes the nulls later.
void Engine::removeFromLists(Component& c) {
    for (int i = 0; i < kListCount; ++i) {
        int idx = c.m_listIndex[i];
        if (idx >= 0 && idx < static_cast<int>(m_lists[i].size()) && m_lists[i][idx] == &c) {
            m_lists[i][idx] = nullptr;
            m_listDirty[i] = true;
        }
        c.m_listIndex[i] = -1;
    }
}

void Engine::compactLists() {
    for (int i = 0; i < kListCount; ++i) {
        if (!m_listDirty[i]) {
            continue;
        }
        auto& list = m_lists[i];
        size_t w = 0;
        for (size_t r = 0; r < list.size(); ++r) {
            if (list[r]) {
                // Each kept component learns its new slot, so that removeFromLists can still find
                // it. A list holding A, null, B becomes A, B, and B's index goes from 2 to 1.
                list[r]->m_listIndex[i] = static_cast<int>(w);
                list[w++] = list[r];
            }
        }
        list.resize(w);
        m_listDirty[i] = false;
    }
}

template <typename F>
void Engine::runList(ListId id, F&& call) {
    const WalkGuard walk(m_listWalks);
    compactLists();
    // Snapshot by count: components added during the phase wait for the next one. Removed entries
    // become null in place, so the indices of the snapshot stay valid.
    auto& list = m_lists[id];
    size_t n = list.size();
    for (size_t i = 0; i < n && i < list.size(); ++i) {
        Component* c = list[i];
        // Checked just before each call, because an earlier hook of the same phase may have
        // disabled or destroyed this component.
        if (c && c->m_enabledCalled && !c->m_destroyPending && !c->m_object->m_destroyPending) {
            callHook(*c, kListHookNames[id], [&] { call(*c); });
        }
    }
}

void Engine::runPendingStarts() {
    // Goes by index up to the current size, as onStart may enable more components; their starts
    // join the queue and run in this same pass.
    for (size_t i = 0; i < m_pendingStarts.size(); ++i) {
        auto* c = static_cast<Component*>(m_handles.get(m_pendingStarts[i]));
        if (!c) {
            continue;
        }
        // Cleared before the checks, so a component that is disabled now can be queued again when
        // it is next enabled.
        c->m_startQueued = false;
        if (c->m_started || !c->m_enabledCalled || c->m_destroyPending || c->m_object->m_destroyPending) {
            continue;
        }
        c->m_started = true;
        if (c->m_hooks & kHookStart) {
            callHook(*c, "onStart", [c] { c->onStart(); });
        }
    }
    m_pendingStarts.clear();
}

void Engine::runGuiHooks() {
    runList(kListGui, [](Component& c) { c.onGui(); });
}

void Engine::notifyApplicationPause(bool paused) {
    runList(kListPause, [paused](Component& c) { c.onApplicationPause(paused); });
}

void Engine::notifyApplicationFocus(bool focused) {
    runList(kListFocus, [focused](Component& c) { c.onApplicationFocus(focused); });
}

void Engine::requestQuit(int exitCode) {
    // The first request sets the exit code; later ones do not change it.
    if (!m_quitRequested) {
        m_exitCode = exitCode;
    }
    m_quitRequested = true;
}

// Logs the failure, ends the component's routines and switches it off, so a hook that throws is
// not called again every frame. setEnabled(true) can bring the component back.
void Engine::hookFailed(Component& c, const char* hook, const std::string& what) {
    logError("{}.{} on '{}' threw: {}; the component is disabled", c.typeName(), hook, c.gameObject().path(),
             what);
    stopRoutines(c);
    c.setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Routines

RoutineId Engine::startRoutine(Component& owner, Routine routine) {
    if (!routine.valid()) {
        return 0;
    }
    // The object must be active, but the component itself may be disabled.
    if (!owner.m_object->m_activeInHierarchy || owner.isDestroyed()) {
        logWarning("A routine of {} on '{}' was not started: the object is inactive", owner.typeName(),
                   owner.m_object->name());
        return 0;
    }
    auto rec = std::make_unique<RoutineRecord>();
    rec->id = m_nextRoutineId++;
    rec->owner = &owner;
    rec->ownerHandle = owner.m_handle;
    rec->top = routine.release();
    // The coroutine reports its waits, its end and its error through this shared state, so it has
    // to be connected before the first resume.
    rec->top.promise().state = &rec->state;
    rec->state.leaf = rec->top;
    RoutineRecord* r = rec.get();
    RoutineId id = r->id;
    m_routines.push_back(std::move(rec));
    size_t index = m_routines.size() - 1;
    // While this is set, stopRoutine and stopRoutines only mark the record as cancelled, since a
    // coroutine must not be destroyed while it is executing.
    r->running = true;
    ++m_routineDepth;
    r->state.leaf.resume();
    --m_routineDepth;
    r->running = false;
    // Moved out now because finishRoutine frees the record that holds it.
    std::string error = std::move(r->state.error);
    // The vector may have grown while the routine ran; find the record again by its id.
    if (index >= m_routines.size() || m_routines[index].get() != r) {
        index = 0;
        while (index < m_routines.size() && m_routines[index].get() != r) {
            ++index;
        }
    }
    RoutineId result = id;
    if (r->state.finished || r->cancelled) {
        // A routine that ended within its first run gives 0, as there is nothing left to stop.
        result = r->state.finished ? 0 : id;
        finishRoutine(index);
    }
    if (!error.empty()) {
        reportRoutineError(owner.m_handle, error);
    }
    return result;
}

void Engine::reportRoutineError(Handle owner, const std::string& error) {
    if (auto* c = static_cast<Component*>(m_handles.get(owner, HandleKind::Component))) {
        hookFailed(*c, "routine", error);
    } else {
        logError("A routine failed: {}", error);
    }
}

void Engine::finishRoutine(size_t index) {
    if (index >= m_routines.size() || !m_routines[index]) {
        return;
    }
    // The slot becomes null before the coroutine is destroyed, so code run by the destructors of
    // its locals does not find this routine again. The empty slot stays until resumeRoutines
    // squeezes the vector.
    auto rec = std::move(m_routines[index]);
    if (rec->top) {
        rec->top.destroy();
    }
}

void Engine::stopRoutine(RoutineId id) {
    for (size_t i = 0; i < m_routines.size(); ++i) {
        auto& r = m_routines[i];
        if (r && r->id == id) {
            if (r->running) {
                r->cancelled = true;
            } else {
                finishRoutine(i);
            }
            return;
        }
    }
}

void Engine::stopRoutines(const Component& owner) {
    for (size_t i = 0; i < m_routines.size(); ++i) {
        auto& r = m_routines[i];
        if (r && r->owner == &owner) {
            if (r->running) {
                r->cancelled = true;
            } else {
                finishRoutine(i);
            }
        }
    }
}

size_t Engine::routineCount() const {
    size_t n = 0;
    for (auto& r : m_routines) {
        n += r ? 1 : 0;
    }
    return n;
}

void Engine::resumeRoutines(bool endOfFramePhase) {
    const uint64_t frame = m_time.frameCount();
    // Routines started during this pass are appended beyond n and are not looked at until the next
    // one; startRoutine has already run them to their first wait.
    size_t n = m_routines.size();
    for (size_t i = 0; i < n && i < m_routines.size(); ++i) {
        RoutineRecord* r = m_routines[i].get();
        if (!r || r->running) {
            continue;
        }
        // The owner was freed or the routine was cancelled, so it ends without another resume.
        if (!m_handles.get(r->ownerHandle) || r->cancelled) {
            finishRoutine(i);
            continue;
        }
        RoutineState& s = r->state;
        bool ready = false;
        switch (s.wait) {
        case RoutineState::Wait::EndOfFrame:
            ready = endOfFramePhase;
            break;
        case RoutineState::Wait::NextFrame:
            // The frame must have moved on: a wait begun in frame 10 ends in frame 11 at the
            // earliest, even if the routine started before this pass.
            ready = !endOfFramePhase && frame > s.suspendFrame;
            break;
        case RoutineState::Wait::Seconds: {
            double now = s.clock == Clock::Game ? m_time.time() : m_time.unscaledTime();
            // The small margin absorbs rounding in the summed clock: at 0.9999999999 a wake time
            // of 1.0 counts as reached. A wait on game time stands still while that time is held;
            // one on unscaled time goes on.
            ready = !endOfFramePhase && frame > s.suspendFrame && now + 1e-9 >= s.wakeTime;
            break;
        }
        case RoutineState::Wait::Until:
            // An empty predicate counts as fulfilled.
            ready = !endOfFramePhase && frame > s.suspendFrame && (!s.predicate || s.predicate());
            break;
        case RoutineState::Wait::None:
            ready = !endOfFramePhase;
            break;
        }
        if (!ready) {
            continue;
        }
        // Cleared before the resume, because the coroutine writes its next wait into the same
        // state. Dropping the predicate also frees what it captured.
        s.wait = RoutineState::Wait::None;
        s.predicate = nullptr;
        r->running = true;
        ++m_routineDepth;
        s.leaf.resume();
        --m_routineDepth;
        r->running = false;
        std::string error = std::move(s.error);
        const Handle owner = r->ownerHandle;
        if (s.finished || r->cancelled) {
            // The record may have moved if the vector grew; it is still at index i (we only append).
            finishRoutine(i);
        }
        if (!error.empty()) {
            reportRoutineError(owner, error);
        }
    }
    // Slots move only when no routine is being resumed, as the code around a resume relies on its
    // index.
    if (m_routineDepth == 0) {
        m_routines.erase(std::remove(m_routines.begin(), m_routines.end(), nullptr), m_routines.end());
    }
}

// ---------------------------------------------------------------------------------------------
// The frame

void Engine::runPhysicsSteps() {
    // Time that does not fill a step is carried over: with 0.01 s left and a delta of 0.05 s there
    // is 0.06 s, which makes three steps. The margin in the loop test keeps a rounding error from
    // delaying a step.
    m_time.m_accumulator += m_time.m_deltaTime;
    int steps = 0;
    while (m_time.m_accumulator + 1e-9 >= Time::kFixedStepSeconds && steps < kMaxPhysicsSteps) {
        m_time.m_accumulator -= Time::kFixedStepSeconds;
        ++steps;
        m_time.m_inPhysicsStep = true;
        // Repeated for every step, so a component enabled in one step has its start before its
        // first physics hook in the next.
        runPendingStarts();
        runList(kListPhysics, [](Component& c) { c.onPhysicsStep(); });
        walkSystems([this](EngineSystem& s) { s.physicsStep(*this); });
        m_time.m_inPhysicsStep = false;
        ++m_time.m_physicsTicks;
    }
    // The margin can let a step run slightly early and leave a tiny negative rest, which is set to
    // zero here.
    if (m_time.m_accumulator < 0) {
        m_time.m_accumulator = 0;
    }
}

void Engine::processDestroys() {
    // The queue holds handles: a queued component may be freed before this pass (its object was
    // destroyed at once, or its scene was unloaded), and then reads as gone.
    for (size_t i = 0; i < m_pendingComponentDestroys.size(); ++i) {
        Handle h = m_pendingComponentDestroys[i];
        auto* c = static_cast<Component*>(m_handles.get(h));
        if (!c) {
            continue;
        }
        if (c->m_created) {
            callHook(*c, "onDestroyed", [c] { c->onDestroyed(); });
            c = static_cast<Component*>(m_handles.get(h)); // the hook may have destroyed its object
            if (!c) {
                continue;
            }
        }
        removeFromLists(*c);
        // From here on the handle reads as gone; the erase below then deletes the component.
        m_handles.remove(h);
        auto& comps = c->m_object->m_components;
        comps.erase(std::remove_if(comps.begin(), comps.end(), [c](auto& p) { return p.get() == c; }),
                    comps.end());
        noteHierarchyChanged();
    }
    m_pendingComponentDestroys.clear();
    std::vector<Handle> objects;
    // Objects queued by hooks from here on land in the emptied queue and wait for the next frame's
    // pass.
    objects.swap(m_pendingObjectDestroys);
    for (Handle h : objects) {
        // Gone already when it was inside another destroyed tree or its scene was unloaded.
        if (auto* o = static_cast<GameObject*>(m_handles.get(h))) {
            destroyImmediate(o);
        }
    }
}

void Engine::runFrame(double unscaledDeltaSeconds) {
    s_current = this;
    // A negative frame time counts as 0 and a long stall as at most 0.25 s.
    double dt = std::clamp(unscaledDeltaSeconds, 0.0, kMaxFrameSeconds);
    m_time.m_unscaledDeltaTime = dt;
    // Game time is simulated time: what the capped physics steps cannot simulate this frame is not
    // counted, so a countdown never runs faster than the bus can drive.
    const double simulatable =
        std::max(0.0, kMaxPhysicsSteps * Time::kFixedStepSeconds - m_time.m_accumulator);
    // With dt 0.25, a time scale of 1 and 0.01 s in the accumulator, 0.09 s can be simulated. The
    // game clock moves by 0.09, and the accumulator reaches 0.10, exactly five steps.
    m_time.m_deltaTime = m_time.m_gameTimeHeld ? 0.0 : std::min(dt * m_time.m_timeScale, simulatable);
    m_time.m_unscaledTime += dt;
    m_time.m_time += m_time.m_deltaTime;
    ++m_time.m_frameCount;

    WalkGuard phases(m_listWalks); // nothing is freed under the lists walked, until the destroys
    walkSystems([this](EngineSystem& s) { s.beginFrame(*this); });
    runPendingStarts();
    runPhysicsSteps();
    runPendingStarts();
    runList(kListUpdate, [](Component& c) { c.onUpdate(); });
    resumeRoutines(false);
    runPendingStarts();
    runList(kListLate, [](Component& c) { c.onLateUpdate(); });
    walkSystems([this](EngineSystem& s) { s.render(*this); });
    resumeRoutines(true);
    // Must come before processDestroys: with the walk count still raised, destroyImmediate would
    // only put the objects off again.
    phases.end();
    processDestroys();
    runEndOfFrameTasks();
    walkSystems([this](EngineSystem& s) { s.endFrame(*this); });
}

// The first task under a key stays and later ones in the same frame are dropped, so three requests
// to save with one key lead to one run.
void Engine::atEndOfFrame(const void* key, std::function<void()> task) {
    for (const auto& t : m_endOfFrameTasks) {
        if (t.first == key) {
            return;
        }
    }
    m_endOfFrameTasks.emplace_back(key, std::move(task));
}

void Engine::runEndOfFrameTasks() {
    // Taken out first: a task may ask for work at the end of the next frame.
    std::vector<std::pair<const void*, std::function<void()>>> tasks;
    tasks.swap(m_endOfFrameTasks);
    for (auto& t : tasks) {
        // Each task has its own try block, so one that throws does not keep the others from
        // running.
        try {
            t.second();
        } catch (const std::exception& e) {
            logError("An end-of-frame task threw: {}", e.what());
        } catch (...) {
            logError("An end-of-frame task threw an unknown exception");
        }
    }
}

} // namespace eng
