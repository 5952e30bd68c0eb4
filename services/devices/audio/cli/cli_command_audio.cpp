#include "cli_command_audio.h"

#include "audio.h"

#include <cli/cli.h>
#include <core/record.h>
#include <core/teko_string.h>
#include <storage.h>

#include <cstdio>

namespace {

void start(TekoString* args) {
    TekoString* path_text = teko_string_alloc();
    if(args_read_probably_quoted_string_and_trim(args, path_text)) {
        const char* path = teko_string_get_cstr(path_text);
        auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
        bool exists = storage_file_exists(storage, path);
        teko_record_close(RECORD_STORAGE);
        if(!exists) {
            printf("File %s does not exist\r\n", path);
        } else {
            auto* audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
            if(!audio_play_file(audio, path)) printf("Failed to play file %s\r\n", path);
            teko_record_close(RECORD_AUDIO);
        }
    }
    teko_string_free(path_text);
}

} // namespace

extern "C" void cli_command_audio(PipeSide*, TekoString* args, void*) {
    TekoString* command = teko_string_alloc();
    // No word does nothing.
    if(args_read_string_and_trim(args, command)) {
        if(teko_string_equal_str(command, "start")) {
            start(args);
        } else if(teko_string_equal_str(command, "stop")) {
            auto* audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
            audio_stop(audio);
            teko_record_close(RECORD_AUDIO);
        } else {
            printf("Invalid command %s\r\n", teko_string_get_cstr(command));
            printf("Usage:\r\naudio start <path>\r\naudio stop\r\n");
        }
    }
    teko_string_free(command);
}
