// Crafted and unusual images for the image guard: files made to overflow the engine's size
// arithmetic or to reach another of its loaders under a .png name, and images that are
// unusual but fine.
#pragma once

#include <string>
#include <vector>

struct CraftedImage {
    const char* name;
    // The guard's verdict (readCheckedImage): null when it lets the image through, else
    // the check that refuses it.
    const char* verdict;
    unsigned width, height;   // the size the engine loads a let-through image at
    std::string (*make)();    // the file's bytes
};

const std::vector<CraftedImage>& craftedImages();
