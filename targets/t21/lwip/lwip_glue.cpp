// Diagnostics and randomness of the TCP/IP stack, routed to the system.

#include "lwip_glue.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <core/check.h>
#include <core/log.h>

namespace {

constexpr const char* tag = "LwipGlue";

bool is_line_break(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

extern "C" {

void lwip_glue_log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if(length <= 0) {
        va_end(args);
        return;
    }
    std::string text(static_cast<size_t>(length), '\0');
    vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);

    size_t first = 0;
    size_t last = text.size();
    while(first < last && is_line_break(text[first])) first++;
    while(last > first && is_line_break(text[last - 1])) last--;
    if(first == last) return;
    text = text.substr(first, last - first);
    teko_log_print_format(TekoLogLevelDebug, tag, "%s", text.c_str());
}

uint32_t lwip_glue_rand(void) {
    return static_cast<uint32_t>(rand());
}

void lwip_glue_assert(const char* message, const char* file, int line) {
    teko_log_print_format(TekoLogLevelError, tag, "Assertion \"%s\" failed at %s:%d", message, file, line);
    teko_crash(message);
}

} // extern "C"
