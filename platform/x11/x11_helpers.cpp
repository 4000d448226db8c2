// The X11 pieces the outputs and the monitors' parent share (x11_helpers.h).
#include "x11_helpers.h"

#include <cstdio>
#include <cstring>

namespace x11 {

std::string HexId(uint32_t id) {
    // The longest id gives "0x", eight hex digits and the terminator, 11 bytes in all, so nothing
    // is ever cut off.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", id);
    return text;
}

xcb_cursor_t MakeBlankCursor(xcb_connection_t* c, xcb_window_t root) {
    xcb_pixmap_t empty = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, empty, root, 1, 1);
    xcb_cursor_t cursor = xcb_generate_id(c);
    // The one-bit pixmap serves as both source and mask, with its hotspot at 0, 0.
    xcb_create_cursor(c, cursor, empty, empty, 0, 0, 0, 0, 0, 0, 0, 0);
    // A cursor does not depend on its pixmaps once it is created, so the pixmap can go at once.
    // The cursor itself stays until the caller frees it or the connection closes.
    xcb_free_pixmap(c, empty);
    return cursor;
}

void SetNameAndClass(xcb_connection_t* c, xcb_window_t window, const char* name) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(std::strlen(name)), name);
    static const char wmClass[] = "cosmoria\0Cosmoria";
    // WM_CLASS is two strings, each with its own terminator, so the length is sizeof (18 bytes,
    // both terminators counted), where strlen would stop after the first name.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                        wmClass);
}

bool PointerOnRoot(xcb_connection_t* c, xcb_window_t root, int& x, int& y) {
    // Waits for the server's answer. On failure x and y keep what the caller had in them.
    Reply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
    if (p == nullptr) return false;
    x = p->root_x;
    y = p->root_y;
    return true;
}

void Raise(xcb_connection_t* c, xcb_window_t window) {
    uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void Lower(xcb_connection_t* c, xcb_window_t window) {
    uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
}

display::MonitorRect RootArea(xcb_connection_t* c, xcb_window_t root) {
    display::MonitorRect area;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr));
    // Without an answer the area stays as MonitorRect's own defaults make it.
    if (g != nullptr) area = {0, 0, g->width, g->height};
    return area;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    // The 0 asks for the atom to be created if the name is new, so XCB_NONE here means a failed
    // request, not an unknown name.
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r != nullptr ? r->atom : XCB_NONE;
}

bool CompositingManagerRuns(xcb_connection_t* c, xcb_screen_t* screen) {
    int number = 0;
    // The selection's name ends in the screen's position in the setup's list, counted here by root
    // window: the second screen gives 1 and so _NET_WM_CM_S1.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem && it.data->root != screen->root;
         xcb_screen_next(&it))
        ++number;
    const xcb_atom_t selection = Atom(c, ("_NET_WM_CM_S" + std::to_string(number)).c_str());
    if (selection == XCB_NONE) return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner != nullptr && owner->owner != XCB_NONE;
}

xcb_screen_t* ScreenWithRoot(xcb_connection_t* c, xcb_window_t root) {
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
        if (it.data->root == root) return it.data;
    return nullptr;
}

PixelFormat FormatOf(xcb_connection_t* c, xcb_screen_t* screen, xcb_visualid_t visual, uint8_t depth) {
    PixelFormat f;
    f.depth = depth;
    const xcb_setup_t* setup = xcb_get_setup(c);
    f.imageMsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    // Only formats with rows padded to 32 bits count, as PutImageStrips assumes. If the depth has
    // none, bitsPerPixel stays 0 and PixelFormat::Check refuses the format.
    for (auto fit = xcb_setup_pixmap_formats_iterator(setup); fit.rem; xcb_format_next(&fit))
        if (fit.data->depth == depth && fit.data->scanline_pad == 32) f.bitsPerPixel = fit.data->bits_per_pixel;
    for (auto dit = xcb_screen_allowed_depths_iterator(screen); dit.rem; xcb_depth_next(&dit)) {
        if (dit.data->depth != depth) continue;
        for (auto vit = xcb_depth_visuals_iterator(dit.data); vit.rem; xcb_visualtype_next(&vit)) {
            // A visual that is not listed under this depth leaves trueColor false and the masks 0,
            // which Check refuses as well.
            if (vit.data->visual_id != visual) continue;
            f.trueColor = vit.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
            f.redMask = vit.data->red_mask;
            f.greenMask = vit.data->green_mask;
            f.blueMask = vit.data->blue_mask;
        }
    }
    return f;
}

bool InputGrab::Try(xcb_connection_t* c, xcb_window_t window, xcb_cursor_t cursor) {
    // Each grab waits for its reply, because a refusal comes as a status in the reply and not as
    // an error. Owner events are off (0), so the grabbed input is reported to this window.
    Reply<xcb_grab_keyboard_reply_t> k(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    const bool keyboard = k != nullptr && k->status == XCB_GRAB_STATUS_SUCCESS;
    Reply<xcb_grab_pointer_reply_t> p(xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 0, window, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor, XCB_CURRENT_TIME),
        nullptr));
    const bool pointer = p != nullptr && p->status == XCB_GRAB_STATUS_SUCCESS;
    // Success does not use up a try, as the count is only raised when a grab is missing. The
    // twentieth failure also returns true and keeps whichever single grab was obtained, so true
    // does not prove that both are held.
    if ((keyboard && pointer) || ++tries_ >= Tries) return true;
    // A lone grab is given back between tries, so that other clients are not cut off from that
    // device while this one waits.
    if (keyboard) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    if (pointer) xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    return false;
}

void InputGrab::Release(xcb_connection_t* c) {
    // Both requests are only queued here; they take effect once the connection is flushed. The
    // count of tries is left as it is, and Reset clears it.
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
}

}  // namespace x11
