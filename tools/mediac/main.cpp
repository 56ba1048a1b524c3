// mediac: the media compiler's command line.
//
//   mediac pictures RECIPE OUTDIR      every picture the recipe lists
//   mediac sounds   RECIPE OUTDIR      every sound (Ogg Vorbis)
//   mediac shaders  RECIPE OUTDIR      the vertex shader texts
//   mediac models   RECIPE OUTDIR      meshes, clips and data files
//   mediac pack     RECIPE OUTDIR --in DIR [--in DIR]...
//                                      the media archives from built files
//   mediac preview  RECIPEDIR MEDIADIR OUTDIR
//                                      contact sheet, waveforms, spectrograms
//
// Each command writes a file only when its bytes change, and touches
// OUTDIR/<command>.stamp when it has finished.
#include "mediac.h"
#include "models.h"

#include <cstdio>

namespace mediac {
void stamp(const std::string& outDir, const std::string& command);
}

int main(int argc, char** argv)
{
    using namespace mediac;
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto usage = [] {
        std::fputs(
            "usage: mediac pictures|sounds|shaders|models RECIPE OUTDIR\n"
            "       mediac pack RECIPE OUTDIR --in DIR [--in DIR]...\n"
            "       mediac preview RECIPEDIR MEDIADIR OUTDIR\n",
            stderr);
        return 2;
    };
    if (args.empty())
        return usage();
    try {
        const std::string& command = args[0];
        int rc = 0;
        if ((command == "pictures" || command == "sounds" || command == "shaders" || command == "models") &&
            args.size() == 3) {
            if (command == "pictures")
                rc = runPictures(args[1], args[2]);
            else if (command == "sounds")
                rc = runSounds(args[1], args[2]);
            else if (command == "models")
                rc = runModels(args[1], args[2]);
            else
                rc = runShaders(args[1], args[2]);
            stamp(args[2], command);
        } else if (command == "pack" && args.size() >= 5) {
            std::vector<std::string> inDirs;
            for (size_t i = 3; i < args.size(); ++i) {
                if (args[i] != "--in" || i + 1 >= args.size())
                    return usage();
                inDirs.push_back(args[++i]);
            }
            rc = runPack(args[1], inDirs, args[2]);
            stamp(args[2], command);
        } else if (command == "preview" && args.size() == 4) {
            rc = runPreview(args[1], args[2], args[3]);
        } else {
            return usage();
        }
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mediac: %s\n", e.what());
        return 1;
    }
}
