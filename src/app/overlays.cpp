// The loading screen, the digit textures, and the frame counter and clock
// drawn over every frame.
#include "app/saver_app.h"

#include "d3dx8.h"
#include "media/media_archive.h"
#include "media/archive_settings.h"
#include "media/rar_reader.h"
#include "render/buffer_pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The slot order is relied on elsewhere: SlotOf maps '0' to '9' onto slots 0 to 9 and ':' onto
// slot 10 (digit_ddot), the dot sits at slot 11, and kSlotA, kSlotM and kSlotP point at the last
// three names.
const char* const kDigitFiles[kDigitSlots] = {
    "digit_0.JPG",    "digit_1.JPG",   "digit_2.JPG", "digit_3.JPG", "digit_4.JPG",
    "digit_5.JPG",    "digit_6.JPG",   "digit_7.JPG", "digit_8.JPG", "digit_9.JPG",
    "digit_ddot.JPG", "digit_dot.JPG", "digit_A.JPG", "digit_M.JPG", "digit_P.JPG",
};

// Slots of the AM/PM suffix that ClockSlots appends to a 12-hour clock.
constexpr int kSlotA = 12;
constexpr int kSlotM = 13;
constexpr int kSlotP = 14;

// '0' … '9' and ':' index the slots directly; anything below '0' is the dot
// (and so is anything past ':', which the texts never hold).
int SlotOf(char c) { return c < '0' || c > ':' ? 11 : c - '0'; }

}  // namespace

// Turns the "HH:MM:SS" text of _strtime into texture slots and returns how many glyph positions it
// fills. A slot of -1 marks a blank position, which DrawOverlays skips. The 24-hour text maps one
// to one onto 8 slots. The 12-hour form adds "AM" or "PM" for 10 slots. For example, "14:05:09"
// gives a blank, then 2, ":05:09" and P, M. "00:30:00" gives "12:30:00AM". time needs at least 8
// characters, with digits in its first two.
int ClockSlots(const char* time, bool twentyFourHour, int slots[kClockGlyphs])
{
    if (twentyFourHour) {
        for (int i = 0; i < 8; ++i)
            slots[i] = SlotOf(time[i]);
        return 8;
    }
    int hours = 10 * (time[0] - '0') + (time[1] - '0');
    bool am = true;
    // Morning hours 01 to 11 keep the text's own digits, so "10" stays 1, 0.
    int tens = time[0] - '0', ones = time[1] - '0';
    // From 12 on it is PM; only 13 to 23 lose twelve, so 12 stays 12 (tens 1, ones 2) and 17
    // becomes 0, 5.
    if (hours >= 12) {
        am = false;
        if (hours != 12)
            hours -= 12;
        if (hours > 9) {
            tens = 1;
            ones = hours - 10;
        } else {
            tens = 0;
            ones = hours;
        }
    }
    // Midnight hour 00 reads as 12 AM.
    if (hours == 0) {
        tens = 1;
        ones = 2;
    }
    // A zero tens digit is left blank rather than drawn, so 9 AM shows as " 9:…".
    slots[0] = tens == 0 ? -1 : tens;
    slots[1] = ones;
    for (int i = 2; i < 8; ++i)
        slots[i] = SlotOf(time[i]);
    slots[8] = am ? kSlotA : kSlotP;
    slots[9] = kSlotM;
    return 10;
}

// Builds the four-vertex quad that DrawOverlays later reuses through overlayQuad. It then shows
// Loader.jpg from the small archive over the whole screen. The texture is tried first at its own
// size and format, then at 128×128 in R5G6B5. If the entry or both texture attempts fail, the quad
// is drawn with no texture bound. Always returns 0.
int SaverApp::ShowLoadingScreen(IDirect3DDevice8* dev)
{
    overlayQuad = -1;
    g_bufferPool.CreateVertexBuffer(overlayQuad, kScreenVertexFvf, 4);
    if (ScreenVertex* v = static_cast<ScreenVertex*>(g_bufferPool.LockVertexBuffer(overlayQuad))) {
        // Texture coordinates for the triangle strip's four corners, in the order the strip draws
        // them.
        const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i)
            v[i] = ScreenVertex{0, 0, 0.99f, 0.5f, 0xFFFFFFFF, uv[i][0], uv[i][1]};
        g_bufferPool.UnlockVertexBuffer(overlayQuad);
    }

    IDirect3DTexture8* picture = nullptr;
    MediaArchive archive = loadMediaArchive(kSmallArchiveId);
    BYTE* buffer = nullptr;
    DWORD size = 0;
    if (extractEntry(&buffer, &size, "Notification\\Loader.jpg", &archive, kSmallArchivePassword)) {
        if (FAILED(D3DXCreateTextureFromFileInMemoryEx(dev, buffer, size, 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                       D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &picture))) {
            picture = nullptr;
            if (FAILED(D3DXCreateTextureFromFileInMemoryEx(dev, buffer, size, 128, 128, 0, 0, D3DFMT_R5G6B5,
                                                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                           nullptr, &picture)))
                picture = nullptr;
        }
        // The extracted bytes are freed once the texture attempts are done, whether they worked or
        // not.
        std::free(buffer);
    }
    log.Write("Load Loading Texture complete.");

    // Twice, so that both buffers of the flip chain hold the picture.
    for (int pass = 0; pass < 2; ++pass) {
        // Only the depth buffer is cleared, because the full-screen quad covers the whole target
        // anyway.
        dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->BeginScene();
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        g_bufferPool.SetScreenQuad(overlayQuad, 0, 0, 1, 1, 0xFFFFFFFF, 0, 0, 1, 1);
        g_bufferPool.BindVertexBuffer(0, overlayQuad);
        dev->SetTexture(0, picture);
        dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        dev->SetRenderState(D3DRS_ZENABLE, TRUE);
        dev->EndScene();
        // gdiFront flips with every Present, as in Step; after the two passes it is back where it
        // started.
        gdiFront = 1 - gdiFront;
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }

    log.Write("Draw Loading Screen complete.");
    // The loading picture is unbound and released at once, so nothing of it outlives this call.
    if (picture) {
        dev->SetTexture(0, nullptr);
        picture->Release();
    }
    log.Write("Unload Loading Data complete.");
    log.Write("");
    return 0;
}

void SaverApp::LoadDigitTextures()
{
    MediaArchive archive = loadMediaArchive(kSmallArchiveId);
    for (int i = 0; i < kDigitSlots; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Digits\\%s", kDigitFiles[i]);
        BYTE* buffer = nullptr;
        DWORD size = 0;
        if (extractEntry(&buffer, &size, name, &archive, kSmallArchivePassword)) {
            digitTextures[i] = g_textureManager.createFromMemory(buffer, size, kDigitFiles[i], "Digits\\", 1);
            std::free(buffer);
        }
    }
    log.Write("Load Digit textures complete");
}

// Must run inside a scene (DrawFrame calls it between BeginScene and EndScene). It turns depth off
// and blending on for the glyphs and restores both at the end. The blend factors it sets are left
// as they are.
void SaverApp::DrawOverlays(IDirect3DDevice8* dev)
{
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetTexture(0, nullptr);
    dev->SetRenderState(D3DRS_ALPHAREF, 0);
    g_bufferPool.BindVertexBuffer(0, overlayQuad);

    // The step from one glyph position to the next; with the constructor's values it is 0.037 ×
    // 1.0.
    const float advance = glyphWidth * glyphAdvance;
    // The overlay colour packed as opaque ARGB; the defaults of 255 give white.
    const D3DCOLOR colour = 0xFF000000u | (DWORD)overlayRed << 16 | (DWORD)overlayGreen << 8 | overlayBlue;
    // Each glyph takes two draws from the same origin. The first darkens the background with a
    // quad 7 % larger; the second adds the glyph in the overlay colour.
    auto glyph = [&](int slot, float originX, float originY, int position) {
        const float x = originX + position * advance;
        g_textureManager.bindTexture(0, digitTextures[slot]);
        // Shadow: darken the background where the glyph is bright, 7 % larger.
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
        g_bufferPool.SetScreenQuad(overlayQuad, x, originY, 1.07f * glyphWidth, 1.07f * glyphHeight, 0xFFFFFFFF, 0, 0,
                                   1, 1);
        dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        // Colour: add the glyph in the overlay colour.
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        g_bufferPool.SetScreenQuad(overlayQuad, x, originY, glyphWidth, glyphHeight, colour, 0, 0, 1, 1);
        dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    };

    // _strtime writes "HH:MM:SS" plus its terminator, so the zeroed 16-byte buffer has room to
    // spare.
    char time[16] = {};
    _strtime(time);

    if (settings.ShowTime) {
        int slots[kClockGlyphs];
        const int count = ClockSlots(time, settings.DigClock_24H != 0, slots);
        // The 12-hour text is two glyphs longer and ends at the same right edge.
        const float originX = count == 8 ? clockX : clockX - 2 * advance;
        for (int i = 0; i < count; ++i)
            if (slots[i] >= 0)
                glyph(slots[i], originX, clockY, i);
    }

    if (settings.ShowFPS) {
        char text[16];
        // fps holds the frame count of the last whole second, set by the frame-counter timer.
        std::snprintf(text, sizeof text, "%i", fps);
        for (int i = 0; text[i]; ++i)
            glyph(SlotOf(text[i]), fpsX, fpsY, i);
    }

    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}
