/*
 * Plain value checks without a window or a fixture: rounding, rectangle arithmetic and colour
 * components, each against a result worked out by hand.
 */
#include "ui/Geometry.h"
#include "ui/Color.h"

#include <gtest/gtest.h>

namespace {

// The halves tell this rule from rounding to even, which would turn 2.5 into 2 and -2.5 into -2.
TEST(GeometryTest, RoundingTakesHalvesAwayFromZero) {
    const std::pair<double, double> cases[] = {{2.5, 3},  {-2.5, -3}, {0.5, 1},    {-0.5, -1},
                                               {2.49, 2}, {7.5, 8},   {-7.51, -8}, {60.0, 60}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(ui::R(in), out) << in;
    }
}

TEST(GeometryTest, RectangleEdgesIntersectionAndUnion) {
    // The rectangle spans x from 10 to 110 and y from 20 to 70. Its left and top edges belong to
    // it.
    const ui::Rect r{10, 20, 100, 50};
    EXPECT_TRUE(r.contains({10, 20}));
    EXPECT_FALSE(r.contains({110, 20})) << "the right edge is outside";
    EXPECT_FALSE(r.contains({10, 70})) << "the bottom edge is outside";
    EXPECT_EQ(r.intersection({60, 0, 100, 40}), ui::Rect(60, 20, 50, 20));
    EXPECT_EQ(r.intersection({200, 0, 10, 10}), ui::Rect());
    EXPECT_FALSE(r.intersects({110, 20, 5, 5})) << "touching edges do not intersect";
    EXPECT_EQ(r.unionWith({0, 0, 5, 5}), ui::Rect(0, 0, 110, 70));
    EXPECT_EQ(ui::Rect().unionWith(r), r) << "an empty rectangle does not count";
    // The insets are top, left, bottom, right: x is 10 + 2, y is 20 + 1, the width 100 - 2 - 4 and
    // the height 50 - 1 - 3.
    EXPECT_EQ(r.insetBy(ui::EdgeInsets{1, 2, 3, 4}), ui::Rect(12, 21, 94, 46));
    EXPECT_EQ(r.offsetBy(260, 0), ui::Rect(270, 20, 100, 50));
}

TEST(GeometryTest, ColoursFromComponentsWhiteLevelsAndMixing) {
    const ui::Color purple = ui::Color::rgb(54, 14, 68);
    EXPECT_DOUBLE_EQ(purple.red(), 54 / 255.0);
    EXPECT_DOUBLE_EQ(purple.blue(), 68 / 255.0);
    EXPECT_EQ(purple.alpha(), 1.0);
    EXPECT_EQ(ui::Color::white(0.6), ui::Color::fromComponents(0.6, 0.6, 0.6));
    EXPECT_TRUE(ui::Color::clearColor().isClear());
    EXPECT_EQ(ui::Color::rgb(300, -5, 0).red(), 1.0) << "components are clamped";
    // Colour and alpha are mixed independently. If alpha were multiplied in first, the clear white
    // would add nothing and green would be 0.
    const ui::Color mid = ui::Color::blackColor().interpolate(ui::Color::whiteColor().withAlpha(0), 0.5);
    EXPECT_DOUBLE_EQ(mid.green(), 0.5);
    EXPECT_DOUBLE_EQ(mid.alpha(), 0.5);
    EXPECT_TRUE(ui::Color::patternImage(nullptr).isClear());
}

} // namespace
