#pragma once

#include <string>

namespace tarnwick {

// Where a picture of a natural size lands in the viewer's client area (all in
// twips): shrunk to the height, then to the width, when larger than the
// area; enlarged four times when both sides are under 300 twips.
struct PictureFit {
    double Width = 0;
    double Height = 0;
    bool Stretch = false;
    // The zoom as the label shows it: "35%".
    std::string Percent;
};

PictureFit FitPicture(double width, double height, double areaWidth, double areaHeight);

} // namespace tarnwick
