#include "tools/tree/tree_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/images/procgen.h"
#include "tools/tree/tree_textures.h"

namespace treemodel {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHeight = 13.0;  // units, base at y = 0

struct Vec3 {
  double x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 normalize(Vec3 a) {
  double l = std::sqrt(dot(a, a));
  return l > 0 ? a * (1.0 / l) : Vec3{0, 1, 0};
}

enum Material { kBark = 0, kLeaves = 1 };

// Faint self-light of the materials (see the material list below).
const double kBarkEmissive[3] = {0.0, 0.0, 0.0};
const double kLeafEmissive[3] = {0.0, 0.0, 0.0};

struct Vertex {
  Vec3 position, normal;
  double u, v;
  int bone[2];
  double weight[2];  // weight[1] may be 0
};

int weightCount(const Vertex& v) { return (v.weight[0] > 0 ? 1 : 0) + (v.weight[1] > 0 ? 1 : 0); }

struct Face {
  int a, b, c;
  Material material;
};

struct Bone {
  const char* name;
  int parent;       // -1 for the root frame
  Vec3 pivot;       // bind position in model space
  double swayX, swayZ;  // amplitudes in degrees about X and Z
  int harmonic;     // 1 or 2 cycles per loop
  double phase;     // radians
};

struct Builder {
  std::vector<Vertex> vertices;
  std::vector<Face> faces;

  int add(Vec3 p, Vec3 n, double u, double v, int boneA, int boneB, double weightB) {
    Vertex vx{p, n, u, v, {boneA, boneB}, {1.0 - weightB, weightB}};
    if (weightB <= 0.0) {
      vx.bone[1] = boneA;
      vx.weight[0] = 1.0;
      vx.weight[1] = 0.0;
    }
    vertices.push_back(vx);
    return int(vertices.size()) - 1;
  }
  void triangle(int a, int b, int c, Material m) { faces.push_back({a, b, c, m}); }
};

// Which bones move a point of the tube: the trunk bends into the crown over a blend zone.
struct BoneBlend {
  int lower, upper;
  double from, to;  // heights (y) of the blend zone; equal when rigid
};

double blendWeight(const BoneBlend& blend, double y) {
  if (blend.lower == blend.upper) return 0.0;
  return procgen::smoothstep(blend.from, blend.to, y);
}

// A tapered tube through a polyline; the last ring closes to a point. Faces are wound
// clockwise seen from outside, the engine's front side.
// A rectangle of a texture atlas.
struct UvRect {
  double u0, v0, u1, v1;
};

// With `oneWeight`, each vertex follows only the bone that weighs more. With `cell`, the
// bark is mapped once around and once along into that rectangle of an atlas instead of
// repeating over its own texture.
void addTube(Builder& b, const std::vector<Vec3>& path, const std::vector<double>& radii,
             int sides, double uRepeat, double vScale, const BoneBlend& blend,
             bool oneWeight, const UvRect* cell = nullptr) {
  double length = 0;
  for (size_t r = 1; r < path.size(); ++r) length += std::sqrt(dot(path[r] - path[r - 1], path[r] - path[r - 1]));
  const int rings = int(path.size());
  std::vector<int> first(rings);
  Vec3 reference = {0.31, 0.0, 0.95};
  double along = 0;
  for (int r = 0; r < rings; ++r) {
    Vec3 dir = r + 1 < rings ? path[r + 1] - path[r] : path[r] - path[r - 1];
    if (r > 0 && r + 1 < rings) dir = path[r + 1] - path[r - 1];
    dir = normalize(dir);
    Vec3 side = normalize(cross(dir, reference));
    if (dot(side, side) < 0.5) side = normalize(cross(dir, Vec3{1, 0, 0}));
    Vec3 up = cross(side, dir);
    if (r > 0) along += std::sqrt(dot(path[r] - path[r - 1], path[r] - path[r - 1]));
    first[r] = int(b.vertices.size());
    for (int s = 0; s <= sides; ++s) {
      double a = 2 * kPi * s / sides;
      Vec3 n = side * std::cos(a) + up * std::sin(a);
      Vec3 p = path[r] + n * radii[r];
      double w = blendWeight(blend, p.y);
      if (oneWeight) w = w < 0.5 ? 0.0 : 1.0;
      if (cell)
        b.add(p, n, cell->u0 + (cell->u1 - cell->u0) * s / sides,
              cell->v0 + (cell->v1 - cell->v0) * along / length, blend.lower, blend.upper, w);
      else
        b.add(p, n, uRepeat * s / sides, along * vScale, blend.lower, blend.upper, w);
    }
  }
  for (int r = 0; r + 1 < rings; ++r) {
    for (int s = 0; s < sides; ++s) {
      int a = first[r] + s, c = first[r + 1] + s;
      b.triangle(a, c, a + 1, kBark);
      b.triangle(a + 1, c, c + 1, kBark);
    }
  }
}

// A leaf card: a square centred at `centre` that turns by `spin` about its normal.
struct Card {
  Vec3 centre, normal, right, up;
  double half;  // half the side
  int cell;     // cell of the 2 x 2 leaf atlas
  int bone;
};

Card makeCard(Vec3 centre, Vec3 normal, double spin, double size, int cell, int bone) {
  normal = normalize(normal);
  Vec3 t = normalize(cross(normal, std::fabs(normal.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0}));
  Vec3 s = cross(normal, t);
  Vec3 right = t * std::cos(spin) + s * std::sin(spin);
  Vec3 up = s * std::cos(spin) - t * std::sin(spin);
  return {centre, normal, right, up, size * 0.5, cell, bone};
}

// A card drawn from both sides, showing the texture rectangle u0..u1, v0..v1 (v0 at its
// top edge), with a separate half width and half height.
void addCard(Builder& b, Vec3 centre, Vec3 normal, Vec3 right, Vec3 up, double halfWidth,
             double halfHeight, double u0, double v0, double u1, double v1, int bone) {
  int i0 = b.add(centre - right * halfWidth + up * halfHeight, normal, u0, v0, bone, bone, 0);
  int i1 = b.add(centre + right * halfWidth + up * halfHeight, normal, u1, v0, bone, bone, 0);
  int i2 = b.add(centre + right * halfWidth - up * halfHeight, normal, u1, v1, bone, bone, 0);
  int i3 = b.add(centre - right * halfWidth - up * halfHeight, normal, u0, v1, bone, bone, 0);
  b.triangle(i0, i1, i2, kLeaves);
  b.triangle(i0, i2, i3, kLeaves);
  b.triangle(i0, i2, i1, kLeaves);
  b.triangle(i0, i3, i2, kLeaves);
}

// Texture rectangle of a card's cell in the 2 x 2 atlas; a small inset keeps filtering
// inside the cell.
void addLeafCard(Builder& b, const Card& c) {
  double u0 = (c.cell % 2) * 0.5 + 0.004, u1 = u0 + 0.492;
  double v0 = (c.cell / 2) * 0.5 + 0.004, v1 = v0 + 0.492;
  addCard(b, c.centre, c.normal, c.right, c.up, c.half, c.half, u0, v0, u1, v1, c.bone);
}

// A cluster of leaf cards around `centre`, all on one bone; `twigs` are the tubes (by
// index) that end inside it.
struct Cluster {
  Vec3 centre, outward;
  int bone;
  std::vector<Card> cards;
  std::vector<int> twigs;
  int drawnWith = -1;  // in the light model, drawn on the cards of that cluster
};

Cluster makeCluster(procgen::Rng& rng, Vec3 centre, Vec3 outward, int cards, double spread,
                    int bone) {
  Cluster cluster{centre, outward, bone, {}, {}};
  for (int i = 0; i < cards; ++i) {
    Vec3 offset = {rng.range(-1, 1), rng.range(-0.6, 0.8), rng.range(-1, 1)};
    Vec3 p = centre + offset * spread;
    // Cards face mostly outward and upward, with enough spread that the cluster looks full
    // from every side.
    Vec3 n = normalize(outward * 0.6 + Vec3{rng.range(-1, 1), rng.range(-0.3, 1), rng.range(-1, 1)});
    int cell = rng.below(4);
    double size = rng.range(2.6, 3.6);
    double spin = rng.range(0, 2 * kPi);
    cluster.cards.push_back(makeCard(p, n, spin, size, cell, bone));
  }
  return cluster;
}

// Bones: the trunk sways gently from the ground, the crown a little more from mid height,
// and each bough on its own rhythm.
constexpr int kTrunk = 0, kCrown = 1, kFirstBough = 2, kBoughs = 6;

std::vector<Vec3> bend(Vec3 start, Vec3 direction, double length, double lift, int segments) {
  std::vector<Vec3> points;
  Vec3 d = normalize(direction);
  for (int i = 0; i <= segments; ++i) {
    double t = double(i) / segments;
    // Boughs curve upward toward their tips.
    points.push_back(start + d * (length * t) + Vec3{0, lift * t * t, 0});
  }
  return points;
}

void writeMatrixTranslation(std::string& out, Vec3 t, const char* indent) {
  char line[256];
  std::snprintf(line, sizeof line,
                "%s1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,"
                "0.000000,0.000000,1.000000,0.000000,%.6f,%.6f,%.6f,1.000000;;\n",
                indent, t.x, t.y, t.z);
  out += line;
}

// Rotation of a bone at key time t (0..kLastFrame), as a quaternion w, x, y, z.
// The engine plays an animated node from frame 0 to frame count - 1 and then jumps back
// to 0, so the sway repeats every kLastFrame - 1 frames: keys kLastFrame - 1 and
// kLastFrame both repeat key 0 exactly, and the jump back is invisible.
void swayQuaternion(const Bone& bone, int t, double q[4]) {
  const int period = kLastFrame - 1;
  int cycleFrame = t < period ? t : 0;
  double phase = 2 * kPi * bone.harmonic * cycleFrame / period + bone.phase;
  double ax = bone.swayX * kPi / 180 * std::sin(phase + 1.3);
  double az = bone.swayZ * kPi / 180 * std::sin(phase);
  // q = qz * qx
  double cx = std::cos(ax / 2), sx = std::sin(ax / 2), cz = std::cos(az / 2), sz = std::sin(az / 2);
  q[0] = cz * cx;
  q[1] = cz * sx;
  q[2] = -sz * sx;
  q[3] = sz * cx;
}

// One tube of bark as the full tree has it.
struct Tube {
  std::vector<Vec3> path;
  std::vector<double> radii;
  int sides;
  double uRepeat, vScale;
  BoneBlend blend;
  bool twig;
};

// The tree in full detail before it is turned into triangles: bones, tubes in the order
// they are written, leaf clusters. All random draws happen here, so both levels of detail
// stand on the same tree.
struct Sketch {
  std::vector<Bone> bones;
  std::vector<Tube> tubes;
  std::vector<Cluster> clusters;
};

Sketch sketchTree() {
  procgen::Rng rng(0x7EE1);
  Sketch sk;
  std::vector<Bone>& bones = sk.bones;
  bones.push_back({"Trunk", -1, {0, 0, 0}, 0.6, 0.9, 1, 0.0});
  bones.push_back({"Crown", kTrunk, {0, 5.0, 0}, 1.4, 2.0, 1, 0.6});

  // Trunk: flared at the foot, leaning a little, thinning toward the leader at the top.
  std::vector<Vec3> trunk;
  std::vector<double> trunkRadii;
  const double trunkTop = 9.0;
  for (int i = 0; i <= 9; ++i) {
    double t = i / 9.0;
    double y = trunkTop * t;
    trunk.push_back({0.35 * std::sin(t * 2.2), y, 0.25 * std::sin(t * 3.1 + 0.5) - 0.12});
    double flare = 0.28 * std::exp(-y * 2.2);
    trunkRadii.push_back(0.50 * (1 - 0.82 * t) + flare + (i == 9 ? -0.08 : 0.0));
  }
  sk.tubes.push_back({trunk, trunkRadii, 8, 2.0, 0.22, {kTrunk, kCrown, 3.5, 6.5}, false});

  // Boughs leave the trunk at rising heights, turning by the golden angle.
  struct BoughTip {
    Vec3 tip, outward;
    int bone;
    int twig;  // the tube that ends here, or -1
  };
  std::vector<BoughTip> tips, mids;
  for (int k = 0; k < kBoughs; ++k) {
    double height = 3.9 + 0.95 * k + rng.range(-0.25, 0.25);
    double azimuth = k * 2.39996 + rng.range(-0.2, 0.2);
    double elevation = (26 + 8 * k + rng.range(-5, 5)) * kPi / 180;
    double length = 5.2 - 0.45 * k + rng.range(-0.3, 0.3);
    double ts = height / trunkTop;
    Vec3 start = {0.35 * std::sin(ts * 2.2), height, 0.25 * std::sin(ts * 3.1 + 0.5) - 0.12};
    Vec3 outward = {std::cos(azimuth), 0, std::sin(azimuth)};
    Vec3 dir = outward * std::cos(elevation) + Vec3{0, std::sin(elevation), 0};
    std::vector<Vec3> path = bend(start, dir, length, 0.7, 4);
    std::vector<double> radii;
    for (int i = 0; i <= 4; ++i) radii.push_back(0.21 * (1 - i / 4.0) + 0.025);
    int bone = kFirstBough + k;
    static const char* names[kBoughs] = {"Bough0", "Bough1", "Bough2", "Bough3", "Bough4", "Bough5"};
    bones.push_back({names[k], kCrown, start, 2.5 + rng.range(0, 1.5), 3.0 + rng.range(0, 1.5),
                     1 + k % 2, rng.range(0, 2 * kPi)});
    sk.tubes.push_back({path, radii, 6, 1.0, 0.35, {bone, bone, 0, 0}, false});
    tips.push_back({path.back(), outward, bone, -1});
    mids.push_back({path[2], outward, bone, -1});
    // Two twigs from the outer half of the bough.
    for (int j = 0; j < 2; ++j) {
      Vec3 from = path[2 + j];
      double side = (j == 0 ? 1 : -1) * rng.range(0.6, 1.0);
      Vec3 sideways = {-outward.z * side, 0, outward.x * side};
      Vec3 twigDir = normalize(dir + sideways + Vec3{0, 0.4, 0});
      double twigLength = rng.range(1.5, 2.3);
      std::vector<Vec3> twig = bend(from, twigDir, twigLength, 0.3, 2);
      sk.tubes.push_back({twig, {0.08, 0.05, 0.02}, 4, 1.0, 0.35, {bone, bone, 0, 0}, true});
      tips.push_back({twig.back(), normalize(outward + sideways), bone, int(sk.tubes.size()) - 1});
    }
  }

  // Leaves: a cluster at every bough and twig end, and a crown cap around the leader.
  for (const BoughTip& t : tips) {
    sk.clusters.push_back(makeCluster(rng, t.tip, t.outward, 5, 1.0, t.bone));
    if (t.twig >= 0) sk.clusters.back().twigs.push_back(t.twig);
  }
  // Each of these sits by the first twig's foot, so the light model draws it on the cards
  // of that twig's cluster (tips hold three clusters per bough: bough end, twig, twig).
  for (size_t k = 0; k < mids.size(); ++k) {
    const BoughTip& t = mids[k];
    sk.clusters.push_back(makeCluster(rng, t.tip + Vec3{0, 0.5, 0}, t.outward, 3, 0.9, t.bone));
    sk.clusters.back().drawnWith = int(3 * k + 1);
  }
  Vec3 top = trunk.back();
  // The cap sits above the leader's tip, so the trunk never pokes out of the crown.
  sk.clusters.push_back(makeCluster(rng, top + Vec3{0, 1.0, 0}, {0, 1, 0}, 7, 0.9, kCrown));
  for (int k = 0; k < 3; ++k) {
    double a = k * 2.1 + 0.4;
    Vec3 out = {std::cos(a), 0.2, std::sin(a)};
    sk.clusters.push_back(makeCluster(rng, top + Vec3{0, -1.6, 0} + out * 1.3, out, 4, 0.8, kCrown));
  }
  return sk;
}

// Every tube and every leaf card as it is: the tree the light model is made from, kept as
// the reference its outline is tested against.
void buildFull(const Sketch& sk, Builder& b) {
  for (const Tube& t : sk.tubes)
    addTube(b, t.path, t.radii, t.sides, t.uRepeat, t.vScale, t.blend, false);
  for (const Cluster& c : sk.clusters)
    for (const Card& card : c.cards) addLeafCard(b, card);
}

// ---- the light model: fewer sides and rings on the bark, no twig tubes, and each leaf
// cluster drawn as two upright crossed cards whose texture is the cluster's own outline
// (leaves and twigs) seen square-on to that card.

constexpr int kBakedCell = 64;                     // texels per side of a baked cell
constexpr int kBakedCells = kBakedSize / kBakedCell;  // cells per atlas row

// Closest approach of the line p + n * s (n of unit length) to the segment a..b: the
// distance, where on the segment (0..1) and where on the line.
double lineToSegment(Vec3 p, Vec3 n, Vec3 a, Vec3 b, double* along, double* depth) {
  Vec3 w = a - p, d = b - a;
  Vec3 wf = w - n * dot(w, n), df = d - n * dot(d, n);
  double dd = dot(df, df);
  double t = dd > 1e-12 ? -dot(wf, df) / dd : 0.0;
  t = procgen::clamp01(t);
  Vec3 q = wf + df * t;
  *along = t;
  *depth = dot(a + d * t - p, n);
  return std::sqrt(dot(q, q));
}

// What the line through p along n meets first from the front: the colour of a leaf texel
// or a twig, or nothing (false).
bool traceCluster(const Sketch& sk, const Cluster& c, const procgen::Image& atlas, Vec3 p,
                  Vec3 n, uint8_t rgb[3]) {
  bool hit = false;
  double best = -1e30;
  for (const Card& card : c.cards) {
    double facing = dot(n, card.normal);
    if (std::fabs(facing) < 1e-6) continue;
    double s = dot(card.centre - p, card.normal) / facing;
    if (s <= best) continue;
    Vec3 q = p + n * s - card.centre;
    double x = dot(q, card.right) / card.half, y = dot(q, card.up) / card.half;
    if (std::fabs(x) >= 1 || std::fabs(y) >= 1) continue;
    double u = (card.cell % 2) * 0.5 + 0.004 + 0.492 * (x + 1) * 0.5;
    double v = (card.cell / 2) * 0.5 + 0.004 + 0.492 * (1 - y) * 0.5;
    int tx = std::min(atlas.width - 1, int(u * atlas.width));
    int ty = std::min(atlas.height - 1, int(v * atlas.height));
    const uint8_t* texel = atlas.at(tx, ty);
    if (texel[3] < 128) continue;
    best = s;
    hit = true;
    for (int k = 0; k < 3; ++k) rgb[k] = texel[k];
  }
  for (int ti : c.twigs) {
    const Tube& t = sk.tubes[size_t(ti)];
    for (size_t i = 0; i + 1 < t.path.size(); ++i) {
      double along, depth;
      double dist = lineToSegment(p, n, t.path[i], t.path[i + 1], &along, &depth);
      double radius = t.radii[i] + (t.radii[i + 1] - t.radii[i]) * along;
      if (dist < radius && depth > best) {
        best = depth;
        hit = true;
        rgb[0] = 48, rgb[1] = 44, rgb[2] = 40;
      }
    }
  }
  return hit;
}

// One upright card through the cluster's centre, facing `normal`, sized to the cluster's
// outline, with that outline baked into cell `cell` of the atlas.
void addBakedCard(const Sketch& sk, const Cluster& c, Vec3 normal, int cell,
                  const procgen::Image& clusterAtlas, procgen::Image& baked, Builder& b) {
  const Vec3 up = {0, 1, 0};
  const Vec3 right = cross(up, normal);
  // The outline's extent in the card's plane: every leaf card's corners and the twigs.
  double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
  auto extend = [&](Vec3 point, double margin) {
    Vec3 q = point - c.centre;
    double x = dot(q, right), y = dot(q, up);
    x0 = std::fmin(x0, x - margin), x1 = std::fmax(x1, x + margin);
    y0 = std::fmin(y0, y - margin), y1 = std::fmax(y1, y + margin);
  };
  for (const Card& card : c.cards)
    for (double sx : {-1.0, 1.0})
      for (double sy : {-1.0, 1.0}) extend(card.centre + card.right * (sx * card.half) + card.up * (sy * card.half), 0);
  for (int ti : c.twigs)
    for (size_t i = 0; i < sk.tubes[size_t(ti)].path.size(); ++i)
      extend(sk.tubes[size_t(ti)].path[i], sk.tubes[size_t(ti)].radii[i]);
  // Texture rectangle: the cell less half a texel on each side.
  const int cx = (cell % kBakedCells) * kBakedCell, cy = (cell / kBakedCells) * kBakedCell;
  const double inset = 0.5 / kBakedSize;
  double u0 = double(cx) / kBakedSize + inset, u1 = double(cx + kBakedCell) / kBakedSize - inset;
  double v0 = double(cy) / kBakedSize + inset, v1 = double(cy + kBakedCell) / kBakedSize - inset;
  // A border of a few texels keeps mipmaps of neighbouring cells apart.
  const double border = 3.0 / kBakedCell;
  Vec3 centre;
  double halfWidth = 0, halfHeight = 0;
  std::vector<uint8_t> texels(size_t(kBakedCell) * kBakedCell * 4);
  // Traces the rectangle x0..x1, y0..y1 of the card's plane into `texels`; returns the
  // extent of what it met.
  auto bake = [&](double& ox0, double& ox1, double& oy0, double& oy1) {
    halfWidth = (x1 - x0) * 0.5 / (1 - 2 * border), halfHeight = (y1 - y0) * 0.5 / (1 - 2 * border);
    centre = c.centre + right * ((x0 + x1) * 0.5) + up * ((y0 + y1) * 0.5);
    ox0 = oy0 = 1e30, ox1 = oy1 = -1e30;
    for (int ty = 0; ty < kBakedCell; ++ty)
      for (int tx = 0; tx < kBakedCell; ++tx) {
        // Four samples per texel; the texel is a leaf when at least two of them are.
        int hits = 0;
        uint8_t rgb[3] = {0, 0, 0}, first[3] = {0, 0, 0};
        double xs[2], ys[2];
        for (int sy = 0; sy < 2; ++sy)
          for (int sx = 0; sx < 2; ++sx) {
            double u = (cx + tx + 0.25 + 0.5 * sx) / kBakedSize;
            double v = (cy + ty + 0.25 + 0.5 * sy) / kBakedSize;
            double x = (u - u0) / (u1 - u0) * 2 - 1, y = 1 - (v - v0) / (v1 - v0) * 2;
            xs[sx] = x, ys[sy] = y;
            Vec3 p = centre + right * (x * halfWidth) + up * (y * halfHeight);
            if (traceCluster(sk, c, clusterAtlas, p, normal, rgb)) {
              if (hits == 0) std::copy(rgb, rgb + 3, first);
              ++hits;
            }
          }
        uint8_t* texel = &texels[(size_t(ty) * kBakedCell + tx) * 4];
        std::copy(first, first + 3, texel);
        texel[3] = hits >= 2 ? 255 : 0;
        if (hits < 2) continue;
        Vec3 offset = centre - c.centre;
        double bx = dot(offset, right), by = dot(offset, up);
        ox0 = std::fmin(ox0, bx + xs[0] * halfWidth), ox1 = std::fmax(ox1, bx + xs[1] * halfWidth);
        oy0 = std::fmin(oy0, by + ys[1] * halfHeight), oy1 = std::fmax(oy1, by + ys[0] * halfHeight);
      }
  };
  // Once over the leaf cards' whole squares, then again over just what shows, so the card
  // covers no more empty space than it must.
  double nx0, nx1, ny0, ny1;
  bake(nx0, nx1, ny0, ny1);
  if (nx0 < nx1 && ny0 < ny1) {
    x0 = nx0, x1 = nx1, y0 = ny0, y1 = ny1;
    bake(nx0, nx1, ny0, ny1);
  }
  for (int ty = 0; ty < kBakedCell; ++ty)
    for (int tx = 0; tx < kBakedCell; ++tx) {
      const uint8_t* from = &texels[(size_t(ty) * kBakedCell + tx) * 4];
      if (from[3]) std::copy(from, from + 4, baked.at(cx + tx, cy + ty));
    }
  addCard(b, centre, normal, right, up, halfWidth, halfHeight, u0, v0, u1, v1, c.bone);
}

// The items at the given indices.
template <typename T>
std::vector<T> pick(const std::vector<T>& items, const std::vector<int>& keep) {
  std::vector<T> out;
  for (int i : keep) out.push_back(items[size_t(i)]);
  return out;
}

// The bark shrunk into the atlas's last row of cells (opaque): one material and one
// texture for the whole tree, so the engine draws each tree in one call.
constexpr int kBarkCell = kBakedCells * (kBakedCells - 1);

void addBarkRow(procgen::Image& baked) {
  const procgen::Image bark = treetextures::makeBark();
  const int top = (kBarkCell / kBakedCells) * kBakedCell;
  for (int y = 0; y < kBakedCell; ++y)
    for (int x = 0; x < kBakedSize; ++x) {
      // Each texel averages the bark texels it covers (the bark repeats along the row).
      const int sx = bark.width / kBakedCell, sy = bark.height / kBakedCell;
      int sum[3] = {0, 0, 0};
      for (int j = 0; j < sy; ++j)
        for (int i = 0; i < sx; ++i) {
          const uint8_t* p = bark.at(((x % kBakedCell) * sx + i) % bark.width, y * sy + j);
          for (int k = 0; k < 3; ++k) sum[k] += p[k];
        }
      uint8_t* texel = baked.at(x, top + y);
      for (int k = 0; k < 3; ++k) texel[k] = uint8_t(sum[k] / (sx * sy));
      texel[3] = 255;
    }
}

void buildLight(const Sketch& sk, Builder& b, procgen::Image& baked) {
  const procgen::Image clusterAtlas = treetextures::makeLeaves();
  const double inset = 0.5 / kBakedSize;
  const double barkTop = double((kBarkCell / kBakedCells) * kBakedCell) / kBakedSize;
  const UvRect barkCell = {inset, barkTop + inset, double(kBakedCell) / kBakedSize - inset, 1.0 - inset};
  for (const Tube& t : sk.tubes) {
    if (t.twig) continue;  // twigs are drawn into their cluster's cards
    bool trunk = t.blend.lower == kTrunk;
    std::vector<int> keep = trunk ? std::vector<int>{0, 1, 3, 5, 7, 9} : std::vector<int>{0, 2, 4};
    addTube(b, pick(t.path, keep), pick(t.radii, keep), trunk ? 5 : 3, t.uRepeat,
            t.vScale, t.blend, true, &barkCell);
  }
  // Transparent texels keep the leaves' average colour, so filtering at the cut-out edges
  // does not draw dark fringes.
  for (int y = 0; y < baked.height; ++y)
    for (int x = 0; x < baked.width; ++x) {
      uint8_t* p = baked.at(x, y);
      p[0] = 30, p[1] = 64, p[2] = 62, p[3] = 0;
    }
  addBarkRow(baked);
  std::vector<Cluster> drawn = sk.clusters;
  for (const Cluster& c : sk.clusters)
    if (c.drawnWith >= 0) {
      std::vector<Card>& cards = drawn[size_t(c.drawnWith)].cards;
      cards.insert(cards.end(), c.cards.begin(), c.cards.end());
    }
  int cell = 0;
  for (const Cluster& c : drawn) {
    if (c.drawnWith >= 0) continue;
    Vec3 facing = {c.outward.x, 0, c.outward.z};
    if (dot(facing, facing) < 0.01) facing = {0.6, 0, 0.8};
    facing = normalize(facing);
    addBakedCard(sk, c, facing, cell++, clusterAtlas, baked, b);
    addBakedCard(sk, c, cross(Vec3{0, 1, 0}, facing), cell++, clusterAtlas, baked, b);
  }
}

}  // namespace

TreeModel makeTree(Detail detail, const char* barkTexture, const char* leafTexture) {
  Sketch sk = sketchTree();
  std::vector<Bone>& bones = sk.bones;
  TreeModel model;
  // The full tree's height sets the scale of both levels of detail.
  Builder full;
  buildFull(sk, full);
  double grown = 0;
  for (const Vertex& v : full.vertices) grown = std::fmax(grown, v.position.y);
  const double factor = kHeight / grown;

  Builder light;
  if (detail == Detail::kLight) {
    model.leaves = procgen::Image(kBakedSize, kBakedSize, 4);
    buildLight(sk, light, model.leaves);
  } else {
    model.leaves = treetextures::makeLeaves();
  }
  Builder& b = detail == Detail::kLight ? light : full;
  int barkFaces = 0;
  for (const Face& f : b.faces) barkFaces += f.material == kBark ? 1 : 0;

  // Scale the whole tree (and its bones) to its intended height.
  for (Vertex& v : b.vertices) v.position = v.position * factor;
  for (Bone& bone : bones) bone.pivot = bone.pivot * factor;
  double height = 0;
  for (const Vertex& v : b.vertices) height = std::fmax(height, v.position.y);
  TreeStats* stats = &model.stats;
  stats->vertices = int(b.vertices.size());
  stats->triangles = int(b.faces.size());
  stats->barkTriangles = barkFaces;
  stats->leafTriangles = int(b.faces.size()) - barkFaces;
  stats->bones = int(bones.size());
  stats->height = height;
  for (const Vertex& v : b.vertices) stats->weights += weightCount(v);

  // ---- the .x text ----
  std::string out;
  char line[512];
  out += "xof 0302txt 0032\n\n";
  out += "Frame Tree {\n FrameTransformMatrix {\n";
  writeMatrixTranslation(out, {0, 0, 0}, "  ");
  out += " }\n";
  // Frames nest as the bones do: Trunk > Crown > Bough*. Each frame's matrix is its
  // pivot relative to its parent's.
  std::string indent = " ";
  auto openFrame = [&](int i) {
    const Bone& bone = bones[size_t(i)];
    Vec3 rel = bone.parent < 0 ? bone.pivot : bone.pivot - bones[size_t(bone.parent)].pivot;
    out += indent + "Frame " + bone.name + " {\n" + indent + " FrameTransformMatrix {\n";
    writeMatrixTranslation(out, rel, (indent + "  ").c_str());
    out += indent + " }\n";
  };
  openFrame(kTrunk);
  indent = "  ";
  openFrame(kCrown);
  indent = "   ";
  for (int k = 0; k < kBoughs; ++k) {
    openFrame(kFirstBough + k);
    out += indent + "}\n";
  }
  out += "  }\n }\n";

  out += " Mesh TreeMesh {\n";
  std::snprintf(line, sizeof line, "  %d;\n", int(b.vertices.size()));
  out += line;
  for (size_t i = 0; i < b.vertices.size(); ++i) {
    const Vec3& p = b.vertices[i].position;
    std::snprintf(line, sizeof line, "  %.5f;%.5f;%.5f;%s\n", p.x, p.y, p.z,
                  i + 1 < b.vertices.size() ? "," : ";");
    out += line;
  }
  std::snprintf(line, sizeof line, "  %d;\n", int(b.faces.size()));
  out += line;
  for (size_t i = 0; i < b.faces.size(); ++i) {
    std::snprintf(line, sizeof line, "  3;%d,%d,%d;%s\n", b.faces[i].a, b.faces[i].b, b.faces[i].c,
                  i + 1 < b.faces.size() ? "," : ";");
    out += line;
  }

  out += "  MeshNormals {\n";
  std::snprintf(line, sizeof line, "   %d;\n", int(b.vertices.size()));
  out += line;
  for (size_t i = 0; i < b.vertices.size(); ++i) {
    const Vec3& n = b.vertices[i].normal;
    std::snprintf(line, sizeof line, "   %.5f;%.5f;%.5f;%s\n", n.x, n.y, n.z,
                  i + 1 < b.vertices.size() ? "," : ";");
    out += line;
  }
  std::snprintf(line, sizeof line, "   %d;\n", int(b.faces.size()));
  out += line;
  for (size_t i = 0; i < b.faces.size(); ++i) {
    std::snprintf(line, sizeof line, "   3;%d,%d,%d;%s\n", b.faces[i].a, b.faces[i].b,
                  b.faces[i].c, i + 1 < b.faces.size() ? "," : ";");
    out += line;
  }
  out += "  }\n";

  out += "  MeshTextureCoords {\n";
  std::snprintf(line, sizeof line, "   %d;\n", int(b.vertices.size()));
  out += line;
  for (size_t i = 0; i < b.vertices.size(); ++i) {
    std::snprintf(line, sizeof line, "   %.5f;%.5f;%s\n", b.vertices[i].u, b.vertices[i].v,
                  i + 1 < b.vertices.size() ? "," : ";");
    out += line;
  }
  out += "  }\n";

  // Diffuse stays white: the engine turns it into the vertex colour. A faint emissive
  // term keeps the silhouettes from sinking into pure black under the dim ambient light.
  const bool oneMaterial = detail == Detail::kLight;
  out += oneMaterial ? "  MeshMaterialList {\n   1;\n" : "  MeshMaterialList {\n   2;\n";
  std::snprintf(line, sizeof line, "   %d;\n", int(b.faces.size()));
  out += line;
  for (size_t i = 0; i < b.faces.size(); ++i) {
    std::snprintf(line, sizeof line, "   %d%s\n", oneMaterial ? 0 : int(b.faces[i].material),
                  i + 1 < b.faces.size() ? "," : ";");
    out += line;
  }
  auto material = [&](const char* name, const char* texture, double er, double eg, double eb) {
    std::snprintf(line, sizeof line,
                  "   Material %s {\n    1.000000;1.000000;1.000000;1.000000;;\n    0.000000;\n"
                  "    0.000000;0.000000;0.000000;;\n    %.6f;%.6f;%.6f;;\n"
                  "    TextureFilename {\n     \"%s\";\n    }\n   }\n",
                  name, er, eg, eb, texture);
    out += line;
  };
  if (oneMaterial) {
    material("Tree", leafTexture, kLeafEmissive[0], kLeafEmissive[1], kLeafEmissive[2]);
  } else {
    material("Bark", barkTexture, kBarkEmissive[0], kBarkEmissive[1], kBarkEmissive[2]);
    material("Leaves", leafTexture, kLeafEmissive[0], kLeafEmissive[1], kLeafEmissive[2]);
  }
  out += "  }\n";

  // Skin: one weight list per bone, with the inverse of the bone's bind position.
  std::vector<std::vector<std::pair<int, double>>> weights(bones.size());
  for (size_t i = 0; i < b.vertices.size(); ++i) {
    const Vertex& v = b.vertices[i];
    for (int k = 0; k < 2; ++k)
      if (v.weight[k] > 0) weights[size_t(v.bone[k])].push_back({int(i), v.weight[k]});
  }
  int usedBones = 0;
  for (const auto& w : weights) usedBones += w.empty() ? 0 : 1;
  int mostWeights = 1;
  for (const Vertex& v : b.vertices) mostWeights = std::max(mostWeights, weightCount(v));
  std::snprintf(line, sizeof line, "  XSkinMeshHeader {\n   %d;\n   %d;\n   %d;\n  }\n",
                mostWeights, 3 * mostWeights, usedBones);
  out += line;
  for (size_t bi = 0; bi < bones.size(); ++bi) {
    const auto& w = weights[bi];
    if (w.empty()) continue;
    std::snprintf(line, sizeof line, "  SkinWeights {\n   \"%s\";\n   %d;\n", bones[bi].name,
                  int(w.size()));
    out += line;
    for (size_t i = 0; i < w.size(); ++i) {
      std::snprintf(line, sizeof line, "   %d%s\n", w[i].first, i + 1 < w.size() ? "," : ";");
      out += line;
    }
    for (size_t i = 0; i < w.size(); ++i) {
      std::snprintf(line, sizeof line, "   %.6f%s\n", w[i].second, i + 1 < w.size() ? "," : ";");
      out += line;
    }
    writeMatrixTranslation(out, bones[bi].pivot * -1.0, "   ");
    out += "  }\n";
  }
  out += " }\n}\n\n";

  // The sway: rotation keys on every frame and constant position keys (the bind
  // translation), which the loader needs to keep each bone where it belongs.
  out += "AnimationSet Sway {\n";
  for (const Bone& bone : bones) {
    Vec3 rel = bone.parent < 0 ? bone.pivot : bone.pivot - bones[size_t(bone.parent)].pivot;
    out += " Animation {\n  {" + std::string(bone.name) + "}\n";
    std::snprintf(line, sizeof line, "  AnimationKey {\n   0;\n   %d;\n", kLastFrame + 1);
    out += line;
    for (int t = 0; t <= kLastFrame; ++t) {
      double q[4];
      swayQuaternion(bone, t, q);
      std::snprintf(line, sizeof line, "   %d;4;%.6f,%.6f,%.6f,%.6f;;%s\n", t, q[0], q[1], q[2],
                    q[3], t < kLastFrame ? "," : ";");
      out += line;
    }
    out += "  }\n";
    std::snprintf(line, sizeof line,
                  "  AnimationKey {\n   2;\n   2;\n   0;3;%.6f,%.6f,%.6f;;,\n   %d;3;%.6f,%.6f,%.6f;;;\n  }\n",
                  rel.x, rel.y, rel.z, kLastFrame, rel.x, rel.y, rel.z);
    out += line;
    out += " }\n";
  }
  out += "}\n";
  model.x = out;
  return model;
}

}  // namespace treemodel
