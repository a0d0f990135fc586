/*
 * Checks the property list reader on one rich document, on loosely typed values, on broken input
 * and on braced number lists. The parse tests look into the returned tree with find() and the
 * typed readers, whose last argument is the fallback for a missing or unusable value. Failures
 * must give an empty result together with a reason. No fixture is needed, because all the input is
 * text held in memory.
 */
#include <engine/render/PlistReader.h>

#include <gtest/gtest.h>

#include <string>

using engine::PlistReader;
using engine::PlistValue;

namespace {

// Puts b.png before a.png so that sorting would show, breaks the base64 across two lines, and
// mixes a named entity with a numeric one. The list holds self-closed elements, which must keep
// their types.
const char* kSheetLike = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <!-- frames come first -->
    <key>frames</key>
    <dict>
        <key>b.png</key>
        <dict><key>frame</key><string>{{0,0},{4,4}}</string><key>rotated</key><true/></dict>
        <key>a.png</key>
        <dict><key>frame</key><string>{{4,0},{2,2}}</string><key>rotated</key><false/></dict>
    </dict>
    <key>metadata</key>
    <dict>
        <key>format</key><integer>2</integer>
        <key>scale</key><real>0.5</real>
        <key>textureFileName</key><string>sheet &amp; co&#x2122;.png</string>
        <key>blob</key><data>aGVs
        bG8=</data>
        <key>list</key><array><integer>-3</integer><string/><dict/><array/></array>
    </dict>
</dict>
</plist>)";

TEST(PlistReaderTest, ReadsADocumentKeepingKeyOrderAndEveryValueType) {
    std::string error;
    auto root = PlistReader::parse(kSheetLike, &error);
    ASSERT_TRUE(root) << error;
    ASSERT_TRUE(root->isDictionary());

    const PlistValue* frames = root->find("frames");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->dictionary.size(), 2u);
    EXPECT_EQ(frames->dictionary[0].key, "b.png");  // file order, not sorted
    EXPECT_EQ(frames->dictionary[1].key, "a.png");
    EXPECT_TRUE(frames->dictionary[0].value.boolAt("rotated"));
    // The fallback is true, so false can only have come from the file.
    EXPECT_FALSE(frames->dictionary[1].value.boolAt("rotated", true));

    const PlistValue* meta = root->find("metadata");
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->numberAt("format"), 2.0);
    EXPECT_EQ(meta->numberAt("scale"), 0.5);
    // The reference to U+2122 must come out as its three UTF-8 bytes, E2 84 A2.
    EXPECT_EQ(meta->stringAt("textureFileName"), "sheet & co\xE2\x84\xA2.png");
    // Data is decoded into text, and the line break and indent inside the base64 are skipped.
    EXPECT_EQ(meta->find("blob")->text, "hello");
    const PlistValue* list = meta->find("list");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->array.size(), 4u);
    EXPECT_EQ(list->array[0].number, -3.0);
    EXPECT_EQ(list->array[1].type, PlistValue::Type::String);
    EXPECT_TRUE(list->array[2].isDictionary());
    EXPECT_TRUE(list->array[3].isArray());
    EXPECT_EQ(meta->numberAt("missing", 7.0), 7.0);
}

TEST(PlistReaderTest, LenientReadersAcceptNumbersAndFlagsWrittenAsText) {
    auto root = PlistReader::parse(
        "<plist><dict><key>n</key><string>12.5</string><key>f</key><string>true</string>"
        "<key>i</key><integer>0</integer><key>junk</key><string>abc</string></dict></plist>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->numberAt("n"), 12.5);
    EXPECT_TRUE(root->boolAt("f"));
    // An integer 0 reads as false, and the fallback of true shows that the value was really used.
    EXPECT_FALSE(root->boolAt("i", true));
    EXPECT_EQ(root->numberAt("junk", -1.0), -1.0);  // not a number: the fallback
}

TEST(PlistReaderTest, MalformedDocumentsFailWithAReason) {
    std::string deep;
    // Ten levels more than the reader's limit, so the nesting passes kMaxDepth whatever its value.
    for (int i = 0; i < PlistReader::kMaxDepth + 10; ++i) deep += "<array>";
    struct Case {
        const char* why;
        std::string text;
    };
    // Numbers must be valid to their last character, so 12a fails rather than reading as 12. The
    // reference D800 is half of a surrogate pair and no character by itself.
    const Case cases[] = {
        {"empty text", ""},
        {"plain text", "hello"},
        {"unclosed dict", "<plist><dict><key>a</key><string>x</string></plist>"},
        {"value without key", "<plist><dict><string>x</string></dict></plist>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"mismatched leaf close", "<plist><string>x</integer></plist>"},
        {"unknown element", "<plist><float>1</float></plist>"},
        {"not a number", "<plist><integer>12a</integer></plist>"},
        {"empty number", "<plist><real> </real></plist>"},
        {"bad entity", "<plist><string>&bogus;</string></plist>"},
        {"bad char ref", "<plist><string>&#xD800;</string></plist>"},
        {"bad base64", "<plist><data>@@@</data></plist>"},
        {"truncated tag", "<plist><dict"},
        {"plist not closed", "<plist><dict/>"},
        {"stray close", "<plist></dict></plist>"},
        {"too deep", deep},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so a reason left by an earlier case cannot pass for this one.
        std::string error;
        EXPECT_FALSE(PlistReader::parse(c.text, &error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

TEST(PlistReaderTest, ParsesBracedNumberLists) {
    struct Case {
        const char* text;
        int count;
        bool ok;
        float expected[4];
    };
    // Nested braces are flattened in reading order, so {{1,2},{3,4}} gives 1, 2, 3, 4. The count
    // must match exactly. The last row has as many opening as closing braces, so comparing totals
    // would not be enough to reject it.
    const Case cases[] = {
        {"{{1,2},{3,4}}", 4, true, {1, 2, 3, 4}},
        {"{ -1.5 , 2e1 }", 2, true, {-1.5f, 20}},
        {"{{0,0},{0,0}}", 4, true, {0, 0, 0, 0}},
        {"{1,2}", 4, false, {}},           // too few
        {"{1,2,3}", 2, false, {}},         // too many
        {"1,2", 2, false, {}},             // no braces
        {"{{1,2},{3,4}", 4, false, {}},    // unbalanced
        {"{1,x}", 2, false, {}},           // not a number
        {"}{1,2}", 2, false, {}},          // closes before it opens
    };
    for (const Case& c : cases) {
        float out[4] = {};
        EXPECT_EQ(PlistReader::parseNumbers(c.text, out, c.count), c.ok) << c.text;
        // A rejected text is judged by the result alone; nothing is expected of the output array.
        if (!c.ok) continue;
        for (int i = 0; i < c.count; ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.text;
    }
}

}  // namespace
