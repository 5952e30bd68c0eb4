// The system's abort: containers and libraries stop the system through the crash path.

#include <core/check.h>

extern "C" void abort(void) {
    __teko_crash_implementation(reinterpret_cast<uintptr_t>("AbortHandler"));
}
