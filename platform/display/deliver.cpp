// A timer's expiry delivered to the saver window and shown (display.h).
#include "display.h"

#include "../host/saver_host.h"

namespace display {

void DeliverTimer(HWND window, UINT_PTR id, Output* output) {
    const bool passes = HostPassesTimer(window);
    HostSendMessage(window, WM_TIMER, id, 0);
    if (!passes || output == nullptr || !IsWindowObject(window)) return;
    output->Present(window);
    window->surface.UseHugePages(true);
}

}  // namespace display
