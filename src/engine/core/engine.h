#pragma once
#include "engine/core/component.h"
#include "engine/core/engine_system.h"
#include "engine/core/game_object.h"
#include "engine/core/handle.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace eng {

class Registry;
namespace detail {
/// A process-wide number for each kind of system looked up, in the order first asked for.
size_t nextSystemSlot();
template <typename T>
size_t systemSlot() {
    static const size_t slot = nextSystemSlot();
    return slot;
}
} // namespace detail
class Preferences;
class AppServices;
class AndroidBridge;
class SceneManager;
struct TypeInfo;

/// The engine instance: objects, components, routines, clocks and the frame loop. One is current
/// at a time (Engine::current(): the one made or that ran a frame last; one that ends while current
/// hands it back to the engine current when it was made, if that still lives); routines resolve
/// through it, while ObjectRef and Ref<T> resolve through the engine that owns their target. Engines
/// are made, run and ended on one thread.
class Engine {
public:
    explicit Engine(Registry& registry, uint64_t seed = 1);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* current() { return s_current; }
    /// A process-unique id of this engine, never reused and never 0.
    uint32_t id() const { return m_id; }
    /// The live engine with this id, or null once it has ended.
    static Engine* live(uint32_t id) {
        if (s_current && s_current->m_id == id) {
            return s_current;
        }
        return liveOther(id);
    }
    /// How many engines are alive now.
    static size_t liveCount();

    /// State kept once per engine (the one live instance of a kind, say): made on first use and
    /// ended with the engine, after its objects. Use this instead of a static that would outlive it.
    template <typename T>
    T& local() {
        auto& slot = m_locals[std::type_index(typeid(T))];
        if (!slot) {
            slot = std::make_shared<T>();
        }
        return *static_cast<T*>(slot.get());
    }

    Registry& registry() const { return m_registry; }
    Time& time() { return m_time; }
    const Time& time() const { return m_time; }
    Random& random() { return m_random; }
    HandleTable& handles() { return m_handles; }

    // --- platform parts (not owned; the program or a test sets them up before the first frame) ---
    /// The preferences store; a logic error when none was set up.
    Preferences& prefs() const;
    void setPrefs(Preferences* prefs) { m_prefs = prefs; }
    /// The application services; a logic error when none were set up.
    AppServices& app() const;
    void setApp(AppServices* app) { m_app = app; }
    /// The bridge to the platform's Java side, or null on a platform without one.
    AndroidBridge* androidBridge() const { return m_androidBridge; }
    void setAndroidBridge(AndroidBridge* bridge) { m_androidBridge = bridge; }
    SceneManager& scenes() const { return *m_scenes; }
    /// Settings of this edition of the program (store addresses, time source, ad sandbox settings).
    const Json& config() const { return m_config; }
    void setConfig(Json config) { m_config = std::move(config); }
    /// A setting by a "/"-separated path, or the fallback when it is absent or of another type.
    std::string configString(const std::string& path, const std::string& fallback) const;
    double configNumber(const std::string& path, double fallback) const;
    bool configBool(const std::string& path, bool fallback) const;
    void setScenes(SceneManager* scenes) { m_scenes = scenes; }
    /// Whether frames are shown to anyone (default: yes). A headless run, where nothing is ever drawn,
    /// clears it: work whose only effect is the picture (posing figures, spinning wheels) is skipped.
    bool presented() const { return m_presented; }
    void setPresented(bool presented) { m_presented = presented; }

    // --- systems: the platform parts plugged into the frame (not owned) ---
    /// Adds a system; it runs after those added before it. Systems are set up at start-up: adding
    /// or removing one during a frame, while the engine walks its systems (a scene change, a visit
    /// of forEachSystem) or once the table is frozen is a logic error, and the table stays as it was.
    void addSystem(EngineSystem* system);
    void removeSystem(EngineSystem* system);
    /// Freezes the system table: the program calls it once start-up has wired every part. While it
    /// is frozen, findSystem answers from a per-kind cache (filled on first use, safe from any thread).
    void freezeSystems();
    /// Thaws it for an orderly teardown, when the parts go away one by one.
    void releaseSystems();
    bool systemsFrozen() const { return m_systemsFrozen; }
    /// Calls `f` with every system that is a T, in the order they were added.
    template <typename T, typename F>
    void forEachSystem(F&& f) const {
        const WalkGuard walk(m_systemWalks);
        for (EngineSystem* s : m_systems) {
            if (auto* t = dynamic_cast<T*>(s)) {
                f(*t);
            }
        }
    }
    template <typename T>
    T* findSystem() const {
        if (m_systemsFrozen) {
            const size_t slot = detail::systemSlot<T>();
            if (slot < kCachedSystemKinds) {
                std::atomic<uintptr_t>& cached = m_systemCache[slot];
                uintptr_t found = cached.load(std::memory_order_acquire);
                if (found == kSystemNotLookedUp) {
                    // The table cannot change while frozen: threads racing here store the same answer.
                    found = reinterpret_cast<uintptr_t>(scanSystems<T>());
                    cached.store(found, std::memory_order_release);
                }
                return reinterpret_cast<T*>(found);
            }
        }
        return scanSystems<T>();
    }

    /// Changes whenever an object is made, reparented or freed, or a component is added or marked
    /// destroyed: what a walk of a subtree found (the components under an object) stays true while
    /// this stays the same.
    uint64_t hierarchyRevision() const { return m_hierarchyRevision; }
    void noteHierarchyChanged() { ++m_hierarchyRevision; }

    // --- objects ---
    /// Creates a live, active object (its components are created as they are added).
    GameObject* createObject(std::string name, GameObject* parent = nullptr);
    /// Creates an object whose lifecycle waits for makeLive (used while a scene file is built).
    GameObject* createDormantObject(std::string name, GameObject* parent);
    /// Starts the lifecycle of a dormant tree: creation and enable hooks of everything active.
    void makeLive(GameObject* root);
    /// Destroys at the end of the frame (with its children).
    void destroy(GameObject* object);
    void destroy(Component* component);
    /// Destroys at once, running the disable and destroy hooks (scene unload, failed loads). While a
    /// frame runs its phases (or the engine runs a list of hooks) nothing is freed under the lists
    /// being walked: then it is destroy(), at the end of the frame.
    void destroyImmediate(GameObject* object);
    /// Keeps the object's root alive across scene loads.
    void markPersistent(GameObject* object);
    const std::vector<GameObject*>& roots() const { return m_roots; }
    size_t objectCount() const { return m_objects.size(); }

    /// First active object with this tag (in creation order), or null.
    GameObject* findWithTag(std::string_view tag) const;
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    /// Calls `f` with every active object with this tag, in creation order, as findAllWithTag lists
    /// them, without making the list (for look-ups made every step). `f` must not make, free or
    /// retag objects.
    template <typename F>
    void forEachWithTag(std::string_view tag, F&& f) const {
        auto it = m_tagIndex.find(tag);
        if (it == m_tagIndex.end()) {
            return;
        }
        for (GameObject* o : it->second.objects) {
            if (o && o->activeInHierarchy() && !o->isDestroyed()) {
                f(*o);
            }
        }
    }
    /// First active object with this name, or with this "/"-separated path from a root.
    GameObject* find(std::string_view nameOrPath) const;
    /// Object at a path from a root, active or not.
    GameObject* findByPath(std::string_view path) const;
    template <typename T>
    T* findObjectOfType() const {
        T* found = nullptr;
        forEachObject([&](GameObject& o) {
            if (!found && o.activeInHierarchy()) {
                found = o.getComponent<T>();
            }
        });
        return found;
    }
    template <typename F>
    void forEachObject(F&& f) const {
        for (GameObject* r : m_roots) {
            visit(*r, f);
        }
    }

    /// Runs one of a component's hooks (or other game code on its behalf). An exception from it is
    /// caught here, at the frame's boundary with game code: it is logged with the component's type
    /// and object, and the component is disabled and its routines ended, so the frame, the other
    /// components and the program's orderly end (its final save) go on.
    template <typename F>
    void callHook(Component& component, const char* hook, F&& call) {
        try {
            call();
        } catch (const std::exception& e) {
            hookFailed(component, hook, e.what());
        } catch (...) {
            hookFailed(component, hook, "an unknown exception");
        }
    }

    // --- routines ---
    RoutineId startRoutine(Component& owner, Routine routine);
    void stopRoutine(RoutineId id);
    void stopRoutines(const Component& owner);
    size_t routineCount() const;

    // --- the frame ---
    /// Runs one frame of `unscaledDeltaSeconds`. See engine.cpp for the order of phases.
    void runFrame(double unscaledDeltaSeconds);
    /// Runs every component's GUI hook (called by the renderer between its GUI begin and end).
    void runGuiHooks();
    void notifyApplicationPause(bool paused);
    void notifyApplicationFocus(bool focused);
    void requestQuit(int exitCode = 0);
    /// Runs `task` once at the end of this frame (of the next one when no frame runs now), after the
    /// deferred destroys and before a scene change. Requests with the same `key` in one frame run
    /// once: work that many hooks of a frame ask for (a save, say) is done once, outside them.
    void atEndOfFrame(const void* key, std::function<void()> task);
    bool quitRequested() const { return m_quitRequested; }
    int exitCode() const { return m_exitCode; }

    /// Destroys every object that is not persistent, at once (scene unload), but for the roots in
    /// `keep` (the next scene, built and checked before the old one goes).
    void unloadSceneObjects(const std::vector<GameObject*>& keep = {});
    /// Tells the systems that a new scene is live.
    void notifySceneLoaded();

    // Internal: called by GameObject / Component.
    void componentStateChanged(Component& c);
    void onTagChanged(GameObject& o, const std::string& oldTag);
    void onRootChanged(GameObject& o, bool isRoot);

private:
    struct RoutineRecord;
    /// Counts a walk over a list for as long as it lasts.
    struct WalkGuard {
        explicit WalkGuard(int& walks) : m_walks(&walks) { ++*m_walks; }
        ~WalkGuard() { end(); }
        WalkGuard(const WalkGuard&) = delete;
        WalkGuard& operator=(const WalkGuard&) = delete;
        /// The walk is over (before the guard goes out of scope).
        void end() {
            if (m_walks) {
                --*m_walks;
                m_walks = nullptr;
            }
        }
        int* m_walks;
    };
    template <typename F>
    void walkSystems(F&& call) {
        const WalkGuard walk(m_systemWalks);
        for (EngineSystem* s : m_systems) {
            call(*s);
        }
    }
    void checkSystemsChangeable(const char* what) const;
    template <typename T>
    T* scanSystems() const {
        for (EngineSystem* s : m_systems) {
            if (auto* t = dynamic_cast<T*>(s)) {
                return t;
            }
        }
        return nullptr;
    }
    void forgetSystemLookups() const;
    enum ListId { kListUpdate, kListLate, kListPhysics, kListGui, kListPause, kListFocus, kListCount };

    template <typename F>
    static void visit(GameObject& o, F&& f) {
        f(o);
        for (size_t i = 0; i < o.transform().childCount(); ++i) {
            visit(o.transform().child(i)->gameObject(), f);
        }
    }
    void addToLists(Component& c);
    void removeFromLists(Component& c);
    void compactLists();
    template <typename F>
    void runList(ListId id, F&& call);
    void runPendingStarts();
    void runPhysicsSteps();
    void resumeRoutines(bool endOfFramePhase);
    void finishRoutine(size_t index);
    void processDestroys();
    void runEndOfFrameTasks();
    void hookFailed(Component& component, const char* hook, const std::string& what);
    void reportRoutineError(Handle owner, const std::string& error);
    void freeObject(GameObject* o);

    static Engine* liveOther(uint32_t id);

    static Engine* s_current;
    uint32_t m_id;
    uint32_t m_currentBefore; // the engine current when this one was made (0: none)
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_locals;
    Registry& m_registry;
    Time m_time;
    Random m_random;
    HandleTable m_handles;
    Preferences* m_prefs = nullptr;
    AppServices* m_app = nullptr;
    AndroidBridge* m_androidBridge = nullptr;
    SceneManager* m_scenes = nullptr;
    std::vector<EngineSystem*> m_systems;
    mutable int m_systemWalks = 0; // walks over m_systems in progress
    int m_listWalks = 0;           // frame phases and hook lists in progress
    bool m_systemsFrozen = false;
    static constexpr size_t kCachedSystemKinds = 32;
    static constexpr uintptr_t kSystemNotLookedUp = ~uintptr_t{0};
    mutable std::array<std::atomic<uintptr_t>, kCachedSystemKinds> m_systemCache{};
    Json m_config = Json::object();
    bool m_presented = true;

    std::vector<std::unique_ptr<GameObject>> m_objects;
    std::vector<GameObject*> m_roots;
    /// Objects with one tag in creation order; a freed or retagged object leaves an empty slot
    /// (nullptr) that is squeezed out once the list is half empty, so removal in any order is O(1)
    /// and the order the finders see stays the creation order.
    struct TagList {
        std::vector<GameObject*> objects;
        size_t holes = 0;
    };
    void addToTagIndex(GameObject& o);
    void removeFromTagIndex(GameObject& o, const std::string& tag);
    /// Hashes a tag given as a string or a string_view alike, so a look-up makes no string.
    struct TagHash {
        using is_transparent = void;
        size_t operator()(std::string_view tag) const { return std::hash<std::string_view>{}(tag); }
    };
    std::unordered_map<std::string, TagList, TagHash, std::equal_to<>> m_tagIndex;
    uint64_t m_hierarchyRevision = 0;
    std::vector<Component*> m_lists[kListCount];
    bool m_listDirty[kListCount] = {};
    std::vector<Handle> m_pendingStarts;
    std::vector<Handle> m_pendingObjectDestroys;
    std::vector<Handle> m_pendingComponentDestroys;
    std::vector<std::pair<const void*, std::function<void()>>> m_endOfFrameTasks;

    std::vector<std::unique_ptr<RoutineRecord>> m_routines;
    RoutineId m_nextRoutineId = 1;
    int m_routineDepth = 0;

    bool m_quitRequested = false;
    int m_exitCode = 0;
};

template <typename T>
T* Ref<T>::get() const {
    Engine* e = Engine::live(m_engine);
    if (!e) {
        return nullptr;
    }
    auto* c = static_cast<Component*>(e->handles().get(m_handle, HandleKind::Component));
    if constexpr (std::is_same_v<T, Component>) {
        return c;
    } else {
        if (!c) {
            return nullptr;
        }
        // Most handles name their exact type: a cheap comparison first, the full check otherwise.
        return typeid(*c) == typeid(T) ? static_cast<T*>(c) : dynamic_cast<T*>(c);
    }
}

template <typename T>
T* GameObject::addComponent() {
    return static_cast<T*>(attach(std::make_unique<T>(), m_engine->registry().of<T>(), hookMaskOf<T>()));
}

} // namespace eng
