// ProgressBar: cumulative relaxation shown as a row of segments that fill one after another.
//
//   auto* bar = ProgressBar::create(settings.progressElements, 10);
//   bar->ScaleToFit(600);
//   layer->addChild(bar);
//   bar->UpdateCumRel(cumulativeRelaxation);   // every frame
#pragma once

#include <engine/scene/Node.h>

#include <vector>

namespace engine {
class Sprite;
}

// The bar's content size is the box of its segments, kept up to date as they are added.
class ProgressBar : public engine::Node {
public:
    // One segment: a blue base with a green fill on top whose opacity shows how far the value has
    // gone through the segment's range [lower, upper].
    class ProgressBarElement : public engine::Node {
    public:
        static ProgressBarElement* create(float lower, float upper);

        // The fill's opacity: 0 up to the lower bound, 255 past the upper bound, and the share of
        // the range in between (truncated) otherwise.
        void UpdateCumRel(float value);

        using Node::addChild;
        void addChild(engine::Node* child, int localZOrder) override;

        float getLower() const { return m_lower; }
        float getUpper() const { return m_upper; }
        engine::Sprite* getFill() const { return m_fill; }

    protected:
        ProgressBarElement(float lower, float upper) : m_lower(lower), m_upper(upper) {}
        bool init() override;

    private:
        engine::Sprite* m_base = nullptr;
        engine::Sprite* m_fill = nullptr;
        float m_lower;
        float m_upper;
    };

    // `segments` equal segments covering 0..maximum, left to right; a count below 1 gives an empty
    // bar of no size.
    static constexpr int MAX_SEGMENTS = 100;
    // `segments` (at most MAX_SEGMENTS) equal segments covering 0..maximum.
    static ProgressBar* create(int segments, float maximum);

    void UpdateCumRel(float value);
    // Scales the bar to `width`; a bar without width keeps its scale.
    void ScaleToFit(float width);

    using Node::addChild;
    void addChild(engine::Node* child, int localZOrder) override;

    const std::vector<ProgressBarElement*>& getElements() const { return m_elements; }
    int getNumElements() const { return m_numElements; }

protected:
    ProgressBar() = default;
    ~ProgressBar() override;
    using Node::init;
    bool init(int segments, float maximum);

private:
    std::vector<ProgressBarElement*> m_elements;  // children of the bar
    int m_numElements = 0;
    bool m_building = false;
};
