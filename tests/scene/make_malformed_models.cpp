// Writes every damaged-model case as a data directory of its own and lists them.
//   make_malformed_models MODEL_DIR OUT_DIR
// MODEL_DIR holds the generated tree1.x and its textures; each case goes to
// OUT_DIR/<case>/models/, and a line "<case> loads|refused|either" goes to stdout.
#include "malformed_models.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODEL_DIR OUT_DIR\n", argv[0]);
        return 2;
    }
    static const char* const outcomes[] = {"loads", "refused", "either"};
    for (const MalformedModel& model : malformedModels()) {
        if (!makeMalformedModelData(model, argv[1], std::string(argv[2]) + "/" + model.name)) {
            std::fprintf(stderr, "%s: could not write the case\n", model.name);
            return 1;
        }
        std::printf("%s %s\n", model.name, outcomes[model.outcome]);
    }
    return 0;
}
