#pragma once

// A layer filled with a linear gradient: by default from its top edge (the first colour) to its
// bottom edge (the last), the colours spread evenly unless locations (0-1) are given. Start and
// end points are in the unit square of the layer's bounds. Main thread only.

#include "ui/Layer.h"

namespace ui {

class GradientLayer : public Layer {
  public:
    const std::vector<Color>& colors() const { return colors_; }
    void setColors(std::vector<Color> colors) {
        colors_ = std::move(colors);
        changed();
    }
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> locations) {
        locations_ = std::move(locations);
        changed();
    }
    Point startPoint() const { return start_; }
    void setStartPoint(Point p) {
        start_ = p;
        changed();
    }
    Point endPoint() const { return end_; }
    void setEndPoint(Point p) {
        end_ = p;
        changed();
    }

  protected:
    void drawInContext(GraphicsContext& ctx) override;

  private:
    std::vector<Color> colors_;
    std::vector<double> locations_;
    Point start_{0.5, 0};
    Point end_{0.5, 1};
};

} // namespace ui
