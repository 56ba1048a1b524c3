// The compiler's commands: each reads a recipe and writes its files.
#include "mediac.h"

#include <filesystem>
#include <fstream>

namespace mediac {

namespace {

// The folder of the recipe, or empty when the path names no folder; it is handed to the makers
// along with each line.
std::string recipeDir(const std::string& recipe) { return std::filesystem::path(recipe).parent_path().string(); }

}  // namespace

// Writes a marker file named after the command. It goes through an ofstream rather than writeFile,
// so it is rewritten on every run.
void stamp(const std::string& outDir, const std::string& command)
{
    const std::string path = (std::filesystem::path(outDir) / (command + ".stamp")).string();
    std::filesystem::create_directories(outDir);
    std::ofstream out(path, std::ios::trunc);
    out << "done\n";
}

int runPictures(const std::string& recipe, const std::string& outDir)
{
    for (const RecipeLine& item : readRecipe(recipe))
        writeFile((std::filesystem::path(outDir) / item.words.at(0)).string(), makePicture(item, recipeDir(recipe)));
    return 0;
}

int runSounds(const std::string& recipe, const std::string& outDir)
{
    for (const RecipeLine& item : readRecipe(recipe))
        writeFile((std::filesystem::path(outDir) / item.words.at(0)).string(), soundFile(item, recipeDir(recipe)));
    return 0;
}

std::vector<uint8_t> soundFile(const RecipeLine& item, const std::string& recipeDir)
{
    // The stream's serial number comes from the output name, so it stays put
    // when lines move about in the recipe.
    uint32_t serial = 0x4B53u;
    // Each character of the output name is folded into the seed by hash32, starting from a fixed
    // value.
    for (char c : item.words.at(0))
        serial = hash32(serial ^ uint8_t(c));
    // A serial= in the line overrides the hash. The hash is masked to 31 bits so that it fits the
    // int default.
    serial = uint32_t(item.integer("serial", int(serial & 0x7FFFFFFF)));
    return writeOgg(makeSound(item, recipeDir), float(item.num("quality", 0.0)), serial);
}

int runShaders(const std::string& recipe, const std::string& outDir)
{
    for (const RecipeLine& item : readRecipe(recipe)) {
        // A line needs exactly two words, the output and vs. name= defaults to the output's file
        // name, so shaders/a.vsh gives a.vsh.
        if (item.words.size() != 2 || item.words[1] != "vs")
            throw Error(item.where() + ": expected 'OUTPUT vs name=NAME'");
        const std::string text = makeShader(item.str("name", std::filesystem::path(item.words[0]).filename().string()));
        writeText((std::filesystem::path(outDir) / item.words[0]).string(), text);
    }
    return 0;
}

}  // namespace mediac
