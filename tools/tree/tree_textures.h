// The tree's textures: dark bark and alpha-tested leaf clusters.
#pragma once

#include "tools/images/procgen.h"

namespace treetextures {

constexpr int kBarkSize = 256;
constexpr int kLeafSize = 256;  // a 2 x 2 atlas of four different leaf clusters

procgen::Image makeBark();
procgen::Image makeLeaves();

}  // namespace treetextures
