// The count check of a text .x model. It walks the file with the same reading steps, in
// the same order, as the engine's .x loader (Irrlicht 1.8), so it meets every number at
// the place where the loader reads it, and builds nothing. The loader trusts the file in
// these places, and the check refuses the file there instead:
// - counts of vertices, faces, normals, colours, weights, keys and data words, which size
//   its arrays and loops before it reads a single item: each item must be in the file;
// - face, normal and skin-weight indices, used unchecked as array positions;
// - per-face corner counts, kept in 16 bits; material indices, kept in 16 signed bits and
//   used as buffer positions; DeclData and FVFData strides read past the data words;
// - frames reused by name (a frame inside itself loops forever), frame nesting (one
//   level of recursion each), and joint counts (finding the roots is quadratic);
// - any step where it gives up: it keeps what it parsed so far, half-filled arrays
//   included, so the file is refused wherever the loader would stop early;
// - a number or string at the very end, a NUL inside a name, binary and compressed files.
// A refused file is refused by the innermost check that failed, and xModelRefusal names
// it, so that a test can tell which check caught a damaged file.
#include "data/x_model_check.h"

#include <irrlicht.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

const int maxFrameDepth = 32;
const std::size_t maxJoints = 512;
const int maxMeshes = 64;
const int maxMaterials = 256;          // in all meshes' material lists together
const int maxTemplateMaterials = 64;
const u32 maxFaceCorners = 21847;      // (corners - 2) * 3 must fit in 16 bits
const int maxDeclStride = 32767;       // element offsets are kept in 16 signed bits
const std::size_t maxTextureName = 128;

bool isSpace(char c)
{
    return c == ' ' || c == '\f' || c == '\n' || c == '\r' || c == '\t' || c == '\v';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isDelimiter(char c) { return c == ';' || c == '}' || c == '{' || c == ','; }

bool equalsIgnoringCase(const std::string& a, const char* b)
{
    const std::size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A texture name must name a file in the data directory or beside the model.
bool isPlainFileName(const std::string& name)
{
    if (name.empty() || name.size() > maxTextureName || name[0] == '.')
        return false;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) ||
                       c == '_' || c == '-' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

// What the loader keeps of one mesh that later steps index into.
struct MeshCounts {
    u32 vertices = 0;
    std::vector<unsigned short> indicesPerFace;   // as the loader keeps them
    std::vector<bool> vertexInFace;
    u64 indices = 0;
    bool hasMaterialList = false;
    u32 largestMaterialIndex = 0;
    int materials = 0;
    bool hasWeights = false;
};

class XModelCheck {
public:
    XModelCheck(const char* data, std::size_t size) : begin(data), p(data), end(data + size) {}

    // Null when the loader can take the file, else the first check that refused it.
    const char* refusal()
    {
        if (run())
            return nullptr;
        return why ? why : "malformed";
    }

private:
    const char* begin;
    const char* p;
    const char* end;
    const char* why = nullptr;
    std::vector<std::string> joints;
    std::vector<bool> jointMadeByFrame;
    std::vector<std::string> templateMaterials;
    int meshes = 0;
    int materials = 0;

    u64 left() const { return p < end ? static_cast<u64>(end - p) : 0; }

    // Notes why the file is refused; the innermost check that failed is the one named.
    bool refuse(const char* reason)
    {
        if (!why)
            why = reason;
        return false;
    }

    bool run()
    {
        if (end - begin < 17 || std::memchr(begin, 0, end - begin) || !isSpace(end[-1]))
            return refuse("not a text .x file");
        if (std::strncmp(begin, "xof ", 4) != 0 || std::strncmp(begin + 8, "txt ", 4) != 0)
            return refuse("not a text .x file");
        if (std::strncmp(begin + 12, "0032", 4) != 0 && std::strncmp(begin + 12, "0064", 4) != 0)
            return refuse("not a text .x file");
        p = begin + 16;
        readUntilEndOfLine();
        for (;;) {
            std::string name = token();
            if (name.empty())
                return true;   // the end of the file: the loader's normal end
            if (!dataObject(name))
                return false;
        }
    }

    // --- The loader's reading steps, with its quirks (a failed check steps back a byte).

    void readUntilEndOfLine()
    {
        while (p < end) {
            if (*p == '\n' || *p == '\r') {
                ++p;
                return;
            }
            ++p;
        }
    }

    bool commentStarts() const { return (p[0] == '/' && p + 1 < end && p[1] == '/') || p[0] == '#'; }

    void skipWhiteSpace()
    {
        for (;;) {
            while (p < end && isSpace(*p))
                ++p;
            if (p >= end)
                return;
            if (commentStarts())
                readUntilEndOfLine();
            else
                return;
        }
    }

    void skipToNumber()
    {
        while (p < end && *p != '-' && *p != '.' && !isDigit(*p)) {
            if (commentStarts())
                readUntilEndOfLine();
            else
                ++p;
        }
    }

    std::string token()
    {
        std::string s;
        skipWhiteSpace();
        while (p < end && !isSpace(*p)) {
            if (isDelimiter(*p)) {
                if (s.empty())
                    s += *p++;
                break;
            }
            s += *p++;
        }
        return s;
    }

    // An unsigned number. Refused at the end of the file and where the loader would read
    // nothing (a sign): it would then read zeros on the spot for the rest of its loop.
    bool readInt(u32& value)
    {
        skipToNumber();
        if (p < end && *p == '-')
            return refuse("a negative count or index");
        if (p >= end || !isDigit(*p))
            return false;
        u32 number = 0;
        bool overflow = false;
        while (p < end && isDigit(*p)) {
            const u32 next = number * 10 + static_cast<u32>(*p - '0');
            if (next < number)
                overflow = true;
            number = overflow ? 0xffffffffu : next;
            ++p;
        }
        value = number;
        return p < end || refuse("a number at the end of the file");
    }

    bool readInt()
    {
        u32 ignored;
        return readInt(ignored);
    }

    // A count of items, each at least `numbersEach` numbers long: refused when the rest of
    // the file cannot hold them, before anything is reserved for them.
    bool readCount(u32& count, u64 numbersEach, const char* tooMany)
    {
        return readInt(count) &&
               (static_cast<u64>(count) * numbersEach <= left() || refuse(tooMany));
    }

    // An index that must be below `limit`.
    bool readIndexBelow(u32 limit, u32& index, const char* pastTheEnd)
    {
        return readInt(index) && (index < limit || refuse(pastTheEnd));
    }

    bool readFloat()
    {
        skipToNumber();
        if (p >= end)
            return false;
        irr::f32 value = 0.0f;
        const char* after = irr::core::fast_atof_move(p, value);
        if (after <= p || after >= end)
            return false;
        if (!std::isfinite(value))
            return refuse("an infinite number");
        p = after;
        return true;
    }

    bool readFloats(u64 count)
    {
        for (u64 i = 0; i < count; ++i)
            if (!readFloat())
                return false;
        return true;
    }

    bool stepBack()
    {
        --p;
        return p >= begin;
    }

    // The loader's "one following semicolon": on anything else it steps back one byte.
    bool oneSemicolon(bool& found)
    {
        found = token() == ";";
        return found || stepBack();
    }
    bool oneSemicolon()
    {
        bool found;
        return oneSemicolon(found);
    }
    bool twoSemicolons()
    {
        for (int k = 0; k < 2; ++k)
            if (token() != ";")
                return stepBack();
        return true;
    }
    bool closingBrace() { return token() == "}"; }

    // The loader's walk over the children of an object whose head has been read: each
    // child's name goes to `child`, which reads the rest of it, until the closing brace.
    // False when the file ends first or a child is refused.
    template <typename Child>
    bool children(Child child)
    {
        for (;;) {
            const std::string object = token();
            if (object.empty())
                return false;
            if (object == "}")
                return true;
            if (!child(object))
                return false;
        }
    }

    bool headOfDataObject(std::string* name = nullptr)
    {
        std::string first = token();
        if (first != "{") {
            if (name)
                *name = first;
            if (token() != "{")
                return false;
        }
        return true;
    }

    bool quotedString(std::string& out)
    {
        skipWhiteSpace();
        if (p >= end || *p != '"')
            return false;
        ++p;
        while (p < end && *p != '"')
            out += *p++;
        // The loader looks at the quote and the byte after it without a bound.
        if (p + 1 >= end || p[1] != ';')
            return refuse("an unended string");
        p += 2;
        return true;
    }

    bool rgba() { return readFloats(4) && oneSemicolon(); }
    bool rgb() { return readFloats(3) && oneSemicolon(); }
    bool matrix() { return readFloats(16) && oneSemicolon(); }

    // --- Joints: frames, skin weights and animations find them by name or add them.

    int findJoint(const std::string& name) const
    {
        for (std::size_t n = 0; n < joints.size(); ++n)
            if (joints[n] == name)
                return static_cast<int>(n);
        return -1;
    }

    int addJoint(const std::string& name, bool byFrame)
    {
        if (joints.size() >= maxJoints) {
            refuse("too many joints");
            return -1;
        }
        joints.push_back(name);
        jointMadeByFrame.push_back(byFrame);
        return static_cast<int>(joints.size() - 1);
    }

    bool useOrAddJoint(const std::string& name)
    {
        return findJoint(name) >= 0 || addJoint(name, false) >= 0;
    }

    // --- Data objects, as the loader walks them.

    bool dataObject(const std::string& name)
    {
        if (name == "template")
            return templateObject();
        if (name == "Frame")
            return frame(1);
        if (name == "Mesh")
            return mesh();
        if (name == "AnimationSet")
            return animationSet();
        if (name == "Material") {
            if (static_cast<int>(templateMaterials.size()) >= maxTemplateMaterials)
                return refuse("too many materials");
            templateMaterials.push_back(token());
            return material();
        }
        if (name == "}")
            return true;
        return unknownObject();
    }

    bool templateObject()
    {
        if (!headOfDataObject())
            return false;
        token();   // the GUID
        for (;;) {
            std::string s = token();
            if (s == "}")
                return true;
            if (s.empty())
                return false;
        }
    }

    bool unknownObject()
    {
        for (;;) {
            std::string t = token();
            if (t.empty())
                return false;
            if (t == "{")
                break;
        }
        for (u32 depth = 1; depth > 0;) {
            std::string t = token();
            if (t.empty())
                return false;
            if (t == "{")
                ++depth;
            else if (t == "}")
                --depth;
        }
        return true;
    }

    bool frame(int depth)
    {
        if (depth > maxFrameDepth)
            return refuse("frames nested too deep");
        std::string name;
        if (!headOfDataObject(&name))
            return false;
        // A frame named like an earlier one becomes that joint again, and a child of the
        // frame around it: inside itself the joint tree turns into a loop.
        int joint = name.empty() ? -1 : findJoint(name);
        if (joint >= 0) {
            if (jointMadeByFrame[joint])
                return refuse("a frame named like an earlier one");
            jointMadeByFrame[joint] = true;
        } else if (addJoint(name, true) < 0) {
            return false;
        }

        return children([&](const std::string& object) {
            if (object == "Frame")
                return frame(depth + 1);
            if (object == "FrameTransformMatrix")
                return headOfDataObject() && matrix() && oneSemicolon() && closingBrace();
            if (object == "Mesh")
                return mesh();
            return unknownObject();
        });
    }

    bool mesh()
    {
        if (++meshes > maxMeshes)
            return refuse("too many meshes");
        MeshCounts m;
        return headOfDataObject() && meshVertices(m) && meshFaces(m) &&
               children([&](const std::string& object) { return meshChild(m, object); }) &&
               meshIndicesFit(m);
    }

    // The vertex count and the positions.
    bool meshVertices(MeshCounts& m)
    {
        if (!readCount(m.vertices, 3, "more vertices than the file holds") ||
            !readFloats(static_cast<u64>(m.vertices) * 3) || !twoSemicolons())
            return false;
        m.vertexInFace.assign(m.vertices, false);
        return true;
    }

    // The faces: their count, corner counts and vertex indices.
    bool meshFaces(MeshCounts& m)
    {
        u32 faces = 0;
        if (!readCount(faces, 4, "more faces than the file holds"))
            return false;
        m.indicesPerFace.reserve(faces);
        for (u32 k = 0; k < faces; ++k) {
            u32 corners = 0;
            if (!readInt(corners))
                return false;
            if (corners < 3 || corners > maxFaceCorners || corners > left())
                return refuse("a face with too few or too many corners");
            for (u32 c = 0; c < corners; ++c) {
                u32 index = 0;
                if (!readIndexBelow(m.vertices, index, "a face index past the vertices"))
                    return false;
                m.vertexInFace[index] = true;
            }
            m.indicesPerFace.push_back(static_cast<unsigned short>((corners - 2) * 3));
            m.indices += (corners - 2) * 3;
        }
        return twoSemicolons();
    }

    bool meshChild(MeshCounts& m, const std::string& object)
    {
        if (object == "MeshNormals")
            return meshNormals(m);
        if (object == "MeshTextureCoords")
            return textureCoords(m);
        if (object == "MeshVertexColors")
            return vertexColours(m);
        if (object == "MeshMaterialList")
            return materialList(m);
        if (object == "DeclData")
            return declData(m);
        if (object == "FVFData")
            return fvfData(m);
        if (object == "XSkinMeshHeader")
            return headOfDataObject() && readInt() && readInt() && readInt() &&
                   !token().empty() && closingBrace();
        if (object == "SkinWeights")
            return skinWeights(m);
        return unknownObject();   // VertexDuplicationIndices among them
    }

    // What the loader indexes with once the whole mesh is read: the faces' vertices for
    // the skin weights, the materials for the faces' material indices.
    bool meshIndicesFit(const MeshCounts& m)
    {
        // Skin weights are mapped through the faces' vertices; with no face at all the
        // loader reads an empty table.
        if (m.hasWeights && m.indices == 0)
            return refuse("skin weights on a mesh without faces");
        // Without a material the loader adds one default material.
        const u32 available = m.materials > 0 ? static_cast<u32>(m.materials) : 1;
        return !m.hasMaterialList || m.largestMaterialIndex < available ||
               refuse("a material index past the materials");
    }

    bool meshNormals(MeshCounts& m)
    {
        u32 normals = 0;
        if (!headOfDataObject() || !readCount(normals, 3, "more normals than the file holds") ||
            !readFloats(static_cast<u64>(normals) * 3) || !twoSemicolons())
            return false;
        u32 faces = 0;
        if (!readInt(faces))
            return false;
        if (faces > m.indicesPerFace.size())
            return refuse("more normal faces than faces");
        for (u32 k = 0; k < faces; ++k) {
            u32 corners = 0;
            if (!readInt(corners))
                return false;
            const u32 indexCount = (corners - 2) * 3;   // as the loader computes it
            if (indexCount != m.indicesPerFace[k])
                return refuse("a normal face unlike its face");
            for (u32 c = 0; c < corners; ++c) {
                u32 index = 0;
                if (!readIndexBelow(normals, index, "a normal index past the normals"))
                    return false;
            }
        }
        return twoSemicolons() && closingBrace();
    }

    bool textureCoords(MeshCounts& m)
    {
        u32 coords = 0;
        if (!headOfDataObject() || !readInt(coords))
            return false;
        if (coords > m.vertices)
            return refuse("more texture coordinates than vertices");
        return readFloats(static_cast<u64>(coords) * 2) && twoSemicolons() && closingBrace();
    }

    bool vertexColours(MeshCounts& m)
    {
        u32 colours = 0;
        if (!headOfDataObject() ||
            !readCount(colours, 5, "more vertex colours than the file holds"))
            return false;
        for (u32 i = 0; i < colours; ++i) {
            u32 index = 0;
            if (!readIndexBelow(m.vertices, index, "a vertex colour index past the vertices") ||
                !rgba() || !oneSemicolon())
                return false;
        }
        return oneSemicolon() && closingBrace();
    }

    bool materialList(MeshCounts& m)
    {
        // A second list would shrink the first one's materials under its face indices.
        if (m.hasMaterialList)
            return refuse("a second material list");
        m.hasMaterialList = true;
        u32 declared = 0, faceIndices = 0;
        if (!headOfDataObject() || !readInt(declared))
            return false;
        if (declared > maxMaterials)
            return refuse("too many materials");
        if (!readInt(faceIndices))
            return false;
        for (u32 face = 0; face < m.indicesPerFace.size() && face < faceIndices; ++face) {
            u32 index = 0;
            if (!readInt(index))
                return false;
            if (index > m.largestMaterialIndex)
                m.largestMaterialIndex = index;
        }
        if (*p == ';')
            ++p;

        return children([&](const std::string& object) {
            if (object == "{") {
                // A reference to a material defined at the top level.
                bool ok = true;
                const std::string name = token();
                for (const std::string& known : templateMaterials)
                    if (known == name)
                        ok = ok && addMaterial(m);
                token();
                return ok;
            }
            if (object == "Material")
                return addMaterial(m) && material();
            return object == ";" || unknownObject();
        });
    }

    bool addMaterial(MeshCounts& m)
    {
        ++m.materials;
        return ++materials <= maxMaterials || refuse("too many materials");
    }

    bool material()
    {
        if (!headOfDataObject() || !rgba() || !oneSemicolon() || !readFloat() || !rgb() ||
            !oneSemicolon() || !rgb() || !oneSemicolon())
            return false;
        return children([&](const std::string& object) {
            if (!equalsIgnoringCase(object, "TextureFilename") &&
                !equalsIgnoringCase(object, "NormalmapFilename"))
                return unknownObject();
            std::string name;
            return headOfDataObject() && quotedString(name) &&
                   (isPlainFileName(name) ||
                    refuse("a texture name that is not a plain file name")) &&
                   closingBrace();
        });
    }

    bool skinWeights(MeshCounts& m)
    {
        std::string jointName;
        if (!headOfDataObject() || !quotedString(jointName) || !useOrAddJoint(jointName))
            return false;
        m.hasWeights = true;
        u32 weights = 0;
        if (!readCount(weights, 2, "more skin weights than the file holds"))
            return false;
        for (u32 i = 0; i < weights; ++i) {
            u32 vertex = 0;
            if (!readIndexBelow(m.vertices, vertex, "a skin weight on a vertex past the vertices"))
                return false;
            if (!m.vertexInFace[vertex])
                return refuse("a skin weight on a vertex no face uses");
        }
        return readFloats(weights) && matrix() && oneSemicolon() &&
               closingBrace();
    }

    // Vertex elements, each a type, a tessellator, a meaning and a usage index, then the
    // data words. The loader copies normals and texture coordinates out of the words at
    // the element's offset, vertex by vertex, however few words there are.
    bool declData(MeshCounts& m)
    {
        static const int typeSizes[17] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
        struct Read { int offset = -1; short type = -1; };
        Read normal, uv, uv2;
        u32 elements = 0;
        if (!readCount(elements, 4, "more vertex elements than the file holds"))
            return false;
        int stride = 0;
        for (u32 j = 0; j < elements; ++j) {
            u32 type = 0, semantics = 0, usage = 0;
            if (!readInt(type) || !readInt() || !readInt(semantics) || !readInt(usage))
                return false;
            const Read here{stride, static_cast<short>(type)};
            if (semantics == 3)
                normal = here;
            else if (semantics == 5 && usage == 0)
                uv = here;
            else if (semantics == 5 && usage == 1)
                uv2 = here;
            if (type < 17)
                stride += typeSizes[type];
            if (stride > maxDeclStride)
                return refuse("a vertex element stride too large");
        }
        u32 words = 0;
        if (!readInt(words))
            return false;
        if (words > left())
            return refuse("more data words than the file holds");
        for (u32 j = 0; j < words; ++j)
            if (!readInt())
                return false;
        if (!oneSemicolon() || !closingBrace())
            return false;

        const u64 bytes = static_cast<u64>(words) * 4;
        auto fits = [&](const Read& r, short wanted, int size) {
            if (r.offset < 0 || r.type != wanted || m.vertices == 0)
                return true;
            return static_cast<u64>(m.vertices - 1) * stride + r.offset + size <= bytes;
        };
        return (fits(normal, 2, 12) && fits(uv, 1, 8) && fits(uv2, 1, 8)) ||
               refuse("vertex elements past the data words");
    }

    bool fvfData(MeshCounts& m)
    {
        u32 format = 0, words = 0;
        if (!headOfDataObject() || !readInt(format) || !readInt(words))
            return false;
        if (words > left())
            return refuse("more data words than the file holds");
        for (u32 j = 0; j < words; ++j)
            if (!readInt())
                return false;
        if ((format & 0x102) && m.vertices > 0) {
            const u64 stride = ((format >> 8) & 0xf) * 8;
            if (static_cast<u64>(m.vertices - 1) * stride + 8 > static_cast<u64>(words) * 4)
                return refuse("vertex elements past the data words");
        }
        return oneSemicolon() && closingBrace();
    }

    bool animationSet()
    {
        std::string name;
        if (!headOfDataObject(&name))
            return false;
        return children([&](const std::string& object) {
            return object == "Animation" ? animation() : unknownObject();
        });
    }

    bool animation()
    {
        if (!headOfDataObject())
            return false;
        std::string frameName;
        const bool read = children([&](const std::string& object) {
            if (object == "AnimationKey")
                return animationKey();
            if (object == "{") {
                frameName = token();
                return closingBrace();
            }
            return unknownObject();   // AnimationOptions among them
        });
        return read && (frameName.empty() || useOrAddJoint(frameName));
    }

    bool animationKey()
    {
        u32 keyType = 0, keys = 0;
        if (!headOfDataObject() || !readInt(keyType))
            return false;
        if (keyType > 4)
            return refuse("an unknown animation key type");
        // Each key is at least a time, a value count and three values.
        if (!readCount(keys, 5, "more animation keys than the file holds"))
            return false;
        if (keys == 0 && !oneSemicolon())
            return false;
        const u32 values = keyType == 0 ? 4 : keyType <= 2 ? 3 : 16;
        for (u32 i = 0; i < keys; ++i) {
            u32 count = 0;
            if (!readInt() || !readInt(count))
                return false;
            if (count != values)
                return refuse("an animation key of the wrong size");
            if (keyType <= 2) {
                if (!readFloats(values) || !twoSemicolons())
                    return false;
            } else if (!matrix() || !oneSemicolon()) {
                return false;
            }
        }
        bool found = false;
        if (!oneSemicolon(found) || (!found && !stepBack()))
            return false;
        return closingBrace();
    }
};

} // namespace

const char* xModelRefusal(const char* data, std::size_t size)
{
    return XModelCheck(data, size).refusal();
}

bool xModelIsSafeToLoad(const char* data, std::size_t size)
{
    return xModelRefusal(data, size) == nullptr;
}
