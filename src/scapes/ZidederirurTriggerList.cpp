/*
 * Builds triggers from the "Triggers" array of a JSON file and feeds them cumulative relaxation
 * until they fire. Loading appends to m_triggers, so a second file adds to the first, and both the
 * updates and the opacity lookup walk that list in order.
 */
#include "scapes/ZidederirurTriggerList.h"
#include <engine/base/JsonText.h>

#include <engine/base/FileUtils.h>

void ZidederirurTriggerList::LoadTriggers(const std::string& fileName) {
    const std::string text = engine::FileUtils::getInstance().getStringFromFile(fileName);
    if (text.empty()) return;
    rapidjson::Document document;
    if (!parseJsonText(text, &document) || !document.IsObject()) return;
    const rapidjson::Value& root = document;
    const auto triggers = root.FindMember("Triggers");
    if (triggers == root.MemberEnd() || !triggers->value.IsArray()) return;
    ParseAllJSONTriggers(triggers->value);
}

void ZidederirurTriggerList::ParseAllJSONTriggers(const rapidjson::Value& triggers) {
    if (!triggers.IsArray()) return;
    for (const auto& entry : triggers.GetArray()) {
        // An entry that is not an object is skipped, and the entries after it still load.
        if (!entry.IsObject()) continue;
        ZidederirurTrigger trigger;
        trigger.ParseJSONTrigger(entry);
        m_triggers.push_back(std::move(trigger));
    }
}

void ZidederirurTriggerList::processUpdate(float cumulativeRelaxation, JsonObject* root) {
    for (auto& trigger : m_triggers) {
        if (!trigger.m_fired) trigger.CheckTrigger(cumulativeRelaxation, root);
    }
}

int ZidederirurTriggerList::GetElementStartingOpacity(const std::string& objectName) const {
    for (const auto& trigger : m_triggers) {
        const int answer = trigger.GetElementStartingOpacity(objectName);
        // -1 passes the question to the next trigger; 0 is a real answer and ends the search.
        if (answer != -1) return answer;
    }
    return 255;
}
