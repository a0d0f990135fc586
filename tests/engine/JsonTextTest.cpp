/*
 * Holds JSON text to two limits, bracket depth and length, before rapidjson's result is accepted.
 * One table drives jsonNestingDepth, the other drives parseJsonText and inspects the document it
 * leaves.
 */
#include <engine/base/JsonText.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nested(int depth, const char* open, const char* close, const char* inner = "1") {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(JsonTextTest, NestingIsCountedOutsideStringsOnly) {
    struct Case {
        std::string text;
        int depth;
        const char* why;
    };
    // The 300 in the last row has to stay above kMaxJsonDepth; with a limit of 300 or more the
    // count would end at 300 and miss the expected value.
    const Case cases[] = {
        {"1", 0, "a plain value"},
        {"[]", 1, "an empty array"},
        {R"({"a":[{"b":[]}],"c":{}})", 4, "the deepest branch counts"},
        {R"(["[[[[", "{{{"])", 1, "brackets inside texts"},
        {R"(["\"[[[", "\\", [[]]])", 3, "escaped quotes and a final backslash do not end the text early"},
        {nested(300, "[", "]"), kMaxJsonDepth + 1, "counting stops past the limit"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonNestingDepth(c.text), c.depth) << c.why;
}

TEST(JsonTextTest, TextsTooDeepTooLongOrBrokenAreRefusedAndLeaveANullDocument) {
    struct Case {
        std::string text;
        bool read;
        const char* why;
    };
    // Two brackets around kMaxJsonTextBytes spaces exceed that constant by two bytes but nest one
    // level deep, so length alone has to refuse them.
    const Case cases[] = {
        {R"({"a":[1,2,{"b":"c"}]})", true, "an ordinary object"},
        {nested(kMaxJsonDepth, "[", "]"), true, "exactly as deep as allowed"},
        {nested(kMaxJsonDepth + 1, "[", "]"), false, "one level deeper"},
        {nested(100000, "[", "]"), false, "a hundred thousand arrays"},
        {nested(100000, "{\"a\":", "}"), false, "a hundred thousand objects"},
        {"[" + std::string(kMaxJsonTextBytes, ' ') + "]", false, "longer than any file of ours"},
        {R"({"a":)", false, "cut off"},
        {"", false, "empty"},
    };
    for (const auto& c : cases) {
        rapidjson::Document document;
        // A new Document is null already, so it starts as an object to prove that a refusal resets
        // it.
        document.SetObject();
        EXPECT_EQ(parseJsonText(c.text, &document), c.read) << c.why;
        if (!c.read) {
            EXPECT_TRUE(document.IsNull()) << c.why;
        }
    }
}

}  // namespace
