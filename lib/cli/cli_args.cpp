#include "cli/cli.h"

#include <containers/pipe.h>
#include <core/check.h>
#include <core/thread.h>
#include <toolbox/strint.h>

#include <cstdio>

namespace {

const char kBlanks[] = " \t\r\n";

// Removes the first `length` bytes and the blanks around what is left.
void drop_word(TekoString* args, size_t length) {
    teko_string_right(args, length);
    teko_string_trim(args, kBlanks);
}

} // namespace

extern "C" {

size_t args_get_first_word_length(const TekoString* args) {
    teko_check(args);
    const size_t space = teko_string_search_char(args, ' ', 0);
    return space == TEKO_STRING_NOT_FOUND ? teko_string_size(args) : space;
}

bool args_read_string_and_trim(TekoString* args, TekoString* word) {
    teko_check(word);
    const size_t length = args_get_first_word_length(args);
    if(length == 0) return false;
    teko_string_set_n(word, args, 0, length);
    drop_word(args, length);
    return true;
}

bool args_read_int_and_trim(TekoString* args, int* value) {
    teko_check(value);
    const size_t length = args_get_first_word_length(args);
    if(length == 0) return false;
    // Parse a copy of the word alone, so the number must fill it ("12abc" and "09" are no numbers).
    TekoString* word = teko_string_alloc();
    teko_string_set_n(word, args, 0, length);
    const char* text = teko_string_get_cstr(word);
    char* end = nullptr;
    int32_t parsed = 0;
    const bool ok = strint_to_int32(text, &end, &parsed, 0) == StrintParseNoError && end == text + length;
    teko_string_free(word);
    if(!ok) return false;
    *value = parsed;
    drop_word(args, length);
    return true;
}

bool args_read_probably_quoted_string_and_trim(TekoString* args, TekoString* word) {
    teko_check(args);
    teko_check(word);
    if(teko_string_size(args) < 2 || teko_string_get_char(args, 0) != '"') return args_read_string_and_trim(args, word);
    const size_t closing = teko_string_search_char(args, '"', 1);
    if(closing == TEKO_STRING_NOT_FOUND) return false;
    teko_string_set_n(word, args, 1, closing - 1);
    drop_word(args, closing + 1);
    return true;
}

void cli_print_usage(const char* cmd, const char* usage, const char* arg) {
    teko_check(cmd);
    teko_check(usage);
    if(arg) {
        printf("%s: illegal option -- %s\r\nusage: %s %s", cmd, arg, cmd, usage);
    } else {
        printf("usage: %s %s", cmd, usage);
    }
}

bool cli_is_pipe_broken_or_is_etx_next_char(PipeSide* side) {
    teko_check(side);
    if(pipe_state(side) == PipeStateBroken) return true;
    if(pipe_bytes_available(side) == 0) return false;
    char c = 0;
    if(teko_thread_stdin_read(&c, 1, 0) != 1) return true;
    return c == CliKeyETX;
}

} // extern "C"
