/*
 * Turns runs of UTF-8 text, each with its own font and colour, into placed glyph quads and draws
 * them. Text is decoded, Arabic is shaped, lines are broken in reading order, lines are reordered
 * for the screen if right-to-left characters occur, and only then are widths measured and glyphs
 * placed. These stages share the caller's Workspace: items holds the whole text, kept the
 * characters that reached a line, and lines holds ranges into kept. Drawing needs only the
 * finished Result, whose boxes count y upwards from the bottom of the text box.
 */
#include <engine/render/TextLayout.h>

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ushape.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace engine {

namespace {

// Calls `emit` with each code point of `text`, malformed sequences as U+FFFD.
template <typename Emit>
void forEachCodepoint(const std::string& text, Emit&& emit) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            emit(uint32_t{c});
            ++i;
            continue;
        }
        int extra;
        uint32_t code;
        // The lead byte's high bits tell how many continuation bytes follow, each adding six bits.
        // E2 82 AC has two to come and starts as 0x02, then grows to 0x82 and to 0x20AC.
        if ((c >> 5) == 0x6) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c >> 4) == 0xE) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c >> 3) == 0x1E) {
            extra = 3;
            code = c & 0x07;
        } else {
            emit(uint32_t{0xFFFD});
            ++i;
            continue;
        }
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
        // Overlong forms, surrogates and values past U+10FFFF are rejected too; kMinimum is
        // indexed by the number of continuation bytes. Only the lead byte is skipped, so a good
        // character after a broken lead survives: E2 41 gives U+FFFD and then 'A', and the
        // overlong C0 80 gives U+FFFD twice.
        if (!valid || code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            emit(uint32_t{0xFFFD});
            ++i;
            continue;
        }
        emit(code);
        i += static_cast<size_t>(extra) + 1;
    }
}

// Hebrew, Arabic and the other right-to-left scripts, with their presentation forms.
bool isRightToLeft(uint32_t c) {
    // This only decides whether orderForDisplay runs at all, so whole blocks are enough; the real
    // direction of each character comes from ICU.
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

bool isArabic(uint32_t c) { return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F); }

// When given, `owner` gets one entry per UTF-16 unit: the index of the code point it came from, or
// -1 for the second half of a surrogate pair. The code points 0x41, 0x1F600 give three units and
// the owners 0, 1, -1. Entries are appended, so it should come in empty.
std::vector<UChar> toUtf16(const uint32_t* begin, const uint32_t* end, std::vector<int32_t>* owner = nullptr) {
    std::vector<UChar> out;
    for (const uint32_t* c = begin; c != end; ++c) {
        if (*c > 0xFFFF) {
            out.push_back(U16_LEAD(*c));
            out.push_back(U16_TRAIL(*c));
            if (owner) owner->push_back(static_cast<int32_t>(c - begin)), owner->push_back(-1);
        } else {
            out.push_back(static_cast<UChar>(*c));
            if (owner) owner->push_back(static_cast<int32_t>(c - begin));
        }
    }
    return out;
}

// Arabic letters take the form their neighbours ask for (initial, medial, final, alone), and lam
// with alef becomes one ligature: the faces draw those forms from their presentation blocks.
void shapeArabic(std::vector<uint32_t>& codes) {
    std::vector<UChar> in = toUtf16(codes.data(), codes.data() + codes.size());
    std::vector<UChar> out(in.size() * 2 + 1);
    UErrorCode error = U_ZERO_ERROR;
    // The text stays in logical order here, because lines are still to be broken; orderForDisplay
    // turns it round later. The length may shrink, as a lam and an alef come back as one
    // character.
    const int32_t length = u_shapeArabic(in.data(), static_cast<int32_t>(in.size()), out.data(),
                                         static_cast<int32_t>(out.size()),
                                         U_SHAPE_LETTERS_SHAPE | U_SHAPE_TEXT_DIRECTION_LOGICAL |
                                             U_SHAPE_LENGTH_GROW_SHRINK,
                                         &error);
    // `codes` is cleared only after this check, so a failure leaves the letters unshaped rather
    // than lost.
    if (U_FAILURE(error)) return;
    codes.clear();
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(out.data(), i, length, c);
        codes.push_back(static_cast<uint32_t>(c));
    }
}

}  // namespace

std::vector<uint32_t> TextLayout::decodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    // A code point takes at least one byte, so the byte count is an upper bound and the vector
    // never grows while decoding.
    out.reserve(text.size());
    forEachCodepoint(text, [&](uint32_t code) { out.push_back(code); });
    return out;
}

TextLayout::Result TextLayout::layout(const std::vector<Run>& runs, float wrapWidth,
                                      TextHAlignment alignment) {
    Result result;
    Workspace work;
    layout(runs, wrapWidth, alignment, result, work);
    return result;
}

// Clears both outputs first, so a caller can pass the same Result and Workspace again and reuse
// their buffers. A wrapWidth of zero or less turns wrapping off, leaving only newlines to break
// lines. Runs without a font add no items, which is why the code below can follow an item's run to
// its font without a check. If no run has a font, the result stays empty with zero lines.
void TextLayout::layout(const std::vector<Run>& runs, float wrapWidth, TextHAlignment alignment, Result& result,
                        Workspace& work) {
    using Item = Workspace::Item;
    using Line = Workspace::Line;
    result.glyphs.clear();
    result.size = Size();
    result.lines = 0;
    std::vector<Item>& items = work.items;
    std::vector<Item>& kept = work.kept;
    std::vector<Line>& lines = work.lines;
    items.clear();
    kept.clear();
    lines.clear();
    bool anyRightToLeft = false;
    for (size_t r = 0; r < runs.size(); ++r) {
        if (!runs[r].font) continue;
        const size_t first = items.size();
        bool arabic = false;
        forEachCodepoint(runs[r].text, [&](uint32_t code) {
            items.push_back({code, static_cast<int>(r)});
            arabic = arabic || isArabic(code);
            anyRightToLeft = anyRightToLeft || isRightToLeft(code);
        });
        // Shaping can change the number of characters, so the run's items are cut off and appended
        // anew instead of being overwritten. It sees one run at a time: letters do not join across
        // a change of run, and a word broken later keeps the forms it got here.
        if (arabic) {
            std::vector<uint32_t> codes;
            for (size_t i = first; i < items.size(); ++i) codes.push_back(items[i].codepoint);
            shapeArabic(codes);
            items.resize(first);
            for (uint32_t code : codes) items.push_back({code, static_cast<int>(r)});
        }
    }
    // The first run with a font gives an empty text its line height, so "" still lays out as one
    // line.
    int firstRun = -1;
    for (size_t r = 0; r < runs.size() && firstRun < 0; ++r)
        if (runs[r].font) firstRun = static_cast<int>(r);
    if (firstRun < 0) return;

    // Kerning applies only between neighbours of the same run. A null `previous` marks the start
    // of a line, where there is nothing to kern against.
    auto advanceAfter = [&](const Item* previous, const Item& item) {
        Font& font = *runs[item.run].font;
        float kern = previous && previous->run == item.run ? font.getKerning(previous->codepoint, item.codepoint) : 0;
        return kern + font.getGlyph(item.codepoint).advance;
    };
    // Measures a range as a line of its own, so its first character gets no kerning. With advances
    // of 10 for letters and 5 for a space, "ab " measures 20.
    auto widthOf = [&](size_t begin, size_t end) {
        float width = 0;
        while (end > begin && kept[end - 1].codepoint == ' ') --end;  // trailing spaces do not count
        for (size_t i = begin; i < end; ++i) width += advanceAfter(i > begin ? &kept[i - 1] : nullptr, kept[i]);
        return width;
    };

    // Greedy line breaking: a line takes words while they fit; a word that fits no line alone is
    // broken where the line is full. The line being filled is kept[lineBegin..].
    size_t lineBegin = 0;
    // The run whose font sizes a line that ends up with no characters, such as the one after a
    // final newline.
    int hint = firstRun;
    float currentWidth = 0;
    long lastSpace = -1;  // within the line
    bool wrapped = false;
    auto previousOnLine = [&]() -> const Item* { return kept.size() > lineBegin ? &kept.back() : nullptr; };
    for (const Item& item : items) {
        if (item.codepoint == '\n') {
            lines.push_back({lineBegin, kept.size(), item.run});
            lineBegin = kept.size();
            hint = item.run;
            currentWidth = 0;
            lastSpace = -1;
            wrapped = false;
            continue;
        }
        // Dropped so that a CR LF pair ends one line, not two, and a stray CR leaves no glyph.
        if (item.codepoint == '\r') continue;
        if (wrapped && kept.size() == lineBegin && item.codepoint == ' ') continue;
        float advance = advanceAfter(previousOnLine(), item);
        // A space never causes a break; it may hang past the edge, as trailing spaces are not
        // measured. The line must already hold something, so a glyph wider than wrapWidth is still
        // placed. The 0.01 absorbs rounding in the summed advances.
        if (wrapWidth > 0 && item.codepoint != ' ' && kept.size() > lineBegin &&
            currentWidth + advance > wrapWidth + 0.01f) {
            size_t end = kept.size(), restBegin = kept.size();
            // The part after the last space moves to the next line, and the spaces before it
            // belong to neither. With glyphs 10 wide and wrapWidth 40, the second b of "aa bb"
            // would reach 50: lastSpace is 2, the line becomes [0, 2) and the next starts at 3
            // with width 10. Without a space the cut falls right before the current item.
            if (lastSpace >= 0) {
                restBegin = lineBegin + static_cast<size_t>(lastSpace) + 1;
                end = lineBegin + static_cast<size_t>(lastSpace);
                while (end > lineBegin && kept[end - 1].codepoint == ' ') --end;
            }
            lines.push_back({lineBegin, end, item.run});
            lineBegin = restBegin;
            hint = item.run;
            currentWidth = widthOf(lineBegin, kept.size());
            lastSpace = -1;
            wrapped = true;
            advance = advanceAfter(previousOnLine(), item);
            // The moved part can still be too long when little was left behind. With a space of 4,
            // letters of 12 and wrapWidth 40, the fourth letter of " aaaa" leaves three letters,
            // 36 wide, and 48 does not fit either, so those three get their own line.
            if (kept.size() > lineBegin && currentWidth + advance > wrapWidth + 0.01f) {
                lines.push_back({lineBegin, kept.size(), item.run});
                lineBegin = kept.size();
                currentWidth = 0;
                advance = advanceAfter(nullptr, item);
            }
        }
        kept.push_back(item);
        currentWidth += advance;
        if (item.codepoint == ' ') lastSpace = static_cast<long>(kept.size() - 1 - lineBegin);
    }
    // Always adds the last line, even an empty one, so `lines` has at least one entry from here
    // on.
    lines.push_back({lineBegin, kept.size(), hint});
    // Comes after breaking, which needs reading order, and before measuring, because kerning
    // depends on which characters stand side by side on screen.
    if (anyRightToLeft) orderForDisplay(work);

    // Sizes: each line is as tall as its tallest face; the box is the widest line wide.
    float maxWidth = 0, totalHeight = 0;
    for (Line& line : lines) {
        float height = 0, ascent = 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            height = std::max(height, runs[kept[i].run].font->getLineHeight());
            ascent = std::max(ascent, runs[kept[i].run].font->getAscent());
        }
        if (line.begin == line.end) {
            height = runs[line.hintRun].font->getLineHeight();
            ascent = runs[line.hintRun].font->getAscent();
        }
        line.width = widthOf(line.begin, line.end);
        line.height = height;
        line.ascent = ascent;
        maxWidth = std::max(maxWidth, line.width);
        totalHeight += height;
    }
    // With wrapping on, the box takes the full wrapWidth even if the text is narrower, so
    // alignment works against that width and not the longest line.
    result.size = Size(wrapWidth > 0 ? wrapWidth : maxWidth, totalHeight);
    result.lines = static_cast<int>(lines.size());

    float top = 0;  // distance from the box's top, growing down
    for (const Line& line : lines) {
        const float slack = result.size.width - line.width;
        float pen = alignment == TextHAlignment::LEFT ? 0 : alignment == TextHAlignment::CENTER ? slack / 2 : slack;
        for (size_t i = line.begin; i < line.end; ++i) {
            const Item& item = kept[i];
            Font& font = *runs[item.run].font;
            // Must follow the same kerning rule as advanceAfter, or the pen would drift from the
            // width that alignment used.
            if (i > line.begin && kept[i - 1].run == item.run) pen += font.getKerning(kept[i - 1].codepoint, item.codepoint);
            const Font::Glyph& glyph = font.getGlyph(item.codepoint);
            // A glyph without a page yields no quad but still moves the pen.
            if (glyph.page) {
                PlacedGlyph placed;
                placed.page = glyph.page;
                placed.uv[0] = glyph.u0;
                placed.uv[1] = glyph.v0;
                placed.uv[2] = glyph.u1;
                placed.uv[3] = glyph.v1;
                // Lowering smaller faces by the difference in ascent puts a line on one baseline.
                // With top 20, line ascent 16, font ascent 12 and glyph top 3, glyphTop is 27; in
                // a box 40 high, a glyph 10 high then gets its lower edge at y = 40 - 27 - 10 = 3.
                const float glyphTop = top + line.ascent - font.getAscent() + glyph.top;
                placed.box = Rect(pen + glyph.left, totalHeight - glyphTop - glyph.height, glyph.width, glyph.height);
                placed.color = runs[item.run].color;
                result.glyphs.push_back(placed);
            }
            pen += glyph.advance;
        }
        top += line.height;
    }
}
void TextLayout::orderForDisplay(Workspace& work) {
    // The paragraph's direction is its first strong character's; each line is then put in the
    // order it is read on screen, right-to-left runs reversed and their brackets mirrored.
    std::vector<uint32_t> all;
    // The direction is taken from the whole text, not per line, so a wrapped line that happens to
    // begin with a Latin word keeps the direction of the Hebrew text around it. Text without a
    // strong character counts as left-to-right.
    for (const Workspace::Item& item : work.items) all.push_back(item.codepoint);
    std::vector<UChar> text = toUtf16(all.data(), all.data() + all.size());
    const UBiDiLevel paragraph =
        ubidi_getBaseDirection(text.data(), static_cast<int32_t>(text.size())) == UBIDI_RTL ? 1 : 0;
    UBiDi* bidi = ubidi_open();
    // Here and on an ICU error below, the characters simply stay in reading order.
    if (!bidi) return;
    std::vector<Workspace::Item> visual;
    for (const Workspace::Line& line : work.lines) {
        if (line.end <= line.begin) continue;
        std::vector<uint32_t> codes;
        for (size_t i = line.begin; i < line.end; ++i) codes.push_back(work.kept[i].codepoint);
        std::vector<int32_t> owner;
        std::vector<UChar> units = toUtf16(codes.data(), codes.data() + codes.size(), &owner);
        UErrorCode error = U_ZERO_ERROR;
        ubidi_setPara(bidi, units.data(), static_cast<int32_t>(units.size()), paragraph, nullptr, &error);
        // The map gives, for each place on screen, the index of the UTF-16 unit shown there. Two
        // Latin letters followed by two Hebrew ones in a left-to-right paragraph give 0, 1, 3, 2.
        std::vector<int32_t> map(units.size());
        if (U_SUCCESS(error)) ubidi_getVisualMap(bidi, map.data(), &error);
        if (U_FAILURE(error)) continue;
        visual.clear();
        for (int32_t logical : map) {
            if (logical < 0 || owner[static_cast<size_t>(logical)] < 0) continue;  // a pair's second half
            Workspace::Item item = work.kept[line.begin + static_cast<size_t>(owner[static_cast<size_t>(logical)])];
            // Odd embedding levels are right-to-left, where an opening bracket must be drawn as
            // its mirror image.
            if (ubidi_getLevelAt(bidi, logical) & 1) item.codepoint = static_cast<uint32_t>(u_charMirror(static_cast<UChar32>(item.codepoint)));
            visual.push_back(item);
        }
        // One item was kept per code point, so `visual` is as long as the line and the line's
        // bounds remain valid.
        std::copy(visual.begin(), visual.end(), work.kept.begin() + static_cast<long>(line.begin));
    }
    ubidi_close(bidi);
}

void TextLayout::draw(Renderer& renderer, const AffineTransform& world, const Result& layout,
                      const Vec2& offset, const Color3B& tint, uint8_t opacity) {
    if (layout.glyphs.empty() || opacity == 0) return;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The bounds start from the first glyph, since starting from zero would stretch them to the
    // origin.
    bool first = true;
    for (const PlacedGlyph& g : layout.glyphs) {
        minX = first ? g.box.getMinX() : std::min(minX, g.box.getMinX());
        minY = first ? g.box.getMinY() : std::min(minY, g.box.getMinY());
        maxX = first ? g.box.getMaxX() : std::max(maxX, g.box.getMaxX());
        maxY = first ? g.box.getMaxY() : std::max(maxY, g.box.getMaxY());
        first = false;
    }
    const Rect ink(minX + offset.x, minY + offset.y, maxX - minX, maxY - minY);
    if (!renderer.isVisible(world.apply(ink))) {
        renderer.noteCulled();
        return;
    }
    const bool upright = world.b == 0 && world.c == 0;
    for (const PlacedGlyph& g : layout.glyphs) {
        const float x0 = g.box.getMinX() + offset.x, x1 = g.box.getMaxX() + offset.x;
        const float y0 = g.box.getMinY() + offset.y, y1 = g.box.getMaxY() + offset.y;
        Vec2 corners[4] = {world.apply(Vec2(x0, y0)), world.apply(Vec2(x1, y0)),
                           world.apply(Vec2(x1, y1)), world.apply(Vec2(x0, y1))};
        // One shift for all four corners, taken from the top left one, puts the glyph on the pixel
        // grid without changing its size.
        if (upright) {
            const Vec2 shift = renderer.snapToPixel(corners[3]) - corners[3];
            for (Vec2& corner : corners) corner += shift;
        }
        // Corners run from the bottom left counter-clockwise in layout space, while v grows
        // downwards in the page, so the lower corners take v1.
        const float uv[8] = {g.uv[0], g.uv[3], g.uv[2], g.uv[3], g.uv[2], g.uv[1], g.uv[0], g.uv[1]};
        const Color4B color(static_cast<uint8_t>(g.color.r * tint.r / 255),
                            static_cast<uint8_t>(g.color.g * tint.g / 255),
                            static_cast<uint8_t>(g.color.b * tint.b / 255),
                            static_cast<uint8_t>(g.color.a * opacity / 255));
        renderer.drawQuad(g.page, corners, uv, color, BlendMode::Normal);
    }
}

}  // namespace engine
