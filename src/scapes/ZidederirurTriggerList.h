// The triggers of a landscape, in file order; fed cumulative relaxation about once a second.
#pragma once

#include "scapes/ZidederirurTrigger.h"

#include <string>
#include <vector>

class ZidederirurTriggerList {
public:
    // Reads the trigger file through the search paths and appends its triggers; a missing or
    // unreadable file adds none.
    void LoadTriggers(const std::string& fileName);
    void ParseAllJSONTriggers(const rapidjson::Value& triggers);
    void processUpdate(float cumulativeRelaxation, JsonObject* root);
    // The first trigger's answer for the object, 255 when no trigger names it.
    int GetElementStartingOpacity(const std::string& objectName) const;

    const std::vector<ZidederirurTrigger>& triggers() const { return m_triggers; }

private:
    std::vector<ZidederirurTrigger> m_triggers;
};
