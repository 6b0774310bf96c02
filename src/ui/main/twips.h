// Positions and sizes stay in twips in the model; widgets are sized in
// pixels. 15 twips make one pixel (96 dpi).
#pragma once

#include <QPoint>
#include <cmath>

namespace twips {

constexpr double kPerPixel = 15.0;

inline int toPixels(double twips)
{
    return static_cast<int>(std::lround(twips / kPerPixel));
}

inline double fromPixels(int pixels)
{
    return pixels * kPerPixel;
}

// A pointer position in twips: the centre of the pixel it is on.
inline double pointerFromPixels(double pixels)
{
    return (std::floor(pixels) + 0.5) * kPerPixel;
}

// The twips value a widget edge now stands for: the model value while the
// widget still shows it, else the pixel value converted back.
inline double keep(double modelTwips, int pixels)
{
    return toPixels(modelTwips) == pixels ? modelTwips : fromPixels(pixels);
}

}  // namespace twips
