#include <engine/render/TextLayout.h>

#include <algorithm>

namespace engine {

namespace {

struct Item {
    uint32_t codepoint;
    int run;
};

struct Line {
    std::vector<Item> items;
    int hintRun;  // whose font sizes the line when it is empty
};

}  // namespace

std::vector<uint32_t> TextLayout::decodeUtf8(const std::string& text) {
    std::vector<uint32_t> out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra;
        uint32_t code;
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
            out.push_back(0xFFFD);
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
        if (!valid || code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(code);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

TextLayout::Result TextLayout::layout(const std::vector<Run>& runs, float wrapWidth,
                                      TextHAlignment alignment) {
    Result result;
    std::vector<Item> items;
    for (size_t r = 0; r < runs.size(); ++r) {
        if (!runs[r].font) continue;
        for (uint32_t code : decodeUtf8(runs[r].text)) items.push_back({code, static_cast<int>(r)});
    }
    int firstRun = -1;
    for (size_t r = 0; r < runs.size() && firstRun < 0; ++r)
        if (runs[r].font) firstRun = static_cast<int>(r);
    if (firstRun < 0) return result;

    auto advanceAfter = [&](const Item* previous, const Item& item) {
        Font& font = *runs[item.run].font;
        float kern = previous && previous->run == item.run ? font.getKerning(previous->codepoint, item.codepoint) : 0;
        return kern + font.getGlyph(item.codepoint).advance;
    };
    auto widthOf = [&](const std::vector<Item>& line) {
        float width = 0;
        size_t end = line.size();
        while (end > 0 && line[end - 1].codepoint == ' ') --end;  // trailing spaces do not count
        for (size_t i = 0; i < end; ++i) width += advanceAfter(i ? &line[i - 1] : nullptr, line[i]);
        return width;
    };

    // Greedy line breaking: a line takes words while they fit; a word that fits no line alone is
    // broken where the line is full.
    std::vector<Line> lines;
    Line current{{}, firstRun};
    float currentWidth = 0;
    int lastSpace = -1;
    bool wrapped = false;
    for (const Item& item : items) {
        if (item.codepoint == '\n') {
            current.hintRun = item.run;
            lines.push_back(std::move(current));
            current = Line{{}, item.run};
            currentWidth = 0;
            lastSpace = -1;
            wrapped = false;
            continue;
        }
        if (item.codepoint == '\r') continue;
        if (wrapped && current.items.empty() && item.codepoint == ' ') continue;
        float advance = advanceAfter(current.items.empty() ? nullptr : &current.items.back(), item);
        if (wrapWidth > 0 && item.codepoint != ' ' && !current.items.empty() &&
            currentWidth + advance > wrapWidth + 0.01f) {
            std::vector<Item> rest;
            if (lastSpace >= 0) {
                rest.assign(current.items.begin() + lastSpace + 1, current.items.end());
                current.items.resize(static_cast<size_t>(lastSpace));
                while (!current.items.empty() && current.items.back().codepoint == ' ')
                    current.items.pop_back();
            }
            current.hintRun = item.run;
            lines.push_back(std::move(current));
            current = Line{std::move(rest), item.run};
            currentWidth = widthOf(current.items);
            lastSpace = -1;
            wrapped = true;
            advance = advanceAfter(current.items.empty() ? nullptr : &current.items.back(), item);
            if (!current.items.empty() && currentWidth + advance > wrapWidth + 0.01f) {
                lines.push_back(std::move(current));
                current = Line{{}, item.run};
                currentWidth = 0;
                advance = advanceAfter(nullptr, item);
            }
        }
        current.items.push_back(item);
        currentWidth += advance;
        if (item.codepoint == ' ') lastSpace = static_cast<int>(current.items.size()) - 1;
    }
    lines.push_back(std::move(current));

    // Sizes: each line is as tall as its tallest face; the box is the widest line wide.
    std::vector<float> widths, heights, ascents;
    float maxWidth = 0, totalHeight = 0;
    for (const Line& line : lines) {
        float height = 0, ascent = 0;
        for (const Item& item : line.items) {
            height = std::max(height, runs[item.run].font->getLineHeight());
            ascent = std::max(ascent, runs[item.run].font->getAscent());
        }
        if (line.items.empty()) {
            height = runs[line.hintRun].font->getLineHeight();
            ascent = runs[line.hintRun].font->getAscent();
        }
        widths.push_back(widthOf(line.items));
        heights.push_back(height);
        ascents.push_back(ascent);
        maxWidth = std::max(maxWidth, widths.back());
        totalHeight += height;
    }
    result.size = Size(wrapWidth > 0 ? wrapWidth : maxWidth, totalHeight);
    result.lines = static_cast<int>(lines.size());

    float top = 0;  // distance from the box's top, growing down
    for (size_t l = 0; l < lines.size(); ++l) {
        const float slack = result.size.width - widths[l];
        float pen = alignment == TextHAlignment::LEFT ? 0 : alignment == TextHAlignment::CENTER ? slack / 2 : slack;
        const std::vector<Item>& line = lines[l].items;
        for (size_t i = 0; i < line.size(); ++i) {
            const Item& item = line[i];
            Font& font = *runs[item.run].font;
            if (i && line[i - 1].run == item.run) pen += font.getKerning(line[i - 1].codepoint, item.codepoint);
            const Font::Glyph& glyph = font.getGlyph(item.codepoint);
            if (glyph.page) {
                PlacedGlyph placed;
                placed.page = glyph.page;
                placed.uv[0] = glyph.u0;
                placed.uv[1] = glyph.v0;
                placed.uv[2] = glyph.u1;
                placed.uv[3] = glyph.v1;
                const float glyphTop = top + ascents[l] - font.getAscent();
                placed.box = Rect(pen + glyph.left, totalHeight - glyphTop - glyph.height, glyph.width, glyph.height);
                placed.color = runs[item.run].color;
                result.glyphs.push_back(placed);
            }
            pen += glyph.advance;
        }
        top += heights[l];
    }
    return result;
}

void TextLayout::draw(Renderer& renderer, const AffineTransform& world, const Result& layout,
                      const Vec2& offset, const Color3B& tint, uint8_t opacity) {
    if (layout.glyphs.empty() || opacity == 0) return;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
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
        if (upright) {
            const Vec2 shift = renderer.snapToPixel(corners[3]) - corners[3];
            for (Vec2& corner : corners) corner += shift;
        }
        const float uv[8] = {g.uv[0], g.uv[3], g.uv[2], g.uv[3], g.uv[2], g.uv[1], g.uv[0], g.uv[1]};
        const Color4B color(static_cast<uint8_t>(g.color.r * tint.r / 255),
                            static_cast<uint8_t>(g.color.g * tint.g / 255),
                            static_cast<uint8_t>(g.color.b * tint.b / 255),
                            static_cast<uint8_t>(g.color.a * opacity / 255));
        renderer.drawQuad(g.page, corners, uv, color, BlendMode::Normal);
    }
}

}  // namespace engine
