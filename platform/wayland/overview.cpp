// GNOME's Activities overview closed (overview.h), through sd-bus.
#include "overview.h"

#ifdef COSMORIA_HAVE_SD_BUS
#include <systemd/sd-bus.h>
#endif

#include <cstdint>

namespace wayland {

void CloseOverview() {
#ifdef COSMORIA_HAVE_SD_BUS
    // The session bus only as $DBUS_SESSION_BUS_ADDRESS (or the runtime folder's socket) names
    // it: sd-bus never launches one, and "disabled:" (set where none was given) connects to
    // nothing.
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return;
    // Without an owner of the name the bus answers at once with an error: one call is both the
    // check and the request. Not auto-started: a session without gnome-shell gets none.
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, "org.gnome.Shell", "/org/gnome/Shell",
                                       "org.freedesktop.DBus.Properties", "Set") >= 0 &&
        sd_bus_message_append(call, "ssv", "org.gnome.Shell", "OverviewActive", "b", 0) >= 0 &&
        sd_bus_message_set_auto_start(call, 0) >= 0) {
        constexpr uint64_t timeout_us = 500 * 1000;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_call(bus, call, timeout_us, &error, nullptr);
        sd_bus_error_free(&error);
    }
    sd_bus_message_unref(call);
    // Closed before any scene is forked: a connection is never shared with a child.
    sd_bus_flush_close_unref(bus);
#endif
}

}  // namespace wayland
