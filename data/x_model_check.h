// The count check of a text .x model, run before the engine's .x loader sees the bytes.
#pragma once

#include <cstddef>

// True when the engine's .x loader can read `size` bytes at `data` as they are: a text .x
// file (binary and compressed ones are refused) whose counts fit what the file holds,
// whose face, normal, weight and material indices stay in range, and whose frames,
// joints, meshes and materials stay within small limits. The last byte must be
// whitespace: the loader reads one byte past a number or a string.
bool xModelIsSafeToLoad(const char* data, std::size_t size);
// The same check with its verdict: null when the model is safe to load, else a short
// phrase naming the check that refused it ("a face index past the vertices").
const char* xModelRefusal(const char* data, std::size_t size);
