/*
 * Fits a picture's natural size to the client area while keeping its aspect ratio; each shrink
 * step scales both sides and records its factor, and the factors together give the zoom label.
 */
#include "viewer/PictureFit.h"

#include <cmath>

namespace tarnwick {

PictureFit FitPicture(double width, double height, double areaWidth, double areaHeight)
{
    PictureFit fit{width, height, false, {}};
    double a = 1;
    if (fit.Height > areaHeight && fit.Height > 0) {
        const double h0 = fit.Height, w0 = fit.Width;
        a = areaHeight / h0;
        fit.Stretch = true;
        fit.Height = areaHeight;
        fit.Width = fit.Height * (w0 / h0);
    }
    double c = 1;
    if (fit.Width > areaWidth && fit.Width > 0) {
        const double w1 = fit.Width, h1 = fit.Height;
        c = areaWidth / w1;
        fit.Stretch = true;
        fit.Width = areaWidth;
        fit.Height = fit.Width * (h1 / w1);
    }
    if (fit.Width < 300 && fit.Height < 300 && fit.Height > 0) {
        const double h2 = fit.Height, w2 = fit.Width;
        fit.Stretch = true;
        fit.Height = 4 * h2;
        fit.Width = fit.Height * (w2 / h2);
        a = 4;
    }
    // The zoom is the product of the step factors: 2000 by 1000 into 1000 by 800 gives 0.8, then
    // 0.625, so "50%".
    fit.Percent = std::to_string(std::lround(a * c * 100)) + "%";
    return fit;
}

} // namespace tarnwick
