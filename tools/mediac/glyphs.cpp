// The clock and counter glyphs, and the title lettering of the loading
// picture: stroked outlines drawn with our own rasteriser.
#include "pictures.h"

#include <cmath>

namespace mediac {

namespace {

// Degrees to radians (pi / 180); arc's angles are given in degrees.
constexpr float kDeg = 0.017453292f;

using Lines = std::vector<Contour>;

// Points along an elliptical arc; angles in degrees, 0 to the right, 90 down.
Contour arc(float cx, float cy, float rx, float ry, float from, float to, int steps = 40)
{
    Contour c;
    for (int i = 0; i <= steps; ++i) {
        // Point i lies at the fraction i/steps between from and to, so there are steps + 1 points
        // and both ends are included. With from 195, to 380 and 40 steps, i = 20 gives 287.5
        // degrees. Angles past 360 wrap through cos and sin, and to < from runs the arc backwards.
        const float a = (from + (to - from) * i / steps) * kDeg;
        c.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return c;
}

// The result is one polyline, a's points and then b's, so the stroke runs straight from a's last
// point to b's first.
Contour join(Contour a, const Contour& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Coordinates lie in a unit box with y growing downward. Open contours are stroked unclosed and
// closed ones as loops. Each dot is a centre and a radius for a filled circle.
struct StrokeGlyph {
    Lines open;    // open polylines
    Lines closed;  // closed loops
    std::vector<std::pair<Point, float>> dots;
};

StrokeGlyph digitStrokes(const std::string& name)
{
    StrokeGlyph g;
    // Any name not listed here throws Error.
    if (name == "0")
        g.closed = {arc(0.5f, 0.5f, 0.25f, 0.36f, 0, 360, 80)};
    else if (name == "1")
        g.open = {{{0.35f, 0.26f}, {0.53f, 0.14f}, {0.53f, 0.86f}}, {{0.36f, 0.86f}, {0.70f, 0.86f}}};
    else if (name == "2")
        g.open = {join(arc(0.5f, 0.34f, 0.24f, 0.20f, 195, 380), {{0.25f, 0.86f}, {0.77f, 0.86f}})};
    else if (name == "3")
        g.open = {join(arc(0.48f, 0.32f, 0.22f, 0.18f, 205, 450), arc(0.48f, 0.67f, 0.26f, 0.19f, 270, 515))};
    else if (name == "4")
        g.open = {{{0.64f, 0.86f}, {0.64f, 0.14f}, {0.22f, 0.64f}, {0.80f, 0.64f}}};
    else if (name == "5")
        g.open = {join({{0.74f, 0.14f}, {0.33f, 0.14f}}, arc(0.5f, 0.63f, 0.26f, 0.23f, 218, 515))};
    else if (name == "6") {
        g.open = {arc(0.53f, 0.58f, 0.28f, 0.44f, 292, 180)};
        g.closed = {arc(0.5f, 0.64f, 0.25f, 0.22f, 0, 360, 60)};
    } else if (name == "7")
        g.open = {{{0.23f, 0.14f}, {0.77f, 0.14f}, {0.42f, 0.86f}}};
    else if (name == "8")
        g.closed = {arc(0.5f, 0.32f, 0.21f, 0.18f, 0, 360, 60), arc(0.5f, 0.67f, 0.25f, 0.19f, 0, 360, 60)};
    else if (name == "9") {
        // The 9 is the 6 turned half a turn about (0.5, 0.5), because p maps to (1 - x, 1 - y).
        // The 6's loop centre (0.5, 0.64) lands at (0.5, 0.36). Dots are not flipped, but the 6
        // has none.
        StrokeGlyph six = digitStrokes("6");
        for (Contour& c : six.open)
            for (Point& p : c)
                p = {1 - p.x, 1 - p.y};
        for (Contour& c : six.closed)
            for (Point& p : c)
                p = {1 - p.x, 1 - p.y};
        return six;
    } else if (name == "A")
        g.open = {{{0.2f, 0.86f}, {0.5f, 0.14f}, {0.8f, 0.86f}}, {{0.32f, 0.60f}, {0.68f, 0.60f}}};
    else if (name == "M")
        g.open = {{{0.2f, 0.86f}, {0.24f, 0.14f}, {0.5f, 0.62f}, {0.76f, 0.14f}, {0.8f, 0.86f}}};
    else if (name == "P")
        g.open = {join({{0.29f, 0.86f}, {0.29f, 0.14f}, {0.53f, 0.14f}},
                       join(arc(0.53f, 0.335f, 0.21f, 0.195f, 270, 450), {{0.29f, 0.53f}}))};
    else if (name == "colon")
        g.dots = {{{0.5f, 0.36f}, 0.075f}, {{0.5f, 0.70f}, 0.075f}};
    else if (name == "dot")
        g.dots = {{{0.5f, 0.80f}, 0.08f}};
    else
        throw Error("unknown glyph '" + name + "'");
    return g;
}

// Appends, in order, the outlines stroke returns for each open contour, then for each closed
// contour, then a 48-point circle for each dot. Width is in the glyph's own units.
Shape strokeGlyph(const StrokeGlyph& g, float width)
{
    Shape s;
    for (const Contour& c : g.open) {
        Shape part = stroke(c, width, false);
        s.insert(s.end(), part.begin(), part.end());
    }
    for (const Contour& c : g.closed) {
        Shape part = stroke(c, width, true);
        s.insert(s.end(), part.begin(), part.end());
    }
    for (const auto& [p, r] : g.dots)
        s.push_back(circle(p.x, p.y, r, 48));
    return s;
}

// Title letters on a cap height of 1 (x-height 0.6, baseline y = 1).
StrokeGlyph letterStrokes(char ch, float* advance)
{
    StrokeGlyph g;
    // advance is written only for the listed letters; any other character throws before writing
    // it.
    switch (ch) {
    case 'K':
        g.open = {{{0, 0}, {0, 1}}, {{0.56f, 0}, {0, 0.58f}}, {{0.17f, 0.44f}, {0.62f, 1}}};
        *advance = 0.64f;
        break;
    case 'e':
        g.open = {join({{0.02f, 0.70f}, {0.6f, 0.70f}}, arc(0.31f, 0.70f, 0.29f, 0.30f, 360, 42))};
        *advance = 0.62f;
        break;
    case 's':
        g.open = {join(arc(0.27f, 0.555f, 0.22f, 0.15f, 325, 90), arc(0.27f, 0.85f, 0.25f, 0.15f, 270, 505))};
        *advance = 0.54f;
        break;
    case 't':
        g.open = {join({{0.16f, 0.16f}, {0.16f, 0.86f}}, arc(0.33f, 0.86f, 0.17f, 0.14f, 180, 40)),
                  {{0, 0.42f}, {0.42f, 0.42f}}};
        *advance = 0.48f;
        break;
    case 'r':
        g.open = {{{0, 0.4f}, {0, 1}}, arc(0.30f, 0.66f, 0.30f, 0.24f, 180, 295)};
        *advance = 0.44f;
        break;
    case 'u':
        // Going from 180 down to 0 degrees, the bowl passes 90 at (0.28, 1.0), which sits on the
        // baseline. It joins the stem tops at (0, 0.4) and (0.56, 0.4).
        g.open = {join(join({{0, 0.4f}}, arc(0.28f, 0.77f, 0.28f, 0.23f, 180, 0)), {{0.56f, 0.4f}}),
                  {{0.56f, 0.4f}, {0.56f, 1}}};
        *advance = 0.62f;
        break;
    case 'n':
        g.open = {{{0, 0.4f}, {0, 1}}, join(join({{0, 1}}, arc(0.28f, 0.63f, 0.28f, 0.23f, 180, 360)), {{0.56f, 1}})};
        // Dropping the leading (0, 1) leaves the arch starting on the stem at (0, 0.63), the arc's
        // 180 degree point, and ending at (0.56, 1).
        g.open[1].erase(g.open[1].begin());
        *advance = 0.62f;
        break;
    default: throw Error(std::string("no title letter for '") + ch + "'");
    }
    return g;
}

}  // namespace

// The digit stroke width is 0.115 of the unit box.
Shape glyphShape(const std::string& name) { return strokeGlyph(digitStrokes(name), 0.115f); }

Shape titleText(const std::string& text, float x, float y, float height, float* width)
{
    Shape out;
    // pen counts in cap-height units. Each letter is handed to transform with height on the
    // diagonal and the offset x + pen * height, y.
    float pen = 0;
    const float spacing = 0.16f;
    for (size_t i = 0; i < text.size(); ++i) {
        float advance = 0;
        const StrokeGlyph g = letterStrokes(text[i], &advance);
        const Shape s = transform(strokeGlyph(g, 0.13f), height, 0, 0, height, x + pen * height, y);
        out.insert(out.end(), s.begin(), s.end());
        pen += advance + spacing;
    }
    // The last letter's spacing is left out. For "Ke", pen is 0.64 + 0.16 + 0.62 + 0.16 = 1.58, so
    // width = 1.42 * height.
    if (width)
        *width = (pen - spacing) * height;
    return out;
}

Image makeDigit(const RecipeLine& item)
{
    // Defaults are 64 pixels and the glyph "0".
    const int size = item.integer("size", 64);
    const std::string glyph = item.str("glyph", "0");
    // Drawn four times larger and reduced, so thin strokes keep their weight.
    Image big(size * 4, size * 4, rgb(0, 0, 0));
    // The unit box is mapped onto the 4x canvas; size 64 gives 256 pixels.
    const float s = float(size * 4);
    fillShape(big, transform(glyphShape(glyph), s, 0, 0, s, 0, 0), rgb(1, 1, 1));
    Image img = downsample(big, 4);
    // Alpha is forced to 1 on every pixel after downsampling, so the digit image is fully opaque.
    for (Colour& c : img.px)
        c.a = 1;
    return img;
}

}  // namespace mediac
