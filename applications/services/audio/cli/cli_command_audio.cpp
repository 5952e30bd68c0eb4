#include "cli_command_audio.h"

#include "../audio.h"

#include <cli_args_standin.h>
#include <core/record.h>
#include <core/teko_string.h>
#include <storage.h>

#include <cstdio>
#include <string>

extern "C" void cli_command_audio(PipeSide*, TekoString* args, void*) {
    std::string_view rest(teko_string_get_cstr(args), teko_string_size(args));
    std::string command, path;
    if(!cli_args::take_word(rest, &command, false)) return;
    if(command == "start") {
        if(!cli_args::take_word(rest, &path, true)) return;
        auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
        bool exists = storage_file_exists(storage, path.c_str());
        teko_record_close(RECORD_STORAGE);
        if(!exists) {
            printf("File %s does not exist\r\n", path.c_str());
            return;
        }
        auto* audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
        if(!audio_play_file(audio, path.c_str())) printf("Failed to play file %s\r\n", path.c_str());
        teko_record_close(RECORD_AUDIO);
    } else if(command == "stop") {
        auto* audio = static_cast<Audio*>(teko_record_open(RECORD_AUDIO));
        audio_stop(audio);
        teko_record_close(RECORD_AUDIO);
    } else {
        printf("Invalid command %s\r\n", command.c_str());
        printf("Usage:\r\naudio start <path>\r\naudio stop\r\n");
    }
}
