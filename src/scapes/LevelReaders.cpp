// The readers of the two landscape layouts: level files of downloaded packs into JsonElement trees,
// object trees into nested JsonObject boxes. Every member is type-checked: a wrong type takes the
// default, never undefined behaviour.
#include "scapes/LevelReaders.h"
#include <engine/base/JsonText.h>

#include "scapes/JsonElement.h"
#include "scapes/JsonObject.h"
#include "scapes/NumberText.h"

#include <rapidjson/document.h>

#include <cfloat>
#include <cmath>

namespace {

// Object trees deeper than this are cut off: no landscape nests so far, and recursion must stay
// bounded on hostile files.
constexpr int kMaxTreeDepth = 64;

// FindMember may only be called on an object, hence the check first. A member that holds JSON null
// still gives a non-null pointer, which lets readSpeed tell null from absent. The pointer leads
// into the document and must not outlive it.
const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// Leaves *out alone when the member is absent or not a string, so the default already in the field
// stands. readFloat and readInt keep the same rule.
void readText(const rapidjson::Value& object, const char* name, std::string* out) {
    const auto* value = member(object, name);
    if (value && value->IsString()) out->assign(value->GetString(), value->GetStringLength());
}

// A number no float can hold keeps the default: converting it would be undefined.
bool fitsFloat(const rapidjson::Value& value) {
    // The comparison is made in double, before any narrowing: 1e39 is above the largest float,
    // about 3.4e38, and is refused.
    return value.IsNumber() && std::fabs(value.GetDouble()) <= static_cast<double>(FLT_MAX);
}

void readFloat(const rapidjson::Value& object, const char* name, float* out) {
    const auto* value = member(object, name);
    // Going through double accepts whole numbers too, so both 3 and 3.5 are read.
    if (value && fitsFloat(*value)) *out = static_cast<float>(value->GetDouble());
}

// "AnimationSpeed" may be null, which reads as 0.
void readSpeed(const rapidjson::Value& object, const char* name, float* out) {
    const auto* value = member(object, name);
    if (!value) return;
    if (value->IsNull()) *out = 0.0f;
    else if (fitsFloat(*value)) *out = static_cast<float>(value->GetDouble());
}

void readInt(const rapidjson::Value& object, const char* name, int* out) {
    const auto* value = member(object, name);
    // IsInt holds only for whole numbers in the range of a 32-bit int: 12.5, 12.0 and 3000000000
    // all keep the default.
    if (value && value->IsInt()) *out = value->GetInt();
}

// Booleans are the text "true"; anything else, a JSON true included, is false.
void readFlag(const rapidjson::Value& object, const char* name, bool* out) {
    const auto* value = member(object, name);
    // Any member that is present overwrites the field, and the comparison is case-sensitive, so
    // "True" gives false. Only an absent member keeps the default.
    if (value) *out = value->IsString() && std::string_view(value->GetString(), value->GetStringLength()) == "true";
}

// Builds one box, hangs it under its parent and then does the same for its children. A box must be
// filled in before the recursion, because the children read its height and anchor point.
void parseObjectAtDepth(const rapidjson::Value& object, JsonObject* parent, int depth) {
    if (!object.IsObject() || !parent) return;
    JsonObject* node = JsonObject::create();
    readText(object, "Name", &node->m_name);
    node->m_h = static_cast<float>(numberTextMember(object, "h", 0.0));
    node->m_w = static_cast<float>(numberTextMember(object, "w", 0.0));
    node->m_x = static_cast<float>(numberTextMember(object, "x", 0.0));
    node->m_y = static_cast<float>(numberTextMember(object, "y", 0.0));
    readText(object, "Source", &node->m_source);
    // The source alone decides the kind: a box without one is a group. The tag must be set here,
    // since the placement below depends on it.
    node->setTag(node->m_source.empty() ? JsonObject::TAG_GROUP : JsonObject::TAG_IMAGE);

    // Top-down boxes become bottom-up positions inside the parent's box.
    const float baseY = parent->m_h - node->m_h - node->m_y;
    // With a parent 100 high, a box with h 20 and y 10 has its lower edge at 100 - 20 - 10 = 70. A
    // group with anchorY 0.5 is then positioned at 70 + 10 = 80, so the anchor shifts the position
    // but the box stays in place.
    if (node->getTag() == JsonObject::TAG_GROUP) {
        const float anchorX = static_cast<float>(numberTextMember(object, "anchorX", 0.0));
        const float anchorY = static_cast<float>(numberTextMember(object, "anchorY", 0.0));
        node->setAnchorPoint(engine::Vec2(anchorX, anchorY));
        node->setPosition(engine::Vec2(node->m_x + anchorX * node->m_w, baseY + anchorY * node->m_h));
    } else {
        // An image takes over its parent's anchor point, which is already set by the time the
        // children are read.
        node->setAnchorPoint(parent->getAnchorPoint());
        node->setPosition(engine::Vec2(node->m_x, baseY));
    }
    // The value -5000 stands for no angle given and becomes 0. It is exact in a double, so
    // comparing with == works; a file that states -5000 itself also gets 0.
    const double angle = numberTextMember(object, "rotateAngle", -5000.0);
    node->setRotation(angle == -5000.0 ? 0.0f : static_cast<float>(angle));
    parent->addChild(node);

    const auto* children = member(object, "Children");
    // The top box has depth 0 and a box at depth 63 gets no children, so a tree keeps at most 64
    // levels. The box at the limit is itself kept.
    if (!children || !children->IsArray() || depth + 1 >= kMaxTreeDepth) return;
    for (const auto& child : children->GetArray()) parseObjectAtDepth(child, node, depth + 1);
}

// Searches depth first, testing a box before its children, so with duplicate names the first one
// met in that order is returned.
JsonObject* findByName(const std::string& name, engine::Node* node) {
    auto* object = dynamic_cast<JsonObject*>(node);
    if (!object) return nullptr;  // images hung under objects, and their subtrees, are not boxes
    if (object->m_name == name) return object;
    for (const auto& child : object->getChildren()) {
        if (JsonObject* found = findByName(name, child)) return found;
    }
    return nullptr;
}

}  // namespace

// The new element is autoreleased: the caller must add it to a parent or retain it, or it goes
// when the pool is drained.
JsonElement* JsonElement::create() {
    auto* element = new JsonElement();
    element->autorelease();
    return element;
}

JsonObject* JsonObject::create() {
    auto* object = new JsonObject();
    object->autorelease();
    return object;
}

// On failure the document becomes an empty object, so the other readers can still be called on it
// and find nothing. Valid JSON whose top value is not an object, such as an array, counts as a
// failure too.
bool LevelReaders::parseLevelDocument(const std::string& text, rapidjson::Document* document) {
    if (parseJsonText(text, document) && document->IsObject()) return true;
    document->SetObject();
    return false;
}

// Each setting is read on its own, so a bad "Width" does not cost the file its "Scale".
LevelSettings LevelReaders::ParseLevelSettings(const rapidjson::Value& document) {
    LevelSettings settings;
    const auto* object = member(document, "Settings");
    if (!object || !object->IsObject()) return settings;
    readFloat(*object, "Scale", &settings.m_scale);
    readInt(*object, "Width", &settings.m_width);
    readInt(*object, "Height", &settings.m_height);
    readInt(*object, "ProgressElements", &settings.m_progressElements);
    return settings;
}

// Takes the array itself, not the document around it. The pieces become children of the parent in
// file order.
void LevelReaders::loadJsonZidederirur(const rapidjson::Value& elements, engine::Node* parent) {
    if (!elements.IsArray() || !parent) return;
    for (const auto& element : elements.GetArray()) parseJsonObject(element, parent);
}

// Only the element's data fields are filled. The node's own position, rotation and scale are not
// touched here, so whoever builds the visible piece must apply them.
void LevelReaders::parseJsonObject(const rapidjson::Value& object, engine::Node* parent) {
    if (!object.IsObject() || !parent) return;
    JsonElement* element = JsonElement::create();
    readText(object, "FileName", &element->m_fileName);
    readText(object, "Type", &element->m_type);
    readFloat(object, "PositionX", &element->m_positionX);
    readFloat(object, "PositionY", &element->m_positionY);
    readFloat(object, "Rotation", &element->m_rotation);
    readFloat(object, "AnchorPointX", &element->m_anchorX);
    readFloat(object, "AnchorPointY", &element->m_anchorY);
    readFloat(object, "StartingOpacity", &element->m_startingOpacity);
    readFloat(object, "StartingScale", &element->m_startingScale);
    readInt(object, "NumberOfFrames", &element->m_numberOfFrames);
    readSpeed(object, "AnimationSpeed", &element->m_animationSpeed);
    readFlag(object, "IsAnimPacked", &element->m_isAnimPacked);
    // The flip below needs both this flag and the anchor read earlier: an anchor of 0.2 becomes
    // 0.8, while the default 0.5 stays the same.
    readFlag(object, "Flip", &element->m_flip);
    // A mirrored piece mirrors its anchor too, whatever the order of the members.
    if (element->m_flip) element->m_anchorX = 1.0f - element->m_anchorX;
    parseActions(object, element);
    parent->addChild(element);
}

// Entries that are not objects are dropped, so an index into m_actions can differ from the index
// in the file. An entry without a "Type" is kept with an empty type.
void LevelReaders::parseActions(const rapidjson::Value& object, JsonElement* element) {
    const auto* actions = member(object, "Actions");
    if (!actions || !actions->IsArray() || !element) return;
    for (const auto& entry : actions->GetArray()) {
        if (!entry.IsObject()) continue;
        auto action = std::make_unique<JsonElementAction>();
        readText(entry, "Type", &action->m_type);
        readFloat(entry, "TimeStart", &action->m_timeStart);
        readFloat(entry, "TimeStop", &action->m_timeStop);
        readFloat(entry, "Duration", &action->m_duration);
        readFloat(entry, "DelayBetween", &action->m_delayBetween);
        readInt(entry, "NumberOfLoops", &action->m_numberOfLoops);
        readFloat(entry, "StartPositionX", &action->m_startPositionX);
        readFloat(entry, "StartPositionY", &action->m_startPositionY);
        readFloat(entry, "EndPositionX", &action->m_endPositionX);
        readFloat(entry, "EndPositionY", &action->m_endPositionY);
        readFloat(entry, "StartScale", &action->m_startScale);
        readFloat(entry, "EndScale", &action->m_endScale);
        readFlag(entry, "Looping", &action->m_looping);
        // Must run before the move below, which leaves the local pointer null; the compound
        // actions would then be skipped. They are read whatever the action's type is.
        parseCompoundActions(entry, action.get());
        element->m_actions.push_back(std::move(action));
    }
}

// The action is only borrowed here; the compound actions created below belong to it.
void LevelReaders::parseCompoundActions(const rapidjson::Value& object, JsonElementAction* action) {
    const auto* compounds = member(object, "CompoundActions");
    if (!compounds || !compounds->IsArray() || !action) return;
    for (const auto& entry : compounds->GetArray()) {
        if (!entry.IsObject()) continue;
        auto compound = std::make_unique<JsonElementCompoundAction>();
        readText(entry, "Name", &compound->m_name);
        readInt(entry, "NumberOfFrames", &compound->m_numberOfFrames);
        readInt(entry, "NumberOfLoops", &compound->m_numberOfLoops);
        readSpeed(entry, "AnimationSpeed", &compound->m_animationSpeed);
        readFlag(entry, "Forward", &compound->m_forward);
        action->m_compoundActions.push_back(std::move(compound));
    }
}

std::vector<std::string> LevelReaders::ParseLevelSpritesheets(const rapidjson::Value& document) {
    std::vector<std::string> names;
    const auto* sheets = member(document, "Spritesheets");
    if (!sheets || !sheets->IsArray()) return names;
    for (const auto& entry : sheets->GetArray()) {
        // An entry that is not an object gives null here, so it needs no check of its own.
        // Duplicate names are kept.
        const auto* name = member(entry, "Name");
        if (name && name->IsString()) names.emplace_back(name->GetString(), name->GetStringLength());
    }
    return names;
}

std::vector<LevelMusic> LevelReaders::ParseLevelMusic(const rapidjson::Value& document) {
    std::vector<LevelMusic> tracks;
    const auto* music = member(document, "Music");
    if (!music || !music->IsArray()) return tracks;
    for (const auto& entry : music->GetArray()) {
        if (!entry.IsObject()) continue;
        // A track without a name is still added, with an empty name.
        LevelMusic track;
        readText(entry, "Name", &track.m_name);
        // A track without a time never hands over to the next one.
        track.m_time = 10.0f;
        // The default must be set before this read, which changes it only for a usable number: 2.5
        // is taken, while the text "2.5" leaves 10.
        readFloat(entry, "Time", &track.m_time);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

void LevelReaders::loadJsonLevel(const rapidjson::Value& object, JsonObject* parent) {
    parseNewJsonObject(object, parent);
}

// The depth limit counts from this call. The parent's m_h must already be set, since the top box
// is placed against it: under a parent of height 0, a box with h 20 and y 10 would land at -30.
void LevelReaders::parseNewJsonObject(const rapidjson::Value& object, JsonObject* parent) {
    parseObjectAtDepth(object, parent, 0);
}

// The root itself can be the match. The result still belongs to the tree, and it is null when
// nothing matches.
JsonObject* LevelReaders::getObjectByName(const std::string& name, JsonObject* root) {
    return root ? findByName(name, root) : nullptr;
}
