#include <toolbox/get_line.h>

#include <core/check.h>

#include <stdio.h>

namespace {

constexpr int key_interrupt = 3;
constexpr int key_end_of_text = 4;
constexpr int key_backspace = 8;
constexpr int key_enter = 13;
constexpr int key_delete = 127;

int stdin_read_byte(void*) {
    return getchar();
}

// Only putchar, getchar and fflush are routed to the thread's standard streams.
void stdout_write(const char* text, void*) {
    for(; *text; text++) putchar((unsigned char)*text);
    fflush(stdout);
}

} // namespace

extern "C" GetLineResult get_line_io(size_t max_length, const GetLineIo* io) {
    teko_check(io);
    teko_check(io->read_byte);
    teko_check(io->write);

    TekoString* line = teko_string_alloc();
    size_t count = 0; // typed, which may exceed what is stored
    GetLineError ended = GetLineErrorNone;
    while(true) {
        const int c = io->read_byte(io->context);
        if(c < 0 || c == 0xFF || c == key_end_of_text) {
            ended = GetLineErrorEOF;
            break;
        }
        if(c == key_interrupt) {
            ended = GetLineErrorInterrupt;
            break;
        }
        if(c >= 128) continue;
        if(c == key_backspace || c == key_delete) {
            if(count > 0) {
                count--;
                teko_string_left(line, count);
                io->write("\b \b", io->context);
            }
            continue;
        }
        const char echo[2] = {(char)c, '\0'};
        io->write(echo, io->context);
        if(teko_string_size(line) < max_length) teko_string_push_back(line, (char)c);
        count++;
        if(c == key_enter) break;
    }

    GetLineResult result{ended, nullptr};
    if(count > max_length) result.error = GetLineErrorTooLong;
    if(result.error == GetLineErrorNone) {
        teko_string_trim(line, "\r\n");
        result.line = line;
    } else {
        teko_string_free(line);
    }
    return result;
}

extern "C" GetLineResult get_line(size_t max_length) {
    const GetLineIo io{stdin_read_byte, stdout_write, nullptr};
    return get_line_io(max_length, &io);
}
