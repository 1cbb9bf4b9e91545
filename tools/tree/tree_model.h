// The swaying tree: a skinned mesh with a small bone hierarchy, written as a DirectX
// text .x file (trunk and boughs on the bark texture, leaf cards on the leaf atlas).
#pragma once

#include <string>

#include "tools/images/procgen.h"

namespace treemodel {

// Keys run 0..60, so the engine counts 60 frames; the poses at 59 and 60 equal the pose at 0.
constexpr int kLastFrame = 60;

// Side of the light model's leaf atlas: one 64-texel cell per leaf card.
constexpr int kBakedSize = 512;

struct TreeStats {
  int vertices = 0;
  int triangles = 0;
  int barkTriangles = 0;
  int leafTriangles = 0;
  int bones = 0;
  int weights = 0;  // skin weights over all vertices
  double height = 0;
};

// kLight is the model the scene draws: the full tree's outline with a fraction of its
// triangles, vertices and skin weights. kFull is every leaf card and tube of that tree;
// it serves as the reference the light model's outline is tested against.
enum class Detail { kLight, kFull };

struct TreeModel {
  std::string x;  // the whole .x file; texture names relative to the model's directory
  procgen::Image leaves{0, 0, 4};
  TreeStats stats;
};

TreeModel makeTree(Detail detail, const char* barkTexture, const char* leafTexture);

}  // namespace treemodel
