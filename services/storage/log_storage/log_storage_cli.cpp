#include "log_storage.h"

#include <cli/cli.h>
#include <core/record.h>

#include <cstdio>
#include <cstring>

namespace {

void print_help() {
    printf("Usage: log_dump [-h] [path]\r\n");
    printf("Dump captured logs to <path>, or /ext/log.txt if omitted.\r\n");
    printf("  -h, --help    Show this help message\r\n");
}

} // namespace

extern "C" void log_storage_cli_command_entry(PipeSide*, TekoString* args, void*) {
    TekoString* path = teko_string_alloc();
    TekoString* extra = teko_string_alloc();
    const bool has_path = args_read_probably_quoted_string_and_trim(args, path);
    const char* text = teko_string_get_cstr(path);
    if(has_path && (strcmp(text, "-h") == 0 || strcmp(text, "--help") == 0)) {
        print_help();
    } else if(args_read_probably_quoted_string_and_trim(args, extra)) {
        printf("Unexpected argument: %s\r\n", teko_string_get_cstr(extra));
        print_help();
    } else {
        const char* used = has_path ? text : LOG_STORAGE_DEFAULT_PATH;
        auto* log_storage = static_cast<LogStorage*>(teko_record_open(RECORD_LOG_STORAGE));
        if(log_storage_dump(log_storage, used)) {
            printf("Log successfully saved to %s.\r\n", used);
        } else {
            printf("Failed to save log.\r\n");
        }
        teko_record_close(RECORD_LOG_STORAGE);
    }
    teko_string_free(extra);
    teko_string_free(path);
}
