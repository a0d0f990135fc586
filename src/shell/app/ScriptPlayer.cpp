/*
 * Plays a text script of one command a line. parse() checks the commands, argument counts, numbers
 * and key names and makes the steps; start() puts tick() on the scheduler. tick() hands the
 * current step to run(), where false means "ask again next frame" and true means the step is over.
 * What a step must remember between frames is in m_waited, m_lastTap and m_dragMoves. A failure, a
 * quit or the end of the script leads to finish(), which reports a status and a message through
 * the callback.
 */
#include "shell/app/ScriptPlayer.h"

#include "localisation/LanguageManager.h"

#include <engine/app/Director.h>
#include <engine/scene/Scheduler.h>
#include <engine/app/View.h>
#include <engine/events/EventDispatcher.h>
#include <engine/scene/Node.h>
#include <engine/scene/Scene.h>
#include <engine/ui/EditBox.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace {

constexpr float DEFAULT_WAIT_SECONDS = 30;
// Together with `this` it identifies the scheduled callback, so scheduling and unscheduling must
// use the same pair.
const char* const SCHEDULE_KEY = "ScriptPlayer";

// Both bounds are inclusive and leave out the command word itself: "drag" with {3, 4} takes three
// or four words after it.
struct Arity {
    size_t minimum, maximum;
};
// parse() refuses a command that is not in this table. A new one needs an entry here and a branch
// in run(), whose last line lets an unhandled command pass without doing anything.
const std::map<std::string, Arity>& commands() {
    static const std::map<std::string, Arity> table = {
        {"wait-scene", {1, 2}}, {"wait-text", {1, 2}}, {"tap", {1, 1}},        {"type", {1, 1}},
        {"key", {1, 1}},        {"hold", {1, 1}},      {"release", {1, 1}},    {"sleep", {1, 1}},
        {"screenshot", {1, 1}}, {"expect-text", {1, 1}}, {"log", {1, 1}},     {"quit", {0, 0}},
        {"drag", {3, 4}},       {"expect-no-text", {1, 1}}, {"type-file", {1, 2}}, {"wait-file", {1, 2}},
        {"wait-scene-tapping", {2, 3}}, {"clear", {0, 0}},
    };
    return table;
}

// Splits a line into words; double quotes keep spaces, "\n" and "\"" are understood inside them.
bool words(const std::string& line, std::vector<std::string>* out) {
    out->clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // A '#' starts a comment just where a word would begin: a#b stays one word, while a node
        // name such as "#play" has to be put in quotes.
        if (i >= line.size() || line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char next = line[i + 1];
                    word += next == 'n' ? '\n' : next;
                    i += 2;
                } else if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                } else {
                    word += line[i++];
                }
            }
            // Lines are split before they come here, so a quoted word cannot run on into the next
            // line; \n is the way to get a line break.
            if (!closed) return false;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
        }
        // An empty pair of quotes still counts as a word, and so as an argument. A closing quote
        // ends the word even without a space after it.
        out->push_back(word);
    }
    return true;
}

bool number(const std::string& text, float* value) {
    char* end = nullptr;
    *value = std::strtof(text.c_str(), &end);
    // The whole text must be a number of zero or more: "2.5" passes, while "", "3s" and "-1" do
    // not.
    return end != text.c_str() && *end == '\0' && *value >= 0;
}

// Like number(), but negative values pass, since a drag may go left or down.
bool signedNumber(const std::string& text, float* value) {
    char* end = nullptr;
    *value = std::strtof(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

bool visibleToTheRoot(const engine::Node* node) {
    for (; node; node = node->getParent()) {
        // A scale of zero in either direction leaves nothing to see although the visible flag is
        // set, so it counts as hidden, on the node or on any parent.
        if (!node->isVisible() || node->getScaleX() == 0 || node->getScaleY() == 0) return false;
    }
    return true;
}

// Goes depth first and returns the first node that fits. A name, when given, is the sole test;
// otherwise the whole shown text must be equal, as a part of it is not enough. Each node checks
// its parents itself, so children of a hidden node are visited but do not match.
engine::Node* search(engine::Node* node, const std::string& shown, const std::string& name) {
    if (visibleToTheRoot(node) &&
        ((!name.empty() && node->getName() == name) || (name.empty() && node->getShownText() == shown))) {
        return node;
    }
    for (engine::Node* child : node->getChildren()) {
        if (engine::Node* found = search(child, shown, name)) return found;
    }
    return nullptr;
}

void collectShown(engine::Node* node, std::vector<std::string>* texts) {
    if (!visibleToTheRoot(node)) return;
    const std::string shown = node->getShownText();
    // A text equal to the one just before is left out, so a parent and a child that report the
    // same text take up one place, not two of the few that are shown.
    if (!shown.empty() && (texts->empty() || texts->back() != shown)) texts->push_back(shown);
    for (engine::Node* child : node->getChildren()) collectShown(child, texts);
}

// The scene's name and the last texts it shows: a box put up over a scene comes last, so a wait
// that fails says what stood in the way.
std::string sceneAndLastTexts() {
    auto* director = engine::Director::getInstance();
    std::string what = "the scene is \"" + director->getRunningSceneName() + "\"";
    std::vector<std::string> texts;
    if (engine::Scene* scene = director->getRunningScene()) collectShown(scene, &texts);
    constexpr size_t SHOWN = 3;
    if (texts.empty()) return what;
    what += ", its last texts";
    // With five texts this starts at index 2 and gives the last three. The comparison comes first
    // because the sizes are unsigned and would wrap with fewer than three.
    for (size_t i = texts.size() > SHOWN ? texts.size() - SHOWN : 0; i < texts.size(); ++i) {
        std::string text = texts[i];
        // Keeps the message on one line.
        for (char& c : text) if (c == '\n') c = ' ';
        what += " \"" + text + "\"";
    }
    return what;
}

engine::EventDispatcher* dispatcher() { return engine::Director::getInstance()->getEventDispatcher(); }

std::string fileSafe(const std::string& name) {
    std::string safe;
    // Turns "main menu/2" into "main_menu_2", so a name from the script cannot add a folder to the
    // path. The cast is needed because isalnum is undefined for negative values.
    for (char c : name) safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return safe;
}

std::string htmlEscaped(const std::string& text) {
    std::string out;
    // Goes through the source text once, so the '&' of an entity just written is not escaped
    // again.
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

bool ScriptPlayer::keyNamed(const std::string& name, engine::KeyCode* key) {
    static const std::map<std::string, engine::KeyCode> named = {
        {"Escape", engine::KeyCode::Escape}, {"Enter", engine::KeyCode::Enter}, {"Space", engine::KeyCode::Space},
        {"Left", engine::KeyCode::Left},     {"Right", engine::KeyCode::Right}, {"Up", engine::KeyCode::Up},
        {"Down", engine::KeyCode::Down},     {"Backspace", engine::KeyCode::Backspace}, {"Tab", engine::KeyCode::Tab},
    };
    // Names are matched with their case: "Escape" is known, "escape" is not. A single letter or
    // digit is handled below, and *key stays as it was when nothing fits.
    if (const auto found = named.find(name); found != named.end()) {
        *key = found->second;
        return true;
    }
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        *key = engine::keyForCharacter(name[0]);
        return true;
    }
    return false;
}

bool ScriptPlayer::parse(const std::string& text, std::vector<Step>* steps, std::string* error) {
    // After a failure the steps read so far are still in here, so callers have to go by the return
    // value.
    steps->clear();
    size_t start = 0;
    int lineNumber = 0;
    // The "<=" lets an empty text or a last line without a newline go through the same path. At
    // the end, start becomes size + 1 and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Takes off the carriage return of files with Windows line ends, which would otherwise
        // become part of the last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        // Counted before blank and comment lines are skipped, so the numbers in messages match the
        // script as written.
        ++lineNumber;
        Step step;
        step.line = lineNumber;
        if (!words(line, &step.args)) {
            *error = "line " + std::to_string(lineNumber) + ": a quote is not closed";
            return false;
        }
        if (step.args.empty()) continue;
        step.command = step.args.front();
        step.args.erase(step.args.begin());
        const auto command = commands().find(step.command);
        if (command == commands().end()) {
            *error = "line " + std::to_string(lineNumber) + ": unknown command \"" + step.command + "\"";
            return false;
        }
        if (step.args.size() < command->second.minimum || step.args.size() > command->second.maximum) {
            *error = "line " + std::to_string(lineNumber) + ": wrong number of arguments for " + step.command;
            return false;
        }
        // Both values serve the checks alone. run() converts the words again and can ignore the
        // results, because a step that does not convert is refused here.
        float seconds = 0;
        engine::KeyCode key{};
        // Says whether the last word is a number of seconds. For "wait-scene-tapping" the second
        // word is the text to tap, so a time is there with three words; for the other waits it is
        // there with two.
        const bool timed = step.command == "sleep" ||
                           (step.command == "wait-scene-tapping" ? step.args.size() == 3
                                                                 : step.command.starts_with("wait-") && step.args.size() == 2);
        float offset = 0;
        if (step.command == "drag" && (!signedNumber(step.args[1], &offset) || !signedNumber(step.args[2], &offset) ||
                                       (step.args.size() == 4 && step.args[3] != "still"))) {
            *error = "line " + std::to_string(lineNumber) + ": drag needs a distance across and up in points, then \"still\" or nothing";
            return false;
        }
        if ((step.command == "type-file" || step.command == "wait-file") && step.args.size() == 2 &&
            !number(step.args[1], &seconds)) {
            *error = "line " + std::to_string(lineNumber) + ": \"" + step.args[1] + "\" is not a number of seconds";
            return false;
        }
        if (timed && !number(step.args.back(), &seconds)) {
            *error = "line " + std::to_string(lineNumber) + ": \"" + step.args.back() + "\" is not a number of seconds";
            return false;
        }
        if ((step.command == "key" || step.command == "hold" || step.command == "release") &&
            !keyNamed(step.args[0], &key)) {
            *error = "line " + std::to_string(lineNumber) + ": unknown key \"" + step.args[0] + "\"";
            return false;
        }
        steps->push_back(std::move(step));
    }
    return true;
}

ScriptPlayer::ScriptPlayer(std::vector<Step> steps, std::string screenshotDir, Finished finished)
    : m_steps(std::move(steps)), m_screenshotDir(std::move(screenshotDir)), m_finished(std::move(finished)) {
    // File names are appended directly to this, so it has to end in a slash. An empty folder stays
    // empty, which makes "screenshot" fail rather than write to the root.
    if (!m_screenshotDir.empty() && m_screenshotDir.back() != '/') m_screenshotDir += '/';
}

ScriptPlayer::~ScriptPlayer() {
    // The scheduled callback captures `this` and must not outlive the player. The director may
    // already be gone by now, hence the test.
    if (auto* director = engine::Director::getInstance()) {
        director->getScheduler()->unschedule(SCHEDULE_KEY, this);
    }
}

void ScriptPlayer::start() {
    engine::Director::getInstance()->getScheduler()->schedule([this](float dt) { tick(dt); }, this, 0,
                                                               engine::Scheduler::REPEAT_FOREVER, 0, SCHEDULE_KEY);
}

engine::Node* ScriptPlayer::findShown(const std::string& text) {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    // "#play" looks for a node by its name and "@key" for the text the language manager has for
    // that key; anything else is the shown text itself. A lone "#" or "@" is too short for a
    // prefix and is searched for as text.
    if (text.size() > 1 && text[0] == '#') return search(scene, "", text.substr(1));
    const std::string shown =
        text.size() > 1 && text[0] == '@' ? LanguageManager::GetInstance()->getStringForKey(text.substr(1)) : text;
    return search(scene, shown, "");
}

void ScriptPlayer::tick(float dt) {
    // Goes round again after "log" alone; each other step ends the frame. Since the last step
    // returns too, the finish below comes one frame after it.
    while (!m_done && m_next < m_steps.size()) {
        if (!run(m_steps[m_next], dt)) return;
        // A failed step also returns true from run(), so m_done is what keeps the script from
        // going on.
        if (m_done) return;
        ++m_next;
        m_waited = 0;
        // Far enough back that the first tap of a "wait-scene-tapping" is due at once: 0 - (-1000)
        // is well over the gap of 0.5.
        m_lastTap = -1000;
        // The frame's time was counted for the step just done, so a step that follows a "log" in
        // the same frame starts from zero.
        dt = 0;
        // Each step that acts gives the game a frame before the next one.
        const std::string& done = m_steps[m_next - 1].command;
        if (done != "log") return;
    }
    if (!m_done && m_next >= m_steps.size()) finish(0, "the script played through");
}

bool ScriptPlayer::run(const Step& step, float dt) {
    // Adds up the time this step has had, its first frame included; tick() sets it back to zero
    // between steps.
    m_waited += dt;
    const std::string& c = step.command;
    auto* director = engine::Director::getInstance();
    if (c == "wait-scene" || c == "wait-text") {
        float limit = DEFAULT_WAIT_SECONDS;
        if (step.args.size() == 2) number(step.args[1], &limit);
        const bool there = c == "wait-scene" ? director->getRunningSceneName() == step.args[0]
                                             : findShown(step.args[0]) != nullptr;
        // Tested before the limit, so a scene or text that turns up in the very last frame still
        // counts.
        if (there) return true;
        if (overLimit(limit)) {
            fail(step, "waited " + std::to_string(int(limit)) + " s for \"" + step.args[0] + "\" (" +
                           sceneAndLastTexts() + ")");
            return true;
        }
        return false;
    }
    if (c == "wait-scene-tapping") {
        // A box that may come back on the way (a retry offer) is answered each time it shows.
        constexpr float TAP_GAP_SECONDS = 0.5f;
        float limit = DEFAULT_WAIT_SECONDS;
        if (step.args.size() == 3) number(step.args[2], &limit);
        if (director->getRunningSceneName() == step.args[0]) return true;
        if (overLimit(limit)) {
            fail(step, "waited " + std::to_string(int(limit)) + " s for \"" + step.args[0] + "\" (" +
                           sceneAndLastTexts() + ")");
            return true;
        }
        // The gap keeps one box from being tapped on every frame while it goes away. When nothing
        // is found m_lastTap stays as it is, so the search is repeated on the next frame.
        if (m_waited - m_lastTap >= TAP_GAP_SECONDS) {
            if (engine::Node* node = findShown(step.args[1])) {
                const engine::Size size = node->getContentSize();
                const engine::Vec2 centre = node->convertToWorldSpace({size.width / 2, size.height / 2});
                dispatcher()->handleTouchBegan(centre);
                dispatcher()->handleTouchEnded(centre);
                m_lastTap = m_waited;
                ++m_answers;
                std::fprintf(stderr, "script: answered \"%s\" on the way to %s\n", step.args[1].c_str(),
                             step.args[0].c_str());
            }
        }
        return false;
    }
    if (c == "sleep") {
        float seconds = 0;
        number(step.args[0], &seconds);
        // "sleep 0" is over on its first frame.
        return m_waited >= seconds;
    }
    if (c == "expect-no-text") {
        // Looks once, at this frame, and does not wait for the text to go; a script that needs
        // time puts a wait or a sleep before it.
        if (findShown(step.args[0])) {
            fail(step, "\"" + director->getRunningSceneName() + "\" shows \"" + step.args[0] + "\"");
        }
        return true;
    }
    if (c == "type-file" || c == "wait-file") {
        // Text that only exists once the game has asked for it, such as a mailed code.
        float limit = DEFAULT_WAIT_SECONDS;
        if (step.args.size() == 2) number(step.args[1], &limit);
        // Opened anew on each frame until it has content. A missing file and an empty one read the
        // same and both mean waiting.
        std::ifstream in(step.args[0], std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.empty()) {
            if (overLimit(limit)) {
                fail(step, "waited " + std::to_string(int(limit)) + " s for " + step.args[0] + " (" + sceneAndLastTexts() + ")");
            }
            return overLimit(limit);
        }
        // The content goes in as one piece, without its closing line breaks. Unlike "type", a line
        // break inside it is not turned into Enter. "wait-file" stops at knowing the content is
        // there.
        if (c == "type-file") dispatcher()->handleTextInput(text);
        return true;
    }
    if (c == "tap" || c == "expect-text" || c == "drag") {
        // A value of zero or more in m_dragMoves means a drag is under way. The node is not looked
        // up again then, since it may have moved or changed under the finger; it stays null, and
        // the drag goes on from m_dragFrom.
        engine::Node* node = m_dragMoves < 0 ? findShown(step.args[0]) : nullptr;
        if (!node && m_dragMoves < 0) {
            fail(step, "nothing on \"" + director->getRunningSceneName() + "\" shows \"" + step.args[0] + "\"");
            return true;
        }
        if (c == "tap") {
            const engine::Size size = node->getContentSize();
            const engine::Vec2 centre = node->convertToWorldSpace({size.width / 2, size.height / 2});
            dispatcher()->handleTouchBegan(centre);
            dispatcher()->handleTouchEnded(centre);
        }
        if (c == "drag") {
            // A finger put down on the node, moved a step a frame, and lifted at the end.
            constexpr int STEPS = 8;
            float across = 0, up = 0;
            signedNumber(step.args[1], &across);
            signedNumber(step.args[2], &up);
            // The first frame puts the finger down and returns false, so the moves start with the
            // next one.
            if (m_dragMoves < 0) {
                const engine::Size size = node->getContentSize();
                m_dragFrom = node->convertToWorldSpace({size.width / 2, size.height / 2});
                dispatcher()->handleTouchBegan(m_dragFrom);
                m_dragMoves = 0;
                return false;
            }
            // "still": the finger rests where it went before it lifts, so nothing flies on.
            constexpr int STILL_FRAMES = 20;
            // 8 frames, or 28 with "still".
            const int frames = step.args.size() == 4 ? STEPS + STILL_FRAMES : STEPS;
            ++m_dragMoves;
            // With 80 points across, the third move stands at 3/8, which is 30 points. From the
            // eighth on the fraction stays at 1, so the resting frames repeat the end point.
            const float done = float(std::min(m_dragMoves, STEPS)) / STEPS;
            const engine::Vec2 at = {m_dragFrom.x + across * done, m_dragFrom.y + up * done};
            dispatcher()->handleTouchMoved(at);
            if (m_dragMoves < frames) return false;
            dispatcher()->handleTouchEnded(at);
            // Back to "no drag", so that the next step looks up its node again.
            m_dragMoves = -1;
        }
        return true;
    }
    if (c == "type") {
        const std::string& text = step.args[0];
        size_t start = 0;
        // Runs one past the end so that the last piece is sent as well. "ab\ncd" gives the text
        // "ab", Enter, then "cd"; a closing line break gives Enter with no empty text after it.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\n') {
                if (i > start) dispatcher()->handleTextInput(text.substr(start, i - start));
                if (i < text.size()) {
                    dispatcher()->handleKeyPressed(engine::KeyCode::Enter);
                    dispatcher()->handleKeyReleased(engine::KeyCode::Enter);
                }
                start = i + 1;
            }
        }
        return true;
    }
    if (c == "clear") {
        // As select-all and delete would: the focused field keeps nothing of what it held.
        auto* field = dynamic_cast<engine::ui::EditBox*>(dispatcher()->getTextInputTarget());
        // The cast gives null both when nothing has the focus and when the target is not an
        // EditBox.
        if (!field) {
            fail(step, "no text field has the focus");
            return true;
        }
        field->setText("");
        return true;
    }
    if (c == "key" || c == "hold" || c == "release") {
        engine::KeyCode key{};
        keyNamed(step.args[0], &key);
        // "key" does both halves, "hold" just the press and "release" just the release, so a held
        // key stays down until the script releases it.
        if (c != "release") dispatcher()->handleKeyPressed(key);
        if (c != "hold") dispatcher()->handleKeyReleased(key);
        return true;
    }
    if (c == "screenshot") {
        const std::string scene = director->getRunningSceneName();
        char number[8];
        // Counts the shots already written, so a failed one leaves no gap: the first one, named
        // "main menu", becomes "01-main_menu.png".
        std::snprintf(number, sizeof number, "%02zu", m_shots.size() + 1);
        const std::string file = std::string(number) + "-" + fileSafe(step.args[0]) + ".png";
        engine::View* view = director->getView();
        if (m_screenshotDir.empty() || !view) {
            fail(step, "no screenshot folder or nothing is drawn");
            return true;
        }
        ::mkdir(m_screenshotDir.c_str(), 0755);
        if (!view->saveScreenshot(m_screenshotDir + file)) {
            fail(step, "cannot write " + m_screenshotDir + file);
            return true;
        }
        m_shots.emplace_back(file, scene);
        // Written again after each shot, so the page lists all shots so far even if the run breaks
        // off later.
        writeIndex();
        return true;
    }
    if (c == "log") {
        std::fprintf(stderr, "script: %s\n", step.args[0].c_str());
        return true;
    }
    if (c == "quit") {
        finish(0, "quit at line " + std::to_string(step.line));
        return true;
    }
    return true;
}

void ScriptPlayer::writeIndex() const {
    std::ofstream index(m_screenshotDir + "index.html", std::ios::trunc);
    index << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Zindle: the journey</title>\n"
             "<style>body{font-family:sans-serif;background:#223;color:#eee}figure{display:inline-block;margin:12px}"
             "img{width:512px;border:1px solid #889}</style></head><body>\n<h1>Zindle: the journey</h1>\n";
    for (size_t i = 0; i < m_shots.size(); ++i) {
        // The picture is named without its folder, since the page lies beside it; the folder can
        // be moved as a whole. The names come from the script and the scenes, so they are escaped.
        index << "<figure><img src=\"" << htmlEscaped(m_shots[i].first) << "\" alt=\"\"><figcaption>" << (i + 1)
              << ". " << htmlEscaped(m_shots[i].second) << " &mdash; " << htmlEscaped(m_shots[i].first)
              << "</figcaption></figure>\n";
    }
    index << "</body></html>\n";
}

void ScriptPlayer::fail(const Step& step, const std::string& why) {
    // Status 3 tells a failed script from one that played through or quit, which ends with 0.
    finish(3, "line " + std::to_string(step.line) + " (" + step.command + "): " + why);
}

void ScriptPlayer::finish(int status, const std::string& message) {
    if (m_done) return;
    // Set before the callback, so that the first result stands and a nested call to finish() does
    // nothing.
    m_done = true;
    engine::Director::getInstance()->getScheduler()->unschedule(SCHEDULE_KEY, this);
    // When a step ends the script, tick() still reads m_done after this returns, so the callback
    // must not destroy the player.
    if (m_finished) m_finished(status, message);
}
