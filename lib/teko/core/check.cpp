// Interim crash entry: prints the message and stops the process. The kernel glue replaces it with the full
// crash path (report, reboot-or-halt policy).
#include "check.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" void __teko_crash_implementation(uintptr_t message) {
    const char* text = message == TEKO_CRASH_CODE_FATAL    ? "Fatal Error"
                       : message == TEKO_CRASH_CODE_ASSERT ? "teko_assert failed"
                       : message == TEKO_CRASH_CODE_CHECK  ? "teko_check failed"
                                                           : reinterpret_cast<const char*>(message);
    std::fprintf(stderr, "\r\n[CRASH] %s\r\n", text);
    std::fflush(stderr);
    _exit(134);
}
