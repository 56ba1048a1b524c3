// The view when there is nothing to show dialogs on: it shows nothing, and
// measures text as if every character had the dialog font's average width.
#include <algorithm>
#include <memory>
#include <string>

#include "win32/dialog.h"

namespace kwin::dialogs {
namespace {

class HeadlessView : public DialogView {
public:
    void BaseUnits(const std::string&, int points, int* baseX, int* baseY) override
    {
        // The 8-point dialog font at 96 dots per inch; other sizes scale.
        *baseX = std::max(1, (6 * points + 4) / 8);
        *baseY = std::max(1, (13 * points + 4) / 8);
    }
    void Build(HWND) override {}
    void Sync(HWND) override {}
    void Destroyed(HWND) override {}
    bool Pump(int) override { return false; }
    bool ShowsDialogs() const override { return false; }
    void TextSize(const std::string&, int points, const std::string& text, int maxWidth, int* width,
                  int* height) override
    {
        // Every character one average width; lines by their breaks, longer
        // ones wrapped by character count.
        int baseX = 0, baseY = 0;
        BaseUnits("", points, &baseX, &baseY);
        const size_t perLine = size_t(std::max(1, maxWidth / baseX));
        size_t widest = 0, lines = 0;
        size_t start = 0;
        for (;;) {
            size_t end = text.find_first_of("\r\n", start);
            const size_t length = (end == std::string::npos ? text.size() : end) - start;
            widest = std::max(widest, std::min(length, perLine));
            lines += std::max<size_t>(1, (length + perLine - 1) / perLine);
            if (end == std::string::npos)
                break;
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
                ++end;  // a CR LF pair is one break
            start = end + 1;
        }
        *width = int(widest) * baseX;
        *height = int(lines) * baseY;
    }
};

}  // namespace

std::unique_ptr<DialogView> MakeHeadlessView() { return std::make_unique<HeadlessView>(); }

}  // namespace kwin::dialogs
