// Builds every archive the client loads from the sample world:
//   client-content [--world DIR] [--only NAME,...] [--preview DIR] OUTDIR
// DIR is the world directory (default: world beside the tools); NAME is one of
// library, config, media, entities, textures, models, sounds, tests. Each
// refusal names the source file and line; the exit status is 1 after any.
// --preview writes every sprite family as a TGA sheet into DIR as well.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "content.h"
#include "defs.h"
#include "fonts.h"

namespace {

struct step {
    const char* name;
    bool (*run)(const build_context&);
};

const step STEPS[] = {
    {"library", build_library},   {"config", build_config},     {"media", build_media},
    {"entities", build_entities}, {"textures", build_textures}, {"models", build_models},
    {"sounds", build_sounds},     {"tests", build_test_files},
};

void usage()
{
    std::fputs("usage: client-content [--world DIR] [--only NAME,...] OUTDIR\n", stderr);
}

} // namespace

int main(int argc, char** argv)
{
    std::string world = "world";
    std::string only;
    std::string out;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--world") == 0 && i + 1 < argc) {
            world = argv[++i];
        } else if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc) {
            preview_set_dir(argv[++i]);
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = "," + std::string(argv[++i]) + ",";
        } else if (argv[i][0] == '-' || !out.empty()) {
            usage();
            return 1;
        } else {
            out = argv[i];
        }
    }
    if (out.empty()) {
        usage();
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "client-content: cannot create %s\n", out.c_str());
        return 1;
    }
    world_definitions defs;
    if (!defs_load(world, &defs)) {
        return 1;
    }
    build_context c;
    c.world_dir = world;
    c.out_dir = out;
    c.defs = &defs;
    bool ok = true;
    for (const step& s : STEPS) {
        if (!only.empty() && only.find("," + std::string(s.name) + ",") == std::string::npos) {
            continue;
        }
        ok = s.run(c) && ok;
    }
    return ok && !content_failed() ? 0 : 1;
}
