// The generated data files: they load in the engine the way the scene uses them, the
// images have the properties the scene relies on (wrap-around tiling, seamless sky box,
// a moon disc on black), the tree is an animated skinned mesh with a seamless loop, and
// the generators make the same bytes on every run.
#include <gtest/gtest.h>
#include <irrlicht.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/assets/png_read.h"

using namespace irr;

namespace {

const std::string kDataDir = LUNMERE_TEST_DATA_DIR;

std::string dataPath(const std::string& name) { return kDataDir + "/" + name; }

RgbaImage load(const std::string& name) {
  RgbaImage image;
  EXPECT_TRUE(readPng(dataPath(name), &image)) << name;
  return image;
}

// Mean absolute channel difference between pixel columns (or rows) a and b.
double lineDifference(const RgbaImage& im, bool columns, int a, int b) {
  double sum = 0;
  int n = columns ? im.height : im.width;
  for (int i = 0; i < n; ++i) {
    const uint8_t* p = columns ? im.at(a, i) : im.at(i, a);
    const uint8_t* q = columns ? im.at(b, i) : im.at(i, b);
    for (int c = 0; c < 3; ++c) sum += std::abs(int(p[c]) - int(q[c]));
  }
  return sum / (n * 3);
}

// How much the wrap-around edge differs compared with ordinary neighbouring lines: about
// 1 for an image that tiles, much more where the edge is a seam.
double seamRatio(const RgbaImage& im, bool columns) {
  int n = columns ? im.width : im.height;
  double interior = 0;
  int samples = 0;
  for (int i = 0; i + 1 < n; i += 7, ++samples) interior += lineDifference(im, columns, i, i + 1);
  interior /= samples;
  return lineDifference(im, columns, n - 1, 0) / (interior + 0.05);
}

RgbaImage gradientFixture() {
  RgbaImage im;
  im.width = im.height = 64;
  im.pixels.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = &im.pixels[(size_t(y) * 64 + x) * 4];
      p[0] = p[1] = p[2] = uint8_t(x * 3 + y);
      p[3] = 255;
    }
  return im;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An engine with the null driver, working in the data directory like the saver does.
class EngineInDataDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    ASSERT_EQ(chdir(kDataDir.c_str()), 0) << kDataDir;
    device = createDevice(video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    device->getLogger()->setLogLevel(ELL_WARNING);
  }
  void TearDown() override {
    if (device) device->drop();
    EXPECT_EQ(chdir(oldDir), 0);
  }
  char oldDir[4096] = {};
  IrrlichtDevice* device = nullptr;
};

}  // namespace

TEST(SeamRatio, TellsATilingImageFromOneWithASeam) {
  RgbaImage im = gradientFixture();
  EXPECT_GT(seamRatio(im, true), 20.0);
  EXPECT_GT(seamRatio(im, false), 20.0);
}

TEST_F(EngineInDataDir, ImagesLoadWithTheirSizes) {
  struct Case {
    const char* file;
    u32 size;
    video::ECOLOR_FORMAT format;
  } cases[] = {
      {"map/top.png", 512, video::ECF_R8G8B8},         {"map/left.png", 512, video::ECF_R8G8B8},
      {"map/cloud1.png", 512, video::ECF_R8G8B8},      {"map/cloud2.png", 512, video::ECF_R8G8B8},
      {"map/stars.png", 512, video::ECF_R8G8B8},       {"map/moon1.png", 256, video::ECF_R8G8B8},
      {"models/tree_leaves.png", 512, video::ECF_A8R8G8B8},
  };
  video::IVideoDriver* driver = device->getVideoDriver();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_NE(driver->getTexture(c.file), nullptr);
    video::IImage* image = driver->createImageFromFile(c.file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getDimension(), core::dimension2du(c.size, c.size));
    EXPECT_EQ(image->getColorFormat(), c.format);
    image->drop();
  }
}

TEST_F(EngineInDataDir, TreeIsASkinnedMeshWithALoopOfAtLeast60Frames) {
  scene::IAnimatedMesh* mesh = device->getSceneManager()->getMesh("models/tree1.x");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->getMeshType(), scene::EAMT_SKINNED);
  scene::ISkinnedMesh* skinned = static_cast<scene::ISkinnedMesh*>(mesh);
  EXPECT_GE(skinned->getJointCount(), 3u);
  EXPECT_GE(mesh->getFrameCount(), 60u);

  // Triangles within what 48 trees per frame can afford; base on the ground, 10-14 high.
  scene::IMesh* still = mesh->getMesh(0);
  u32 triangles = 0;
  for (u32 b = 0; b < still->getMeshBufferCount(); ++b)
    triangles += still->getMeshBuffer(b)->getIndexCount() / 3;
  EXPECT_GE(triangles, 200u);
  EXPECT_LE(triangles, 2000u);
  // The engine skins on the CPU at a cost per weight: one weight per vertex.
  u32 vertices = 0, weights = 0;
  for (u32 b = 0; b < still->getMeshBufferCount(); ++b) vertices += still->getMeshBuffer(b)->getVertexCount();
  const core::array<scene::ISkinnedMesh::SJoint*>& joints = skinned->getAllJoints();
  for (u32 j = 0; j < joints.size(); ++j) weights += joints[j]->Weights.size();
  EXPECT_EQ(weights, vertices);
  core::aabbox3df box = still->getBoundingBox();
  EXPECT_NEAR(box.MinEdge.Y, 0.0f, 0.3f);
  EXPECT_GE(box.MaxEdge.Y, 10.0f);
  EXPECT_LE(box.MaxEdge.Y, 14.0f);
}

TEST_F(EngineInDataDir, TreeMaterialsFindTheirTexturesAndLeavesHaveCutOutAlpha) {
  scene::IAnimatedMesh* mesh = device->getSceneManager()->getMesh("models/tree1.x");
  ASSERT_NE(mesh, nullptr);
  scene::IMesh* still = mesh->getMesh(0);
  video::IVideoDriver* driver = device->getVideoDriver();
  // One material (bark and leaves share one atlas), so the engine draws a tree in one
  // call. It is drawn alpha-tested, so its texture has an alpha channel that cuts out the
  // leaf shapes (only 0 and 255) and keeps the bark opaque.
  EXPECT_EQ(still->getMeshBufferCount(), 1u);
  int cutOut = 0;
  for (u32 b = 0; b < still->getMeshBufferCount(); ++b) {
    const video::SMaterial& m = still->getMeshBuffer(b)->getMaterial();
    EXPECT_EQ(m.DiffuseColor, video::SColor(255, 255, 255, 255));
    video::ITexture* texture = m.getTexture(0);
    ASSERT_NE(texture, nullptr) << "material " << b << " has no texture";
    // The loader found the file next to the model, not by chance in the working directory.
    std::string name = texture->getName().getPath().c_str();
    EXPECT_NE(name.find("models/tree_"), std::string::npos) << name;
    video::IImage* image = driver->createImageFromFile(texture->getName().getPath());
    ASSERT_NE(image, nullptr) << name;
    EXPECT_EQ(image->getColorFormat(), video::ECF_A8R8G8B8) << name;
    u32 clear = 0, solid = 0, between = 0;
    core::dimension2du size = image->getDimension();
    for (u32 y = 0; y < size.Height; ++y)
      for (u32 x = 0; x < size.Width; ++x) {
        u32 a = image->getPixel(x, y).getAlpha();
        (a == 0 ? clear : a == 255 ? solid : between)++;
      }
    EXPECT_EQ(between, 0u) << name;
    if (clear > size.getArea() / 10 && solid > size.getArea() / 4) ++cutOut;
    image->drop();
  }
  EXPECT_EQ(cutOut, 1);
}

// Vertex positions of the skinned tree at one frame.
static std::vector<core::vector3df> poseAt(scene::IAnimatedMesh* mesh, s32 frame) {
  std::vector<core::vector3df> positions;
  scene::IMesh* m = mesh->getMesh(frame);
  for (u32 b = 0; b < m->getMeshBufferCount(); ++b) {
    scene::IMeshBuffer* buffer = m->getMeshBuffer(b);
    for (u32 i = 0; i < buffer->getVertexCount(); ++i) positions.push_back(buffer->getPosition(i));
  }
  return positions;
}

static float largestMove(const std::vector<core::vector3df>& a, const std::vector<core::vector3df>& b) {
  float largest = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) largest = std::fmax(largest, a[i].getDistanceFrom(b[i]));
  return largest;
}

TEST_F(EngineInDataDir, TreeSwaysAndItsLastFrameMatchesTheFirst) {
  scene::IAnimatedMesh* mesh = device->getSceneManager()->getMesh("models/tree1.x");
  ASSERT_NE(mesh, nullptr);
  s32 last = s32(mesh->getFrameCount());
  std::vector<core::vector3df> first = poseAt(mesh, 0);
  std::vector<core::vector3df> middle = poseAt(mesh, last / 4);
  ASSERT_FALSE(first.empty());
  // A node plays frames 0 to count - 1 and jumps back to 0: both the end of that loop and
  // the mesh's last frame must show the first pose.
  for (s32 end : {last - 1, last}) {
    std::vector<core::vector3df> pose = poseAt(mesh, end);
    ASSERT_EQ(first.size(), pose.size());
    EXPECT_LT(largestMove(first, pose), 0.01f) << "frame " << end;
  }
  scene::IAnimatedMeshSceneNode* node = device->getSceneManager()->addAnimatedMeshSceneNode(mesh);
  EXPECT_EQ(node->getEndFrame(), last - 1);
  // The crown moves visibly but gently, and the foot of the trunk stays put.
  float sway = largestMove(first, middle);
  EXPECT_GT(sway, 0.15f);
  EXPECT_LT(sway, 2.0f);
  for (size_t i = 0; i < first.size(); ++i)
    if (first[i].Y < 0.5f) {
      EXPECT_LT(first[i].getDistanceFrom(middle[i]), 0.05f) << "vertex " << i;
    }
  // Bind pose kept: no bone collapses to the origin when animated.
  EXPECT_GT(mesh->getMesh(last / 2)->getBoundingBox().MaxEdge.Y, 10.0f);
}

TEST(CloudAndStarImages, TileWithoutSeams) {
  for (const char* name : {"map/cloud1.png", "map/cloud2.png", "map/stars.png"}) {
    SCOPED_TRACE(name);
    RgbaImage im = load(name);
    ASSERT_EQ(im.width, 512);
    EXPECT_LT(seamRatio(im, true), 2.0);
    EXPECT_LT(seamRatio(im, false), 2.0);
  }
}

TEST(CloudImages, AreSoftDimAndDifferentFromEachOther) {
  RgbaImage a = load("map/cloud1.png"), b = load("map/cloud2.png");
  ASSERT_EQ(a.pixels.size(), b.pixels.size());
  for (const RgbaImage* im : {&a, &b}) {
    int black = 0, peak = 0, warm = 0;
    for (int y = 0; y < im->height; ++y)
      for (int x = 0; x < im->width; ++x) {
        const uint8_t* p = im->at(x, y);
        black += (p[0] + p[1] + p[2] == 0);
        peak = std::max(peak, int(p[2]));
        warm += p[0] > p[2];
      }
    EXPECT_EQ(warm, 0);  // moonlit blue-grey throughout
    EXPECT_GT(black, im->width * im->height / 5);  // clear sky between clouds
    EXPECT_GT(peak, 40);
    EXPECT_LT(peak, 160);  // added over the sky: never glaring
  }
  // Different shapes: where either layer has a cloud, mostly only one of them does.
  int either = 0, both = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      bool ca = a.at(x, y)[2] > 12, cb = b.at(x, y)[2] > 12;
      either += ca || cb;
      both += ca && cb;
    }
  EXPECT_LT(both, either / 3);
}

TEST(SkyBoxImages, FacesMeetWithoutSeamsAndFadeIntoTheFog) {
  RgbaImage top = load("map/top.png"), side = load("map/left.png");
  ASSERT_EQ(top.width, side.width);
  const int n = top.width;
  // The side face tiles with itself: its left and right columns are the same.
  EXPECT_EQ(lineDifference(side, true, 0, n - 1), 0.0);
  // Every border of the top face matches the side's top row, in either direction.
  for (int t = 0; t < n; ++t) {
    const uint8_t* edge = side.at(t, 0);
    const uint8_t* border[4] = {top.at(t, 0), top.at(t, n - 1), top.at(0, t), top.at(n - 1, t)};
    for (const uint8_t* p : border)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(p[c], edge[c]) << "t=" << t;
  }
  // The bottom edge of the side faces is the fog colour (0, 20, 30).
  for (int x = 0; x < n; x += 31) {
    const uint8_t* p = side.at(x, n - 1);
    EXPECT_NEAR(p[0], 0, 1);
    EXPECT_NEAR(p[1], 20, 1);
    EXPECT_NEAR(p[2], 30, 1);
  }
  // Toward the zenith the sky is blue, not green.
  const uint8_t* zenith = top.at(n / 2, n / 2);
  EXPECT_GT(zenith[2], zenith[1]);
  EXPECT_GT(zenith[2], 15);
}

TEST(MoonImage, IsABrightRoundDiscOnBlack) {
  RgbaImage moon = load("map/moon1.png");
  ASSERT_EQ(moon.width, 256);
  ASSERT_EQ(moon.height, 256);
  double c = 128;
  int minX = 256, maxX = -1, minY = 256, maxY = -1, lit = 0, dark = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const uint8_t* p = moon.at(x, y);
      int v = std::max({p[0], p[1], p[2]});
      double r = std::hypot(x + 0.5 - c, y + 0.5 - c);
      if (r > 127) {
        EXPECT_EQ(v, 0) << x << "," << y;  // the square around the disc is black
      }
      if (v > 60) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        ++lit;
      }
      if (r < 90 && v < 60) ++dark;
    }
  // Round and centred, with room to spare, and fully lit inside.
  int w = maxX - minX + 1, h = maxY - minY + 1;
  EXPECT_NEAR(w, h, 2);
  EXPECT_NEAR((minX + maxX) / 2.0, 127.5, 2);
  EXPECT_NEAR((minY + maxY) / 2.0, 127.5, 2);
  EXPECT_GT(w, 180);
  EXPECT_LT(w, 250);
  EXPECT_NEAR(lit, 3.14159 * w * h / 4, 0.03 * w * h);
  EXPECT_EQ(dark, 0);
  // Antialiased: the limb has in-between values, and maria make the disc uneven.
  int limb = 0;
  for (int x = 0; x < 256; ++x) {
    int v = moon.at(x, 128)[1];
    limb += (v > 4 && v < 60);
  }
  EXPECT_GE(limb, 2);
}

static int run(const std::string& command) { return std::system(command.c_str()); }

TEST(Generators, MakeTheSameBytesOnEveryRun) {
  char templ[] = "/tmp/lunmere-assets-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  std::string root = templ;
  for (const char* run_dir : {"/a", "/b"}) {
    ASSERT_EQ(run(std::string(LUNMERE_GEN_IMAGES) + " " + root + run_dir), 0);
    ASSERT_EQ(run(std::string(LUNMERE_GEN_TREE) + " " + root + run_dir), 0);
  }
  for (const char* name : {"map/top.png", "map/left.png", "map/cloud1.png", "map/cloud2.png",
                           "map/stars.png", "map/moon1.png", "models/tree1.x",
                           "models/tree_leaves.png"}) {
    SCOPED_TRACE(name);
    std::string a = fileBytes(root + "/a/" + name), b = fileBytes(root + "/b/" + name);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, fileBytes(dataPath(name)));  // and the build's copy is the current one
  }
  run("rm -rf " + root);
}

TEST(Generators, FailOnAnUnwritableDirectory) {
  EXPECT_NE(run(std::string(LUNMERE_GEN_IMAGES) + " /proc/lunmere 2>/dev/null"), 0);
  EXPECT_NE(run(std::string(LUNMERE_GEN_TREE) + " /proc/lunmere 2>/dev/null"), 0);
  EXPECT_NE(run(std::string(LUNMERE_GEN_TREE) + " 2>/dev/null"), 0);
}
