/*
 * Geometry and colour helpers: bounding rectangles, colour conversion and 2D affine transforms.
 */
#include <engine/base/Types.h>

#include <algorithm>
#include <numbers>

namespace engine {

// The result also covers the gap between the two: (0, 0, 2, 2) and (5, 5, 1, 1) give (0, 0, 6, 6).
Rect Rect::unionWithRect(const Rect& r) const {
    float minX = std::min(getMinX(), r.getMinX());
    float minY = std::min(getMinY(), r.getMinY());
    float maxX = std::max(getMaxX(), r.getMaxX());
    float maxY = std::max(getMaxY(), r.getMaxY());
    return {minX, minY, maxX - minX, maxY - minY};
}

Color4B Color4F::toColor4B() const {
    auto channel = [](float v) {
        // Rounds before clamping: 0.5 gives 127.5 and so 128, while 1.2 gives 306 and is cut to
        // 255.
        return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L));
    };
    return {channel(r), channel(g), channel(b), channel(a)};
}

// Rotation or skew can make any corner the extreme one, so all four are transformed and the
// upright box around them is returned.
Rect AffineTransform::apply(const Rect& r) const {
    Vec2 p1 = apply(Vec2(r.getMinX(), r.getMinY()));
    Vec2 p2 = apply(Vec2(r.getMaxX(), r.getMinY()));
    Vec2 p3 = apply(Vec2(r.getMinX(), r.getMaxY()));
    Vec2 p4 = apply(Vec2(r.getMaxX(), r.getMaxY()));
    float minX = std::min({p1.x, p2.x, p3.x, p4.x});
    float maxX = std::max({p1.x, p2.x, p3.x, p4.x});
    float minY = std::min({p1.y, p2.y, p3.y, p4.y});
    float maxY = std::max({p1.y, p2.y, p3.y, p4.y});
    return {minX, minY, maxX - minX, maxY - minY};
}

AffineTransform AffineTransform::invert() const {
    float det = a * d - b * c;
    // A transform that flattens the plane has no inverse; the all-zero result maps every point to
    // the origin.
    if (det == 0) {
        return {0, 0, 0, 0, 0, 0};
    }
    float inv = 1.0f / det;
    // Scaling by 2 with tx 10 has det 4, and inverts to scaling by 0.5 with tx -5.
    return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
}

AffineTransform AffineTransform::rotation(float degrees) {
    double radians = degrees * std::numbers::pi / 180.0;
    auto cs = static_cast<float>(std::cos(radians));
    auto sn = static_cast<float>(std::sin(radians));
    // Clockwise with y up: (1, 0) goes to (cos, -sin), (0, 1) to (sin, cos).
    return {cs, -sn, sn, cs, 0, 0};
}

}  // namespace engine
