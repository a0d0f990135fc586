/*
 * Turns one JSON trigger into a fade, or into a tree of fades for a "Sequential" group, and lets
 * CheckTrigger() start each fade once. Parsing fixes the kind, target name, fade time and window.
 * Each later check compares cumulative relaxation with that window, draws a random number while
 * inside it and, on a hit, fades the target's children and sets m_fired.
 * GetElementStartingOpacity() reads the same tree and gives the opposite of the fade's end value,
 * so that the fade has something to change.
 */
#include "scapes/ZidederirurTrigger.h"

#include "scapes/JsonObject.h"
#include "scapes/LevelReaders.h"
#include "scapes/NumberText.h"

#include <engine/actions/ActionInterval.h>

#include <cstdlib>
#include <cstring>

namespace {

// Nested sequential groups deeper than this are ignored: no landscape needs them, and a hostile
// file must not exhaust the stack.
constexpr int kMaxDepth = 64;

ZidederirurTrigger::RandomSource& randomSource() {
    static ZidederirurTrigger::RandomSource source;
    return source;
}

int drawRandom() {
    const auto& source = randomSource();
    // An empty source means std::rand(), so passing an empty function to setRandomSource()
    // restores the default.
    return source ? source() : std::rand();
}

const char* textMember(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsString() ? it->value.GetString() : nullptr;
}

}  // namespace

void ZidederirurTrigger::setRandomSource(RandomSource source) { randomSource() = std::move(source); }

void ZidederirurTrigger::ParseJSONTrigger(const rapidjson::Value& object) { parseAtDepth(object, 0); }

void ZidederirurTrigger::parseAtDepth(const rapidjson::Value& object, int depth) {
    // FindMember() needs an object, so anything else stops here and a fresh trigger stays
    // KIND_NONE, which never fires.
    if (!object.IsObject()) return;
    const char* type = textMember(object, "Type");
    const std::string typeText = type ? type : "";
    m_minCumRel = static_cast<float>(numberTextMember(object, "MinCumRel", 0.0));
    m_maxCumRel = static_cast<float>(numberTextMember(object, "MaxCumRel", 0.0));
    if (typeText == "AnimateToZero" || typeText == "AnimateToOne") {
        m_kind = typeText == "AnimateToZero" ? KIND_FADE_TO_ZERO : KIND_FADE_TO_ONE;
        const char* name = textMember(object, "ElementName");
        m_elementName = name ? name : "";
        m_timeSpan = static_cast<float>(numberTextMember(object, "TimeSpan", 0.0));
    } else if (typeText == "StoryBoard") {
        m_kind = KIND_FADE_TO_ONE;
        const char* name = textMember(object, "targetName");
        m_elementName = name ? name : "";
        m_timeSpan = static_cast<float>(numberTextMember(object, "TimeSpan", 1500.0));
    } else if (typeText == "Sequential") {
        m_kind = KIND_SEQUENTIAL;
        const auto children = object.FindMember("Children");
        if (children == object.MemberEnd() || !children->value.IsArray() || depth >= kMaxDepth) return;
        // Each child gets a third of the group's window, ending a tenth of a third before the next.
        const float step = (m_maxCumRel - m_minCumRel) / 3.0f;
        int index = 0;
        // Every entry takes its slot, an unreadable one too, so the later children keep their windows.
        for (const auto& entry : children->value.GetArray()) {
            const int slot = index++;
            if (!entry.IsObject()) continue;
            ZidederirurTrigger child;
            child.parseAtDepth(entry, depth + 1);
            // Set after the child's own parse, which would otherwise overwrite it with the child's
            // MinCumRel and MaxCumRel. For a group window of 0 to 30 the step is 10: slots 0, 1
            // and 2 get 0 to 9, 10 to 19 and 20 to 29, and a fourth child would get 30 to 39.
            child.setMinMaxCumRel(m_minCumRel + static_cast<float>(slot) * step,
                                  m_minCumRel + (static_cast<float>(slot) + 0.9f) * step);
            m_children.push_back(std::move(child));
        }
    } else {
        m_kind = KIND_NONE;
    }
}

void ZidederirurTrigger::setMinMaxCumRel(float minCumRel, float maxCumRel) {
    m_minCumRel = minCumRel;
    m_maxCumRel = maxCumRel;
}

void ZidederirurTrigger::CheckTrigger(float x, JsonObject* root) {
    if (m_fired) return;
    if (m_kind == KIND_FADE_TO_ZERO || m_kind == KIND_FADE_TO_ONE) {
        bool fire = false;
        if (m_minCumRel < x && x < m_maxCumRel) {
            // The strict bounds keep the divisor above zero. In a window of 10 to 20, x = 12 gives
            // p = 0.2, about one chance in five on this check; the next check draws again.
            const float p = (x - m_minCumRel) / (m_maxCumRel - m_minCumRel);
            const float r = static_cast<float>(drawRandom() % 1000) / 1000.0f;
            fire = p > r;
        } else {
            // Outside the window no number is drawn: at or past its end the fade is certain,
            // before it impossible.
            fire = x >= m_maxCumRel;
        }
        if (fire) {
            startAction(root);
            // Set even when startAction() finds no target, so a name that matches nothing is
            // looked up once, not on every check.
            m_fired = true;
        }
    } else if (m_kind == KIND_SEQUENTIAL) {
        for (auto& child : m_children) child.CheckTrigger(x, root);
    }
}

void ZidederirurTrigger::startAction(JsonObject* root) {
    JsonObject* target = LevelReaders::getObjectByName(m_elementName, root);
    if (!target) return;
    const float seconds = m_timeSpan / 1000.0f;
    const uint8_t opacity = m_kind == KIND_FADE_TO_ONE ? 255 : 0;
    // A copy: a fade's end may rearrange the children while we walk them.
    const auto children = target->getChildren();
    for (const auto& child : children) child->runAction(engine::FadeTo::create(seconds, opacity));
}

int ZidederirurTrigger::GetElementStartingOpacity(const std::string& objectName) const {
    switch (m_kind) {
        case KIND_FADE_TO_ZERO:
            return m_elementName == objectName ? 255 : -1;
        case KIND_FADE_TO_ONE:
            return m_elementName == objectName ? 0 : -1;
        case KIND_SEQUENTIAL:
            // The first child that names the object decides: one faded in by child 0 and out by
            // child 1 starts at 0.
            for (const auto& child : m_children) {
                const int answer = child.GetElementStartingOpacity(objectName);
                if (answer != -1) return answer;
            }
            return -1;
        default:
            return -1;
    }
}
