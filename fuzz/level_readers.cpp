// Fuzzes the three landscape readers: level files, object trees and trigger files.
#include "scapes/JsonObject.h"
#include "scapes/ZidederirurTriggerList.h"
#include "shell/ui/AppUtils.h"

#include <engine/base/Ref.h>

#include <cstddef>
#include <cstdint>
#include <rapidjson/document.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    rapidjson::Document document;
    // rapidjson allows FindMember only on an object, so the lookups below rely on
    // parseLevelDocument leaving one in document for any text.
    AppUtils::parseLevelDocument(text, &document);

    engine::RefPtr<engine::Node> root(engine::Node::create());
    engine::RefPtr<JsonObject> tree(JsonObject::create());
    const auto elements = document.FindMember("Elements");
    if (elements != document.MemberEnd()) AppUtils::loadJsonZidederirur(elements->value, root.get());
    (void)AppUtils::ParseLevelSettings(document);
    (void)AppUtils::ParseLevelSpritesheets(document);
    (void)AppUtils::ParseLevelMusic(document);

    tree->m_h = 1200;
    AppUtils::loadJsonLevel(document, tree.get());
    (void)AppUtils::getObjectByName("Layout", tree.get());

    // Declared after tree, so it is destroyed before the reference to the tree it is updated with.
    ZidederirurTriggerList triggers;
    const auto list = document.FindMember("Triggers");
    if (list != document.MemberEnd()) triggers.ParseAllJSONTriggers(list->value);
    // Visits 0, 2.5, 5, 7.5 and 10 in rising order on one list, so state kept from one step meets
    // the next; 2.5 is exact in binary, so rounding can't skip the last.
    for (float x = 0; x <= 10; x += 2.5f) triggers.processUpdate(x, tree.get());
    (void)triggers.GetElementStartingOpacity("Layout");
    // As at the end of a frame: what was made and not kept goes.
    engine::AutoreleasePool::getInstance().clear();
    return 0;
}
