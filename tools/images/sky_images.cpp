#include "tools/images/sky_images.h"

#include <cmath>

using procgen::Image;
using procgen::clamp01;
using procgen::mix;
using procgen::smoothstep;
using procgen::toByte;

namespace skyimages {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

// Above about 6 degrees the sky box is hidden behind the opaque star layer, whose
// background is black like the moon's; the visible band of the sky box fades into it, so
// the layer's far edge leaves no line.
const Rgb kStarBackground = {0, 0, 0};

struct SkyStop {
  double degrees;
  Rgb colour;
};

// The fog colour (0, 20, 30) well below the horizon, a faint moonlit haze around the
// horizon (distant fogged trees stand dark against it), black where the star layer takes
// over, and a deep night blue toward the zenith.
const SkyStop kSkyStops[] = {
    {-90, {0, 20, 30}},
    {-10, {0, 20, 30}},
    {-3, {2, 25, 37}},
    {0, {6, 32, 46}},
    {1.0, {6, 31, 44}},
    {5.5, kStarBackground},
    {10, kStarBackground},
    {45, {2, 5, 18}},
    {90, {3, 7, 26}},
};

// Triangular dither of about one step, so the dark gradients do not band.
double dither(uint32_t a, uint32_t b, uint32_t seed) {
  return procgen::hashUnit(a, b, seed) + procgen::hashUnit(a, b, seed + 1) - 1.0;
}

void putSky(Image& image, int x, int y, double elevation, double d) {
  Rgb c = skyColour(elevation);
  // No dither on the black part, which must match the star layer exactly.
  d *= clamp01(std::fmax(c.r, std::fmax(c.g, c.b)) / 4.0);
  uint8_t* p = image.at(x, y);
  p[0] = toByte(c.r + d);
  p[1] = toByte(c.g + d);
  p[2] = toByte(c.b + d);
}

// Pixel i of n spans the face edge to edge, so the first and last pixels lie exactly on
// the cube's edges and neighbouring faces agree there.
double faceCoord(int i, int n) { return 2.0 * i / (n - 1) - 1.0; }

// Dither index that is the same for pixel i and pixel n-1-i: faces meet mirrored as well
// as straight, so both edge orders must see the same pattern.
uint32_t mirrored(int i, int n) { return uint32_t(i < n - 1 - i ? i : n - 1 - i); }

void addStar(Image& image, double cx, double cy, double sigma, const Rgb& colour) {
  int reach = int(std::ceil(sigma * 3.5));
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      int px = int(std::floor(cx)) + dx, py = int(std::floor(cy)) + dy;
      double ox = px + 0.5 - cx, oy = py + 0.5 - cy;
      double w = std::exp(-(ox * ox + oy * oy) / (2 * sigma * sigma));
      if (w < 0.002) continue;
      // Wrap around so a star on an edge continues on the other side of the tile.
      int wx = ((px % image.width) + image.width) % image.width;
      int wy = ((py % image.height) + image.height) % image.height;
      uint8_t* p = image.at(wx, wy);
      p[0] = toByte(p[0] + colour.r * w);
      p[1] = toByte(p[1] + colour.g * w);
      p[2] = toByte(p[2] + colour.b * w);
    }
  }
}

}  // namespace

Rgb skyColour(double elevation) {
  double deg = elevation / kDeg;
  const int n = int(sizeof(kSkyStops) / sizeof(kSkyStops[0]));
  if (deg <= kSkyStops[0].degrees) return kSkyStops[0].colour;
  for (int i = 1; i < n; ++i) {
    if (deg <= kSkyStops[i].degrees) {
      const SkyStop& a = kSkyStops[i - 1];
      const SkyStop& b = kSkyStops[i];
      double t = smoothstep(a.degrees, b.degrees, deg);
      return {mix(a.colour.r, b.colour.r, t), mix(a.colour.g, b.colour.g, t),
              mix(a.colour.b, b.colour.b, t)};
    }
  }
  return kSkyStops[n - 1].colour;
}

// Top face: direction (a, 1, b) for a, b across the face.
Image makeSkyTop() {
  const int n = kSkySize;
  Image image(n, n, 3);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      double a = faceCoord(x, n), b = faceCoord(y, n);
      double elevation = std::atan2(1.0, std::sqrt(a * a + b * b));
      double d;
      if (y == 0 || y == n - 1)
        d = dither(mirrored(x, n), 0, 11);
      else if (x == 0 || x == n - 1)
        d = dither(mirrored(y, n), 0, 11);
      else
        d = dither(uint32_t(x), uint32_t(y), 23);
      putSky(image, x, y, elevation, d);
    }
  }
  return image;
}

// Side face (used for all four sides): direction (1, v, u), v = 1 on the top row. The
// colour depends on elevation only, which is the same on both vertical edges, so the face
// tiles with itself and its top row matches the top face's border.
Image makeSkySide() {
  const int n = kSkySize;
  Image image(n, n, 3);
  for (int y = 0; y < n; ++y) {
    double v = -faceCoord(y, n);
    for (int x = 0; x < n; ++x) {
      double u = faceCoord(x, n);
      double elevation = std::atan2(v, std::sqrt(1.0 + u * u));
      putSky(image, x, y, elevation, dither(mirrored(x, n), uint32_t(y), 11));
    }
  }
  return image;
}

// Wrap-around clouds: domain-warped fractal noise cut at a coverage level, tinted like
// clouds lit by the moon from above. Black is transparent (the layers are added).
Image makeClouds(int variant) {
  struct CloudStyle {
    int periodX, periodY, octaves;
    double gain, warp, coverage, softness, brightness;
    Rgb tint;
    uint32_t seed;
  };
  // Layer 1: broad, billowing banks. Layer 2: thinner streaks stretched along one axis.
  const CloudStyle styles[2] = {
      {3, 3, 7, 0.52, 0.12, 0.02, 0.42, 0.60, {112, 124, 148}, 1001},
      {2, 5, 7, 0.55, 0.20, 0.16, 0.34, 0.48, {104, 118, 146}, 2002},
  };
  const CloudStyle& s = styles[variant == 2 ? 1 : 0];
  const int n = kCloudSize;
  Image image(n, n, 3);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      double u = double(x) / n, v = double(y) / n;
      // The warp offsets come from noise with the same periods, so the result still wraps.
      double wu = procgen::periodicFbm(u, v, 2, 2, 4, 0.5, s.seed + 1);
      double wv = procgen::periodicFbm(u, v, 2, 2, 4, 0.5, s.seed + 2);
      double density =
          procgen::periodicFbm(u + s.warp * wu, v + s.warp * wv, s.periodX, s.periodY, s.octaves,
                               s.gain, s.seed);
      double cover = smoothstep(s.coverage, s.coverage + s.softness, density);
      // Fine detail inside the clouds: thicker cores are a little darker, edges silvery.
      double detail = procgen::periodicFbm(u, v, 16, 16, 3, 0.5, s.seed + 3);
      double light = cover * (0.78 + 0.22 * detail) * (1.0 - 0.25 * cover * cover);
      double value = std::pow(clamp01(light), 1.15) * s.brightness;
      uint8_t* p = image.at(x, y);
      p[0] = toByte(s.tint.r * value);
      p[1] = toByte(s.tint.g * value);
      p[2] = toByte(s.tint.b * value);
    }
  }
  return image;
}

// A sparse field of stars at random positions: many faint, a few bright with a soft halo,
// tinted from blue-white to orange. Stars near an edge wrap to the opposite side.
Image makeStars() {
  const int n = kStarSize;
  Image image(n, n, 3);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      uint8_t* p = image.at(x, y);
      p[0] = toByte(kStarBackground.r);
      p[1] = toByte(kStarBackground.g);
      p[2] = toByte(kStarBackground.b);
    }
  const Rgb tints[] = {{205, 220, 255}, {225, 232, 255}, {255, 250, 242},
                       {255, 238, 205}, {255, 214, 170}};
  const double tintWeights[] = {0.22, 0.30, 0.28, 0.14, 0.06};
  procgen::Rng rng(0x57A125u);
  const int count = 150;
  for (int i = 0; i < count; ++i) {
    double cx = rng.uniform() * n, cy = rng.uniform() * n;
    // Magnitudes: the brightness falls off steeply, so bright stars are rare.
    double m = rng.uniform();
    double brightness = 0.16 + 0.84 * std::pow(m, 5.0);
    double pick = rng.uniform(), acc = 0;
    int t = 0;
    for (; t < 4; ++t) {
      acc += tintWeights[t];
      if (pick < acc) break;
    }
    Rgb c = tints[t];
    double sigma = 0.42 + 0.55 * brightness;
    double peak = 255.0 * std::fmin(1.0, 0.35 + brightness) * 1.6;
    addStar(image, cx, cy, sigma, {c.r / 255 * peak, c.g / 255 * peak, c.b / 255 * peak});
    if (brightness > 0.6)  // a faint halo around the brightest
      addStar(image, cx, cy, 2.2, {c.r * 0.10, c.g * 0.10, c.b * 0.12});
  }
  return image;
}

namespace {

struct Crater {
  double x, y, z;  // centre on the unit sphere
  double radius;   // angular radius (radians)
  double rays;     // strength of its ray system, 0 for none
  uint32_t seed;
};

double angleBetween(double ax, double ay, double az, double bx, double by, double bz) {
  double d = ax * bx + ay * by + az * bz;
  return std::acos(d > 1 ? 1 : (d < -1 ? -1 : d));
}

// Surface brightness (albedo) of the moon at a point on the unit sphere facing the viewer.
double moonAlbedo(double x, double y, double z, const Crater* craters, int craterCount) {
  // Maria: large dark plains from low-frequency noise, biased toward the upper half, with
  // soft shores and a mottled floor.
  double m = procgen::fbm3(x * 1.3 + 3.1, y * 1.3 - 1.7, z * 1.3 + 0.4, 5, 0.5, 77);
  double bias = 0.16 * y - 0.06 * x + 0.01;
  double maria = smoothstep(-0.04, 0.20, m + bias);
  double mottle = procgen::fbm3(x * 5, y * 5, z * 5, 4, 0.55, 91);
  double albedo = mix(0.84 + 0.07 * mottle, 0.47 + 0.07 * mottle, maria);
  albedo *= 0.96 + 0.05 * procgen::fbm3(x * 18, y * 18, z * 18, 3, 0.5, 93);
  for (int i = 0; i < craterCount; ++i) {
    const Crater& c = craters[i];
    double a = angleBetween(x, y, z, c.x, c.y, c.z);
    double r = a / c.radius;
    if (r < 1.3) {
      // Slightly dark floor, a thin bright rim, a little brighter ejecta just outside.
      double floor = 1.0 - 0.08 * (1.0 - smoothstep(0.5, 0.9, r));
      double rim = 0.07 * std::exp(-std::pow((r - 0.93) / 0.12, 2.0));
      double ejecta = 0.04 * smoothstep(0.9, 1.05, r) * (1.0 - smoothstep(1.05, 1.3, r));
      albedo = albedo * floor + rim + ejecta;
    }
    if (c.rays > 0 && r < 16.0) {
      // A young crater: a bright halo and soft rays at hashed bearings that fade outward.
      double halo = 0.10 * std::exp(-std::pow(r / 1.8, 2.0));
      // Tangent frame at the crater centre for measuring the bearing of the point.
      double ex = -c.z, ey = 0, ez = c.x;
      double el = std::sqrt(ex * ex + ez * ez);
      double streak = 0;
      if (el > 1e-6 && r > 0.6) {
        ex /= el;
        ez /= el;
        double fx = ey * c.z - ez * c.y, fy = ez * c.x - ex * c.z, fz = ex * c.y - ey * c.x;
        double bearing = std::atan2(x * fx + y * fy + z * fz, x * ex + y * ey + z * ez);
        for (int k = 0; k < 11; ++k) {
          double b = procgen::hashUnit(c.seed, uint32_t(k), 5) * 2 * kPi;
          double width = 0.05 + 0.10 * procgen::hashUnit(c.seed, uint32_t(k), 6);
          double length = 5.0 + 10.0 * procgen::hashUnit(c.seed, uint32_t(k), 7);
          double db = std::remainder(bearing - b, 2 * kPi);
          streak += std::exp(-(db * db) / (width * width)) * (1.0 - smoothstep(0.8, length, r));
        }
        streak *= 0.7 + 0.3 * procgen::noise3(x * 20, y * 20, z * 20, c.seed);
      }
      albedo += c.rays * (halo + 0.10 * clamp01(streak));
    }
  }
  return albedo;
}

}  // namespace

// Full moon on black: maria, craters with rims and a few ray systems, limb darkening,
// and an antialiased edge (4 x 4 samples per pixel).
Image makeMoon() {
  const int n = kMoonSize;
  const double radius = n * 0.5 - 14;  // room for the antialiased edge and a faint glow
  const double centre = n * 0.5;
  procgen::Rng rng(0x300A);
  const int craterCount = 110;
  Crater craters[craterCount];
  for (int i = 0; i < craterCount; ++i) {
    // Points on the visible hemisphere, many small craters, a few large.
    double zc, xc, yc;
    do {
      xc = rng.range(-1, 1);
      yc = rng.range(-1, 1);
    } while (xc * xc + yc * yc > 0.97);
    zc = std::sqrt(1 - xc * xc - yc * yc);
    double size = std::pow(rng.uniform(), 5.0);
    craters[i] = {xc, yc, zc, 0.008 + 0.07 * size, 0, uint32_t(i + 1)};
  }
  craters[0] = {-0.14, -0.62, std::sqrt(1 - 0.14 * 0.14 - 0.62 * 0.62), 0.035, 1.0, 901};
  craters[1] = {-0.38, 0.22, std::sqrt(1 - 0.38 * 0.38 - 0.22 * 0.22), 0.028, 0.7, 902};
  craters[2] = {0.52, -0.30, std::sqrt(1 - 0.52 * 0.52 - 0.30 * 0.30), 0.022, 0.5, 903};

  Image image(n, n, 3);
  const int ss = 4;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      double sum = 0, coverage = 0;
      for (int sy = 0; sy < ss; ++sy) {
        for (int sx = 0; sx < ss; ++sx) {
          double px = (x + (sx + 0.5) / ss - centre) / radius;
          double py = (centre - (y + (sy + 0.5) / ss)) / radius;
          double r2 = px * px + py * py;
          if (r2 >= 1.0) continue;
          double pz = std::sqrt(1.0 - r2);
          double limb = 0.62 + 0.38 * std::pow(pz, 0.6);
          sum += moonAlbedo(px, py, pz, craters, craterCount) * limb;
          coverage += 1;
        }
      }
      double value = sum / (ss * ss);
      // A faint glow around the limb that fades to black well inside the square.
      double dist = std::hypot(x + 0.5 - centre, y + 0.5 - centre) / radius;
      double glow = (dist > 1.0) ? 0.05 * (1.0 - smoothstep(1.0, 1.11, dist)) : 0.0;
      glow *= 1.0 - coverage / (ss * ss);
      uint8_t* p = image.at(x, y);
      p[0] = toByte(255 * (value * 0.93 + glow * 0.7));
      p[1] = toByte(255 * (value * 0.95 + glow * 0.85));
      p[2] = toByte(255 * (value * 1.00 + glow * 1.0));
    }
  }
  return image;
}

}  // namespace skyimages
