// Crafted and unusual images as a scene image (map/moon1.png): the guard refuses each
// crafted one for its own reason and the engine then finds no image, as for a missing
// file; the unusual but sound ones load at their size, as they do without the guard.
#include "crafted_images.h"
#include "scene_fixture.h"

#include "data/data_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::string text(const char* verdict) { return verdict ? verdict : "accepted"; }

// The size the engine loads the scene's moon image at, with or without the guard in
// front of it; 0x0 when it loads none.
irr::core::dimension2du loadedSize(const std::string& directory, bool guarded)
{
    NullScene null(directory);
    if (guarded)
        guardDataFiles(null.device->getFileSystem());   // as the start-up does
    irr::video::IImage* image = null.driver->createImageFromFile("map/moon1.png");
    if (!image)
        return {0, 0};
    const irr::core::dimension2du size = image->getDimension();
    image->drop();
    return size;
}

} // namespace

TEST(CraftedImage, RefusedForItsOwnReasonOrLoadedAtItsSize)
{
    for (const CraftedImage& crafted : craftedImages()) {
        SCOPED_TRACE(crafted.name);
        const std::string directory = makeTempDirectory();
        std::filesystem::create_directory(directory + "/map");
        const std::string path = directory + "/map/moon1.png";
        const std::string bytes = crafted.make();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

        std::string read;
        EXPECT_EQ(text(readCheckedImage(path.c_str(), read)), text(crafted.verdict));
        const irr::core::dimension2du expected(crafted.width, crafted.height);
        EXPECT_EQ(loadedSize(directory, true), expected);
        if (!crafted.verdict) {
            EXPECT_EQ(loadedSize(directory, false), expected);   // the engine alone
        }
        std::filesystem::remove_all(directory);
    }
}
