// sd-bus's calls for the processes that talk D-Bus (the Wayland outputs' parent closing GNOME's
// overview, the idle watch), reached through libsystemd loaded when one of them first asks: the
// program does not link it, so a drawing process on X11 never maps it, nor the compression and
// crypto libraries it brings (about 0.8 MB resident at 1920x1080). The sd-bus headers still give
// the types, the macros and the vtables. Left out: every call nobody here makes.
#pragma once

#ifdef COSMORIA_HAVE_SD_BUS
#include <systemd/sd-bus.h>

#include <optional>

namespace display {

// One member per call, named as the call without "sd_bus_" (sd_bus_call_method is call_method),
// each of the library's own type: the variadic ones take their arguments as it does.
struct SdBus {
    decltype(&::sd_bus_open_user) open_user;
    decltype(&::sd_bus_open_system) open_system;
    decltype(&::sd_bus_flush_close_unref) flush_close_unref;
    decltype(&::sd_bus_get_fd) get_fd;
    decltype(&::sd_bus_get_events) get_events;
    decltype(&::sd_bus_process) process;
    decltype(&::sd_bus_request_name) request_name;
    decltype(&::sd_bus_add_object_vtable) add_object_vtable;
    decltype(&::sd_bus_match_signal) match_signal;
    decltype(&::sd_bus_slot_unref) slot_unref;
    decltype(&::sd_bus_message_new_method_call) message_new_method_call;
    decltype(&::sd_bus_message_append) message_append;
    decltype(&::sd_bus_message_read) message_read;
    decltype(&::sd_bus_message_set_auto_start) message_set_auto_start;
    decltype(&::sd_bus_message_get_sender) message_get_sender;
    decltype(&::sd_bus_message_unref) message_unref;
    decltype(&::sd_bus_call) call;
    decltype(&::sd_bus_call_method) call_method;
    decltype(&::sd_bus_get_property_trivial) get_property_trivial;
    decltype(&::sd_bus_reply_method_return) reply_method_return;
    decltype(&::sd_bus_error_set) error_set;
    decltype(&::sd_bus_error_free) error_free;
    decltype(&::sd_bus_track_new) track_new;
    decltype(&::sd_bus_track_add_sender) track_add_sender;
    decltype(&::sd_bus_track_unref) track_unref;
    // The library's mark of the vtables' format, which SD_BUS_VTABLE_START points at.
    const unsigned* object_vtable_format;
};

// The calls of "libsystemd.so.0" as the system's loader finds it, loaded on the first ask in this
// process and kept for its life; null where the library or any call cannot be had (the caller
// then does as without a bus). Every later ask gives the same answer.
const SdBus* LoadedSdBus();

// The calls of the library of that name (a soname, or a path for a test's own library); none
// where it or any call cannot be had, the library then let go.
std::optional<SdBus> LoadSdBus(const char* library);

}  // namespace display

#endif
