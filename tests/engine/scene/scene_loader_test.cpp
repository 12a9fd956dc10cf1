/*
 * Writes small scene, template and build-table files to a temporary directory and checks what the
 * loader makes of them. A SceneManager bound to the test's Engine does the loading: at once, at
 * the end of a frame, or in the background. Recorder components write their lifecycle hooks to a
 * shared journal, and tests compare it to see which hooks ran and in what order. A failed file
 * must leave an error, no objects and no hooks. Tables of bad input drive the error tests, and the
 * last fixture adds scenes derived from a base scene.
 */
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/test_support.h"
#include "engine/scene/scene_manager.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace eng;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class SceneFiles : public ::testing::Test {
protected:
    void SetUp() override {
        journal().clear();
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "templates");
        // Asset directories are static state, shared by all tests in the process. They are saved
        // here and put back in TearDown.
        m_oldAssets = Assets::assetsDir();
        m_oldGenerated = Assets::generatedDir();
        Assets::setDirectories(dir.string(), (dir / "generated").string());
        // The reference "Right" is relative to the template's root, and so has to find the child
        // of whichever copy it sits in.
        write("templates/pair.json", R"({"format": 1, "root": {"name": "Pair",
            "components": [{"type": "Recorder", "label": "pair", "other": "Right"}],
            "children": [{"name": "Left"}, {"name": "Right", "components": [{"type": "Recorder", "label": "right"}]}]}})");
    }
    void TearDown() override { Assets::setDirectories(m_oldAssets, m_oldGenerated); }
    // The stream is closed at the end of the statement, so a load that follows reads the whole
    // text. It creates no directories: the folder in rel must already exist, or nothing is written
    // and no error is raised.
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    // Order matters from here on: dir is taken from temp and scenes is given engine. Members are
    // built from top to bottom and destroyed in reverse, so the manager goes before the engine.
    TempDir temp{"busgame-scenes"};
    fs::path dir = temp.path();
    std::string m_oldAssets, m_oldGenerated;
    Engine engine{testRegistry()};
    SceneManager scenes{engine};
};

TEST_F(SceneFiles, BuildsObjectsFieldsReferencesAndTemplateCopies) {
    // A's Holder refers to A/B, which stands later in the file, so references can only be resolved
    // once the objects exist. The override in P goes by path inside the copy, then by component
    // type, then by field.
    Json doc = Json::parse(R"({"format": 1, "objects": [
        {"name": "A", "tag": "HUD", "position": [1, 2, 3], "rotation": [0, 90, 0],
         "components": [{"type": "Holder", "recorder": "A/B", "list": ["A", "A/B", null], "speed": 4,
                         "flag": true, "offset": [1, 0, 0], "tint": "#FF8000", "prefab": "pair"}],
         "children": [{"name": "B", "active": false, "components": [{"type": "Recorder", "label": "b"}]}]},
        {"name": "P", "template": "pair", "position": [5, 0, 0],
         "overrides": {"Right": {"components": {"Recorder": {"counter": 7}}}}}]})");
    LoadError err;
    auto roots = scenes.loader().loadScene(doc, "test.json", &err);
    ASSERT_TRUE(roots) << err.text();
    ASSERT_EQ(roots->size(), 2u);
    GameObject* a = engine.findByPath("A");
    auto* h = a->getComponent<Holder>();
    // The path names an object, but the field holds a component, so the loader looks up the
    // Recorder on A/B.
    EXPECT_EQ(h->recorder.get(), engine.findByPath("A/B")->getComponent<Recorder>());
    ASSERT_EQ(h->list.size(), 3u);
    EXPECT_EQ(h->list[1].get(), engine.findByPath("A/B"));
    EXPECT_FALSE(h->list[2]);
    EXPECT_FLOAT_EQ(h->speed, 4.0f);
    EXPECT_TRUE(h->flag);
    // Hex FF, 80 and 00 are 255, 128 and 0; with no alpha digits the colour is opaque.
    EXPECT_EQ(h->tint, (Color32{255, 128, 0, 255}));
    EXPECT_EQ(h->prefab.name, "pair");
    EXPECT_EQ(a->tag(), "HUD");
    // Angles are in degrees: a quarter turn about Y takes forward from +Z to +X.
    EXPECT_NEAR(a->transform().forward().x, 1.0f, 1e-5);
    EXPECT_FALSE(engine.findByPath("A/B")->activeInHierarchy());
    GameObject* right = engine.findByPath("P/Right");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->getComponent<Recorder>()->counter, 7);
    EXPECT_EQ(engine.findByPath("P")->getComponent<Recorder>()->other.get(), right)
        << "a template's own references resolve inside the copy";
    // Inactive B is not created yet; the two template recorders are.
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"pair.created", "pair.enabled", "right.created", "right.enabled"}));
}

TEST_F(SceneFiles, RuntimeCopyOfATemplateStartsItsLifecycleAtOnce) {
    // Created and enabled hooks run inside the call, before it returns; start waits for the next
    // frame. That is why entries 4 and 5, right after the first four, are the two starts.
    GameObject* copy = scenes.instantiate("pair", {1, 2, 3}, Transform::eulerToQuat({0, 180, 0}));
    ASSERT_TRUE(copy);
    EXPECT_EQ(journal(),
              (std::vector<std::string>{"pair.created", "pair.enabled", "right.created", "right.enabled"}));
    EXPECT_EQ(copy->transform().position(), glm::vec3(1, 2, 3));
    engine.runFrame(kFrame);
    EXPECT_EQ(journal()[4], "pair.start");
    EXPECT_EQ(journal()[5], "right.start");
    GameObject* second = scenes.instantiate("pair");
    EXPECT_NE(second, copy) << "every copy is new";
    // The program's end hands the parsed files over; a copy made after that reads the file again.
    scenes.loader().keepTemplatesUntilExit();
    // glm::quat takes w first, so this is the identity rotation.
    GameObject* third = scenes.instantiate("pair", {4, 5, 6}, glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->transform().position(), glm::vec3(4, 5, 6));
    EXPECT_TRUE(third->findChild("Right"));
}

// One row of the error table. The path and the field must match in full, while the message needs
// only to contain the given text. GoogleTest builds the test name from name, so it must be unique
// and hold only letters, digits and underscores.
struct BadFile {
    const char* name;
    const char* json;
    const char* expectPath;
    const char* expectField;
    const char* expectMessage;
};

class BadSceneFiles : public SceneFiles, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadSceneFiles, AreRejectedWithFileObjectAndFieldAndLeaveNothingBehind) {
    const BadFile& c = GetParam();
    Json doc = Json::parse(c.json, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << "fixture must be JSON";
    LoadError err;
    // Whatever was built before the error turned up must be gone again, so the count is compared
    // with this one.
    size_t before = engine.objectCount();
    auto roots = scenes.loader().loadScene(doc, "bad.json", &err);
    EXPECT_FALSE(roots);
    EXPECT_EQ(engine.objectCount(), before) << "a failed file leaves no objects";
    EXPECT_TRUE(journal().empty()) << "no hook of a failed file runs";
    EXPECT_EQ(err.file.find("bad.json") != std::string::npos ||
                  err.file.find("templates") != std::string::npos,
              true)
        << err.text();
    EXPECT_EQ(err.objectPath, c.expectPath) << err.text();
    EXPECT_EQ(err.field, c.expectField) << err.text();
    EXPECT_NE(err.message.find(c.expectMessage), std::string::npos) << err.text();
    EXPECT_NE(err.text().find(c.expectMessage), std::string::npos);
}

// Fields of a component are reported as Type.field; an unknown component by its place, as in
// components[0]; and a bad list entry by its index in the message. The number rows lie past a
// limit: 2147483648 is one more than an int holds, 1e39 exceeds the largest float of about 3.4e38,
// and -2147483649 would fit a float but lies outside the range allowed for positions.
INSTANTIATE_TEST_SUITE_P(
    Table, BadSceneFiles,
    ::testing::Values(
        BadFile{"NoFormat", R"({"objects": []})", "", "format", "expected \"format\""},
        BadFile{"UnknownComponent",
                R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Nope"}]}]})", "A",
                "components[0]", "unknown component 'Nope'"},
        BadFile{"UnknownField",
                R"({"format": 1, "objects": [{"name": "A", "children": [{"name": "B",
                    "components": [{"type": "Recorder", "colour": 3}]}]}]})",
                "A/B", "Recorder.colour", "unknown field"},
        BadFile{
            "WrongType",
            R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Recorder", "counter": "x"}]}]})",
            "A", "Recorder.counter", "expected a whole number"},
        BadFile{
            "WrongTypeInList",
            R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Holder", "list": ["A", 5]}]}]})",
            "A", "Holder.list", "[1]: expected an object path"},
        BadFile{
            "DanglingReference",
            R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Recorder", "other": "A/Missing"}]}]})",
            "A", "Recorder.other", "no object at path 'A/Missing'"},
        BadFile{
            "ReferenceWithoutTheComponent",
            R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Holder", "recorder": "A"}]}]})",
            "A", "Holder.recorder", "has no component"},
        BadFile{"MissingTemplate", R"({"format": 1, "objects": [{"name": "A", "template": "ghost"}]})", "A",
                "template", "missing template 'ghost'"},
        BadFile{
            "MissingTemplateInField",
            R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Holder", "prefab": "ghost"}]}]})",
            "A", "Holder.prefab", "missing template 'ghost'"},
        BadFile{"UnknownKey", R"({"format": 1, "objects": [{"name": "A", "postion": [0, 0, 0]}]})", "A",
                "postion", "unknown key"},
        BadFile{"BadVector", R"({"format": 1, "objects": [{"name": "A", "position": [0, 0]}]})", "A",
                "position", "3 numbers"},
        BadFile{"PositionFarOutsideTheWorld",
                R"({"format": 1, "objects": [{"name": "A", "position": [0, -2147483649, 0]}]})", "A",
                "position", "from -100000 to 100000, got -2147483649"},
        BadFile{"ScaleBeyondAFloat", R"({"format": 1, "objects": [{"name": "A", "scale": [1, 1, 1e39]}]})",
                "A", "scale", "got 1e+39"},
        BadFile{
            "WholeNumberBeyondAnInt",
            R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Recorder", "counter": 2147483648}]}]})",
            "A", "Recorder.counter", "from -2147483648 to 2147483647, got 2147483648"},
        BadFile{
            "HugeFloatForAWholeNumber",
            R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Recorder", "counter": 1e300}]}]})",
            "A", "Recorder.counter", "expected a whole number"},
        BadFile{
            "NumberBeyondAFloat",
            R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Holder", "speed": -1e300}]}]})",
            "A", "Holder.speed", "expected a finite number"},
        BadFile{
            "VectorEntryBeyondAFloat",
            R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Holder", "offset": [0, 1e39, 0]}]}]})",
            "A", "Holder.offset", "[1]: expected a finite number"},
        BadFile{
            "OverrideOfMissingObject",
            R"({"format": 1, "objects": [{"name": "P", "template": "pair", "overrides": {"Nope": {"active": false}}}]})",
            "P", "overrides.Nope", "no object at this path"},
        BadFile{
            "BadColour",
            R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Holder", "tint": "#GG0000"}]}]})",
            "A", "Holder.tint", "colour"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return info.param.name; });

// A file nested far deeper than any scene (objects in objects, or a value of arrays in arrays) is
// refused with a clear error; none of the walks over it may run out of stack.
TEST_F(SceneFiles, DeepNestingIsRefusedWithoutRunningOutOfStack) {
    // nested(2, "[", "]", "") gives "[[]]". Loops build the string, so making the fixture takes no
    // stack however deep it is.
    auto nested = [](int depth, const std::string& open, const std::string& close, const std::string& inner) {
        std::string s;
        for (int i = 0; i < depth; ++i) {
            s += open;
        }
        s += inner;
        for (int i = 0; i < depth; ++i) {
            s += close;
        }
        return s;
    };
    struct Case {
        int depth;
        bool loads;
    };
    // The limit itself must load and one more must fail, which pins the boundary. At 200000 levels
    // a walk that recursed before checking the depth would run out of stack.
    for (const Case& c :
         {Case{SceneLoader::kMaxDepth, true}, Case{SceneLoader::kMaxDepth + 1, false}, Case{200000, false}}) {
        // The innermost {} is an object too, so depth - 1 wrappers around it give exactly depth
        // objects: 63 wrappers make the 64 that still load.
        Json doc = Json::parse(R"({"format": 1, "objects": [)" +
                               nested(c.depth - 1, R"({"children": [)", "]}", "{}") + "]}");
        LoadError err;
        EXPECT_EQ(scenes.loader().validateScene(doc, "deep.json", &err), c.loads) << c.depth << err.text();
        if (!c.loads) {
            EXPECT_NE(err.message.find("nested deeper than 64"), std::string::npos) << err.text();
        }
    }
    // Here the depth is in a field's value, not in the objects. The error gives the outermost
    // array by its size, one entry, since writing out the whole value would go down all 200000
    // levels.
    Json doc = Json::parse(R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Recorder",
        "counter": )" + nested(200000, "[", "]", "") +
                           "}]}]}");
    LoadError err;
    EXPECT_FALSE(scenes.loader().validateScene(doc, "deep.json", &err));
    EXPECT_EQ(err.field, "Recorder.counter");
    EXPECT_NE(err.message.find("got an array of 1"), std::string::npos) << err.text();
    EXPECT_EQ(engine.objectCount(), 0u);
}

TEST_F(SceneFiles, ABrokenTemplateNamesTheTemplateFile) {
    write("templates/broken.json",
          R"({"format": 1, "root": {"name": "X", "components": [{"type": "Recorder", "counter": 1.5}]}})");
    LoadError err;
    auto roots = scenes.loader().loadScene(
        Json::parse(R"({"format": 1, "objects": [{"name": "A", "template": "broken"}]})"), "scene.json",
        &err);
    EXPECT_FALSE(roots);
    EXPECT_NE(err.file.find("broken.json"), std::string::npos) << err.text();
    EXPECT_EQ(err.field, "Recorder.counter");
    EXPECT_EQ(engine.objectCount(), 0u);
    EXPECT_FALSE(scenes.loader().validateTemplate("broken", &err)) << "a failed build is not taken as valid";
}

TEST_F(SceneFiles, ATemplateThatContainsItselfIsAnError) {
    write("templates/loop.json",
          R"({"format": 1, "root": {"name": "L", "children": [{"template": "loop"}]}})");
    LoadError err;
    EXPECT_FALSE(scenes.loader().validateTemplate("loop", &err));
    // Running into the depth limit would be an error as well, but with a message that hides the
    // cause, so the wording is checked.
    EXPECT_NE(err.message.find("contains itself"), std::string::npos) << err.text();
}

struct BadTable {
    const char* name;
    const char* json;
    const char* expect;
};

class BadBuildTables : public SceneFiles, public ::testing::WithParamInterface<BadTable> {};

TEST_P(BadBuildTables, AreRejected) {
    // A valid a.json lets the duplicate rows fail on their index or name alone, not on a missing
    // file.
    write("scenes/a.json", R"({"format": 1, "objects": []})");
    write("scenes/build.json", GetParam().json);
    LoadError err;
    EXPECT_FALSE(scenes.loadBuildTable(&err));
    EXPECT_NE(err.text().find(GetParam().expect), std::string::npos) << err.text();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadBuildTables,
    ::testing::Values(
        BadTable{"DuplicateIndex",
                 R"({"format": 1, "scenes": [{"index": 0, "name": "A", "file": "a.json"},
                                   {"index": 0, "name": "B", "file": "a.json"}]})",
                 "duplicate build index 0"},
        BadTable{"MissingFile", R"({"format": 1, "scenes": [{"index": 0, "name": "A", "file": "zz.json"}]})",
                 "missing scene file"},
        BadTable{"NotJson", R"({"format": 1, "scenes": [)", "not valid JSON"},
        BadTable{
            "DuplicateName",
            R"({"format": 1, "scenes": [{"name": "A", "file": "a.json"}, {"name": "A", "file": "a.json"}]})",
            "duplicate scene name"}),
    [](const ::testing::TestParamInfo<BadTable>& info) { return info.param.name; });

/// The handles of every object and component of a tree, parents before children.
void collectHandles(const GameObject& o, std::vector<Handle>& out) {
    // Each object adds its own handle, then its components', then goes into its children in order.
    // Two trees built alike thus give lists that can be compared entry by entry; out is added to,
    // not cleared.
    out.push_back(o.handle());
    for (const auto& c : o.components()) {
        out.push_back(c->handle());
    }
    for (size_t i = 0; i < o.childCount(); ++i) {
        collectHandles(*o.child(i), out);
    }
}

// A run must go the same whether or not its files were checked before it: what it numbers by handle
// (a crowd's spread of looks, say) would otherwise differ.
TEST_F(SceneFiles, CheckingEveryFileLeavesNothingTheNextLoadCanSee) {
    write("scenes/one.json", R"({"format": 1, "objects": [
        {"name": "A", "components": [{"type": "Recorder", "label": "a"}], "children": [{"name": "B"}]},
        {"name": "P", "template": "pair"}]})");
    write("templates/spare.json", R"({"format": 1, "root": {"name": "Spare",
        "components": [{"type": "Recorder", "label": "spare"}]}})");
    const std::vector<SceneEntry> table{{0, "One", "one.json"}};
    auto loadedHandles = [](Engine& e, SceneManager& s) {
        std::vector<Handle> handles;
        EXPECT_TRUE(s.loadSceneNow("One"));
        for (const GameObject* r : e.roots()) {
            collectHandles(*r, handles);
        }
        return handles;
    };
    scenes.setBuildTable(table);
    LoadError err;
    ASSERT_TRUE(scenes.validateAll(&err)) << err.text();
    EXPECT_EQ(engine.objectCount(), 0u);
    EXPECT_EQ(Engine::current(), &engine) << "the engine that ran before the check is current after it";
    const std::vector<Handle> checkedFirst = loadedHandles(engine, scenes);

    // This second engine loads the same files without any check. Equal lists show that validateAll
    // used up no handle in the first engine that the load would otherwise have got.
    Engine alone(testRegistry());
    SceneManager aloneScenes(alone);
    aloneScenes.setBuildTable(table);
    EXPECT_EQ(checkedFirst, loadedHandles(alone, aloneScenes));
}

TEST_F(SceneFiles, RequestedLoadTakesEffectAfterTheFrameAndUnloadsTheOldScene) {
    write(
        "scenes/one.json",
        R"({"format": 1, "objects": [{"name": "One", "components": [{"type": "Recorder", "label": "one"}]}]})");
    write(
        "scenes/two.json",
        R"({"format": 1, "objects": [{"name": "Two", "components": [{"type": "Recorder", "label": "two"}]}]})");
    // Two has no index and is asked for by name; current() then reports -1 for it.
    write("scenes/build.json", R"({"format": 1, "scenes": [{"index": 0, "name": "One", "file": "one.json"},
                                                        {"name": "Two", "file": "two.json"}]})");
    LoadError err;
    ASSERT_TRUE(scenes.loadBuildTable(&err)) << err.text();
    ASSERT_TRUE(scenes.loadSceneNow(0));
    GameObject* keep = engine.createObject("Keeper");
    engine.markPersistent(keep);
    // One frame gets the start hook of "one" out of the way, and clearing the journal leaves just
    // the entries of the scene change.
    engine.runFrame(kFrame);
    journal().clear();
    scenes.loadScene("Two");
    EXPECT_TRUE(engine.findByPath("One")) << "still the old scene during the frame";
    // The old scene gets its full frame first: update and late. Then it is disabled and destroyed,
    // and only after that is the new one created and enabled. Its start would come a frame later
    // and so is not in the list.
    engine.runFrame(kFrame);
    EXPECT_FALSE(engine.findByPath("One"));
    EXPECT_TRUE(engine.findByPath("Two"));
    EXPECT_TRUE(engine.findByPath("Keeper")) << "persistent objects survive";
    EXPECT_EQ(scenes.current().name, "Two");
    EXPECT_EQ(scenes.current().index, -1);
    std::vector<std::string> expected = {"one.update",    "one.late",    "one.disabled",
                                         "one.destroyed", "two.created", "two.enabled"};
    // Physics steps are not part of the order tested here, so their entries are taken out, however
    // many there are.
    journal().erase(std::remove(journal().begin(), journal().end(), "one.physics"), journal().end());
    EXPECT_EQ(journal(), expected);
}

TEST_F(SceneFiles, BackgroundLoadIsDoneOnlyAfterItsMinimumTime) {
    write("scenes/one.json", R"({"format": 1, "objects": [{"name": "One"}]})");
    write("scenes/two.json", R"({"format": 1, "objects": [{"name": "Two"}]})");
    write("scenes/build.json", R"({"format": 1, "scenes": [{"index": 0, "name": "One", "file": "one.json"},
                                                        {"index": 1, "name": "Two", "file": "two.json"}]})");
    LoadError err;
    ASSERT_TRUE(scenes.loadBuildTable(&err));
    ASSERT_TRUE(scenes.loadSceneNow(0));
    auto op = scenes.loadSceneAsync(1);
    int frames = 0;
    while (!op->isDone() && frames < 1000) {
        engine.runFrame(kFrame);
        ++frames;
    }
    // Adding 0.5 before the cast rounds to the nearest frame, as the cast alone cuts off the
    // fraction. With a minimum of half a second at 60 frames a second this is 30.5, cut to 30.
    EXPECT_EQ(frames, static_cast<int>(SceneManager::kMinBackgroundLoadSeconds * 60 + 0.5));
    EXPECT_FALSE(engine.findByPath("One")) << "the done load replaced the scene at the end of that frame";
    EXPECT_TRUE(engine.findByPath("Two"));
}

TEST_F(SceneFiles, ABackgroundLoadIsNotDoneWhileItsFileIsStillBeingRead) {
    write("scenes/one.json", R"({"format": 1, "objects": [{"name": "One"}]})");
    write("scenes/two.json", R"({"format": 1, "objects": [{"name": "Two"}]})");
    write("scenes/build.json", R"({"format": 1, "scenes": [{"index": 0, "name": "One", "file": "one.json"},
                                                        {"index": 1, "name": "Two", "file": "two.json"}]})");
    LoadError err;
    ASSERT_TRUE(scenes.loadBuildTable(&err));
    ASSERT_TRUE(scenes.loadSceneNow(0));
    // The worker's read of "Two" is held up until the test lets it go.
    std::promise<void> release;
    // std::function needs a callable that can be copied. A plain future can only be moved, while a
    // shared one can be captured by value.
    std::shared_future<void> released = release.get_future().share();
    scenes.setSceneReader([released](const SceneEntry& e, LoadError* error) {
        if (e.name == "Two") {
            released.wait();
        }
        return readJsonAsset("scenes/" + e.file, "missing scene file", error);
    });
    // Must come before the frames below. If they waited for the worker, and the worker for the
    // promise, the test would hang, because release is set only after them.
    engine.time().setRealTime(true); // as in a window: frames do not wait for the worker
    auto op = scenes.loadSceneAsync(1);
    // Holds the new scene back after it is read, so that One is still there when it is checked
    // below.
    op->allowSceneActivation = false;
    runFrames(engine, 60); // twice the minimum time
    const bool doneWhileReading = op->isDone();
    release.set_value();
    EXPECT_FALSE(doneWhileReading) << "done only once the parse has finished";
    EXPECT_TRUE(engine.findByPath("One"));
    op->allowSceneActivation = true;
    // The worker needs real time to finish, at least 1 ms a round here; after 5000 rounds the loop
    // gives up and the checks below fail.
    for (int i = 0; i < 5000 && !engine.findByPath("Two"); ++i) {
        engine.runFrame(kFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the test waits, the frames do not
    }
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(engine.findByPath("Two"));
}

TEST_F(SceneFiles, ABrokenSceneFileLeavesTheCurrentSceneWhereItWasWithAnError) {
    write(
        "scenes/one.json",
        R"({"format": 1, "objects": [{"name": "One", "components": [{"type": "Recorder", "label": "one"}]}]})");
    // Broken late: the second object points at an object that does not exist.
    write("scenes/broken.json", R"({"format": 1, "objects": [{"name": "Fine"},
        {"name": "Bad", "components": [{"type": "Recorder", "other": "Nowhere"}]}]})");
    write("scenes/build.json", R"({"format": 1, "scenes": [{"index": 0, "name": "One", "file": "one.json"},
                                                        {"index": 1, "name": "Broken", "file": "broken.json"}]})");
    LoadError err;
    ASSERT_TRUE(scenes.loadBuildTable(&err)) << err.text();
    struct Case {
        const char* name;
        void (*load)(SceneManager&, Engine&);
    };
    const Case cases[] = {
        {"at the end of the frame",
         [](SceneManager& s, Engine& e) {
             s.loadScene("Broken");
             e.runFrame(kFrame);
         }},
        {"at once", [](SceneManager& s, Engine&) { EXPECT_FALSE(s.loadSceneNow("Broken")); }},
        {"in the background",
         [](SceneManager& s, Engine& e) {
             auto op = s.loadSceneAsync(1);
             for (int i = 0; i < 100 && !op->failed(); ++i) {
                 e.runFrame(kFrame);
             }
             EXPECT_TRUE(op->failed());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(scenes.loadSceneNow(0));
        engine.runFrame(kFrame);
        std::vector<std::string> errors;
        // The listener holds a reference to errors, which lives for one round of the loop, so it
        // must be removed before the round ends.
        int id = Log::addListener([&](LogLevel level, std::string_view text) {
            if (level == LogLevel::Error) {
                errors.emplace_back(text);
            }
        });
        {
            QuietConsole quiet;
            c.load(scenes, engine);
        }
        Log::removeListener(id);
        // Exactly one: the failure must be logged, but not once more by each layer it passes
        // through.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("broken.json: object 'Bad': field 'Recorder.other'"), std::string::npos)
            << errors[0];
        EXPECT_EQ(scenes.current().name, "One");
        // Fine comes before the broken object in the file, so it is the one a half-finished load
        // would leave.
        EXPECT_FALSE(engine.findByPath("Fine")) << "nothing of the broken scene is left";
        EXPECT_FALSE(engine.quitRequested());
        journal().clear();
        engine.runFrame(kFrame);
        EXPECT_NE(std::find(journal().begin(), journal().end(), "one.update"), journal().end())
            << "the current scene plays on";
    }
}

} // namespace

namespace {

class SceneBases : public SceneFiles {
protected:
    void SetUp() override {
        SceneFiles::SetUp();
        write("scenes/base.json", R"({"format": 1, "objects": [
            {"name": "Menu", "components": [{"type": "Recorder", "label": "menu"}, {"type": "Holder", "speed": 1}],
             "children": [{"name": "Panel", "active": false}]},
            {"name": "Pair", "template": "pair"}]})");
        // Set directly rather than read from build.json, since derived.json does not exist yet and
        // a table naming a missing scene file is refused.
        scenes.setBuildTable({{0, "Base", "base.json"}, {-1, "Derived", "derived.json"}});
    }
    /// Loads "Derived" from `text`; the error text when it fails.
    std::string loadDerived(const std::string& text) {
        write("scenes/derived.json", text);
        LoadError err;
        // The check comes first because it hands back the error text, which the loadSceneNow call
        // below does not. An empty result means that the scene passed the check and is now loaded.
        if (!scenes.validateAll(&err)) {
            return err.text();
        }
        return scenes.loadSceneNow("Derived") ? "" : "load failed";
    }
};

TEST_F(SceneBases, ADerivedSceneIsItsBaseWithOverridesAndMoreObjects) {
    // Overrides go by path from the root of the base scene, so "Menu/Panel" reaches a child.
    // Comparing with an empty string prints the loader's error if this fails.
    ASSERT_EQ(loadDerived(R"({"format": 1, "base": "base.json",
        "overrides": {"Menu": {"position": [1, 2, 3], "components": {"Recorder": {"label": "changed"},
                                                                       "Holder": {"enabled": false}}},
                      "Menu/Panel": {"active": true}},
        "objects": [{"name": "Extra", "components": [{"type": "Recorder", "label": "extra"}]}]})"),
              "");
    GameObject* menu = engine.findByPath("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getComponent<Recorder>()->label, "changed");
    EXPECT_FALSE(menu->getComponent<Holder>()->enabled());
    EXPECT_EQ(menu->transform().position(), glm::vec3(1, 2, 3));
    EXPECT_TRUE(engine.findByPath("Menu/Panel")->activeSelf());
    EXPECT_NE(engine.findByPath("Pair/Right"), nullptr) << "template copies of the base are built too";
    EXPECT_NE(engine.findByPath("Extra"), nullptr);
}

TEST_F(SceneBases, BrokenBasesAndOverridesAreClearErrors) {
    // derived.json names loop.json as its base and loop.json names derived.json, so following
    // bases would never end.
    write("scenes/loop.json", R"({"format": 1, "base": "derived.json"})");
    struct Case {
        const char* text;
        const char* error;
    };
    // Pair/Left does exist once the template is copied, but overrides may reach only the base
    // scene's own objects. The children row shows that they cannot change the tree either, and the
    // Ghost row that they cannot add a component.
    const Case cases[] = {
        {R"({"format": 1, "base": "nope.json"})", "missing base scene 'nope.json'"},
        {R"({"format": 1, "base": 3})", "field 'base': expected the file name"},
        {R"({"format": 1, "base": "loop.json"})", "in a loop"},
        {R"({"format": 1, "base": "base.json", "overrides": {"Menu/Nope": {"active": true}}})",
         "object 'Menu/Nope': field 'overrides': the base scene has no object at this path"},
        {R"({"format": 1, "base": "base.json", "overrides": {"Pair/Left": {"active": true}}})",
         "goes into a template copy"},
        {R"({"format": 1, "base": "base.json", "overrides": {"Menu": {"components": {"Ghost": {}}}}})",
         "has no component 'Ghost'"},
        {R"({"format": 1, "base": "base.json", "overrides": {"Menu": {"children": []}}})",
         "field 'children': unknown key"},
        {R"({"format": 1, "base": "base.json", "overrides": {"Menu": {"components": {"Recorder": {"nope": 1}}}}})",
         "unknown field"},
    };
    for (const Case& c : cases) {
        const std::string error = loadDerived(c.text);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
        EXPECT_NE(error.find("derived.json"), std::string::npos) << error;
    }
}

} // namespace
