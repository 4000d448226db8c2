// GNOME's Activities overview closed (overview.h), through sd-bus (display/sd_bus_calls.h).
#include "overview.h"

#include "../display/sd_bus_calls.h"

#include <cstdint>

namespace wayland {

void CloseOverview() {
#ifdef COSMORIA_HAVE_SD_BUS
    // Without libsystemd, or without one of its calls, the overview stays open, as in a build
    // without sd-bus.
    const display::SdBus* sd = display::LoadedSdBus();
    if (sd == nullptr) return;
    // The session bus only as $DBUS_SESSION_BUS_ADDRESS (or the runtime folder's socket) names
    // it: sd-bus never launches one, and "disabled:" (set where none was given) connects to
    // nothing.
    sd_bus* bus = nullptr;
    if (sd->open_user(&bus) < 0) return;
    // Without an owner of the name the bus answers at once with an error: one call is both the
    // check and the request. Not auto-started: a session without gnome-shell gets none.
    sd_bus_message* call = nullptr;
    if (sd->message_new_method_call(bus, &call, "org.gnome.Shell", "/org/gnome/Shell",
                                    "org.freedesktop.DBus.Properties", "Set") >= 0 &&
        sd->message_append(call, "ssv", "org.gnome.Shell", "OverviewActive", "b", 0) >= 0 &&
        sd->message_set_auto_start(call, 0) >= 0) {
        constexpr uint64_t timeout_us = 500 * 1000;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd->call(bus, call, timeout_us, &error, nullptr);
        sd->error_free(&error);
    }
    sd->message_unref(call);
    // Closed before any scene is forked: a connection is never shared with a child.
    sd->flush_close_unref(bus);
#endif
}

}  // namespace wayland
