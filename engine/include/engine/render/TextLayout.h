// Lays runs of UTF-8 text out in lines: explicit line breaks, wrapping at word boundaries, and
// alignment; the result is a list of glyph boxes in a box whose bottom-left corner is (0, 0).
//
//   engine::TextLayout::Result r = engine::TextLayout::layout({{font, "Hello world", white}}, 120,
//                                                             engine::TextHAlignment::CENTER);
#pragma once

#include <engine/base/Types.h>
#include <engine/render/Font.h>
#include <engine/render/Renderer.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

// Pure layout over fonts; sizes come out synchronously, nothing is drawn.
class TextLayout {
public:
    struct Run {
        std::shared_ptr<Font> font;
        std::string text;
        Color4B color;
    };
    struct PlacedGlyph {
        Texture* page = nullptr;
        float uv[4] = {};  // u0, v0, u1, v1 of the bitmap, v0 at its top
        Rect box;          // in the layout's space, y up
        Color4B color;
    };
    struct Result {
        std::vector<PlacedGlyph> glyphs;
        Size size;   // the widest line (or the wrap width) by the sum of line heights
        int lines = 0;
    };
    // What a layout works in. A node that lays its text out again and again keeps one, with its
    // Result, so a warm relayout takes no memory from the heap.
    class Workspace {
    private:
        friend class TextLayout;
        struct Item {
            uint32_t codepoint;
            int run;
        };
        struct Line {
            size_t begin, end;  // its items, a range of `kept`
            int hintRun;        // whose font sizes the line when it is empty
            float width = 0, height = 0, ascent = 0;
        };
        std::vector<Item> items;  // every code point of the runs
        std::vector<Item> kept;   // those that stay on a line, lines one after another
        std::vector<Line> lines;
    };

    // Right-to-left scripts are shown in the order they are read, Arabic in its joined forms.
    // Right-to-left scripts are shown in the order they are read, Arabic in its joined forms.
    // A wrap width of 0 or less wraps only at "\n". Words longer than the wrap width are broken;
    // spaces where a line wraps are dropped. Invalid UTF-8 bytes read as U+FFFD.
    static Result layout(const std::vector<Run>& runs, float wrapWidth, TextHAlignment alignment);
    // The same into `out`, reusing the memory of `out` and `work`.
    static void layout(const std::vector<Run>& runs, float wrapWidth, TextHAlignment alignment, Result& out,
                       Workspace& work);

    // Draws the glyphs moved by `offset`, each glyph's colour multiplied by `tint` and `opacity`;
    // culled as a whole when the box is out of sight.
    static void draw(Renderer& renderer, const AffineTransform& world, const Result& layout,
                     const Vec2& offset, const Color3B& tint, uint8_t opacity);

private:
    static void orderForDisplay(Workspace& work);

public:
    // Decodes UTF-8 into code points, replacing malformed sequences with U+FFFD.
    static std::vector<uint32_t> decodeUtf8(const std::string& text);
};

}  // namespace engine
