// The check of an image before the engine's image loaders see it.
#pragma once

#include <cstddef>

// Null when the engine may be given `size` bytes at `data` as an image, else a short
// phrase saying why not. Only PNG is taken (the saver ships nothing else), recognised by
// its content whatever the file's name: the engine picks its loader by content too, and
// its loaders size their buffers as width x height x 4 in 32 bits. Each side must be 1 to
// 16384 pixels, which keeps the decoded image within 1 GiB; the saver's own images are at
// most 512x512.
const char* imageRefusal(const char* data, std::size_t size);
