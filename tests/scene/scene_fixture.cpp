/*
 * Builds temporary data directories for the scene tests and a null-driver device that runs inside
 * one of them. makeTempDirectory records every folder it makes, and a global test environment
 * deletes them all after the last test. completeDataDirectory fills one folder once per process
 * with small PNG images written by the engine and the fixture tree model. corruptDataDirectory
 * derives a second folder from it, with truncated images and a junk model. NullScene moves the
 * working directory into a data folder, starts a null device and wires it into sceneState; its
 * destructor undoes all three in reverse.
 */
#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only appended to by makeTempDirectory and read once, at the end of the whole run.
std::vector<std::string> madeDirectories;

// Removes every directory the tests made, once all of them have run.
class RemoveMadeDirectories : public ::testing::Environment {
public:
    // The error_code overload makes a failed removal silent instead of throwing while the test
    // program shuts down.
    void TearDown() override
    {
        std::error_code ignored;
        for (const std::string& directory : madeDirectories)
            std::filesystem::remove_all(directory, ignored);
    }
};
::testing::Environment* const removeMadeDirectories =
    ::testing::AddGlobalTestEnvironment(new RemoveMadeDirectories);

// The writer and the corrupter both walk this list, so the two directories hold exactly the same
// image paths.
const char* const imageNames[] = {"map/top.png",    "map/left.png",  "map/cloud1.png",
                                  "map/cloud2.png", "map/stars.png", "map/moon1.png"};

void copyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    // Streams the whole source in binary mode, so the model's bytes reach the copy unchanged.
    out << in.rdbuf();
}

void makeDataFolders(const std::string& root)
{
    // A failure here is not checked; images and the model can only be written once both folders
    // exist.
    mkdir((root + "/map").c_str(), 0755);
    mkdir((root + "/models").c_str(), 0755);
}

// Writes each image as a small real PNG through the engine's own writer.
void writeImages(const std::string& root)
{
    // Uses a short-lived device of its own, dropped at the end. The engine chooses the writer from
    // the .png extension, so one 8x8 image becomes six real PNG files.
    irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    irr::video::IImage* image =
        driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(8, 8));
    image->fill(irr::video::SColor(255, 40, 60, 90));
    for (const char* name : imageNames)
        driver->writeImageToFile(image, (root + "/" + name).c_str());
    image->drop();
    device->drop();
}

} // namespace

std::string makeTempDirectory()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lunmere-scene-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. On failure the caller gets an empty path, and nothing
    // is recorded for removal.
    if (!mkdtemp(&pattern[0]))
        return std::string();
    madeDirectories.push_back(pattern);
    return pattern;
}

std::string completeDataDirectory()
{
    // Built on the first call only; every later call returns the same folder.
    static std::string root;
    if (root.empty()) {
        root = makeTempDirectory();
        makeDataFolders(root);
        writeImages(root);
        copyFile(SCENE_FIXTURES_DIR "/tree.x", root + "/models/tree1.x");
    }
    return root;
}

std::string corruptDataDirectory()
{
    static std::string root;
    if (root.empty()) {
        // The complete directory must exist first, because each truncated image is cut from its
        // real counterpart.
        std::string complete = completeDataDirectory();
        root = makeTempDirectory();
        makeDataFolders(root);
        // Each image cut off after its header; the model is not a model at all.
        for (const char* name : imageNames) {
            std::ifstream in(complete + "/" + name, std::ios::binary);
            char head[40] = {};
            // gcount gives the bytes actually read, so a source shorter than 40 bytes is copied
            // whole rather than padded with zeros.
            in.read(head, sizeof head);
            std::ofstream(root + "/" + name, std::ios::binary).write(head, in.gcount());
        }
        std::ofstream(root + "/models/tree1.x", std::ios::binary)
            << "not a model\n\x01\x02\xff{ Mesh 3;;; }}}\n";
    }
    return root;
}

NullScene::NullScene(const std::string& dataDirectory)
{
    char here[4096];
    // If getcwd fails, previousDirectory stays empty and the destructor leaves the working
    // directory where it is.
    if (getcwd(here, sizeof here))
        previousDirectory = here;
    // A failed chdir is only reported. The device is still made, and relative loads then search
    // the old directory.
    if (chdir(dataDirectory.c_str()) != 0)
        perror(dataDirectory.c_str());
    device = irr::createDevice(irr::video::EDT_NULL);
    driver = device->getVideoDriver();
    scene = device->getSceneManager();
    sceneState = SceneState();
    sceneState.device = device;
    sceneState.driver = driver;
    sceneState.sceneManager = scene;
}

NullScene::~NullScene()
{
    device->drop();
    sceneState = SceneState();
    if (!previousDirectory.empty() && chdir(previousDirectory.c_str()) != 0)
        perror(previousDirectory.c_str());
}
