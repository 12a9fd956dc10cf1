/*
 * Runs a text script line by line between engine frames and reports results and errors as JSON
 * lines. Loading splits the text into lines; beforeFrame then first serves any pending pause (a
 * hold, a frame count or a clock time) and only after that executes lines until one asks for a new
 * pause. Commands hand back an error text, empty on success, and beforeFrame stops the run on an
 * error through fail. Two flags carry the end: done alone is a normal finish or quit, done with
 * failed is an error.
 */
#include "app/automation_console.h"

#include "app/json_output.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/json_number.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/platform/preferences.h"
#include "engine/scene/scene_manager.h"
#include "game/state/game_contants.h"

#include <cmath>
#include <sstream>
#include <thread>

namespace app {

using eng::Json;

AutomationConsole::AutomationConsole(eng::Engine& engine, double framesPerSecond, bool headless)
    : m_engine(engine), m_fps(framesPerSecond), m_headless(headless) {}

bool AutomationConsole::load(const std::string& path) {
    std::string error;
    std::optional<std::string> text = eng::Assets::readText(path, &error, kMaxScriptBytes);
    if (!text) {
        printJsonLine({{"type", "error"}, {"text", "cannot read script '" + path + "': " + error}});
        m_failed = true;
        m_done = true;
        return false;
    }
    loadText(*text);
    return true;
}

void AutomationConsole::loadText(const std::string& text) {
    m_lines.clear();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Blank and comment lines are kept, so that index plus one stays the line number reported
        // in errors.
        m_lines.push_back(line);
    }
    m_next = 0;
}

std::vector<std::string> AutomationConsole::tokenize(const std::string& line, std::string* error) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        // A # opens a comment only where a token would start: in a#b it belongs to the token.
        if (i >= line.size() || line[i] == '#') {
            break;
        }
        std::string token;
        if (line[i] == '"') {
            // A quoted token keeps its quotes so that it parses as a JSON text.
            size_t j = i + 1;
            while (j < line.size() && line[j] != '"') {
                // An escaped character is skipped together with its backslash, so an escaped quote
                // does not end the text. A backslash at the line's end carries j past the size,
                // hence the >= test below.
                j += line[j] == '\\' ? 2 : 1;
            }
            if (j >= line.size()) {
                if (error) {
                    *error = "unterminated quote";
                }
                return {};
            }
            token = line.substr(i, j - i + 1);
            i = j + 1;
        } else {
            size_t j = i;
            while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) {
                ++j;
            }
            token = line.substr(i, j - i);
            i = j;
        }
        out.push_back(token);
    }
    return out;
}

Json parseConsoleArgument(const std::string& token) {
    // Parsing without exceptions gives a discarded value for plain words. Arrays and objects are
    // passed on as text too: 5 becomes a number, [1,2] stays the text [1,2].
    Json j = Json::parse(token, nullptr, false);
    if (!j.is_discarded() && (j.is_number() || j.is_boolean() || j.is_null() || j.is_string())) {
        return j;
    }
    return token;
}

void AutomationConsole::fail(const std::string& text, int lineNumber) {
    printJsonLine({{"type", "error"}, {"text", text}, {"line", lineNumber}});
    m_failed = true;
    m_done = true;
}

// Only records the hold; the waiting is done by later beforeFrame calls. A second call before the
// first hold ends replaces it.
void AutomationConsole::holdWhile(std::function<bool()> pending, double realSeconds,
                                  std::string timeoutError) {
    m_holdPending = std::move(pending);
    m_holdDeadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(realSeconds));
    m_holdError = std::move(timeoutError);
}

bool AutomationConsole::holding(std::string* error) {
    if (!m_holdPending) {
        return false;
    }
    if (!m_holdPending()) {
        m_holdPending = nullptr;
        return false;
    }
    // Running out also returns false. The caller tells it from a finished hold by the error text
    // alone, so an empty timeout text lets the script go on.
    if (std::chrono::steady_clock::now() >= m_holdDeadline) {
        m_holdPending = nullptr;
        *error = m_holdError;
        return false;
    }
    // A headless frame takes microseconds; a short sleep keeps game time from racing far ahead of
    // the wall clock the awaited answer runs on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

bool AutomationConsole::beforeFrame() {
    if (m_done) {
        return false;
    }
    std::string holdError;
    if (holding(&holdError)) {
        return true;
    }
    if (!holdError.empty()) {
        // m_next already points past the holding command, which makes it that command's one-based
        // line number: a hold from index 4 leaves 5 here.
        fail(holdError, static_cast<int>(m_next));
        return false;
    }
    if (m_framesLeft > 0) {
        --m_framesLeft;
        return true;
    }
    if (m_waitUntilUnscaled >= 0) {
        // The small tolerance keeps a clock that rounding left just short of the target from
        // costing one more frame.
        if (m_engine.time().unscaledTime() + 1e-9 < m_waitUntilUnscaled) {
            return true;
        }
        m_waitUntilUnscaled = -1;
    }
    while (m_next < m_lines.size()) {
        size_t lineIndex = m_next++;
        std::string error = execute(m_lines[lineIndex]);
        if (m_done && !m_failed) {
            return false; // quit
        }
        if (!error.empty()) {
            fail(error, static_cast<int>(lineIndex + 1));
            return false;
        }
        // The frame about to run is already one of those asked for: frames 3 stores 3, leaves 2
        // here, and two more calls use those up. With 0 left the loop goes straight on to the next
        // line.
        if (m_framesLeft > 0) {
            --m_framesLeft;
            return true;
        }
        if (m_waitUntilUnscaled >= 0 || m_holdPending) {
            return true;
        }
    }
    m_done = true;
    return false;
}

// A direct caller gets only the text: an error stops the script only when the line is run by
// beforeFrame, and a wait or frames line just stores the pause for beforeFrame to serve.
std::string AutomationConsole::execute(const std::string& line) {
    std::string tokError;
    std::vector<std::string> tokens = tokenize(line, &tokError);
    if (!tokError.empty()) {
        return tokError;
    }
    if (tokens.empty()) {
        return "";
    }
    const std::string cmd = tokens[0];
    std::vector<std::string> args(tokens.begin() + 1, tokens.end());
    if (cmd == "wait") {
        return commandWait(args);
    }
    if (cmd == "frames") {
        return commandFrames(args);
    }
    if (cmd == "call") {
        return commandCall(args);
    }
    if (cmd == "get") {
        return commandGet(args);
    }
    if (cmd == "state" || cmd == "prefs" || cmd == "scene" || cmd == "quit") {
        if (!args.empty()) {
            return "'" + cmd + "' takes no arguments";
        }
    }
    if (cmd == "state") {
        printJsonLine({{"type", "state"}, {"values", game::GameContants::toJson()}});
        return "";
    }
    if (cmd == "prefs") {
        Json values = Json::object();
        for (const auto& [key, value] : m_engine.prefs().all()) {
            if (const int* i = std::get_if<int>(&value)) {
                values[key] = *i;
            } else {
                values[key] = std::get<std::string>(value);
            }
        }
        printJsonLine({{"type", "prefs"}, {"values", values}});
        return "";
    }
    if (cmd == "scene") {
        const eng::SceneEntry& s = m_engine.scenes().current();
        printJsonLine({{"type", "scene"}, {"name", s.name}, {"index", s.index}});
        return "";
    }
    if (cmd == "quit") {
        m_done = true;
        m_engine.requestQuit(0);
        return "";
    }
    // Looked up last, so an extension registered under a built-in name is never reached.
    auto ext = m_extensions.find(cmd);
    if (ext != m_extensions.end()) {
        return ext->second(args);
    }
    return "unknown command '" + cmd + "'";
}

std::string AutomationConsole::commandWait(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return "usage: wait SECONDS";
    }
    const std::optional<double> seconds = eng::json_number::as<double>(parseConsoleArgument(args[0]));
    if (!seconds || *seconds < 0 || *seconds > kMaxWaitSeconds) {
        return "wait needs a number of seconds from 0 to " +
               std::to_string(static_cast<long>(kMaxWaitSeconds)) + ", got '" + args[0] + "'";
    }
    // Headless, the wait becomes a fixed number of frames, however fast they run: wait 0.5 at 60
    // frames a second is 30 frames. Otherwise the engine's unscaled clock decides, so stopped game
    // time does not prolong it.
    if (m_headless) {
        m_framesLeft = static_cast<long>(std::llround(*seconds * m_fps));
    } else {
        m_waitUntilUnscaled = m_engine.time().unscaledTime() + *seconds;
    }
    return "";
}

std::string AutomationConsole::commandFrames(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return "usage: frames N";
    }
    const Json v = parseConsoleArgument(args[0]);
    // The type is tested first, so 3.0 is refused although its value is whole: it parses as a
    // floating-point number.
    const std::optional<long> frames = v.is_number_integer() ? eng::json_number::as<long>(v) : std::nullopt;
    if (!frames || *frames < 0 || *frames > kMaxFrames) {
        return "frames needs a whole number from 0 to " + std::to_string(kMaxFrames) + ", got '" + args[0] +
               "'";
    }
    m_framesLeft = *frames;
    return "";
}

namespace {
// Turns tokens into operation arguments. An empty list is also a valid result, so the caller must
// look at the error text to see a failure.
std::vector<eng::ArgValue> toArgs(eng::Engine& engine, const std::vector<std::string>& tokens,
                                  std::string* error) {
    std::vector<eng::ArgValue> out;
    for (const std::string& t : tokens) {
        eng::ArgValue a;
        if (!t.empty() && t[0] == '@') {
            eng::GameObject* o = engine.findByPath(t.substr(1));
            if (!o) {
                *error = "no object at path '" + t.substr(1) + "'";
                return {};
            }
            a.object = eng::ObjectRef(o);
            a.isObject = true;
            a.value = t.substr(1);
        } else {
            a.value = parseConsoleArgument(t);
        }
        out.push_back(std::move(a));
    }
    return out;
}
} // namespace

std::string AutomationConsole::commandCall(const std::vector<std::string>& args) {
    if (args.empty()) {
        return "usage: call COMPONENT.OPERATION [ARGS...]";
    }
    const std::string& target = args[0];
    // Split at the last dot, so a type name may itself hold dots: A.B.c means operation c of type
    // A.B.
    size_t dot = target.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == target.size()) {
        return "call needs COMPONENT.OPERATION, got '" + target + "'";
    }
    std::string typeName = target.substr(0, dot);
    std::string opName = target.substr(dot + 1);
    std::string error;
    std::vector<eng::ArgValue> callArgs =
        toArgs(m_engine, std::vector<std::string>(args.begin() + 1, args.end()), &error);
    if (!error.empty()) {
        return error;
    }
    Json result;
    const eng::TypeInfo* type = m_engine.registry().find(typeName);
    // A static operation can be called even when no type of that name is found. Where both kinds
    // share a name, the instance operation is tried first and needs an active object.
    const eng::StaticOpInfo* staticOp = m_engine.registry().findStatic(typeName, opName);
    if (type && !type->findOp(opName) && !staticOp) {
        return "no operation '" + opName + "' on " + typeName;
    }
    if (type && type->findOp(opName)) {
        eng::Component* found = nullptr;
        m_engine.forEachObject([&](eng::GameObject& o) {
            // The callback still runs for objects after a match, so testing found keeps the first
            // one. The component's own enabled flag is not tested here.
            if (!found && o.activeInHierarchy() && !o.isDestroyed()) {
                found = o.findComponentByTypeName(typeName);
            }
        });
        if (!found) {
            return "no active " + typeName + " in the scene";
        }
        if (!m_engine.registry().call(*found, opName, callArgs, &result, &error)) {
            return error;
        }
    } else if (staticOp) {
        // Static operations report bad values by throwing; the catch turns a FieldError into the
        // error text that commands return, and other exception types pass through.
        try {
            result = staticOp->invoke(callArgs);
        } catch (const eng::FieldError& e) {
            return std::string(e.what());
        }
    } else {
        return "unknown operation '" + target + "'";
    }
    printJsonLine({{"type", "call"}, {"target", target}, {"result", result}});
    return "";
}

std::string AutomationConsole::commandGet(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return "usage: get OBJECT/PATH";
    }
    eng::GameObject* o = m_engine.findByPath(args[0]);
    if (!o) {
        return "no object at path '" + args[0] + "'";
    }
    glm::vec3 p = o->transform().position();
    glm::vec3 r = o->transform().eulerAngles();
    Json comps = Json::array();
    for (const auto& c : o->components()) {
        if (c->isDestroyed()) {
            continue;
        }
        const eng::TypeInfo* t = m_engine.registry().typeOf(*c);
        Json fields = Json::object();
        // Walks from the component's own type up through its bases. The first field of a name
        // wins, so a derived type's field hides one of the same name in a base. A component
        // without a type is listed as ? with no fields.
        for (const eng::TypeInfo* ti = t; ti; ti = ti->base) {
            for (const eng::FieldInfo& f : ti->fields) {
                if (!fields.contains(f.name)) {
                    fields[f.name] = f.get(*c);
                }
            }
        }
        comps.push_back(
            {{"type", t ? t->name : std::string("?")}, {"enabled", c->enabled()}, {"fields", fields}});
    }
    printJsonLine({{"type", "get"},
                   {"path", o->path()},
                   {"active", o->activeInHierarchy()},
                   {"activeSelf", o->activeSelf()},
                   {"tag", o->tag()},
                   {"position", {p.x, p.y, p.z}},
                   {"rotation", {r.x, r.y, r.z}},
                   {"components", comps}});
    return "";
}

} // namespace app
