/*
 * Builds the damaged tree-model cases, each as a small textual edit of the generated tree1.x,
 * found by searching for marker strings in the model's text. numberAfter walks through the markers
 * in order to a number, numberLength measures it, and replaceNumber or replaceAt swap it for the
 * case's value. When a marker is missing, modelChanged stops the whole run with exit code 2, so a
 * change in the generator cannot quietly yield an undamaged case. makeMalformedModelData copies
 * the textures first and then runs the case's maker, so a case may also replace a texture.
 */
#include "malformed_models.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string readWhole(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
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
    // Each marker is searched from just past the previous one, so {"Mesh TreeMesh {", ";;\n"}
    // finds the first ";;\n" after the mesh header, and the number read there is taken as the face
    // count.
    std::size_t at = 0;
    for (const char* marker : markers) {
        at = text.find(marker, at);
        if (at == std::string::npos)
            modelChanged(marker);
        at += std::string(marker).size();
    }
    // Only spaces and newlines are skipped, so the result points at the number's first character,
    // or at the end of the text.
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n'))
        ++at;
    return at;
}

// Counts an optional minus sign and then decimal digits only; on a non-digit it returns 0, so
// replacing there inserts the value without removing anything.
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
    // Only the number's own characters are replaced, so "12;" becomes "2000000000;" with its
    // separator kept.
    return text.replace(at, numberLength(text, at), value);
}

std::string vertexCount(const std::string& model)
{
    // Kept as text so that it can be put back unchanged as a value one past the last valid index.
    const std::size_t at = numberAfter(model, {"Mesh TreeMesh {"});
    return model.substr(at, numberLength(model, at));
}

// The position of the first index of a face whose corners other faces use too: damaging
// it leaves every vertex in some face, so only the face's own index check can refuse it.
std::size_t sharedFaceIndex(const std::string& model)
{
    // The face count follows the end of the vertex list, and each face is looked for as a newline,
    // two spaces and "3;".
    const std::size_t facesAt = numberAfter(model, {"Mesh TreeMesh {", ";;\n"});
    const long faces = std::atol(model.c_str() + facesAt);
    std::vector<std::size_t> starts;
    std::vector<std::array<long, 3>> corners;
    std::map<long, int> uses;
    std::size_t at = facesAt;
    for (long f = 0; f < faces; ++f) {
        at = model.find("\n  3;", at);
        if (at == std::string::npos)
            modelChanged("3;");
        // Skips the newline, the two spaces and "3;", so starts[f] points at the face's first
        // index.
        at += 5;
        starts.push_back(at);
        std::array<long, 3> face{};
        if (std::sscanf(model.c_str() + at, "%ld,%ld,%ld", &face[0], &face[1], &face[2]) != 3)
            modelChanged("3;<a>,<b>,<c>");
        for (long v : face)
            ++uses[v];
        corners.push_back(face);
    }
    for (std::size_t f = 0; f < corners.size(); ++f) {
        bool shared = true;
        for (long v : corners[f])
            shared = shared && uses[v] > 1;
        if (shared)
            return starts[f];
    }
    // modelChanged does not return, so no value is needed after it.
    modelChanged("a face sharing all its corners");
}

std::string replaceAt(std::string text, std::size_t at, const std::string& value)
{
    return text.replace(at, numberLength(text, at), value);
}

// A frame inside the first frame, under the same name.
std::string frameInItself(const std::string& model)
{
    // numberAfter is used here only to skip to the first frame's name; the name runs up to " {\n".
    const std::size_t name = numberAfter(model, {"Frame "});
    const std::size_t brace = model.find(" {\n", name);
    if (brace == std::string::npos)
        modelChanged("Frame <name> {");
    const std::string inner = "Frame " + model.substr(name, brace - name) + " {\n}\n";
    std::string text = model;
    // Inserting just past the opening brace makes the empty same-named frame the first child of
    // the original frame.
    return text.insert(brace + 3, inner);
}

std::string deepFrames()
{
    // With the 17-byte header, 100000 openings of 8 bytes and closings of 2 bytes make a file of
    // 1,000,017 bytes.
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
    // Walks forward from the middle until the character before the cut is a digit; if none follows
    // the middle, the whole model is returned.
    while (cut < model.size() && !(model[cut - 1] >= '0' && model[cut - 1] <= '9'))
        ++cut;
    return model.substr(0, cut);
}

std::string flippedBytes(std::string model)
{
    // Starting at byte 40 leaves the 17-byte header intact; XOR with 0x20 turns letters to the
    // other case and spaces into NUL bytes, so the result is unpredictable and the case is marked
    // either.
    for (std::size_t i = 40; i < model.size(); i += 61)
        model[i] = static_cast<char>(model[i] ^ 0x20);
    return model;
}

using M = MalformedModel;
// Worked out once, when the table is built: root can read a mode-0 file, so the unreadable case
// may load.
const M::Outcome unreadableOutcome = geteuid() == 0 ? M::either : M::refused;   // root reads it
const char* const unreadable = "not a readable data file";

// Each maker gets the generated model's text and the path of the case's tree1.x.
const std::vector<MalformedModel> cases = {
    {"valid", M::loads, nullptr, [](const std::string& m, const std::string& p) { write(p, m); }},
    {"directory", M::refused, unreadable,
     [](const std::string&, const std::string& p) { mkdir(p.c_str(), 0755); }},
    {"empty", M::refused, unreadable,
     [](const std::string&, const std::string& p) { write(p, ""); }},
    {"truncated", M::refused, "malformed",
     [](const std::string& m, const std::string& p) { write(p, truncatedInNumber(m)); }},
    {"header_cut_short", M::refused, "not a text .x file",
     [](const std::string&, const std::string& p) { write(p, "xof 0303txt "); }},
    {"binary", M::refused, "not a text .x file",
     [](const std::string& m, const std::string& p) { write(p, "xof 0303bin 0032" + m.substr(16)); }},
    {"oversized", M::refused, unreadable,
     [](const std::string& m, const std::string& p) { write(p, m + std::string(5 << 20, ' ')); }},
    {"bytes_flipped", M::either, nullptr,
     [](const std::string& m, const std::string& p) { write(p, flippedBytes(m)); }},
    {"vertex_count_2e9", M::refused, "more vertices than the file holds",
     [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"Mesh TreeMesh {"}, "2000000000"));
     }},
    {"vertex_count_4e9", M::refused, "more vertices than the file holds",
     [](const std::string& m, const std::string& p) {
         // 4000000000 is past 2^31 - 1 but still below 2^32.
         write(p, replaceNumber(m, {"Mesh TreeMesh {"}, "4000000000"));
     }},
    {"face_count_2e9", M::refused, "more faces than the file holds",
     [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"Mesh TreeMesh {", ";;\n"}, "2000000000"));
     }},
    {"face_index_past_vertices", M::refused, "a face index past the vertices",
     [](const std::string& m, const std::string& p) {
         // The vertex count is one past the last valid index, since indices run from 0 to count -
         // 1.
         write(p, replaceAt(m, sharedFaceIndex(m), vertexCount(m)));
     }},
    {"face_index_negative", M::refused, "a negative count or index",
     [](const std::string& m, const std::string& p) {
         write(p, replaceAt(m, sharedFaceIndex(m), "-1"));
     }},
    {"normal_index_past_normals", M::refused, "a normal index past the normals",
     [](const std::string& m, const std::string& p) {
         // The markers lead to the normal list's end and then to the first face of the normal
         // faces, which has a three-space indent, so its first normal index is replaced.
         write(p, replaceNumber(m, {"MeshNormals {", ";;\n", "\n   3;"}, "1000000"));
     }},
    {"texture_coords_past_vertices", M::refused, "more texture coordinates than vertices",
     [](const std::string& m, const std::string& p) {
         // One more coordinate than vertices: for a 40-vertex model, 41.
         const std::string past = std::to_string(std::atol(vertexCount(m).c_str()) + 1);
         write(p, replaceNumber(m, {"MeshTextureCoords {"}, past));
     }},
    {"material_count_2e9", M::refused, "too many materials",
     [](const std::string& m, const std::string& p) {
         write(p, replaceNumber(m, {"MeshMaterialList {"}, "2000000000"));
     }},
    {"material_index_past_materials", M::refused, "a material index past the materials",
     [](const std::string& m, const std::string& p) {
         // Past the material count and the face-index count, this is the first face's material
         // index.
         write(p, replaceNumber(m, {"MeshMaterialList {", ";", ";"}, "7"));
     }},
    {"skin_weight_count_2e9", M::refused, "more skin weights than the file holds",
     [](const std::string& m, const std::string& p) {
         // After the quoted bone name and its "\";", the next number is the weight count.
         write(p, replaceNumber(m, {"SkinWeights {", "\";"}, "2000000000"));
     }},
    {"skin_weight_vertex_past_vertices", M::refused, "a skin weight on a vertex past the vertices",
     [](const std::string& m, const std::string& p) {
         // One ";" further comes the first weighted vertex index, set to the vertex count.
         write(p, replaceNumber(m, {"SkinWeights {", "\";", ";"}, vertexCount(m)));
     }},
    {"animation_key_count_2e9", M::refused, "more animation keys than the file holds",
     [](const std::string& m, const std::string& p) {
         // The first number after the key type's ";" is the key count.
         write(p, replaceNumber(m, {"AnimationKey {", ";"}, "2000000000"));
     }},
    {"frame_inside_itself", M::refused, "a frame named like an earlier one",
     [](const std::string& m, const std::string& p) { write(p, frameInItself(m)); }},
    {"frames_nested_100000_deep", M::refused, "frames nested too deep",
     [](const std::string&, const std::string& p) { write(p, deepFrames()); }},
    {"symlink_loop", M::refused, unreadable, [](const std::string&, const std::string& p) {
         // The link is named tree1.x and points at "tree1.x" in the same directory, so resolving
         // it leads back to itself.
         if (symlink("tree1.x", p.c_str()) != 0)
             std::perror(p.c_str());
     }},
    // The model is fine; its bark texture is a named pipe, which would block the opening.
    {"texture_a_pipe", M::loads, nullptr, [](const std::string& m, const std::string& p) {
         write(p, m);
         // The texture was already copied into the same models directory; it is deleted and a FIFO
         // is made under its name, so the case depends on the copy coming before the maker.
         const std::string texture = p.substr(0, p.rfind('/')) + "/tree_bark.png";
         if (unlink(texture.c_str()) != 0 || mkfifo(texture.c_str(), 0644) != 0)
             std::perror(texture.c_str());
     }},
    {"unreadable", unreadableOutcome, unreadable, [](const std::string& m, const std::string& p) {
         write(p, m);
         // The permissions are removed after writing; whether the file can then be read depends on
         // unreadableOutcome.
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
    // The maker runs last, so it can overwrite a texture copied above; whatever it fails to write
    // is not reflected in the result.
    model.make(readWhole(modelDirectory + "/tree1.x"), models + "/tree1.x");
    return true;
}
