// The swaying tree: a skinned mesh with a small bone hierarchy, written as a DirectX
// text .x file (trunk and boughs on the bark texture, leaf cards on the leaf atlas).
#pragma once

#include <string>

namespace treemodel {

// Keys run 0..60, so the engine counts 60 frames; the poses at 59 and 60 equal the pose at 0.
constexpr int kLastFrame = 60;

struct TreeStats {
  int vertices = 0;
  int triangles = 0;
  int barkTriangles = 0;
  int leafTriangles = 0;
  int bones = 0;
  double height = 0;
};

// The whole .x file; the texture names are relative to the model's own directory.
std::string makeTreeX(const char* barkTexture, const char* leafTexture, TreeStats* stats);

}  // namespace treemodel
