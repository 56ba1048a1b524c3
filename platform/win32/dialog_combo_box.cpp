// Drop-down lists (combo boxes): their items with item data, and the
// selection.
#include <cstring>
#include <string>

#include "win32/dialog_controls.h"

namespace kwin::dialogs {

LRESULT CALLBACK ComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ControlState* s = StateOf(window);
    if (!s)
        return DefWindowProcA(window, message, wParam, lParam);
    const int count = int(s->items.size());
    const int index = int(wParam);
    switch (message) {
    // Add always appends, and an insert at an index outside the list appends too. A null text is
    // stored as empty and the item data starts at 0. Returns the new item's index.
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        const char* text = reinterpret_cast<const char*>(lParam);
        int at = message == CB_INSERTSTRING && index >= 0 && index < count ? index : count;
        s->items.insert(s->items.begin() + at, {text ? text : "", 0});
        // Only an insert can land at or before the selection. For example, with selection 2, an
        // insert at 1 moves it to 3, so the same item stays selected.
        if (message == CB_INSERTSTRING && s->selection >= at)
            ++s->selection;
        // The version bump tells the view to rebuild its list.
        ++s->listVersion;
        Sync(window);
        return at;
    }
    case CB_DELETESTRING:
        if (index < 0 || index >= count)
            return CB_ERR;
        s->items.erase(s->items.begin() + index);
        // Deleting the selected item clears the selection, and a later selection moves down:
        // selection 3 becomes 2 after deleting index 1. The return value is the remaining count.
        if (s->selection == index)
            s->selection = -1;
        else if (s->selection > index)
            --s->selection;
        ++s->listVersion;
        Sync(window);
        return count - 1;
    case CB_RESETCONTENT:
        s->items.clear();
        s->selection = -1;
        ++s->listVersion;
        Sync(window);
        return 0;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return s->selection;
    case CB_SETCURSEL:
        // An index outside the list clears the selection and reports CB_ERR.
        s->selection = index >= 0 && index < count ? index : -1;
        Sync(window);
        return s->selection;
    case CB_GETITEMDATA: return index >= 0 && index < count ? s->items[index].second : CB_ERR;
    case CB_SETITEMDATA:
        if (index < 0 || index >= count)
            return CB_ERR;
        s->items[index].second = lParam;
        return TRUE;
    case CB_GETLBTEXTLEN: return index >= 0 && index < count ? LRESULT(s->items[index].first.size()) : CB_ERR;
    case CB_GETLBTEXT: {
        if (index < 0 || index >= count || !lParam)
            return CB_ERR;
        // The caller's buffer is as long as CB_GETLBTEXTLEN said, plus one.
        const std::string& text = s->items[index].first;
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return LRESULT(text.size());
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Rejects indexes outside the list. The selection is stored and synced before the parent gets
// CBN_SELCHANGE and then CBN_SELENDOK.
bool UserSelect(HWND combo, int index)
{
    ControlState* s = StateOf(combo);
    if (!s || s->kind != Kind::ComboBox || !Reachable(combo) || index < 0 || index >= int(s->items.size()))
        return false;
    s->selection = index;
    Sync(combo);
    Notify(combo, CBN_SELCHANGE);
    Notify(combo, CBN_SELENDOK);
    return true;
}

}  // namespace kwin::dialogs
