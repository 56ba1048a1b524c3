// The media preview: a contact sheet of every picture, and a waveform and
// spectrogram image of every sound, written as PNG files.
#include "mediac.h"
#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>

#include <vorbis/vorbisfile.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#include <stb/stb_image.h>
#include <stb/stb_easy_font.h>

namespace mediac {

namespace {

namespace fs = std::filesystem;

Image decodePicture(const std::vector<uint8_t>& bytes)
{
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes stb_image expand grey or RGB sources to RGBA, so the copy below
    // can always step four bytes per pixel; a failed decode returns an empty Image, which callers
    // detect by width 0.
    unsigned char* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
    if (!data)
        return Image();
    Image img(w, h);
    for (int i = 0; i < w * h; ++i)
        img.px[size_t(i)] =
            Colour{data[i * 4] / 255.f, data[i * 4 + 1] / 255.f, data[i * 4 + 2] / 255.f, data[i * 4 + 3] / 255.f};
    stbi_image_free(data);
    return img;
}

// Draws text by asking stb_easy_font for its quads and filling each quad as a small outline, so
// lettering goes through the same rasteriser as every other shape; (x, y) is the top left of the
// text.
void label(Image& img, float x, float y, const std::string& text, const Colour& c)
{
    std::vector<char> buffer(text.size() * 300 + 1000);
    const int quads =
        stb_easy_font_print(0, 0, const_cast<char*>(text.c_str()), nullptr, buffer.data(), int(buffer.size()));
    // Matches the vertex layout stb_easy_font writes: three floats of position then four colour
    // bytes, four vertices per quad.
    struct V {
        float x, y, z;
        unsigned char c[4];
    };
    const V* v = reinterpret_cast<const V*>(buffer.data());
    for (int q = 0; q < quads; ++q) {
        Contour quad;
        for (int k = 0; k < 4; ++k)
            quad.push_back({x + v[q * 4 + k].x, y + v[q * 4 + k].y});
        fillShape(img, {quad}, c);
    }
}

// Fits a picture into a tile over a checkerboard, so alpha shows.
void placeTile(Image& sheet, const Image& pic, int x0, int y0, int tile)
{
    // The smaller ratio keeps the whole picture inside the tile; e.g. a 360 × 180 picture in a 180
    // tile gets scale 0.5 and becomes 180 × 90.
    const float scale = std::min(float(tile) / pic.width, float(tile) / pic.height);
    const int w = std::max(1, int(pic.width * scale)), h = std::max(1, int(pic.height * scale));
    // Halve first while the picture is more than twice the tile, so large
    // pictures do not alias.
    Image src = pic;
    // Halving stops at odd sizes because downsample drops a trailing row or column; in the example
    // above 360 × 180 halves once to 180 × 90, and resize then only copies.
    while (src.width >= 2 * w && src.height >= 2 * h && src.width % 2 == 0 && src.height % 2 == 0)
        src = downsample(src, 2);
    const Image small = resize(src, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 8-pixel checker squares, counted from the picture's own corner rather than the
            // sheet's.
            const bool check = ((x / 8) + (y / 8)) % 2;
            const Colour bg = check ? rgb(0.35f, 0.35f, 0.38f) : rgb(0.55f, 0.55f, 0.58f);
            const Colour& p = small.at(x, y);
            // The picture is centred across the tile but sits at its top; its colour is composited
            // over the opaque checker by its alpha, so the sheet stays opaque.
            sheet.at(x0 + (tile - w) / 2 + x, y0 + y) = lerp(bg, Colour{p.r, p.g, p.b, 1}, p.a);
        }
}

// Pictures that are not plain images: the cube map as a cross, the icon's sizes in a row.
Image regenerate(const RecipeLine& item)
{
    // Any kind other than the two handled here returns an empty Image, which tells runPreview to
    // load the file from disk instead.
    const std::string kind = item.words[1];
    if (kind == "envcube") {
        const int size = item.integer("size", 128);
        const std::vector<Image> faces = renderSkyCube(size, skyParams(item));
        Image cross(size * 4, size * 3, Colour{0, 0, 0, 0});
        // Cell (column, row) of each face in a 4 × 3 cross, in the order renderSkyCube returns
        // them; e.g. face 4 goes in the centre cell (1, 1). Cells no face covers stay transparent.
        const int place[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
        for (int f = 0; f < 6; ++f)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    cross.at(place[f][0] * size + x, place[f][1] * size + y) = faces[size_t(f)].at(x, y);
        return cross;
    }
    if (kind == "icon") {
        std::vector<Image> sizes;
        int width = 0;
        // Each size renders the emblem from a copy of the recipe line with only "size" changed,
        // with a 4-pixel gap after each; e.g. sizes 16, 32 and 48 give a row 108 wide.
        for (double sz : item.list("sizes")) {
            RecipeLine one = item;
            one.params["size"] = std::to_string(int(sz));
            sizes.push_back(makeEmblemPicture(one));
            width += int(sz) + 4;
        }
        Image row(width, 48, Colour{0, 0, 0, 0});
        int x0 = 0;
        for (const Image& im : sizes) {
            for (int y = 0; y < im.height; ++y)
                for (int x = 0; x < im.width; ++x)
                    row.at(x0 + x, y) = im.at(x, y);
            x0 += im.width + 4;
        }
        return row;
    }
    return Image();
}

// In-place iterative radix-2 FFT with the forward sign (twiddles e^(−2πi·k/len)) and no scaling;
// the size must be a power of two, as the 2048-point buffer below is.
void fft(std::vector<std::complex<float>>& a)
{
    const size_t n = a.size();
    // Bit-reversal permutation: j is i with its bits reversed, kept up to date by a carry that
    // runs from the top bit down; swapping only when i < j moves each pair once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Butterfly passes of length 2, 4, … n; each merges two half-length transforms using the
    // twiddle w, which steps round the unit circle by wl.
    for (size_t len = 2; len <= n; len <<= 1) {
        const float ang = -6.2831853f / float(len);
        const std::complex<float> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<float> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Mono files are copied into both channels and channels past the second are ignored; false is
// returned only when the file cannot be opened.
bool decodeOgg(const std::string& path, Stereo& out)
{
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0)
        return false;
    const int channels = ov_info(&vf, -1)->channels;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        // Returns the frames decoded in this call, 0 at end of stream and negative on error; both
        // end the loop, so a damaged stream keeps what was decoded before it.
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n <= 0)
            break;
        for (long i = 0; i < n; ++i) {
            out.left.push_back(pcm[0][i]);
            out.right.push_back(pcm[channels > 1 ? 1 : 0][i]);
        }
    }
    ov_clear(&vf);
    return true;
}

Image soundPicture(const Stereo& s, const std::string& title)
{
    // From the top: a 20-pixel title strip, a 160-pixel waveform each for left and right, then the
    // 256-row spectrogram, 596 rows in all.
    const int w = 900, waveH = 160, specH = 256, h = 20 + 2 * waveH + specH;
    Image img(w, h, rgb(0.08f, 0.08f, 0.1f));
    // Duration in seconds cut to six characters, e.g. 1.5 s prints as "1.5000".
    label(img, 6, 5, title + "   " + std::to_string(s.frames() / double(kSampleRate)).substr(0, 6) + " s",
          rgb(0.9f, 0.9f, 0.9f));
    const size_t n = s.frames();
    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<float>& d = ch ? s.right : s.left;
        const int top = 20 + ch * waveH, mid = top + waveH / 2;
        for (int x = 0; x < w; ++x)
            img.at(x, mid) = rgb(0.25f, 0.25f, 0.3f);
        // The n test skips the bars of an empty sound, leaving only the centre line.
        for (int x = 0; x < w && n; ++x) {
            // Column x covers frames [n·x/w, n·(x+1)/w), at least one frame wide; e.g. 90 000
            // frames over 900 columns gives 100 frames per column.
            const size_t a = n * size_t(x) / size_t(w), b = std::max(a + 1, n * size_t(x + 1) / size_t(w));
            float lo = 1, hi = -1;
            for (size_t i = a; i < b && i < n; ++i)
                lo = std::min(lo, d[i]), hi = std::max(hi, d[i]);
            // Full scale (±1) reaches half the band height; y grows downward, so hi gives the
            // upper end, and the bar is clipped to its band.
            const int y0 = mid - int(hi * waveH / 2), y1 = mid - int(lo * waveH / 2);
            for (int y = std::max(top, y0); y <= std::min(top + waveH - 1, y1); ++y)
                img.at(x, y) = ch ? rgb(0.95f, 0.6f, 0.3f) : rgb(0.4f, 0.75f, 1.0f);
        }
    }
    // Spectrogram of the mid channel: 2048-point windows, frequency on a
    // logarithmic axis from 40 Hz to 20 kHz, level in dB.
    const size_t N = 2048;
    const int top = 20 + 2 * waveH;
    std::vector<std::complex<float>> buf(N);
    for (int x = 0; x < w && n > N; ++x) {
        // Windows are spread so the first starts at frame 0 and the last ends at the final frame;
        // nothing is drawn unless the sound is longer than one window.
        const size_t start = (n - N) * size_t(x) / size_t(w - 1);
        for (size_t i = 0; i < N; ++i) {
            const float win = 0.5f - 0.5f * std::cos(6.2831853f * i / (N - 1));
            buf[i] = (s.left[start + i] + s.right[start + i]) * 0.5f * win;
        }
        fft(buf);
        for (int y = 0; y < specH; ++y) {
            // The top row is 40·500 = 20 000 Hz and the bottom row 40 Hz, evenly spaced in log
            // frequency; each is rounded down to its FFT bin, capped below N/2.
            const float f = 40.0f * std::pow(500.0f, float(specH - 1 - y) / (specH - 1));
            const size_t bin = std::min(N / 2 - 1, size_t(f * N / kSampleRate));
            const float db = 20 * std::log10(std::abs(buf[bin]) + 1e-6f);
            // Maps −40 dB of the unscaled magnitude to 0 and +30 dB to 1; the ramp below runs from
            // dark through red to white at t = 1.
            const float t = std::clamp((db + 40) / 70, 0.0f, 1.0f);
            img.at(x, top + y) =
                Colour{std::min(1.0f, t * 1.6f), t * t, std::max(0.0f, 0.5f - t) * t * 2 + t * t * t, 1};
        }
    }
    return img;
}

// The sky box as the viewer sees it: each direction of a panorama (azimuth
// across, elevation -30 .. 60 degrees up the picture) is looked up on the
// box's faces, so a seam between faces would show as a line.
Image skyPanorama(const std::string& mediaDir)
{
    const char* names[6] = {"ft", "bk", "lf", "rt", "up", "dn"};
    Image faces[6];
    // For each face, the direction of its corner (0, 0) and the edge vectors towards (1, 0) and
    // (0, 1), so a point on the face is origin + u·du + v·dv.
    float origin[6][3], du[6][3], dv[6][3];
    for (int f = 0; f < 6; ++f) {
        const fs::path file =
            fs::path(mediaDir) / "pictures" / "Texture" / ("ridurovada_" + std::string(names[f]) + ".jpg");
        if (fs::exists(file))
            faces[f] = decodePicture(readFile(file.string()));
        float a[3], b[3], c[3];
        skyBoxFaceDirection(names[f], 0, 0, a);
        skyBoxFaceDirection(names[f], 1, 0, b);
        skyBoxFaceDirection(names[f], 0, 1, c);
        for (int k = 0; k < 3; ++k)
            origin[f][k] = a[k], du[f][k] = b[k] - a[k], dv[f][k] = c[k] - a[k];
    }
    const int w = 1440, h = 480;
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Azimuth goes once round across the width; elevation runs from 60° at the top to −30°
            // at the bottom, e.g. the middle row is at 15°.
            const float az = (x + 0.5f) / w * 6.2831853f, el = (60.0f - 90.0f * (y + 0.5f) / h) * 0.017453292f;
            float d[3] = {std::cos(el) * std::cos(az), std::sin(el), std::cos(el) * std::sin(az)};
            const float sx = std::abs(d[0]) / 1000, sy = std::abs(d[1]) / 750, sz = std::abs(d[2]) / 1000;
            const float m = std::max({sx, sy, sz});
            // The largest scaled component picks the face: +x "rt", −x "lf", +z "ft", −z "bk", +y
            // "up", −y "dn".
            int f = sx == m ? (d[0] > 0 ? 3 : 2) : sz == m ? (d[2] > 0 ? 0 : 1) : (d[1] > 0 ? 4 : 5);
            for (float& c : d)
                c /= m;
            // A face whose file is missing leaves its pixels at the image's default colour.
            if (faces[f].width == 0)
                continue;
            float p[3], uu = 0, vv = 0, lu = 0, lv = 0;
            for (int k = 0; k < 3; ++k)
                p[k] = d[k] - origin[f][k];
            // Projecting onto each edge vector and dividing by its squared length gives the
            // fraction along that edge, which is then scaled to texels for sample().
            for (int k = 0; k < 3; ++k)
                uu += p[k] * du[f][k], vv += p[k] * dv[f][k], lu += du[f][k] * du[f][k], lv += dv[f][k] * dv[f][k];
            img.at(x, y) = faces[f].sample(uu / lu * faces[f].width, vv / lv * faces[f].height);
        }
    return img;
}

}  // namespace

int runPreview(const std::string& recipes, const std::string& mediaDir, const std::string& outDir)
{
    fs::create_directories(outDir);
    // Contact sheet of the pictures.
    const std::vector<RecipeLine> pictures = readRecipe((fs::path(recipes) / "pictures.txt").string());
    const int tile = 180, pad = 10, labelH = 16, cols = 7;
    // Ceiling division, e.g. 15 pictures in 7 columns need 3 rows; the sheet is 7·190 + 10 = 1340
    // pixels wide.
    const int rows = int((pictures.size() + cols - 1) / cols);
    Image sheet(cols * (tile + pad) + pad, rows * (tile + pad + labelH) + pad, rgb(0.14f, 0.14f, 0.16f));
    for (size_t i = 0; i < pictures.size(); ++i) {
        const RecipeLine& item = pictures[i];
        // A picture neither generated nor found on disk leaves an empty tile with only its name.
        Image pic = regenerate(item);
        if (pic.width == 0) {
            const fs::path file = fs::path(mediaDir) / "pictures" / item.words[0];
            if (fs::exists(file))
                pic = decodePicture(readFile(file.string()));
        }
        const int x0 = pad + int(i % cols) * (tile + pad), y0 = pad + int(i / cols) * (tile + pad + labelH);
        if (pic.width > 0)
            placeTile(sheet, pic, x0, y0, tile);
        std::string name = fs::path(item.words[0]).filename().string();
        if (name.size() > 30)
            name = name.substr(0, 30);
        label(sheet, float(x0), float(y0 + tile + 3), name, rgb(0.85f, 0.85f, 0.85f));
    }
    writeFile((fs::path(outDir) / "pictures.png").string(), writePng(sheet, false));
    writeFile((fs::path(outDir) / "skybox_panorama.png").string(), writePng(skyPanorama(mediaDir), false));

    // Sounds.
    for (const RecipeLine& item : readRecipe((fs::path(recipes) / "sounds.txt").string())) {
        Stereo s;
        const fs::path file = fs::path(mediaDir) / "sounds" / item.words[0];
        // Sounds that cannot be opened are skipped without a message.
        if (!decodeOgg(file.string(), s))
            continue;
        const std::string stem = fs::path(item.words[0]).stem().string();
        writeFile((fs::path(outDir) / ("sound_" + stem + ".png")).string(),
                  writePng(soundPicture(s, item.words[0]), false));
    }
    std::printf("media preview written to %s\n", outDir.c_str());
    return 0;
}

}  // namespace mediac
