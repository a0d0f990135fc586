/*
 * Turns shapes into coloured triangles and draws them. The draw calls reduce their shape to
 * addTriangle, which appends to m_vertices in the node's own space, so shapes pile up in call
 * order until clear. Outlines go through addPolyline and drawSegment, filled polygons through
 * triangulate, and circles and pies through a fan around the centre. On every draw the stored
 * vertices are transformed and tinted into m_scratch, leaving the originals untouched for the next
 * frame.
 */
#include <engine/scene/DrawNode.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

float cross(const Vec2& o, const Vec2& a, const Vec2& b) {
    // Twice the signed area of the triangle o, a, b: positive when it turns counter-clockwise with
    // y up. For (0,0), (1,0), (0,1) it is 1; with the last two swapped it is -1.
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool insideTriangle(const Vec2& p, const Vec2& a, const Vec2& b, const Vec2& c) {
    // Needs a, b, c in counter-clockwise order. Points on an edge count as inside, so an ear that
    // merely touches another corner is not cut.
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// Ear clipping: triangles of a simple polygon as index triples. Falls back to a fan when the
// outline is not simple, so a bad outline still draws something sensible rather than nothing.
std::vector<int> triangulate(const Vec2* points, int count) {
    std::vector<int> out;
    std::vector<int> ring(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) ring[static_cast<size_t>(i)] = i;
    float area = 0;
    for (int i = 0; i < count; ++i) area += cross(Vec2::ZERO, points[i], points[(i + 1) % count]);
    // The ring holds indices, so reversing it leaves the caller's points alone. The corner tests
    // below depend on this direction.
    if (area < 0) std::reverse(ring.begin(), ring.end());  // work counter-clockwise

    size_t guard = 0;
    // Each pass cuts one corner off or returns with the fan. A polygon of n corners ends up as n -
    // 2 triangles, the last one being the three corners left over.
    while (ring.size() > 3 && guard++ < static_cast<size_t>(count) * static_cast<size_t>(count)) {
        bool clipped = false;
        for (size_t i = 0; i < ring.size(); ++i) {
            // The size is added before subtracting 1 so that the unsigned index does not wrap at i
            // = 0.
            const int ia = ring[(i + ring.size() - 1) % ring.size()], ib = ring[i], ic = ring[(i + 1) % ring.size()];
            const Vec2 &a = points[ia], &b = points[ib], &c = points[ic];
            if (cross(a, b, c) <= 0) continue;  // reflex or degenerate corner
            bool empty = true;
            for (int other : ring)
                if (other != ia && other != ib && other != ic && insideTriangle(points[other], a, b, c)) {
                    empty = false;
                    break;
                }
            if (!empty) continue;
            out.insert(out.end(), {ia, ib, ic});
            ring.erase(ring.begin() + static_cast<long>(i));
            clipped = true;
            break;
        }
        if (!clipped) {
            // Ears already cut are dropped, because the fan covers the whole outline again: five
            // points give (0,1,2), (0,2,3), (0,3,4).
            out.clear();
            for (int i = 1; i + 1 < count; ++i) out.insert(out.end(), {0, i, i + 1});
            return out;
        }
    }
    if (ring.size() == 3) out.insert(out.end(), {ring[0], ring[1], ring[2]});
    return out;
}

}  // namespace

DrawNode* DrawNode::create() {
    auto* node = new DrawNode();
    // The caller does not own the result; it has to retain the node or add it to a parent to keep
    // it.
    node->autorelease();
    node->init();
    return node;
}

void DrawNode::addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4B& color) {
    m_vertices.push_back({a, color, 0, 0});
    m_vertices.push_back({b, color, 0, 0});
    m_vertices.push_back({c, color, 0, 0});
}

void DrawNode::addPolyline(const Vec2* points, int count, bool closed, float width, const Color4B& color) {
    // A closed line has one more segment, from the last point back to the first, which the modulo
    // below provides.
    const int segments = closed ? count : count - 1;
    for (int i = 0; i < segments; ++i)
        drawSegment(points[i], points[(i + 1) % count], width, Color4F(color));
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    // The two points may be any pair of opposite corners: if that makes the outline clockwise,
    // triangulate reverses it.
    const Vec2 box[4] = {origin, {destination.x, origin.y}, destination, {origin.x, destination.y}};
    drawSolidPolygon(box, 4, color);
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color, float lineWidth) {
    const Vec2 box[4] = {origin, {destination.x, origin.y}, destination, {origin.x, destination.y}};
    addPolyline(box, 4, true, lineWidth, color.toColor4B());
}

void DrawNode::drawPolygon(const Vec2* points, int count, const Color4F& fill, float borderWidth,
                           const Color4F& borderColor) {
    if (!points || count < 3) return;
    const Color4B fillColor = fill.toColor4B();
    if (fillColor.a > 0) {
        std::vector<int> triangles = triangulate(points, count);
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
            addTriangle(points[triangles[i]], points[triangles[i + 1]], points[triangles[i + 2]], fillColor);
    }
    // Added after the fill, so the border lies on top of it. Half of its width falls inside the
    // outline and half outside.
    if (borderWidth > 0) addPolyline(points, count, true, borderWidth, borderColor.toColor4B());
}

void DrawNode::drawSolidPolygon(const Vec2* points, int count, const Color4F& color) {
    drawPolygon(points, count, color, 0, color);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, const Color4F& color) {
    drawSolidPie(center, radius, 0, 360, color);
}

void DrawNode::drawCircle(const Vec2& center, float radius, int segments, const Color4F& color, float lineWidth) {
    segments = std::max(segments, 8);
    std::vector<Vec2> ring;
    for (int i = 0; i < segments; ++i) {
        // Sine goes to x and cosine to y, so angles start at the top and run clockwise: 0 gives
        // (0, radius) and 90 gives (radius, 0).
        const float a = 360.0f * i / segments * kDegrees;
        ring.push_back(center + Vec2(std::sin(a), std::cos(a)) * radius);
    }
    addPolyline(ring.data(), segments, true, lineWidth, color.toColor4B());
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float width, const Color4F& color) {
    const Vec2 d = to - from;
    const float length = d.length();
    // A zero length would divide by zero below.
    if (length <= 0 || width <= 0) return;
    // Half the width is added beyond both ends, so neighbouring segments of a polyline overlap at
    // their joint. From (0,0) to (10,0) with width 2, the corners are (-1,-1), (11,-1), (11,1) and
    // (-1,1).
    const Vec2 along = d / length * (width / 2);
    const Vec2 across(-along.y, along.x);
    const Vec2 a = from - along - across, b = to + along - across, c = to + along + across,
               e = from - along + across;
    const Color4B c4 = color.toColor4B();
    addTriangle(a, b, c, c4);
    addTriangle(a, c, e, c4);
}

void DrawNode::drawSolidPie(const Vec2& center, float radius, float startDegrees, float sweepDegrees,
                            const Color4F& color, float borderWidth, const Color4F& borderColor) {
    if (radius <= 0 || sweepDegrees == 0) return;
    // A negative sweep runs counter-clockwise. More than a full turn would cover the same area
    // twice, which shows when the colour is translucent.
    sweepDegrees = std::clamp(sweepDegrees, -360.0f, 360.0f);
    // About one step per two units of arc keeps the edge smooth at any radius.
    const float arc = std::fabs(sweepDegrees) * kDegrees * radius;
    // A full circle of radius 50 has an arc of about 314 and gets 157 steps; tiny pies still get
    // 8.
    const int steps = std::clamp(static_cast<int>(arc / 2), 8, 720);
    std::vector<Vec2> rim;
    for (int i = 0; i <= steps; ++i) {
        const float a = (startDegrees + sweepDegrees * i / steps) * kDegrees;
        rim.push_back(center + Vec2(std::sin(a), std::cos(a)) * radius);
    }
    const Color4B fill = color.toColor4B();
    for (int i = 0; i < steps; ++i) addTriangle(center, rim[i], rim[i + 1], fill);
    if (borderWidth > 0) {
        const bool full = std::fabs(sweepDegrees) >= 360.0f;
        // With the centre in front, the closed border runs along both straight edges as well as
        // the arc. A full circle has no such edges, and its last rim point falls back on the
        // first.
        if (!full) rim.insert(rim.begin(), center);
        addPolyline(rim.data(), static_cast<int>(rim.size()), true, borderWidth, borderColor.toColor4B());
    }
}

void DrawNode::clear() { m_vertices.clear(); }

void DrawNode::draw(Renderer& renderer, const AffineTransform& world, uint32_t flags) {
    if (m_vertices.empty()) return;
    const Color3B tint = getDisplayedColor();
    const uint8_t opacity = getDisplayedOpacity();
    m_scratch.resize(m_vertices.size());
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t i = 0; i < m_vertices.size(); ++i) {
        const RenderVertex& v = m_vertices[i];
        RenderVertex& out = m_scratch[i];
        out.position = world.apply(v.position);
        // Channels are multiplied as integers and rounded down: 200 with a tint of 128 gives 100.
        out.color = Color4B(static_cast<uint8_t>(v.color.r * tint.r / 255), static_cast<uint8_t>(v.color.g * tint.g / 255),
                            static_cast<uint8_t>(v.color.b * tint.b / 255), static_cast<uint8_t>(v.color.a * opacity / 255));
        // The first vertex seeds the bounds; starting from zero would stretch the box to the world
        // origin and defeat the visibility test.
        minX = i ? std::min(minX, out.position.x) : out.position.x;
        maxX = i ? std::max(maxX, out.position.x) : out.position.x;
        minY = i ? std::min(minY, out.position.y) : out.position.y;
        maxY = i ? std::max(maxY, out.position.y) : out.position.y;
    }
    if (!renderer.isVisible(Rect(minX, minY, maxX - minX, maxY - minY))) {
        renderer.noteCulled();
        return;
    }
    renderer.drawTriangles(nullptr, m_scratch.data(), static_cast<int>(m_scratch.size()), nullptr, 0,
                           BlendMode::Normal);
}

}  // namespace engine
