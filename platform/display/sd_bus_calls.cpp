// sd-bus's calls loaded at run time (sd_bus_calls.h).
#include "sd_bus_calls.h"

#ifdef COSMORIA_HAVE_SD_BUS
#include <dlfcn.h>

namespace display {

namespace {

template <typename Call>
bool Find(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    return call != nullptr;
}

}  // namespace

std::optional<SdBus> LoadSdBus(const char* library) {
    // Local: its symbols stay out of the lookups of everything loaded after it.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::nullopt;
    SdBus calls{};
#define COSMORIA_FOUND(member) Find(handle, "sd_bus_" #member, calls.member)
    const bool found =
        COSMORIA_FOUND(open_user) && COSMORIA_FOUND(open_system) && COSMORIA_FOUND(flush_close_unref) &&
        COSMORIA_FOUND(get_fd) && COSMORIA_FOUND(get_events) && COSMORIA_FOUND(process) &&
        COSMORIA_FOUND(request_name) && COSMORIA_FOUND(add_object_vtable) && COSMORIA_FOUND(match_signal) &&
        COSMORIA_FOUND(slot_unref) && COSMORIA_FOUND(message_new_method_call) && COSMORIA_FOUND(message_append) &&
        COSMORIA_FOUND(message_read) && COSMORIA_FOUND(message_set_auto_start) &&
        COSMORIA_FOUND(message_get_sender) && COSMORIA_FOUND(message_unref) && COSMORIA_FOUND(call) &&
        COSMORIA_FOUND(call_method) && COSMORIA_FOUND(get_property_trivial) &&
        COSMORIA_FOUND(reply_method_return) && COSMORIA_FOUND(error_set) && COSMORIA_FOUND(error_free) &&
        COSMORIA_FOUND(track_new) && COSMORIA_FOUND(track_add_sender) && COSMORIA_FOUND(track_unref) &&
        COSMORIA_FOUND(object_vtable_format);
#undef COSMORIA_FOUND
    if (!found) {
        dlclose(handle);
        return std::nullopt;
    }
    return calls;
}

const SdBus* LoadedSdBus() {
    // The soname alone: the library the system's loader would have linked, from nowhere else.
    static const std::optional<SdBus> calls = LoadSdBus("libsystemd.so.0");
    return calls ? &*calls : nullptr;
}

}  // namespace display

#endif
