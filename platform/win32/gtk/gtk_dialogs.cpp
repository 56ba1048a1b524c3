// Dialogs on the desktop, shown with GTK3. Each dialog becomes a window with
// a fixed layout in which every control sits at its template position, in
// pixels from the dialog's font. The controls' state lives in the dialog
// manager; the widgets mirror it, and what the user does to a widget goes
// back through the dialog manager's user actions, so the dialog procedure
// gets the messages Windows would send.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "win32/bitmap.h"
#include "win32/backend.h"
#include "win32/dialog.h"

namespace kwin::dialogs {
namespace {

// Shows the dialog manager's dialogs as GTK3 windows. Build makes a modal toplevel holding a
// GtkFixed, puts one widget at its template rectangle for each child control, and records each one
// in a map from handle to Shown. Sync copies the dialog manager's state into the widgets: titles,
// check marks, list items, selection, range, visibility and rectangles. It sets m_syncing while it
// does so, so the signals it triggers are not reported back as user actions. Widget signals become
// UserClick, UserSelect, UserScroll, UserKey and UserClose calls, and most handlers then re-sync
// so the widget shows what the state decided. Destroyed drops an entry and, for a dialog, destroys
// its window and drains pending events.
constexpr char kCss[] =
    ".kestrune-dialog, .kestrune-dialog * { font-family: Sans; font-size: 8pt; }\n"
    ".kestrune-dialog button { padding: 0 4px; min-height: 0; min-width: 0; }\n"
    ".kestrune-dialog checkbutton, .kestrune-dialog radiobutton { padding: 0; min-height: 0; }\n"
    ".kestrune-dialog scale { padding: 0 4px; min-height: 0; }\n"
    ".kestrune-dialog frame > label { padding: 0 2px; }\n";

// GTK takes UTF-8 only; the program's texts are single-byte, and a byte that
// is not valid UTF-8 is shown as a replacement character rather than
// refused.
std::string Utf8(const std::string& text)
{
    // Text that is already valid, which includes plain ASCII, is returned unchanged without a copy
    // through GLib.
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        return text;
    // g_utf8_make_valid returns a newly allocated string with each invalid byte sequence replaced
    // by U+FFFD; it is copied into the result and freed here.
    gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    std::string out = valid;
    g_free(valid);
    return out;
}

// Windows marks the access key with '&' ("&&" is a plain '&'); GTK with '_'.
std::string Mnemonic(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The character after '&' decides: "&&" gives a literal '&' and skips the second one,
        // while "&x" gives "_" and x is copied on the next pass. For example, "Save && E&xit"
        // becomes "Save & E_xit". A trailing '&' falls through to the last branch and is copied as
        // is.
        if (c == '&' && i + 1 < text.size()) {
            out += text[i + 1] == '&' ? "&" : "_";
            if (text[i + 1] == '&')
                ++i;
        } else if (c == '_') {
            // A literal underscore is doubled so GTK does not read it as a mnemonic: "my_file"
            // becomes "my__file".
            out += "__";
        } else {
            out += c;
        }
    }
    return out;
}

// Copies a bitmap into a new 8-bit RGB pixbuf without alpha, whose reference the caller owns.
// Returns null for an unknown handle, a bitmap with no area, or a failed allocation.
GdkPixbuf* PixbufOf(HBITMAP bitmap)
{
    const Bitmap* b = GetBitmap(bitmap);
    if (!b || b->width <= 0 || b->height <= 0)
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, b->width, b->height);
    if (!pixbuf)
        return nullptr;
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
            // The source is row-major with exactly width pixels per row. The pixbuf's rows may be
            // padded, which is why the destination uses its rowstride.
            const uint32_t p = b->pixels[size_t(y) * b->width + x];
            guchar* out = rows + y * stride + x * 3;
            // Bits 16–23 are red, 8–15 green and 0–7 blue, and the top byte is dropped: 0x00FF8000
            // becomes (255, 128, 0).
            out[0] = guchar(p >> 16);
            out[1] = guchar(p >> 8);
            out[2] = guchar(p);
        }
    return pixbuf;
}

// Holds the GTK widgets for one shown handle. For a dialog, outer is its toplevel window and fixed
// its layout; for a control, outer is what sits in that layout.
struct Shown {
    GtkWidget* outer = nullptr;      // what sits in the layout (or the window itself)
    GtkWidget* inner = nullptr;      // the widget that holds the value
    GtkWidget* fixed = nullptr;      // dialogs: the layout
    GtkWidget* unchecked = nullptr;  // radio buttons: the hidden partner that holds "none checked"
    // Starts at ~0ul so that, unless the state's version has that same value, the first Sync fills
    // the combo box.
    unsigned long listVersion = ~0ul;
    // The bitmap last put into an image, so that Sync converts pixels again only when the state's
    // bitmap handle changes.
    HBITMAP bitmap = nullptr;
    bool moved = false;  // trackbar: a step not yet ended
    // Set when a change-value arrives with a scroll type other than step, page, start or end, as a
    // drag does. The button release then also reports TB_THUMBPOSITION.
    bool dragging = false;
};

class GtkView : public DialogView {
public:
    // Installs the style sheet for the default screen at application priority, so it wins over the
    // theme. The screen keeps the provider after the local reference is dropped. GTK must already
    // be initialised, which MakeGtkView ensures.
    GtkView()
    {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, kCss, -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
    }

    // Measures all 52 letters in Sans at the given size. Width/26 is the width of a two-letter
    // pair, so (width/26 + 1)/2 is the average letter width rounded to the nearest pixel. For
    // example, 330 px gives 330/26 = 12, then 13/2 = 6. Height is one line. Both results are at
    // least 1.
    void BaseUnits(const std::string&, int points, int* baseX, int* baseY) override
    {
        // The template's fonts are Windows fonts; the desktop's sans-serif
        // face stands in for them, at the template's size.
        PangoContext* context = gdk_pango_context_get();
        PangoFontDescription* font = pango_font_description_from_string("Sans");
        pango_font_description_set_size(font, points * PANGO_SCALE);
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        *baseX = std::max(1, (width / 26 + 1) / 2);
        *baseY = std::max(1, height);
        g_object_unref(layout);
        pango_font_description_free(font);
        g_object_unref(context);
    }

    void Build(HWND dialog) override
    {
        Window* w = LookupWindow(dialog);
        if (!w)
            return;
        // Inserts the dialog's entry before its controls are added. std::map references stay valid
        // across the inserts in AddControl, so d can be used throughout.
        Shown& d = m_shown[dialog];
        d.outer = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_style_context_add_class(gtk_widget_get_style_context(d.outer), "kestrune-dialog");
        gtk_window_set_resizable(GTK_WINDOW(d.outer), FALSE);
        gtk_window_set_modal(GTK_WINDOW(d.outer), TRUE);
        gtk_window_set_type_hint(GTK_WINDOW(d.outer), GDK_WINDOW_TYPE_HINT_DIALOG);
        // Without WS_SYSMENU the window manager is asked to show no close button.
        if (!(w->style & WS_SYSMENU))
            gtk_window_set_deletable(GTK_WINDOW(d.outer), FALSE);
        bool keepAbove = (w->exStyle & WS_EX_TOPMOST) != 0;
        GdkWindow* foreignOwner = nullptr;
        if (w->owner) {
            // An owner that is one of our shown dialogs makes this window transient for it, so it
            // stays above that dialog.
            if (auto it = m_shown.find(w->owner); it != m_shown.end()) {
                gtk_window_set_transient_for(GTK_WINDOW(d.outer), GTK_WINDOW(it->second.outer));
            } else {
                // An ordinary window of ours (the saver's full-screen window):
                // the dialog stays above it, or it would open out of sight.
                keepAbove = true;
#ifdef GDK_WINDOWING_X11
                NativeWindow native = {};
                GdkDisplay* display = gdk_display_get_default();
                // X11 only: the owner's native X window is wrapped as a foreign GdkWindow and
                // applied as the transient parent once this window is realized.
                if (GetNativeWindow(w->owner, &native) && native.x11Window && GDK_IS_X11_DISPLAY(display))
                    foreignOwner = gdk_x11_window_foreign_new_for_display(display, native.x11Window);
#endif
            }
        }
        if (keepAbove)
            gtk_window_set_keep_above(GTK_WINDOW(d.outer), TRUE);
        // The layout gets the dialog's client size as computed by the dialog manager; the window
        // is not resizable, so this fixes its size.
        d.fixed = gtk_fixed_new();
        int width = 0, height = 0;
        ClientSize(*w, &width, &height);
        gtk_widget_set_size_request(d.fixed, width, height);
        gtk_container_add(GTK_CONTAINER(d.outer), d.fixed);
        g_signal_connect(d.outer, "delete-event", G_CALLBACK(OnDelete), dialog);
        g_signal_connect(d.outer, "key-press-event", G_CALLBACK(OnDialogKey), dialog);

        // Only direct children that are not inside a foreign window get widgets; controls nested
        // deeper are not shown.
        for (HWND handle : WindowHandles()) {
            const Window* c = LookupWindow(handle);
            if (c && c->parent == dialog && !c->foreignParent)
                AddControl(d.fixed, handle, *c);
        }
        // The window is placed at the client origin converted to screen coordinates.
        POINT origin = {0, 0};
        ClientToScreen(dialog, &origin);
        gtk_window_move(GTK_WINDOW(d.outer), origin.x, origin.y);
        // gdk_window_set_transient_for needs a GdkWindow, which exists only after the widget is
        // realized, so the window is realized here before it is shown.
        if (foreignOwner) {
            gtk_widget_realize(d.outer);
            gdk_window_set_transient_for(gtk_widget_get_window(d.outer), foreignOwner);
            g_object_unref(foreignOwner);
        }
        // show_all makes every child visible, including controls whose window is hidden; the Sync
        // pass that follows hides them again.
        gtk_widget_show_all(d.outer);
        // Syncs every entry, not only this dialog's, which also gives the new widgets their
        // labels, values and lists.
        for (auto& [handle, shown] : m_shown)
            Sync(handle);
        // The control the dialog procedure gave the focus takes the keys.
        if (const Window* focus = LookupWindow(GetFocus()); focus && focus->parent == dialog)
            if (Shown* shown = Find(focus->handle); shown && gtk_widget_get_can_focus(shown->inner))
                gtk_widget_grab_focus(shown->inner);
        gtk_window_present(GTK_WINDOW(d.outer));
    }

    // Does nothing for a handle with no widgets, no window or no control state.
    void Sync(HWND handle) override
    {
        auto it = m_shown.find(handle);
        const Window* w = LookupWindow(handle);
        const ControlState* s = StateOf(handle);
        if (it == m_shown.end() || !w || !s)
            return;
        Shown& shown = it->second;
        // Signal handlers return early while this is set, so the changes below are not reported as
        // user actions.
        m_syncing = true;
        const bool enabled = !(w->style & WS_DISABLED);
        // Sensitivity is set on outer so a sunken frame greys out together with its content.
        gtk_widget_set_sensitive(shown.outer, enabled);
        switch (s->kind) {
        case Kind::Dialog: gtk_window_set_title(GTK_WINDOW(shown.outer), Utf8(w->title).c_str()); break;
        case Kind::Button:
            if (GTK_IS_FRAME(shown.inner)) {
                // An empty title removes the label entirely, so the frame has no gap in its
                // border.
                gtk_frame_set_label(GTK_FRAME(shown.inner), w->title.empty() ? nullptr : Utf8(w->title).c_str());
            } else {
                gtk_button_set_label(GTK_BUTTON(shown.inner), Mnemonic(Utf8(w->title)).c_str());
                // Only BST_CHECKED shows as checked, so an indeterminate check box appears
                // unchecked. For an unchecked radio button, activating its hidden partner is the
                // only way to clear it.
                if (shown.unchecked && s->check != BST_CHECKED)
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(shown.unchecked), TRUE);
                else if (GTK_IS_TOGGLE_BUTTON(shown.inner))
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(shown.inner), s->check == BST_CHECKED);
            }
            break;
        case Kind::Static:
            // With SS_NOPREFIX, '&' is shown literally; otherwise it marks the access key as for
            // buttons.
            if (GTK_IS_LABEL(shown.inner) && (w->style & SS_NOPREFIX)) {
                gtk_label_set_text(GTK_LABEL(shown.inner), Utf8(w->title).c_str());
            } else if (GTK_IS_LABEL(shown.inner)) {
                gtk_label_set_text_with_mnemonic(GTK_LABEL(shown.inner), Mnemonic(Utf8(w->title)).c_str());
            } else if (GTK_IS_IMAGE(shown.inner) && shown.bitmap != s->bitmap) {
                shown.bitmap = s->bitmap;
                GdkPixbuf* pixbuf = PixbufOf(s->bitmap);
                gtk_image_set_from_pixbuf(GTK_IMAGE(shown.inner), pixbuf);
                if (pixbuf)
                    g_object_unref(pixbuf);
            }
            break;
        case Kind::ComboBox: {
            GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(shown.inner);
            // The items are rebuilt only when the list version changes, but the selection is
            // applied on every sync; -1 leaves nothing selected.
            if (shown.listVersion != s->listVersion) {
                shown.listVersion = s->listVersion;
                gtk_combo_box_text_remove_all(combo);
                for (const auto& item : s->items)
                    gtk_combo_box_text_append_text(combo, item.first.c_str());
            }
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), s->selection);
            break;
        }
        case Kind::Trackbar: {
            GtkRange* range = GTK_RANGE(shown.inner);
            // The upper bound is kept above the lower, so min 5 and max 5 give GTK the range 5..6
            // rather than an empty one.
            gtk_range_set_range(range, s->rangeMin, std::max(s->rangeMin + 1, s->rangeMax));
            // The page step is at least 1.
            gtk_range_set_increments(range, s->lineSize, std::max(1, s->pageSize));
            gtk_range_set_value(range, s->position);
            break;
        }
        default: break;
        }
        // Sync only hides a dialog's window; showing it is left to Build.
        if (s->kind == Kind::Dialog) {
            if (!w->visible)
                gtk_widget_hide(shown.outer);
        } else {
            gtk_widget_set_visible(shown.outer, w->visible);
            // Each sync also moves and resizes a control to its current rectangle. Combo boxes get
            // height -1, their natural height.
            if (GtkWidget* parent = gtk_widget_get_parent(shown.outer); parent && GTK_IS_FIXED(parent)) {
                gtk_fixed_move(GTK_FIXED(parent), shown.outer, w->rect.left, w->rect.top);
                gtk_widget_set_size_request(shown.outer, w->rect.right - w->rect.left, Height(*w));
            }
        }
        m_syncing = false;
    }

    // Does nothing for a handle without an entry.
    void Destroyed(HWND handle) override
    {
        auto it = m_shown.find(handle);
        if (it == m_shown.end())
            return;
        // Whether the entry is a dialog is decided by its outer widget being a GtkWindow.
        const bool dialog = GTK_IS_WINDOW(it->second.outer);
        GtkWidget* outer = it->second.outer;
        // Releases the hidden radio partner, which was sunk and owned by this entry.
        if (it->second.unchecked)
            g_object_unref(it->second.unchecked);
        // The entry is erased before the window is destroyed. A control's widgets are not
        // destroyed here; they go with their dialog's window.
        m_shown.erase(it);
        if (dialog) {
            gtk_widget_destroy(outer);
            // Pending events are processed so the destroyed window is gone from the screen before
            // returning.
            while (gtk_events_pending())
                gtk_main_iteration_do(FALSE);
        }
    }

    bool ShowsDialogs() const override { return true; }

    // Measures the text on one line. If it is wider than maxWidth, the text is wrapped at maxWidth
    // (at least 1 px), breaking at words or else characters, and measured again; the width is then
    // capped. For example, a 300 px line with maxWidth 120 returns a width of at most 120 and the
    // height of several lines.
    void TextSize(const std::string&, int points, const std::string& text, int maxWidth, int* width,
                  int* height) override
    {
        // The face and size the labels are drawn in (the style sheet above).
        PangoContext* context = gdk_pango_context_get();
        PangoFontDescription* font = pango_font_description_from_string("Sans");
        pango_font_description_set_size(font, points * PANGO_SCALE);
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, Utf8(text).c_str(), -1);
        pango_layout_get_pixel_size(layout, width, height);
        if (*width > maxWidth) {
            pango_layout_set_width(layout, std::max(1, maxWidth) * PANGO_SCALE);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            pango_layout_get_pixel_size(layout, width, height);
            *width = std::min(*width, maxWidth);
        }
        g_object_unref(layout);
        pango_font_description_free(font);
        g_object_unref(context);
    }

    // Handles every pending event without blocking. With a positive timeout it then blocks for one
    // more iteration, and the timer guarantees a wake-up within timeoutMs. The result is always
    // true.
    bool Pump(int timeoutMs) override
    {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        if (timeoutMs > 0) {
            bool fired = false;
            const guint source = g_timeout_add(guint(timeoutMs), OnTimeout, &fired);
            gtk_main_iteration_do(TRUE);
            // If the timer has not run, it is removed so it cannot later write to the local flag
            // after this call has returned.
            if (!fired)
                g_source_remove(source);
        }
        return true;
    }

private:
    // Creates the widgets for one child control and records them. Kinds other than the four
    // handled get no widget and no entry.
    void AddControl(GtkWidget* fixed, HWND handle, const Window& w)
    {
        const ControlState* s = StateOf(handle);
        if (!s)
            return;
        Shown shown;
        // The button type mask is computed for every kind but is only read in the button case.
        const DWORD type = w.style & BS_TYPEMASK;
        switch (s->kind) {
        case Kind::Button:
            if (type == BS_GROUPBOX) {
                shown.inner = gtk_frame_new(nullptr);
            } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
                shown.inner = gtk_check_button_new_with_mnemonic("");
                g_signal_connect(shown.inner, "toggled", G_CALLBACK(OnToggled), handle);
            } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
                // The dialog manager groups them; in GTK each one is paired
                // with a hidden button that is active while it is unchecked,
                // since GTK never unchecks a radio button that is alone.
                shown.unchecked = gtk_radio_button_new(nullptr);
                // The hidden partner is never put in a container, so its floating reference is
                // sunk here and kept by the entry until Destroyed.
                g_object_ref_sink(shown.unchecked);
                shown.inner = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(shown.unchecked), "");
                g_signal_connect(shown.inner, "toggled", G_CALLBACK(OnToggled), handle);
            } else {
                // Any other button type becomes a push button. BS_DEFPUSHBUTTON also gets the
                // suggested-action style and can be the window's default.
                shown.inner = gtk_button_new_with_mnemonic("");
                if (type == BS_DEFPUSHBUTTON) {
                    gtk_widget_set_can_default(shown.inner, TRUE);
                    gtk_style_context_add_class(gtk_widget_get_style_context(shown.inner), "suggested-action");
                }
                g_signal_connect(shown.inner, "clicked", G_CALLBACK(OnClicked), handle);
            }
            break;
        case Kind::Static:
            // The static type is compared by equality: SS_CENTER and SS_RIGHT align the label, and
            // any other text type aligns left. Text is top-aligned and wrapped.
            if ((w.style & SS_TYPEMASK) == SS_BITMAP) {
                shown.inner = gtk_image_new();
            } else {
                shown.inner = gtk_label_new("");
                const DWORD align = w.style & SS_TYPEMASK;
                gtk_label_set_xalign(GTK_LABEL(shown.inner), align == SS_CENTER  ? 0.5f
                                                             : align == SS_RIGHT ? 1.0f
                                                                                 : 0.0f);
                gtk_label_set_yalign(GTK_LABEL(shown.inner), 0.0f);
                gtk_label_set_line_wrap(GTK_LABEL(shown.inner), TRUE);
            }
            break;
        case Kind::ComboBox:
            shown.inner = gtk_combo_box_text_new();
            g_signal_connect(shown.inner, "changed", G_CALLBACK(OnComboChanged), handle);
            break;
        case Kind::Trackbar:
            shown.inner = gtk_scale_new_with_range(
                (w.style & TBS_VERT) ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
            gtk_scale_set_draw_value(GTK_SCALE(shown.inner), FALSE);
            // change-value is emitted for user moves before the value changes, which lets the
            // handler keep the slider from moving by itself.
            g_signal_connect(shown.inner, "change-value", G_CALLBACK(OnChangeValue), handle);
            g_signal_connect(shown.inner, "button-release-event", G_CALLBACK(OnScaleRelease), handle);
            g_signal_connect(shown.inner, "key-release-event", G_CALLBACK(OnScaleKeyRelease), handle);
            break;
        default: return;
        }
        // A sunken static is wrapped in a frame with an inset shadow; that frame becomes outer for
        // placement, visibility and sensitivity.
        if ((w.style & SS_SUNKEN) && s->kind == Kind::Static) {
            shown.outer = gtk_frame_new(nullptr);
            gtk_frame_set_shadow_type(GTK_FRAME(shown.outer), GTK_SHADOW_IN);
            gtk_container_add(GTK_CONTAINER(shown.outer), shown.inner);
        } else {
            shown.outer = shown.inner;
        }
        gtk_widget_set_size_request(shown.outer, w.rect.right - w.rect.left, Height(w));
        gtk_fixed_put(GTK_FIXED(fixed), shown.outer, w.rect.left, w.rect.top);
        m_shown[handle] = shown;
    }

    // A drop-down list's template height is that of its open list; closed,
    // it takes its natural height.
    static int Height(const Window& w) { return KindOf(w) == Kind::ComboBox ? -1 : int(w.rect.bottom - w.rect.top); }

    // Returns null for a handle that has no widgets.
    Shown* Find(HWND handle)
    {
        auto it = m_shown.find(handle);
        return it == m_shown.end() ? nullptr : &it->second;
    }

    // The signal callbacks are static. This cast relies on the view returned by View() being this
    // GtkView.
    static GtkView* Self() { return static_cast<GtkView*>(&View()); }

    // Records that the timer ran. Returning G_SOURCE_REMOVE ends the source, so Pump must not
    // remove it again.
    static gboolean OnTimeout(gpointer fired)
    {
        *static_cast<bool*>(fired) = true;
        return G_SOURCE_REMOVE;
    }

    // The close button becomes UserClose. Returning TRUE stops GTK from destroying the window,
    // which goes away only through Destroyed.
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer dialog)
    {
        UserClose(static_cast<HWND>(dialog));
        return TRUE;
    }

    // Escape and Enter go to the dialog manager as VK_ESCAPE and VK_RETURN, and UserKey's result
    // decides whether GTK handles the key further. Other keys are left to GTK.
    static gboolean OnDialogKey(GtkWidget* window, GdkEventKey* event, gpointer dialog)
    {
        if (event->keyval == GDK_KEY_Escape)
            return UserKey(static_cast<HWND>(dialog), VK_ESCAPE);
        if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
            // With a button focused, Enter is left to GTK so that button is activated instead of
            // the default one.
            if (focus && GTK_IS_BUTTON(focus))
                return FALSE;  // the focused button takes it
            return UserKey(static_cast<HWND>(dialog), VK_RETURN);
        }
        return FALSE;
    }

    static void OnClicked(GtkButton*, gpointer control)
    {
        if (!Self()->m_syncing)
            UserClick(static_cast<HWND>(control));
    }

    // A click is reported only when the widget disagrees with the state. The following Sync then
    // shows what the state holds, which undoes the toggle if the dialog manager did not change the
    // check.
    static void OnToggled(GtkToggleButton* button, gpointer control)
    {
        GtkView* self = Self();
        if (self->m_syncing)
            return;
        const HWND handle = static_cast<HWND>(control);
        const ControlState* s = StateOf(handle);
        if (s && (s->check == BST_CHECKED) != bool(gtk_toggle_button_get_active(button)))
            UserClick(handle);
        self->Sync(handle);  // the state decides what shows
    }

    static void OnComboChanged(GtkComboBox* combo, gpointer control)
    {
        GtkView* self = Self();
        if (self->m_syncing)
            return;
        // After a list is cleared the active index is -1, and that is not reported as a selection.
        const int index = gtk_combo_box_get_active(combo);
        if (index >= 0)
            UserSelect(static_cast<HWND>(control), index);
        self->Sync(static_cast<HWND>(control));
    }

    // Maps GTK's scroll type to a trackbar code: arrow steps give TB_LINEUP or TB_LINEDOWN, page
    // steps give TB_PAGEUP or TB_PAGEDOWN, and start and end give TB_TOP and TB_BOTTOM. Any other
    // type, such as a drag, gives TB_THUMBTRACK.
    static gboolean OnChangeValue(GtkRange*, GtkScrollType scroll, gdouble value, gpointer control)
    {
        GtkView* self = Self();
        const HWND handle = static_cast<HWND>(control);
        Shown* shown = self->Find(handle);
        if (self->m_syncing || !shown)
            return TRUE;
        int code;
        switch (scroll) {
        case GTK_SCROLL_STEP_BACKWARD:
        case GTK_SCROLL_STEP_LEFT:
        case GTK_SCROLL_STEP_UP: code = TB_LINEUP; break;
        case GTK_SCROLL_STEP_FORWARD:
        case GTK_SCROLL_STEP_RIGHT:
        case GTK_SCROLL_STEP_DOWN: code = TB_LINEDOWN; break;
        case GTK_SCROLL_PAGE_BACKWARD:
        case GTK_SCROLL_PAGE_LEFT:
        case GTK_SCROLL_PAGE_UP: code = TB_PAGEUP; break;
        case GTK_SCROLL_PAGE_FORWARD:
        case GTK_SCROLL_PAGE_RIGHT:
        case GTK_SCROLL_PAGE_DOWN: code = TB_PAGEDOWN; break;
        case GTK_SCROLL_START: code = TB_TOP; break;
        case GTK_SCROLL_END: code = TB_BOTTOM; break;
        default:
            code = TB_THUMBTRACK;
            shown->dragging = true;
            break;
        }
        // Marks a move in progress so the release handlers know a TB_ENDTRACK is owed.
        shown->moved = true;
        // The position is rounded to the nearest integer, so 3.6 is reported as 4.
        UserScroll(handle, code, int(std::lround(value)));
        if (code != TB_THUMBTRACK) {
            // A key step or a click on the trough ends at once.
            shown->moved = false;
            UserScroll(handle, TB_ENDTRACK, 0);
        }
        // Returning TRUE stops GTK from applying the value; the slider moves only when Sync sets
        // the state's position.
        return TRUE;
    }

    // Closes a move left open. A drag first reports TB_THUMBPOSITION with the state's position,
    // then TB_ENDTRACK. Returning FALSE lets GTK handle the release too.
    static gboolean OnScaleRelease(GtkWidget*, GdkEventButton*, gpointer control)
    {
        const HWND handle = static_cast<HWND>(control);
        Shown* shown = Self()->Find(handle);
        if (!shown || !shown->moved)
            return FALSE;
        shown->moved = false;
        if (shown->dragging) {
            shown->dragging = false;
            if (const ControlState* s = StateOf(handle))
                UserScroll(handle, TB_THUMBPOSITION, s->position);
        }
        UserScroll(handle, TB_ENDTRACK, 0);
        return FALSE;
    }

    // Sends TB_ENDTRACK if a move is still open when a key is released; it never sends
    // TB_THUMBPOSITION.
    static gboolean OnScaleKeyRelease(GtkWidget*, GdkEventKey*, gpointer control)
    {
        const HWND handle = static_cast<HWND>(control);
        Shown* shown = Self()->Find(handle);
        if (shown && shown->moved) {
            shown->moved = false;
            UserScroll(handle, TB_ENDTRACK, 0);
        }
        return FALSE;
    }

    // Entries for dialogs and their controls, keyed by handle. A map keeps references to entries
    // valid while others are inserted.
    std::map<HWND, Shown> m_shown;
    bool m_syncing = false;
};

}  // namespace

// Returns null, after naming the DISPLAY it tried, when GTK cannot be initialised. GtkView is only
// constructed once GTK is ready.
std::unique_ptr<DialogView> MakeGtkView()
{
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "kestrune: GTK cannot open display %s\n", display ? display : "(none)");
        return nullptr;
    }
    return std::make_unique<GtkView>();
}

}  // namespace kwin::dialogs
