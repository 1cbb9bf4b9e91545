#include "tools/tree/tree_model.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/images/procgen.h"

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
void addTube(Builder& b, const std::vector<Vec3>& path, const std::vector<double>& radii,
             int sides, double uRepeat, double vScale, const BoneBlend& blend) {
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

// A leaf card: a square centred at `centre`, showing one cell of the 2 x 2 leaf atlas,
// drawn from both sides.
void addLeafCard(Builder& b, Vec3 centre, Vec3 normal, double spin, double size, int cell,
                 int bone) {
  normal = normalize(normal);
  Vec3 t = normalize(cross(normal, std::fabs(normal.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0}));
  Vec3 s = cross(normal, t);
  Vec3 right = t * std::cos(spin) + s * std::sin(spin);
  Vec3 up = s * std::cos(spin) - t * std::sin(spin);
  double h = size * 0.5;
  // A small inset keeps filtering inside the cell.
  double u0 = (cell % 2) * 0.5 + 0.004, u1 = u0 + 0.492;
  double v0 = (cell / 2) * 0.5 + 0.004, v1 = v0 + 0.492;
  int i0 = b.add(centre - right * h + up * h, normal, u0, v0, bone, bone, 0);
  int i1 = b.add(centre + right * h + up * h, normal, u1, v0, bone, bone, 0);
  int i2 = b.add(centre + right * h - up * h, normal, u1, v1, bone, bone, 0);
  int i3 = b.add(centre - right * h - up * h, normal, u0, v1, bone, bone, 0);
  b.triangle(i0, i1, i2, kLeaves);
  b.triangle(i0, i2, i3, kLeaves);
  b.triangle(i0, i2, i1, kLeaves);
  b.triangle(i0, i3, i2, kLeaves);
}

void addLeafCluster(Builder& b, procgen::Rng& rng, Vec3 centre, Vec3 outward, int cards,
                    double spread, int bone) {
  for (int i = 0; i < cards; ++i) {
    Vec3 offset = {rng.range(-1, 1), rng.range(-0.6, 0.8), rng.range(-1, 1)};
    Vec3 p = centre + offset * spread;
    // Cards face mostly outward and upward, with enough spread that the cluster looks full
    // from every side.
    Vec3 n = normalize(outward * 0.6 + Vec3{rng.range(-1, 1), rng.range(-0.3, 1), rng.range(-1, 1)});
    addLeafCard(b, p, n, rng.range(0, 2 * kPi), rng.range(2.6, 3.6), rng.below(4), bone);
  }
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

}  // namespace

std::string makeTreeX(const char* barkTexture, const char* leafTexture, TreeStats* stats) {
  procgen::Rng rng(0x7EE1);
  Builder b;
  std::vector<Bone> bones;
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
  addTube(b, trunk, trunkRadii, 8, 2.0, 0.22, {kTrunk, kCrown, 3.5, 6.5});

  // Boughs leave the trunk at rising heights, turning by the golden angle.
  struct BoughTip {
    Vec3 tip, outward;
    int bone;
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
    addTube(b, path, radii, 6, 1.0, 0.35, {bone, bone, 0, 0});
    tips.push_back({path.back(), outward, bone});
    mids.push_back({path[2], outward, bone});
    // Two twigs from the outer half of the bough.
    for (int j = 0; j < 2; ++j) {
      Vec3 from = path[2 + j];
      double side = (j == 0 ? 1 : -1) * rng.range(0.6, 1.0);
      Vec3 sideways = {-outward.z * side, 0, outward.x * side};
      Vec3 twigDir = normalize(dir + sideways + Vec3{0, 0.4, 0});
      double twigLength = rng.range(1.5, 2.3);
      std::vector<Vec3> twig = bend(from, twigDir, twigLength, 0.3, 2);
      addTube(b, twig, {0.08, 0.05, 0.02}, 4, 1.0, 0.35, {bone, bone, 0, 0});
      tips.push_back({twig.back(), normalize(outward + sideways), bone});
    }
  }
  const int barkFaces = int(b.faces.size());

  // Leaves: a cluster at every bough and twig end, and a crown cap around the leader.
  for (const BoughTip& t : tips) addLeafCluster(b, rng, t.tip, t.outward, 5, 1.0, t.bone);
  for (const BoughTip& t : mids) addLeafCluster(b, rng, t.tip + Vec3{0, 0.5, 0}, t.outward, 3, 0.9, t.bone);
  Vec3 top = trunk.back();
  // The cap sits above the leader's tip, so the trunk never pokes out of the crown.
  addLeafCluster(b, rng, top + Vec3{0, 1.0, 0}, {0, 1, 0}, 7, 0.9, kCrown);
  for (int k = 0; k < 3; ++k) {
    double a = k * 2.1 + 0.4;
    Vec3 out = {std::cos(a), 0.2, std::sin(a)};
    addLeafCluster(b, rng, top + Vec3{0, -1.6, 0} + out * 1.3, out, 4, 0.8, kCrown);
  }

  // Scale the whole tree (and its bones) to its intended height.
  double grown = 0;
  for (const Vertex& v : b.vertices) grown = std::fmax(grown, v.position.y);
  const double factor = kHeight / grown;
  for (Vertex& v : b.vertices) v.position = v.position * factor;
  for (Bone& bone : bones) bone.pivot = bone.pivot * factor;
  double height = 0;
  for (const Vertex& v : b.vertices) height = std::fmax(height, v.position.y);
  if (stats) {
    stats->vertices = int(b.vertices.size());
    stats->triangles = int(b.faces.size());
    stats->barkTriangles = barkFaces;
    stats->leafTriangles = int(b.faces.size()) - barkFaces;
    stats->bones = int(bones.size());
    stats->height = height;
  }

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
  out += "  MeshMaterialList {\n   2;\n";
  std::snprintf(line, sizeof line, "   %d;\n", int(b.faces.size()));
  out += line;
  for (size_t i = 0; i < b.faces.size(); ++i) {
    std::snprintf(line, sizeof line, "   %d%s\n", int(b.faces[i].material),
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
  material("Bark", barkTexture, kBarkEmissive[0], kBarkEmissive[1], kBarkEmissive[2]);
  material("Leaves", leafTexture, kLeafEmissive[0], kLeafEmissive[1], kLeafEmissive[2]);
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
  std::snprintf(line, sizeof line, "  XSkinMeshHeader {\n   2;\n   6;\n   %d;\n  }\n", usedBones);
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
  return out;
}

}  // namespace treemodel
