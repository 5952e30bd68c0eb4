// INTERIM console: writes the log to the simulator's standard output until serial control adds the board's
// console handler on the console port. That change removes this file and its node in log.cpp.
#include "log.h"

#include <unistd.h>

extern "C" void teko_log_console_stdout_write(const uint8_t* data, size_t size, void*) {
    while(size) {
        ssize_t written = write(STDOUT_FILENO, data, size);
        if(written <= 0) return;
        data += written;
        size -= size_t(written);
    }
}

