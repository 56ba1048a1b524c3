// The models step: every mesh, clip and data file, written where the
// archive recipe picks them up (Meshes/, Data/).
#include "models.h"
#include "mediac.h"
#include "mesh_order.h"

#include <filesystem>

#include "kformats/ebl.h"
#include "kformats/eld.h"

namespace mediac {

// Builds every file of the step in memory, keyed by the relative path a recipe line names; since
// it is a map, a later entry with the same path replaces an earlier one.
std::map<std::string, std::vector<uint8_t>> makeModelFiles()
{
    std::map<std::string, std::vector<uint8_t>> files;
    const std::pair<const char*, GeneratedModel (*)()> models[] = {
        {"Meshes/horse.EMD", makeHorse},       {"Meshes/crow.EMD", makeCrow},           {"Meshes/sword.EMD", makeSword},
        {"Meshes/Ribbon.EMD", makeRibbonMesh}, {"Meshes/spotlight.EMD", makeSpotLight}, {"Meshes/oak.EMD", makeOak},
    };
    for (const auto& [name, make] : models) {
        GeneratedModel m = make();
        orderMeshes(m.emd);
        files[name] = kformats::WriteEmd(m.emd);
        // Clips go under Meshes/ by their stored name, so a clip named like a mesh file would
        // overwrite that mesh.
        for (const auto& [clipName, clip] : m.clips)
            files[std::string("Meshes/") + clipName] = kformats::WriteEsa(clip);
    }

    const Landscape land = makeLandscape();
    kformats::EldFile eld = kformats::RegularGrid(land.size, land.size, land.width, land.height, {"Ground.jpg"});
    // Copies each landscape height into the matching grid vertex, column c and row r.
    for (int r = 0; r < land.height; ++r)
        for (int c = 0; c < land.width; ++c)
            kformats::GridVertex(eld, c, r).y = land.vertexHeight(c, r);
    files["Data/Land.eld"] = kformats::WriteEld(eld);

    const std::vector<kformats::EvdTrack> tracks = makeCameraTracks(land);
    files["Data/Cam_Tracks.evd"] = kformats::WriteEvd(tracks);

    std::vector<kformats::EblTree> trees;
    // The forest is placed with the camera tracks in hand, so the tracks must be made first.
    for (const TreeSpot& t : makeForest(land, tracks))
        trees.push_back({t.x, t.y, t.z, t.size, t.kind});
    files["Data/Billboard.ebl"] = kformats::WriteEbl(trees);
    return files;
}

int runModels(const std::string& recipe, const std::string& outDir)
{
    // Every file is generated, but only those the recipe names are written.
    const std::map<std::string, std::vector<uint8_t>> files = makeModelFiles();
    for (const RecipeLine& item : readRecipe(recipe)) {
        // The first word of a recipe line is the path; at(0) throws on a line with no words.
        const auto found = files.find(item.words.at(0));
        if (found == files.end())
            throw Error(item.where() + ": no generator makes " + item.words.at(0));
        writeFile((std::filesystem::path(outDir) / item.words.at(0)).string(), found->second);
    }
    return 0;
}

}  // namespace mediac
