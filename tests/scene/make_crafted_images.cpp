// Writes every crafted image the guard refuses and lists them.
//   make_crafted_images OUT_DIR
// Each goes to OUT_DIR/<case>.png, and its name to stdout, one a line.
#include "crafted_images.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    for (const CraftedImage& image : craftedImages()) {
        if (!image.verdict)
            continue;
        const std::string bytes = image.make();
        const std::string path = std::string(argv[1]) + "/" + image.name + ".png";
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "%s: could not write it\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", image.name);
    }
    return 0;
}
