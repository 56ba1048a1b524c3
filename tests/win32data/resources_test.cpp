// Resources compiled by rescomp from fixture/fixture.rc and read back through
// FindResourceA, plus rescomp's errors and the bitmap decoder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "scratch_dir.h"
#include "child_process.h"
#include "whole_file.h"
#include "win32/bitmap.h"

using testsupport::ProcessResult;
using testsupport::ReadWholeFile;
using testsupport::RunProcess;
using testsupport::ScratchDir;
using testsupport::WriteWholeFile;

namespace {

// Looks the resource up in the running module and returns its bytes, or the marker "<missing>" so
// tests can assert on a plain string.
std::string Resource(LPCSTR name, LPCSTR type)
{
    HRSRC found = FindResourceA(GetModuleHandleA(NULL), name, type);
    if (!found)
        return "<missing>";
    HGLOBAL loaded = LoadResource(NULL, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    // The size comes from SizeofResource, so bytes containing zeros are copied whole rather than
    // stopping at the first zero.
    return std::string(data, SizeofResource(NULL, found));
}

std::string Fixture(const std::string& name) { return ReadWholeFile(std::string(FIXTURE_DIR) + "/" + name); }

// Walks a dialog template the way the dialog manager reads it.
class TemplateReader {
public:
    // Keeps a reference, not a copy, so the string passed in must outlive the reader.
    explicit TemplateReader(const std::string& bytes) : b(bytes) {}
    uint32_t U16()
    {
        // A read past the end is reported as a test failure.
        EXPECT_LE(at + 2, b.size());
        // Little-endian: the first byte is the low half.
        const uint32_t v = uint8_t(b[at]) | uint8_t(b[at + 1]) << 8;
        at += 2;
        return v;
    }
    uint32_t U32() { return U16() | U16() << 16; }
    // Reads UTF-16 code units up to a zero unit, and writes units of 0x80 and above as two UTF-8
    // bytes; for example 0xE9 becomes 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
    std::string Text()  // UTF-16 as UTF-8 for the few characters used here
    {
        std::string s;
        for (uint32_t c; (c = U16()) != 0;) {
            if (c < 0x80) {
                s += char(c);
            } else {
                s += char(0xC0 | c >> 6);
                s += char(0x80 | (c & 0x3F));
            }
        }
        return s;
    }
    // A zero unit means no name, 0xFFFF means an ordinal in the next unit (0xFFFF 0x0080 gives
    // "#128"), and anything else is the first character of a string.
    std::string NameOrOrdinal()
    {
        const uint32_t first = U16();
        if (first == 0)
            return "";
        if (first == 0xFFFF)
            return "#" + std::to_string(U16());
        // Steps back so Text rereads the unit just consumed as that first character.
        at -= 2;
        return Text();
    }
    // Rounds up to a multiple of four, for example 22 to 24, because each control item starts on a
    // 4-byte boundary.
    void Align() { at = (at + 3) & ~size_t(3); }
    bool AtEnd() const { return at == b.size(); }

private:
    const std::string& b;
    size_t at = 0;
};

TEST(Resources, ExtendedDialogTemplateHasWindowsLayout)
{
    // The id-based lookup and the ASSERT make every later read work on a template that really
    // exists.
    const std::string bytes = Resource(MAKEINTRESOURCEA(2003), RT_DIALOG);
    ASSERT_NE(bytes, "<missing>");
    TemplateReader r(bytes);
    EXPECT_EQ(r.U16(), 1u);       // version
    EXPECT_EQ(r.U16(), 0xFFFFu);  // signature
    EXPECT_EQ(r.U32(), 0u);       // help id
    EXPECT_EQ(r.U32(), 0x8u);     // WS_EX_TOPMOST
    // DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, and DS_SETFONT for the FONT line
    EXPECT_EQ(r.U32(), 0x80C800C0u);
    // The item count must agree with the six entries of kItems checked below.
    const uint32_t count = r.U16();
    EXPECT_EQ(count, 6u);
    // x, y, cx and cy of the dialog, in that order.
    EXPECT_EQ(r.U16(), 0u);
    EXPECT_EQ(r.U16(), 0u);
    EXPECT_EQ(r.U16(), 200u);
    EXPECT_EQ(r.U16(), 120u);
    EXPECT_EQ(r.NameOrOrdinal(), "");  // menu
    EXPECT_EQ(r.NameOrOrdinal(), "");  // class
    // The title as UTF-8, produced by Text from the stored UTF-16.
    EXPECT_EQ(r.Text(), "R\xC3\xA9glages");
    EXPECT_EQ(r.U16(), 8u);      // points
    EXPECT_EQ(r.U16(), 400u);    // weight
    // One 16-bit read covers two bytes: italic is the low byte and charset the high byte.
    EXPECT_EQ(r.U16(), 0x100u);  // italic 0, charset 1
    EXPECT_EQ(r.Text(), "MS Shell Dlg");

    struct Item {
        uint32_t style;
        uint32_t id;
        int x, y, cx, cy;
        std::string cls, title;
    };
    // The class names are ordinals of the predefined classes: #128 is button, #130 static and #133
    // combo box.
    const Item kItems[] = {
        {0x50010001, 1, 140, 100, 50, 14, "#128", "OK"},               // DEFPUSHBUTTON
        {0x50000003, 1002, 10, 10, 80, 10, "#128", "&Music"},          // AUTOCHECKBOX, NOT WS_TABSTOP
        {0x50010001, 1001, 10, 30, 100, 15, "msctls_trackbar32", ""},  // CONTROL
        {0x50020000, 0xFFFFFFFF, 10, 50, 40, 8, "#130", "Volume"},     // LTEXT IDC_STATIC
        {0x50210003, 1003, 10, 60, 80, 50, "#133", ""},                // COMBOBOX, no text
        {0x50000003, 0xFFFFFFFF, 170, 10, 0, 0, "#130", "#224"},       // ICON by ordinal
    };
    for (const Item& item : kItems) {
        SCOPED_TRACE(item.title + " " + std::to_string(item.id));
        // Items are realigned before each one because the title and class strings leave the offset
        // at any even value.
        r.Align();
        EXPECT_EQ(r.U32(), 0u);  // help id
        EXPECT_EQ(r.U32(), 0u);  // extended style
        EXPECT_EQ(r.U32(), item.style);
        // Coordinates are signed 16-bit values, so they are cast before being compared with the
        // int fields.
        EXPECT_EQ(int16_t(r.U16()), item.x);
        EXPECT_EQ(int16_t(r.U16()), item.y);
        EXPECT_EQ(int16_t(r.U16()), item.cx);
        EXPECT_EQ(int16_t(r.U16()), item.cy);
        // In the extended layout the id is 32 bits, so IDC_STATIC appears as 0xFFFFFFFF.
        EXPECT_EQ(r.U32(), item.id);
        EXPECT_EQ(r.NameOrOrdinal(), item.cls);
        EXPECT_EQ(r.NameOrOrdinal(), item.title);
        // A zero count of creation-data bytes follows each item.
        EXPECT_EQ(r.U16(), 0u);  // creation data
    }
    // No trailing bytes may follow the last item.
    EXPECT_TRUE(r.AtEnd());
}

TEST(Resources, ClassicDialogTemplateHasWindowsLayout)
{
    // The string form "#235" must find the same kind of entry as an integer id.
    const std::string bytes = Resource("#235", RT_DIALOG);
    TemplateReader r(bytes);
    // The classic layout starts directly with the style, with no version, signature or help id.
    EXPECT_EQ(r.U32(), 0x80C80000u);  // WS_POPUP | WS_BORDER | WS_SYSMENU, and WS_CAPTION for CAPTION
    EXPECT_EQ(r.U32(), 0u);
    // One item, followed by x, y, cx and cy.
    EXPECT_EQ(r.U16(), 1u);
    EXPECT_EQ(r.U16(), 10u);
    EXPECT_EQ(r.U16(), 20u);
    EXPECT_EQ(r.U16(), 100u);
    EXPECT_EQ(r.U16(), 50u);
    EXPECT_EQ(r.NameOrOrdinal(), "");
    EXPECT_EQ(r.NameOrOrdinal(), "");
    EXPECT_EQ(r.Text(), "Plain");  // no font: DS_SETFONT is not set
    // The single item starts on a 4-byte boundary here too.
    r.Align();
    EXPECT_EQ(r.U32(), 0x50020001u);  // CTEXT
    EXPECT_EQ(r.U32(), 0u);
    // x, y, cx and cy of the control.
    for (uint32_t v : {0u, 0u, 100u, 10u})
        EXPECT_EQ(r.U16(), v);
    EXPECT_EQ(r.U16(), 7u);  // a 16-bit id in the classic layout
    EXPECT_EQ(r.NameOrOrdinal(), "#130");
    EXPECT_EQ(r.NameOrOrdinal(), "Hi");
    EXPECT_EQ(r.U16(), 0u);
    EXPECT_TRUE(r.AtEnd());
}

TEST(Resources, FileResourcesReadBackByteForByte)
{
    // Bitmaps without their 14-byte file header, as Windows keeps them.
    EXPECT_EQ(Resource(MAKEINTRESOURCEA(432), RT_BITMAP), Fixture("rgb24.bmp").substr(14));
    // Custom types by name without case, names as ids or "#id".
    EXPECT_EQ(Resource(MAKEINTRESOURCEA(7), "MediaData"), Fixture("blob.bin"));
    // The "#7" name and a lower-case type must reach the same entry as the integer id with mixed
    // case.
    EXPECT_EQ(Resource("#7", "mediadata"), Fixture("blob.bin"));
    // Resource 8 is compared with the contents of the file named by GENERATED_FILE.
    EXPECT_EQ(Resource(MAKEINTRESOURCEA(8), "MEDIADATA"), ReadWholeFile(GENERATED_FILE));
    // An inline block: strings as bytes, numbers as 16 bits, L numbers as 32.
    EXPECT_EQ(Resource("notes", RT_RCDATA), std::string("ab\x02\x01\x06\x05\x04\x03", 8));

    // An icon: a group directory naming one RT_ICON image by id.
    const std::string group = Resource(MAKEINTRESOURCEA(224), RT_GROUP_ICON);
    const std::string ico = Fixture("tiny.ico");
    // A 6-byte group header plus one 14-byte directory entry, so exactly one image.
    ASSERT_EQ(group.size(), 6u + 14u);
    EXPECT_EQ(group.substr(0, 6), ico.substr(0, 6));
    // The first 12 bytes of the entry match the file's own entry; the last field differs, because
    // the group stores the image's resource id where the file stores an offset.
    EXPECT_EQ(group.substr(6, 12), ico.substr(6, 12));  // width .. bytes in image
    // The 16-bit little-endian image id at bytes 18 and 19 is used to find the RT_ICON entry.
    const WORD imageId = WORD(uint8_t(group[18]) | uint8_t(group[19]) << 8);
    // In the file the image data follows the 6-byte header and one 16-byte entry, so it starts at
    // offset 22.
    EXPECT_EQ(Resource(MAKEINTRESOURCEA(imageId), RT_ICON), ico.substr(22));
}

TEST(Resources, ScriptStylesAreTheProgramsOwn)
{
    std::string expected;
    // The expected bytes are the constants as this build's own headers define them, copied in
    // native byte order: four 32-bit styles and then one 16-bit trackbar style.
    for (DWORD style : {DWORD(WS_OVERLAPPEDWINDOW), DWORD(WS_SIZEBOX), DWORD(SS_REALSIZECONTROL), DWORD(BS_TYPEMASK)})
        expected.append(reinterpret_cast<const char*>(&style), sizeof style);
    const WORD trackbar = TBS_NOTICKS;
    expected.append(reinterpret_cast<const char*>(&trackbar), sizeof trackbar);
    EXPECT_EQ(Resource("styles", RT_RCDATA), expected);
}

TEST(Resources, MissingResourcesGiveNullAndTheError)
{
    // The last error is cleared first, so the checks show the code set by FindResourceA itself.
    SetLastError(0);
    EXPECT_EQ(FindResourceA(NULL, MAKEINTRESOURCEA(999), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    // A known id under an unknown type reports the type, not the name, as missing.
    EXPECT_EQ(FindResourceA(NULL, MAKEINTRESOURCEA(432), "NoSuchType"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
    // "#7x" is not all digits after "#", so it is looked up as a name and nothing has that name.
    EXPECT_EQ(FindResourceA(NULL, "#7x", "MediaData"), nullptr);  // not an id, and no such name
    EXPECT_EQ(LoadBitmapA(NULL, MAKEINTRESOURCEA(7)), nullptr);   // not a bitmap
    int notAResource = 0;
    // A handle that did not come from FindResourceA gives a size of 0.
    EXPECT_EQ(SizeofResource(NULL, reinterpret_cast<HRSRC>(&notAResource)), 0u);
}

TEST(Resources, LoadBitmapDecodesTheStoredDib)
{
    struct Case {
        WORD id;
        std::vector<uint32_t> pixels;  // top-down
    };
    const Case kCases[] = {
        {432, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF0A141E}},  // 24-bit bottom-up
        {433, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000}},  // 8-bit top-down
    };
    for (const Case& c : kCases) {
        // Both stored depths are decoded to 32 bits per pixel with 3 by 2 pixels; expected pixels
        // are opaque ARGB listed top row first.
        HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(c.id));
        ASSERT_NE(bitmap, nullptr) << c.id;
        BITMAP info{};
        EXPECT_EQ(GetObjectA(bitmap, sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmWidth, 3);
        EXPECT_EQ(info.bmHeight, 2);
        EXPECT_EQ(info.bmBitsPixel, 32);
        const kwin::Bitmap* decoded = kwin::GetBitmap(bitmap);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->pixels, c.pixels) << c.id;
        EXPECT_TRUE(DeleteObject(bitmap));
        // After DeleteObject the handle no longer maps to decoded pixels.
        EXPECT_EQ(kwin::GetBitmap(bitmap), nullptr);
    }
}

// A packed DIB with an info header, built for the decoder cases.
std::string Dib(int width, int height, int bits, uint32_t compression, const std::string& extra,
                const std::string& pixels, uint32_t coloursUsed = 0)
{
    // The 40 header bytes start as zero, so the fields not set here (image size, resolutions,
    // important colours) stay 0.
    std::string d(40, '\0');
    // Writes v little-endian at offset at.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = char(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    // Offset 12 holds the plane count of 1, and offset 14 holds the bit depth.
    d[12] = 1;
    d[14] = char(bits);
    put32(16, compression);
    put32(32, coloursUsed);
    // The palette or masks in extra come directly after the header, then the pixel rows.
    return d + extra + pixels;
}

TEST(Resources, DibDecoderCases)
{
    // Three 32-bit masks placed after the header, for the bit-fields case.
    const std::string masks565("\x00\xF8\x00\x00\xE0\x07\x00\x00\x1F\x00\x00\x00", 12);
    struct Case {
        const char* what;
        std::string dib;
        bool ok;
        std::vector<uint32_t> pixels;
    };
    // In the 1-bit case the pixel byte 0x40 has bits 0 and then 1, giving palette entries black
    // then white; in the cut-short case each 4-pixel 24-bit row needs 12 bytes, 48 in all, one
    // more than the 47 given.
    const Case kCases[] = {
        {"1-bit, two colours",
         Dib(2, 1, 1, 0, std::string("\0\0\0\0\xFF\xFF\xFF\0", 8), std::string("\x40\0\0\0", 4), 2),
         true,
         {0xFF000000, 0xFFFFFFFF}},
        {"16-bit 555", Dib(1, 1, 16, 0, "", std::string("\x1F\x7C\0\0", 4)), true, {0xFFFF00FF}},
        {"16-bit 565 bit fields", Dib(1, 1, 16, 3, masks565, std::string("\xE0\x07\0\0", 4)), true, {0xFF00FF00}},
        {"32-bit top-down",
         Dib(1, -2, 32, 0, "", std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8)),
         true,
         {0xFF030201, 0xFF060504}},
        {"index past the palette is black",
         Dib(1, 1, 8, 0, std::string("\x10\x20\x30\0", 4), std::string("\x05\0\0\0", 4), 1),
         true,
         {0xFF000000}},
        {"pixels cut short", Dib(4, 4, 24, 0, "", std::string(47, '\0')), false, {}},
        {"palette cut short", Dib(1, 1, 8, 0, "", "", 0), false, {}},
        {"absurd size", Dib(100000, 100000, 32, 0, "", ""), false, {}},
        {"zero width", Dib(0, 1, 32, 0, "", std::string(4, '\0')), false, {}},
        {"run-length compressed", Dib(1, 1, 8, 1, std::string(1024, '\0'), std::string(4, '\0')), false, {}},
        {"header only", std::string("\x28\0\0\0", 4), false, {}},
    };
    // Each case checks both the success flag and, on failure, shows the decoder's reason in the
    // message.
    for (const Case& c : kCases) {
        kwin::Bitmap out;
        std::string why;
        const bool ok = kwin::DecodeDib(reinterpret_cast<const uint8_t*>(c.dib.data()), c.dib.size(), out, &why);
        EXPECT_EQ(ok, c.ok) << c.what << ": " << why;
        // Pixels are compared only when both sides expect success, so a wrong flag gives one
        // failure instead of two.
        if (ok && c.ok) {
            EXPECT_EQ(out.pixels, c.pixels) << c.what;
        }
    }
}

TEST(Rescomp, BadScriptsFailWithTheirPlace)
{
    struct Case {
        const char* script;
        const char* message;
    };
    const Case kCases[] = {
        {"// header\n1 MediaData \"nope.bin\"\n", "bad.rc:2: error: cannot find resource file 'nope.bin'"},
        {"1 DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP | WS_BOGUS\nBEGIN\nEND\n",
         "bad.rc:2: error: 'WS_BOGUS' is not defined"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"open, 1, 0, 0, 1, 1\nEND\n", "bad.rc:3: error: unterminated string"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1, 0, 0, 1, 1\n",
         "expected a control statement but found 'end of file'"},
        {"1 RCDATA BEGIN 1 END\n1 RCDATA BEGIN 2 END\n", "bad.rc:2: error: duplicate resource 1"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  SLIDER \"a\", 1, 0, 0, 1, 1\nEND\n",
         "bad.rc:3: error: unknown control statement 'SLIDER'"},
        {"#include \"missing.h\"\n", "bad.rc:1: error: cannot find include file 'missing.h'"},
        {"#ifdef X\n1 RCDATA BEGIN 1 END\n", "#if without #endif"},
        {"/* open\n", "bad.rc:1: error: unterminated /* comment"},
        {"1 BITMAP \"bad.rc\"\n", "is not a BMP file"},
    };
    // Each script runs in its own fresh folder, so one case's output cannot affect the next.
    for (const Case& c : kCases) {
        ScratchDir dir;
        WriteWholeFile(dir.String() + "/bad.rc", c.script);
        const ProcessResult result = RunProcess(RESCOMP, {dir.String() + "/bad.rc", "-o", dir.String() + "/out.cpp"});
        EXPECT_EQ(result.exitCode, 1) << c.script;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.script << "\n" << result.err;
        // After a failure only the script remains: out.cpp must not exist.
        EXPECT_EQ(dir.List(), std::vector<std::string>{"bad.rc"}) << c.script;
    }
    // An empty script is valid and yields a table with nothing in it.
    ScratchDir dir;
    WriteWholeFile(dir.String() + "/empty.rc", "// nothing yet\n");
    const ProcessResult result = RunProcess(RESCOMP, {dir.String() + "/empty.rc", "-o", dir.String() + "/out.cpp"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // An empty script must still produce a registration call with a count of 0.
    EXPECT_NE(ReadWholeFile(dir.String() + "/out.cpp").find("KwinRegisterResources(kEntries, 0)"), std::string::npos);
}

}  // namespace
