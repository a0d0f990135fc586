/*
 * Does its work in tick(): one clock counts the seconds of the present scene, another those of the
 * whole run, and both are compared with due times for a screenshot, an answer to a prompt and the
 * end of the run. A new scene name restarts the scene clock and its due times. Answers look for a
 * node in the scene tree and send touches or keys to the director's event dispatcher. start() has
 * to make the folder first, because takeShot() does nothing until m_dirReady is set.
 */
#include "shell/app/HeadlessRecorder.h"

#include "cloud/ui/MessageBox.h"

#include <engine/app/Director.h>
#include <engine/base/Log.h>
#include <engine/app/View.h>
#include <engine/events/EventDispatcher.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Button.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

namespace {

// A node's own flag is not enough, since a visible button may sit in a hidden layer; the walk up
// the parents catches that. A null node counts as shown, so callers test for null first.
bool shownInTree(const engine::Node* node) {
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

// The last node in tree order (the one drawn on top, among siblings) that matches.
engine::Node* lastMatch(engine::Node* root, const std::function<bool(engine::Node*)>& match) {
    engine::Node* found = nullptr;
    std::function<void(engine::Node*)> walk = [&](engine::Node* node) {
        // A hidden node ends the walk for its whole subtree, so nothing below it can match.
        if (!node->isVisible()) return;
        // Later matches overwrite earlier ones. With A, then B inside A, then C beside A, the
        // result is C.
        if (match(node)) found = node;
        for (engine::Node* child : node->getChildren()) walk(child);
    };
    walk(root);
    return found;
}

// Depth first, a parent before its children, stopping at the first match; hidden subtrees are
// passed over.
engine::Node* firstMatch(engine::Node* root, const std::function<bool(engine::Node*)>& match) {
    if (!root->isVisible()) return nullptr;
    if (match(root)) return root;
    for (engine::Node* child : root->getChildren()) {
        if (engine::Node* found = firstMatch(child, match)) return found;
    }
    return nullptr;
}

void tapCentre(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    // The point is given in the node's own space: a node of 200 by 80 is touched at (100, 40),
    // wherever it stands in the world.
    const engine::Vec2 centre = node->convertToWorldSpace({size.width / 2, size.height / 2});
    auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    if (dispatcher->handleTouchBegan(centre)) dispatcher->handleTouchEnded(centre);
}

}  // namespace

HeadlessRecorder::HeadlessRecorder(Options options) : m_options(std::move(options)) {}

HeadlessRecorder::~HeadlessRecorder() = default;

bool HeadlessRecorder::start() {
    // Without a folder this succeeds but leaves m_dirReady false, which is what keeps takeShot()
    // quiet later.
    if (m_options.screenshotDir.empty()) return true;
    std::error_code error;
    std::filesystem::create_directories(m_options.screenshotDir, error);
    // create_directories() returns false for a folder that already exists, so success is judged by
    // the error code and by looking at the folder.
    m_dirReady = !error && std::filesystem::is_directory(m_options.screenshotDir);
    if (!m_dirReady) engine::log("cannot make the screenshot folder %s", m_options.screenshotDir.c_str());
    return m_dirReady;
}

std::string HeadlessRecorder::shotPath(const std::string& sceneName) {
    char number[16];
    // One past the shots written so far: with none yet, scene "Menu" gets "001-Menu.png".
    std::snprintf(number, sizeof number, "%03d", m_shots + 1);
    const std::string name = sceneName.empty() ? std::string("scene") : sceneName;
    return (std::filesystem::path(m_options.screenshotDir) / (std::string(number) + "-" + name + ".png")).string();
}

void HeadlessRecorder::takeShot(const std::string& sceneName) {
    if (!m_dirReady) return;
    engine::View* view = engine::Director::getInstance()->getView();
    if (!view) return;
    const std::string path = shotPath(sceneName);
    if (view->saveScreenshot(path)) {
        // Counted after a successful write, so a failed one leaves no gap and its number is used
        // again.
        ++m_shots;
    } else {
        engine::log("cannot write a screenshot to %s", path.c_str());
    }
}

bool HeadlessRecorder::answerOnePrompt() {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene) return false;
    // Each answer is preceded by a shot of what it answers. A message box: its first button, as a player who reads and goes on would.
    engine::Node* box = lastMatch(scene, [](engine::Node* node) { return dynamic_cast<Medable::MessageBox*>(node); });
    if (box) {
        engine::Node* button =
            firstMatch(box, [](engine::Node* node) {
                // The box's own overlay is a button too, without a title.
                auto* candidate = dynamic_cast<engine::ui::Button*>(node);
                return candidate && !candidate->getTitleText().empty();
            });
        if (button && shownInTree(button)) {
            takeShot(scene->getName());
            tapCentre(button);
            // One answer a call. A box is dealt with before the guide below is looked at, so a
            // page is not turned behind an open box.
            return true;
        }
    }
    // The guide: turn to the next page, and continue from the last one.
    if (scene->getName() == "GuideInfoScene") {
        engine::Node* next = firstMatch(scene, [](engine::Node* node) { return node->getName() == "continue"; });
        takeShot(scene->getName());
        if (next && shownInTree(next)) {
            tapCentre(next);
        } else {
            auto* dispatcher = engine::Director::getInstance()->getEventDispatcher();
            dispatcher->handleKeyPressed(engine::KeyCode::Right);
            dispatcher->handleKeyReleased(engine::KeyCode::Right);
        }
        return true;
    }
    return false;
}

void HeadlessRecorder::tick(float dt) {
    auto* director = engine::Director::getInstance();
    const std::string name = director->getRunningSceneName();
    // m_sceneName starts empty, so the first named scene sets the due times too. Two scenes in a
    // row with the same name count as one.
    if (name != m_sceneName) {
        m_sceneName = name;
        m_sceneTime = 0;
        m_nextShot = m_options.firstShotSeconds;
        m_nextAnswer = m_options.answerAfterSeconds;
    }
    m_sceneTime += dt;
    m_runTime += dt;
    if (m_sceneTime >= m_nextShot) {
        takeShot(name);
        // The due time moves on from the last due time, not from the present, so late frames do
        // not shift the rhythm: the defaults give 1, 6 and 11 seconds.
        m_nextShot += m_options.shotEverySeconds;
    }
    if (m_options.answerPrompts && m_sceneTime >= m_nextAnswer) {
        answerOnePrompt();
        m_nextAnswer += m_options.answerAfterSeconds;
    }
    // Measured on the run clock, which scene changes do not reset. The last shot comes before
    // end(), while the scene still runs.
    if (m_options.endAfterSeconds > 0 && m_runTime >= m_options.endAfterSeconds) {
        takeShot(name);
        director->end();
    }
}
