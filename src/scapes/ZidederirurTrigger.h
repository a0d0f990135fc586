// A trigger: fades the images under a named landscape object when cumulative relaxation crosses
// its window, at a random moment that grows likelier through the window.
#pragma once

#include <functional>
#include <rapidjson/document.h>
#include <string>
#include <vector>

class JsonObject;

class ZidederirurTrigger {
public:
    enum Kind { KIND_NONE = 0, KIND_FADE_TO_ZERO = 1, KIND_FADE_TO_ONE = 2, KIND_SEQUENTIAL = 3 };

    // The pseudo-random source of the firing draw; rand() unless a test replaces it.
    using RandomSource = std::function<int()>;
    static void setRandomSource(RandomSource source);

    void ParseJSONTrigger(const rapidjson::Value& object);
    // Sets this trigger's own window; a sequential group's children keep theirs.
    void setMinMaxCumRel(float minCumRel, float maxCumRel);

    void CheckTrigger(float cumulativeRelaxation, JsonObject* root);
    void startAction(JsonObject* root);
    // 255, 0, or -1 when this trigger does not concern `objectName`.
    int GetElementStartingOpacity(const std::string& objectName) const;

    int m_kind = KIND_NONE;
    std::string m_elementName;
    float m_minCumRel = 0.0f;
    float m_maxCumRel = 0.0f;
    float m_timeSpan = 0.0f;  // ms
    bool m_fired = false;
    std::vector<ZidederirurTrigger> m_children;

private:
    void parseAtDepth(const rapidjson::Value& object, int depth);
};
