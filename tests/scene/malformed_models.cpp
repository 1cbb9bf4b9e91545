#include "malformed_models.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
}

[[noreturn]] void modelChanged(const char* marker)
{
    std::fprintf(stderr, "the generated model has no \"%s\" where the case expects it\n", marker);
    std::exit(2);
}

// The position of the number after the markers, found one after the other.
std::size_t numberAfter(const std::string& text, std::initializer_list<const char*> markers)
{
    std::size_t at = 0;
    for (const char* marker : markers) {
        at = text.find(marker, at);
        if (at == std::string::npos)
            modelChanged(marker);
        at += std::string(marker).size();
    }
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n'))
        ++at;
    return at;
}

std::size_t numberLength(const std::string& text, std::size_t at)
{
    std::size_t end = at;
    if (end < text.size() && text[end] == '-')
        ++end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    return end - at;
}

std::string replaceNumber(std::string text, std::initializer_list<const char*> markers,
                          const std::string& value)
{
    const std::size_t at = numberAfter(text, markers);
    return text.replace(at, numberLength(text, at), value);
}

std::string vertexCount(const std::string& model)
{
    const std::size_t at = numberAfter(model, {"Mesh TreeMesh {"});
    return model.substr(at, numberLength(model, at));
}

// A frame inside the first frame, under the same name.
std::string frameInItself(const std::string& model)
{
    const std::size_t name = numberAfter(model, {"Frame "});
    const std::size_t brace = model.find(" {\n", name);
    if (brace == std::string::npos)
        modelChanged("Frame <name> {");
    const std::string inner = "Frame " + model.substr(name, brace - name) + " {\n}\n";
    std::string text = model;
    return text.insert(brace + 3, inner);
}

std::string deepFrames()
{
    const int depth = 100000;
    std::string text = "xof 0303txt 0032\n";
    for (int i = 0; i < depth; ++i)
        text += "Frame {\n";
    for (int i = 0; i < depth; ++i)
        text += "}\n";
    return text;
}

// Cut in the middle, right after a digit: the file ends inside a number.
std::string truncatedInNumber(const std::string& model)
{
    std::size_t cut = model.size() / 2;
    while (cut < model.size() && !(model[cut - 1] >= '0' && model[cut - 1] <= '9'))
        ++cut;
    return model.substr(0, cut);
}

std::string flippedBytes(std::string model)
{
    for (std::size_t i = 40; i < model.size(); i += 61)
        model[i] = static_cast<char>(model[i] ^ 0x20);
    return model;
}

using M = MalformedModel;
const M::Outcome unreadableOutcome = geteuid() == 0 ? M::either : M::refused;   // root reads it

const std::vector<MalformedModel> cases = {
    {"valid", M::loads, [](const std::string& m, const std::string& p) { write(p, m); }},
    {"directory", M::refused, [](const std::string&, const std::string& p) { mkdir(p.c_str(), 0755); }},
    {"empty", M::refused, [](const std::string&, const std::string& p) { write(p, ""); }},
    {"truncated", M::refused,
     [](const std::string& m, const std::string& p) { write(p, truncatedInNumber(m)); }},
    {"header_cut_short", M::refused,
     [](const std::string&, const std::string& p) { write(p, "xof 0303txt "); }},
    {"binary", M::refused,
     [](const std::string& m, const std::string& p) { write(p, "xof 0303bin 0032" + m.substr(16)); }},
    {"oversized", M::refused,
     [](const std::string& m, const std::string& p) { write(p, m + std::string(5 << 20, ' ')); }},
    {"bytes_flipped", M::either,
     [](const std::string& m, const std::string& p) { write(p, flippedBytes(m)); }},
    {"vertex_count_2e9", M::refused, [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"Mesh TreeMesh {"}, "2000000000"));
     }},
    {"vertex_count_4e9", M::refused, [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"Mesh TreeMesh {"}, "4000000000"));
     }},
    {"face_count_2e9", M::refused, [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"Mesh TreeMesh {", ";;\n"}, "2000000000"));
     }},
    {"face_index_past_vertices", M::refused, [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"Mesh TreeMesh {", ";;\n", "\n  3;"}, vertexCount(m)));
     }},
    {"face_index_negative", M::refused, [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"Mesh TreeMesh {", ";;\n", "\n  3;"}, "-1"));
     }},
    {"normal_index_past_normals", M::refused, [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"MeshNormals {", ";;\n", "\n   3;"}, "1000000"));
     }},
    {"texture_coords_past_vertices", M::refused, [](const std::string& m, const std::string& p) {
         const std::string past = std::to_string(std::atol(vertexCount(m).c_str()) + 1);
         write(p, replaceNumber(m, {"MeshTextureCoords {"}, past));
     }},
    {"material_count_2e9", M::refused, [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"MeshMaterialList {"}, "2000000000"));
     }},
    {"material_index_past_materials", M::refused, [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"MeshMaterialList {", ";", ";"}, "7"));
     }},
    {"skin_weight_count_2e9", M::refused, [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"SkinWeights {", "\";"}, "2000000000"));
     }},
    {"skin_weight_vertex_past_vertices", M::refused, [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"SkinWeights {", "\";", ";"}, vertexCount(m)));
     }},
    {"animation_key_count_2e9", M::refused, [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"AnimationKey {", ";"}, "2000000000"));
     }},
    {"frame_inside_itself", M::refused,
     [](const std::string& m, const std::string& p) { write(p, frameInItself(m)); }},
    {"frames_nested_100000_deep", M::refused,
     [](const std::string&, const std::string& p) { write(p, deepFrames()); }},
    {"symlink_loop", M::refused, [](const std::string&, const std::string& p) {
         if (symlink("tree1.x", p.c_str()) != 0)
             std::perror(p.c_str());
     }},
    // The model is fine; its bark texture is a named pipe, which would block the opening.
    {"texture_a_pipe", M::loads, [](const std::string& m, const std::string& p) {
         write(p, m);
         const std::string texture = p.substr(0, p.rfind('/')) + "/tree_bark.png";
         if (unlink(texture.c_str()) != 0 || mkfifo(texture.c_str(), 0644) != 0)
             std::perror(texture.c_str());
     }},
    {"unreadable", unreadableOutcome, [](const std::string& m, const std::string& p) {
         write(p, m);
         chmod(p.c_str(), 0);
     }},
};

bool copyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in && out;
}

} // namespace

const std::vector<MalformedModel>& malformedModels() { return cases; }

bool makeMalformedModelData(const MalformedModel& model, const std::string& modelDirectory,
                            const std::string& directory)
{
    const std::string models = directory + "/models";
    std::error_code error;
    std::filesystem::create_directories(models, error);
    // The model's textures, whatever the generator names them.
    for (const auto& entry : std::filesystem::directory_iterator(modelDirectory, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".png" && !copyFile(entry.path().string(), models + "/" + name))
            return false;
    }
    if (error)
        return false;
    model.make(readWhole(modelDirectory + "/tree1.x"), models + "/tree1.x");
    return true;
}
