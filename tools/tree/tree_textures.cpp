#include "tools/tree/tree_textures.h"

#include <cmath>

using procgen::Image;
using procgen::clamp01;
using procgen::mix;
using procgen::smoothstep;
using procgen::toByte;

namespace treetextures {

// Bark wraps in both directions: long vertical ridges with dark fissures between them.
// It carries an opaque alpha channel because the scene draws every tree material
// alpha-tested, and some drivers (the software one) draw an alpha-tested texture without
// alpha as plain white.
Image makeBark() {
  const int n = kBarkSize;
  Image image(n, n, 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      double u = double(x) / n, v = double(y) / n;
      double warp = procgen::periodicFbm(u, v, 4, 2, 3, 0.5, 41);
      // Fissures follow the zero lines of noise stretched along the trunk.
      double ridges = procgen::periodicFbm(u + 0.05 * warp, v, 12, 2, 4, 0.5, 42);
      double fissure = smoothstep(0.0, 0.10, std::fabs(ridges));
      double grain = procgen::periodicFbm(u, v, 32, 16, 3, 0.5, 43);
      double plate = procgen::periodicFbm(u, v, 6, 3, 2, 0.5, 44);
      double tone = mix(0.25, 1.0, fissure) * (0.86 + 0.12 * grain + 0.10 * plate);
      uint8_t* p = image.at(x, y);
      p[0] = toByte(tone * 84);
      p[1] = toByte(tone * 76);
      p[2] = toByte(tone * 70);
      p[3] = 255;
    }
  }
  return image;
}

namespace {

struct Leaf {
  double baseX, baseY;  // where the stalk meets the twig
  double dirX, dirY;    // unit direction from base to tip
  double length, width;
  double tone;          // brightness variation of this leaf
  double hue;           // shift between green and blue-green
};

// Signed inside-ness of a pointed leaf: > 0 inside. The outline is an almond shape
// whose half-width along the blade is width/2 * sin(pi * t)^0.8.
double leafShape(const Leaf& leaf, double px, double py, double* along, double* across) {
  double dx = px - leaf.baseX, dy = py - leaf.baseY;
  double a = dx * leaf.dirX + dy * leaf.dirY;
  double c = -dx * leaf.dirY + dy * leaf.dirX;
  double t = a / leaf.length;
  *along = t;
  *across = c / (leaf.width * 0.5);
  if (t <= 0.0 || t >= 1.0) return -1.0;
  double half = leaf.width * 0.5 * std::pow(std::sin(3.14159265358979 * std::pow(t, 0.85)), 0.8);
  return half - std::fabs(c);
}

void drawCluster(Image& image, int cellX, int cellY, int cellSize, uint64_t seed) {
  procgen::Rng rng(seed);
  const int maxLeaves = 40;
  Leaf leaves[maxLeaves];
  int count = 0;
  // A twig rises from the bottom centre and forks; leaves sprout along both forks.
  double cx = cellSize * 0.5, cy = cellSize * 0.97;
  double twigs[3][4];
  double mainAngle = -1.5708 + rng.range(-0.15, 0.15);
  twigs[0][0] = cx;
  twigs[0][1] = cy;
  twigs[0][2] = std::cos(mainAngle);
  twigs[0][3] = std::sin(mainAngle);
  for (int f = 1; f < 3; ++f) {
    double at = rng.range(0.25, 0.45) * cellSize;
    double ang = mainAngle + (f == 1 ? -1 : 1) * rng.range(0.45, 0.8);
    twigs[f][0] = cx + twigs[0][2] * at;
    twigs[f][1] = cy + twigs[0][3] * at;
    twigs[f][2] = std::cos(ang);
    twigs[f][3] = std::sin(ang);
  }
  const double twigLength[3] = {0.78 * cellSize, 0.42 * cellSize, 0.42 * cellSize};
  for (int f = 0; f < 3 && count < maxLeaves; ++f) {
    int perTwig = f == 0 ? 16 : 10;
    for (int i = 0; i < perTwig && count < maxLeaves; ++i) {
      double s = (0.12 + 0.88 * (i + rng.uniform() * 0.6) / perTwig) * twigLength[f];
      double side = (i % 2 == 0) ? 1.0 : -1.0;
      double twigAngle = std::atan2(twigs[f][3], twigs[f][2]);
      double ang = twigAngle + side * rng.range(0.5, 1.1);
      Leaf& leaf = leaves[count++];
      leaf.baseX = twigs[f][0] + twigs[f][2] * s;
      leaf.baseY = twigs[f][1] + twigs[f][3] * s;
      leaf.dirX = std::cos(ang);
      leaf.dirY = std::sin(ang);
      leaf.length = cellSize * rng.range(0.19, 0.27);
      leaf.width = leaf.length * rng.range(0.38, 0.50);
      leaf.tone = rng.range(0.75, 1.15);
      leaf.hue = rng.range(-1, 1);
    }
  }
  // Leaves at the twig tips cover the ends.
  for (int f = 0; f < 3 && count < maxLeaves; ++f) {
    Leaf& leaf = leaves[count++];
    leaf.baseX = twigs[f][0] + twigs[f][2] * twigLength[f];
    leaf.baseY = twigs[f][1] + twigs[f][3] * twigLength[f];
    leaf.dirX = twigs[f][2];
    leaf.dirY = twigs[f][3];
    leaf.length = cellSize * 0.22;
    leaf.width = leaf.length * 0.45;
    leaf.tone = rng.range(0.8, 1.1);
    leaf.hue = rng.range(-1, 1);
  }

  for (int y = 0; y < cellSize; ++y) {
    for (int x = 0; x < cellSize; ++x) {
      double px = x + 0.5, py = y + 0.5;
      // Later leaves lie on top of earlier ones.
      int hit = -1;
      double along = 0, across = 0;
      for (int i = count - 1; i >= 0; --i) {
        double a, c;
        if (leafShape(leaves[i], px, py, &a, &c) > 0) {
          hit = i;
          along = a;
          across = c;
          break;
        }
      }
      // Twig strokes are thin and dark.
      bool twig = false;
      for (int f = 0; f < 3 && hit < 0; ++f) {
        double dx = px - twigs[f][0], dy = py - twigs[f][1];
        double a = dx * twigs[f][2] + dy * twigs[f][3];
        double c = std::fabs(-dx * twigs[f][3] + dy * twigs[f][2]);
        if (a > 0 && a < twigLength[f] && c < 1.4 - a / twigLength[f] * 0.6) twig = true;
      }
      uint8_t* p = image.at(cellX + x, cellY + y);
      if (hit >= 0) {
        const Leaf& leaf = leaves[hit];
        // Midrib lighter, edges and base darker; a little blue in some leaves.
        double rib = std::exp(-across * across * 40.0) * 0.25;
        double edge = 1.0 - 0.35 * std::pow(std::fabs(across), 3.0);
        double shade = leaf.tone * edge * (0.85 + 0.15 * along) + rib;
        p[0] = toByte(shade * (34 + 4 * leaf.hue));
        p[1] = toByte(shade * (74 + 6 * leaf.hue));
        p[2] = toByte(shade * (70 + 14 * leaf.hue));
        p[3] = 255;
      } else if (twig) {
        p[0] = 48;
        p[1] = 44;
        p[2] = 40;
        p[3] = 255;
      } else {
        // Transparent texels keep the leaves' average colour, so filtering at the
        // cut-out edges does not draw dark fringes.
        p[0] = 30;
        p[1] = 64;
        p[2] = 62;
        p[3] = 0;
      }
    }
  }
}

}  // namespace

Image makeLeaves() {
  const int n = kLeafSize, cell = n / 2;
  Image image(n, n, 4);
  for (int i = 0; i < 4; ++i) drawCluster(image, (i % 2) * cell, (i / 2) * cell, cell, 0x1EAF00 + i);
  return image;
}

}  // namespace treetextures
