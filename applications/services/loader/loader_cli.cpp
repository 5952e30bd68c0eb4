#include "loader_cli.h"

#include "loader.h"

#include <cli_args_standin.h>
#include <desktop.h>

#include <core/record.h>
#include <core/teko_string.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

void print_usage() {
    printf("Usage:\r\n");
    printf("loader <cmd> <args>\r\n");
    printf("Cmd list:\r\n");
    printf("\topen <Application Name:string>\t - Open application by name\r\n");
    printf("\tkill\t - Kill the current application\r\n");
}

void open_app(std::string_view rest) {
    std::string name;
    if(!cli_args::take_word(rest, &name, true)) {
        printf("No application provided\r\n");
        return;
    }
    std::string args(cli_args::trimmed(rest));
    auto* desktop = static_cast<Desktop*>(teko_record_open(RECORD_DESKTOP));
    if(!desktop_replace_current_app(desktop, name.c_str(), args.empty() ? nullptr : args.c_str())) {
        printf("Failed to launch %s", name.c_str());
    }
    teko_record_close(RECORD_DESKTOP);
}

void kill_app(Loader* loader) {
    switch(loader_stop(loader)) {
    case LoaderStatusOk:
        printf("App stopped successfully");
        break;
    case LoaderStatusErrorAppNotRunning:
        printf("No app running");
        break;
    case LoaderStatusErrorNoSignalHandler:
        printf("Failed to stop: update app to support signals");
        break;
    default:
        printf("Failed to stop: unexpected loader status");
        break;
    }
}

} // namespace

extern "C" void loader_cli_command(PipeSide*, TekoString* args, void*) {
    auto* loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
    std::string_view rest(teko_string_get_cstr(args), teko_string_size(args));
    std::string command;
    if(!cli_args::take_word(rest, &command, false)) {
        print_usage();
    } else if(command == "open") {
        open_app(rest);
    } else if(command == "kill") {
        kill_app(loader);
    } else {
        print_usage();
    }
    teko_record_close(RECORD_LOADER);
}
