// A node that draws shapes kept as triangles: rectangles, polygons, circles, segments, pie wedges.
//
//   auto* bar = engine::DrawNode::create();
//   engine::Vec2 box[4] = {{0, 0}, {100, 0}, {100, 768}, {0, 768}};
//   bar->drawPolygon(box, 4, {0, 0, 0, 1}, 0, {0, 0, 0, 1});
//   dial->drawSolidPie({50, 50}, 40, 0, 90, {1, 0, 0, 1});   // clockwise from straight up
#pragma once

#include <engine/render/Renderer.h>
#include <engine/scene/Node.h>

#include <vector>

namespace engine {

// Shapes are in the node's own coordinates and stay until clear(); every shape is tinted by the
// node's displayed colour and opacity. The content size is left to the caller.
class DrawNode : public Node {
public:
    static DrawNode* create();

    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // An outline, `lineWidth` wide, centred on the rectangle's edges.
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color, float lineWidth = 1);
    // Any simple polygon (convex or not); the border is centred on the edges; a border width of
    // 0 draws none.
    void drawPolygon(const Vec2* points, int count, const Color4F& fill, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidPolygon(const Vec2* points, int count, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, const Color4F& color);
    void drawCircle(const Vec2& center, float radius, int segments, const Color4F& color,
                    float lineWidth = 1);
    // A line `width` wide with square ends.
    void drawSegment(const Vec2& from, const Vec2& to, float width, const Color4F& color);
    // A wedge from `startDegrees` through `sweepDegrees`, both clockwise from straight up.
    void drawSolidPie(const Vec2& center, float radius, float startDegrees, float sweepDegrees,
                      const Color4F& color, float borderWidth = 0,
                      const Color4F& borderColor = Color4F());
    void clear();

    size_t getTriangleCount() const { return m_vertices.size() / 3; }

    void draw(Renderer& renderer, const AffineTransform& worldTransform, uint32_t flags) override;

protected:
    DrawNode() = default;

private:
    void addTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Color4B& color);
    void addPolyline(const Vec2* points, int count, bool closed, float width, const Color4B& color);

    std::vector<RenderVertex> m_vertices;  // a triangle list in local coordinates
    std::vector<RenderVertex> m_scratch;   // the same, transformed, reused every frame
};

}  // namespace engine
