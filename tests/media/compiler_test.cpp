// The media compiler itself: the rasteriser's coverage, the same recipe
// giving the same bytes in this process as in the build's own run, and
// clear errors for bad recipes.
#include "mediac.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace mediac;

const std::string kMediaDir = KESTRUNE_MEDIA_DIR;
const std::string kRecipes = KESTRUNE_MEDIA_RECIPES;

TEST(MediaRaster, CoverageIsExactAlongEdgesAndAddsUpToTheArea)
{
    Image img(6, 6, Colour{0, 0, 0, 1});
    fillShape(img, {polygonRect(0.5f, 0.5f, 2.5f, 2.5f)}, Colour{1, 1, 1, 1}, Blend::Add);
    EXPECT_NEAR(img.at(0, 0).r, 0.25f, 1e-4);  // a quarter of the corner pixel
    EXPECT_NEAR(img.at(1, 0).r, 0.5f, 1e-4);   // half of an edge pixel
    EXPECT_NEAR(img.at(1, 1).r, 1.0f, 1e-4);
    EXPECT_NEAR(img.at(3, 3).r, 0.0f, 1e-6);

    Image disc(64, 64, Colour{0, 0, 0, 1});
    fillShape(disc, {circle(32, 32, 20, 256)}, Colour{1, 1, 1, 1}, Blend::Add);
    double area = 0;
    for (const Colour& c : disc.px)
        area += c.r;
    EXPECT_NEAR(area, 3.14159265 * 400, 4.0);

    // Overlapping strokes make a union, not a hole.
    Image cross(20, 20, Colour{0, 0, 0, 1});
    Shape s = stroke({{2, 10}, {18, 10}}, 4);
    const Shape t = stroke({{10, 2}, {10, 18}}, 4);
    s.insert(s.end(), t.begin(), t.end());
    fillShape(cross, s, Colour{1, 1, 1, 1});
    EXPECT_NEAR(cross.at(10, 10).r, 1.0f, 1e-4);
}

const RecipeLine& Item(const std::vector<RecipeLine>& recipe, const std::string& output)
{
    for (const RecipeLine& line : recipe)
        if (!line.words.empty() && line.words[0] == output)
            return line;
    throw Error("no recipe line for " + output);
}

// What this process makes from a recipe line equals what the build's run of
// the compiler wrote, byte for byte, and a second run here gives the same again.
TEST(MediaCompiler, SameRecipeGivesTheSameBytesInEveryRun)
{
    const std::vector<RecipeLine> pictures = readRecipe(kRecipes + "/pictures.txt");
    for (const char* out : {"Texture/SL05.jpg", "Texture/tree01.tga", "Texture/Env_cubemap.dds", "Digits/digit_8.jpg",
                            "Texture/Rays.bmp", "Resources/kestrune.ico"}) {
        SCOPED_TRACE(out);
        const std::vector<uint8_t> first = makePicture(Item(pictures, out), kRecipes);
        EXPECT_EQ(first, makePicture(Item(pictures, out), kRecipes));
        EXPECT_EQ(first, readFile(kMediaDir + "/pictures/" + out));
    }
    const std::vector<RecipeLine> sounds = readRecipe(kRecipes + "/sounds.txt");
    for (const char* out : {"crow_2.ogg", "horse_hoof.ogg"}) {
        SCOPED_TRACE(out);
        const std::vector<uint8_t> first = soundFile(Item(sounds, out), kRecipes);
        EXPECT_EQ(first, soundFile(Item(sounds, out), kRecipes));
        EXPECT_EQ(first, readFile(kMediaDir + "/sounds/" + out));
    }
    // The archives packed again from the built files.
    const testsupport::ScratchDir packed("media-pack");
    const fs::path& tmp = packed.Path();
    runPack(kRecipes + "/archives.txt", {kMediaDir + "/pictures", kMediaDir + "/shaders", kMediaDir + "/models"},
            tmp.string());
    for (const char* archive : {"MediaData_452.rar", "MediaData_453.rar"})
        EXPECT_EQ(readFile((tmp / archive).string()), readFile(kMediaDir + "/archives/" + archive)) << archive;
}

TEST(MediaCompiler, BadRecipesAreReportedWithTheirPlace)
{
    const testsupport::ScratchDir scratch("media-bad");
    const fs::path& dir = scratch.Path();
    const struct {
        const char* recipe;
        const char* message;
    } cases[] = {
        {"a.jpg nosuchkind\n", "bad.txt:1: unknown picture kind 'nosuchkind'"},
        {"# comment\nb.jpg slide size=big\n", "bad.txt:2: size=big is not a number"},
        {"c.bmp slide design=nothing\n", "bad.txt:1: unknown slide design 'nothing'"},
        {"d.xyz solid\n", "bad.txt:1: no writer for '.xyz' files"},
        {"e.jpg\n", "bad.txt:1: a picture needs an output name and a kind"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipe);
        std::ofstream((dir / "bad.txt").string(), std::ios::trunc) << c.recipe;
        try {
            runPictures((dir / "bad.txt").string(), (dir / "out").string());
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // An archive entry whose file was never built.
    std::ofstream((dir / "bad.txt").string(), std::ios::trunc)
        << "archive x.rar method=0x30\nfile A\\b.jpg nowhere/b.jpg\n";
    EXPECT_THROW(runPack((dir / "bad.txt").string(), {dir.string()}, (dir / "out").string()), Error);
    EXPECT_FALSE(fs::exists(dir / "out" / "x.rar"));
}

}  // namespace
