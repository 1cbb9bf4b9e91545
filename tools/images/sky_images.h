// The night-sky images: sky box faces, two cloud layers, the star field and the moon.
#pragma once

#include "tools/images/procgen.h"

namespace skyimages {

constexpr int kSkySize = 512;
constexpr int kCloudSize = 512;
constexpr int kStarSize = 512;
constexpr int kMoonSize = 256;

// Colour of the clear night sky at an elevation (radians above the horizon), 0..255 per channel.
struct Rgb {
  double r, g, b;
};
Rgb skyColour(double elevation);

procgen::Image makeSkyTop();
procgen::Image makeSkySide();
procgen::Image makeClouds(int variant);  // 1 or 2
procgen::Image makeStars();
procgen::Image makeMoon();

}  // namespace skyimages
