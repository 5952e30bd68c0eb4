// The console before the board's console port exists: the log to standard output, for the start-up and for
// programs (tests) that never bring up serial control. Serial control withdraws it when it attaches the port.
#include "core/log.h"

#include <unistd.h>

extern "C" void teko_log_console_stdout_write(const uint8_t* data, size_t size, void*) {
    while(size) {
        ssize_t written = write(STDOUT_FILENO, data, size);
        if(written <= 0) return;
        data += written;
        size -= size_t(written);
    }
}
