/*
 * Drives the engine without a real window or clock: it resets the director, supplies the time and
 * input, and steps whole frames on request. Touches, keys and text are queued and then passed to
 * the event dispatcher when the director asks its input source for them. The finders search the
 * running scene's tree. The director and the clock are shared by the whole process, so a second
 * Stage would take over the first one's setup.
 */
#include <engine/testing/Stage.h>

#include <engine/base/Clock.h>
#include <engine/app/Director.h>
#include <engine/app/View.h>
#include <engine/events/EventDispatcher.h>
#include <engine/scene/Scene.h>

#include <algorithm>
#include <cmath>

namespace engine::testing {

namespace {
EventDispatcher* dispatcher() {
    return Director::getInstance()->getEventDispatcher();
}

// Visits a node before its children, so the findBy functions return the outermost match, and among
// siblings the first in getChildren() order.
void collect(Node* node, const std::function<bool(const Node*)>& match, std::vector<Node*>& out) {
    if (match(node)) {
        out.push_back(node);
    }
    for (Node* child : node->getChildren()) {
        collect(child, match, out);
    }
}

// Bytes of the UTF-8 character starting at text[i].
size_t characterLength(const std::string& text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A stray continuation byte counts as one byte, and a character cut off at the end is limited
    // to what is left. The result is therefore at least 1 and type() keeps moving forward. For
    // example, a lead byte of 0xC3 gives 2.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - i);
}
}  // namespace

// m_nowMs is initialised from m_options, so the class must declare m_options first. The reset
// comes before the settings below, so that they apply to a fresh director.
Stage::Stage(StageOptions options) : m_options(std::move(options)), m_nowMs(m_options.startTimeMs) {
    Director* director = Director::getInstance();
    director->reset();
    director->setHeadlessFrameSize(m_options.frameSize);
    if (m_options.viewFactory) {
        director->setView(m_options.viewFactory());
    }
    director->setAnimationInterval(m_options.frameTime);
    director->setInputSource([this] { deliverInput(); });
    Clock::setSource([this] { return m_nowMs; });
}

void Stage::deliverInput() {
    std::vector<std::function<void()>> input;
    // Emptied before the events run, so input queued by an event waits for the next delivery and
    // does not change the list being walked.
    input.swap(m_input);
    for (const auto& event : input) {
        event();
    }
}

void Stage::inputFrame(std::function<void()> input) {
    m_input.push_back(std::move(input));
    stepFrames(1);
}

Stage::~Stage() {
    Director::getInstance()->reset();
    // The clock's source captures this Stage and must not outlive it.
    Clock::setSource({});
}

// Starts the director with the first scene and replaces the running one after that. One frame is
// stepped either way.
void Stage::run(Scene* scene) {
    Director* director = Director::getInstance();
    if (director->getRunningScene() == nullptr) {
        director->runWithScene(scene);
    } else {
        director->replaceScene(scene);
    }
    stepFrames(1);
}

void Stage::step(float seconds) {
    // Rounds up to whole frames. The small allowance keeps float error from adding one: 0.1 s at
    // 1/60 is 6 frames even if the division gives 6.00001, while 0.11 s gives 7. Zero or less
    // still steps one frame.
    const auto frames = static_cast<int>(std::ceil(seconds / m_options.frameTime - 1e-4));
    stepFrames(frames < 1 ? 1 : frames);
}

void Stage::stepFrames(int frames) {
    Director* director = Director::getInstance();
    for (int i = 0; i < frames; ++i) {
        // The clock moves with the frame even while the loop is stopped, like real time.
        m_nowMs += static_cast<int64_t>(std::llround(m_options.frameTime * 1000.0));
        // The clock counts whole milliseconds, so a frame time of 1/60 moves it by 17, while the
        // director gets the unrounded value.
        director->mainLoop(m_options.frameTime);
    }
}

Vec2 Stage::centreOf(const Node* node) {
    const Size size = node->getContentSize();
    // Converted from the node's own space, so its scale and rotation, and those of its parents,
    // are taken into account.
    return node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
}

bool Stage::tap(const Node* node) {
    return node != nullptr && tap(centreOf(node));
}

// Press and release arrive in the same frame, with no update between them. Use touchDown and
// touchUp to hold a touch over several frames.
bool Stage::tap(const Vec2& point) {
    bool claimed = false;
    inputFrame([&claimed, point] {
        claimed = dispatcher()->handleTouchBegan(point);
        dispatcher()->handleTouchEnded(point);
    });
    return claimed;
}

int Stage::tapInOneFrame(const std::vector<const Node*>& nodes) {
    // The points are fixed before the first tap, so a node that moves because of an earlier tap is
    // still touched at its old place. Null nodes are skipped.
    std::vector<Vec2> points;
    for (const Node* node : nodes) {
        if (node) points.push_back(centreOf(node));
    }
    int claimed = 0;
    inputFrame([&claimed, points] {
        for (const Vec2& point : points) {
            if (dispatcher()->handleTouchBegan(point)) ++claimed;
            dispatcher()->handleTouchEnded(point);
        }
    });
    return claimed;
}

// Takes one frame for the press, one for each move and one for the release. With 4 moves from x 0
// to x 100 the touch passes 25, 50, 75 and 100, and is then released at 100.
bool Stage::drag(const Vec2& from, const Vec2& to, int moves) {
    const bool claimed = touchDown(from);
    for (int i = 1; i <= moves; ++i) {
        touchMove(from + (to - from) * (static_cast<float>(i) / static_cast<float>(moves)));
    }
    touchUp(to);
    return claimed;
}

bool Stage::touchDown(const Vec2& point) {
    bool claimed = false;
    inputFrame([&claimed, point] { claimed = dispatcher()->handleTouchBegan(point); });
    return claimed;
}

void Stage::touchMove(const Vec2& point) {
    inputFrame([point] { dispatcher()->handleTouchMoved(point); });
}

void Stage::touchUp(const Vec2& point) {
    inputFrame([point] { dispatcher()->handleTouchEnded(point); });
}

void Stage::type(const std::string& text) {
    // One frame, as a window reads a burst of typing in one go.
    inputFrame([text] {
        for (size_t i = 0; i < text.size();) {
            const size_t length = characterLength(text, i);
            // Newline and backspace go out as key presses, everything else as text, one character
            // at a time. Comparing a single byte is enough, as UTF-8 uses no ASCII values inside
            // longer characters.
            if (text[i] == '\n' || text[i] == '\b') {
                const KeyCode key = text[i] == '\n' ? KeyCode::Enter : KeyCode::Backspace;
                dispatcher()->handleKeyPressed(key);
                dispatcher()->handleKeyReleased(key);
            } else {
                dispatcher()->handleTextInput(text.substr(i, length));
            }
            i += length;
        }
    });
}

// Goes straight to the dispatcher without stepping a frame, unlike touches and keys. Step
// afterwards to let updates react.
void Stage::scrollWheel(float lines) {
    dispatcher()->handleMouseScroll(lines);
}

void Stage::scrollWheel(float lines, const Vec2& at) {
    dispatcher()->handleMouseScroll(lines, at);
}

void Stage::pressKey(KeyCode key) {
    inputFrame([key] { dispatcher()->handleKeyPressed(key); });
}

void Stage::releaseKey(KeyCode key) {
    inputFrame([key] { dispatcher()->handleKeyReleased(key); });
}

// Gives an empty list when no scene is running, which the findBy functions turn into null.
std::vector<Node*> Stage::findAll(const std::function<bool(const Node*)>& match) const {
    std::vector<Node*> out;
    if (Scene* scene = Director::getInstance()->getRunningScene()) {
        collect(scene, match, out);
    }
    return out;
}

Node* Stage::findByName(const std::string& name) const {
    auto found = findAll([&name](const Node* n) { return n->getName() == name; });
    return found.empty() ? nullptr : found.front();
}

Node* Stage::findByTag(int tag) const {
    auto found = findAll([tag](const Node* n) { return n->getTag() == tag; });
    return found.empty() ? nullptr : found.front();
}

Node* Stage::findByText(const std::string& text) const {
    auto found = findAll([&text](const Node* n) { return n->getShownText() == text; });
    return found.empty() ? nullptr : found.front();
}

void Stage::enterBackground() {
    Director::getInstance()->enterBackground();
}

void Stage::enterForeground() {
    Director::getInstance()->enterForeground();
}

bool Stage::screenshot(const std::string& path) {
    View* view = Director::getInstance()->getView();
    return view != nullptr && view->saveScreenshot(path);
}

}  // namespace engine::testing
