// Damaged copies of the generated tree model: one case per way a model file can be
// broken or crafted, each made from the real model by a small change.
#pragma once

#include <string>
#include <vector>

struct MalformedModel {
    enum Outcome { loads, refused, either };
    const char* name;
    Outcome outcome;   // what the saver makes of it: the tree, or no tree as if missing
    // The loader guard's verdict (readCheckedModel): null when it lets the model through,
    // else the check that refuses it. Not looked at for `either`.
    const char* verdict;
    // Puts the case at `path` (the models/tree1.x of a data directory), made from `model`,
    // the text of the generated model.
    void (*make)(const std::string& model, const std::string& path);
};

const std::vector<MalformedModel>& malformedModels();

// Makes <directory>/models/ with the model's two textures (copied from modelDirectory)
// and the case's tree1.x, which may replace a texture too. False when a file could not be written.
bool makeMalformedModelData(const MalformedModel& model, const std::string& modelDirectory,
                            const std::string& directory);
