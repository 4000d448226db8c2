// Strings on Linux.
//   LoadStringA: looks the id up in the module's string table (res/); copies at most
//     capacity - 1 characters and terminates them; returns the number copied. An unknown id,
//     a null buffer or a capacity below 1 copies nothing and returns 0 (a buffer of capacity 1
//     or more is still terminated). The instance handle is not examined: there is one module.
//   wsprintfA: the conversions %d %i %u %x %X %c %s and %%, with the flags '-' and '0', a
//     width and the size prefix 'l' (ignored: int and long are both 32 bits to the program).
//     Output stops at 1023 characters plus the terminator, as Win32's limit is 1024.
// Left out: Unicode forms, string resources in other languages, %p and floating point.
#include "../resources.h"
#include "../win.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int capacity) {
    if (buffer == nullptr || capacity < 1) return 0;
    buffer[0] = '\0';
    const SaverModule& module = CurrentModule();
    for (size_t i = 0; i < module.stringCount; ++i) {
        if (module.strings[i].id != id) continue;
        size_t n = std::strlen(module.strings[i].text);
        if (n > static_cast<size_t>(capacity - 1)) n = static_cast<size_t>(capacity - 1);
        std::memcpy(buffer, module.strings[i].text, n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    return 0;
}

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    constexpr size_t Limit = 1023;
    std::string out;
    va_list args;
    va_start(args, format);
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
            continue;
        }
        // Flags in any order, then a width; a width past the output limit cannot show anyway,
        // and capping it keeps snprintf's width in range.
        std::string conversion = "%";
        bool left = false;
        while (*p == '-' || *p == '0') {
            left = left || *p == '-';
            conversion += *p++;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') {
            if (width <= static_cast<int>(Limit)) width = width * 10 + (*p - '0');
            ++p;
        }
        if (width > static_cast<int>(Limit)) width = static_cast<int>(Limit);
        if (width > 0) conversion += std::to_string(width);
        if (*p == 'l') ++p;
        char piece[Limit + 64];
        switch (*p) {
            case 'd':
            case 'i':
                std::snprintf(piece, sizeof piece, (conversion + "d").c_str(), va_arg(args, int));
                out += piece;
                break;
            case 'u':
            case 'x':
            case 'X':
                std::snprintf(piece, sizeof piece, (conversion + *p).c_str(), va_arg(args, unsigned));
                out += piece;
                break;
            case 'c':
                std::snprintf(piece, sizeof piece, (conversion + "c").c_str(), va_arg(args, int));
                out += piece;
                break;
            case 's': {
                const char* s = va_arg(args, const char*);
                std::string text = s ? s : "(null)";
                if (static_cast<int>(text.size()) < width) {
                    std::string pad(static_cast<size_t>(width) - text.size(), ' ');
                    text = left ? text + pad : pad + text;
                }
                out += text;
                break;
            }
            case '\0':
                --p;  // a lone '%' at the end is dropped
                break;
            default:
                out += *p;  // an unknown conversion shows its letter, as Win32 does
                break;
        }
    }
    va_end(args);
    if (out.size() > Limit) out.resize(Limit);
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return static_cast<int>(out.size());
}
