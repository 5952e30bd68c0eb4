#include "loader_cli.h"

#include "loader.h"

#include <cli/cli.h>
#include <desktop.h>

#include <core/record.h>
#include <core/teko_string.h>

#include <cstdio>

namespace {

void print_usage() {
    printf("Usage:\r\n");
    printf("loader <cmd> <args>\r\n");
    printf("Cmd list:\r\n");
    printf("\topen <Application Name:string>\t - Open application by name\r\n");
    printf("\tkill\t - Kill the current application\r\n");
}

void open_app(TekoString* args) {
    TekoString* name = teko_string_alloc();
    if(!args_read_probably_quoted_string_and_trim(args, name)) {
        printf("No application provided\r\n");
        teko_string_free(name);
        return;
    }
    // Asked first: the desktop would stop the running app and, for a name it cannot start, show the message app.
    if(!loader_has_application(teko_string_get_cstr(name))) {
        printf("App not found \"%s\"", teko_string_get_cstr(name));
        teko_string_free(name);
        return;
    }
    // The reader leaves the rest trimmed: it is the app's argument string as it stands.
    auto* desktop = static_cast<Desktop*>(teko_record_open(RECORD_DESKTOP));
    if(!desktop_replace_current_app(desktop, teko_string_get_cstr(name),
                                    teko_string_empty(args) ? nullptr : teko_string_get_cstr(args))) {
        printf("Failed to launch %s", teko_string_get_cstr(name));
    }
    teko_record_close(RECORD_DESKTOP);
    teko_string_free(name);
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
    TekoString* command = teko_string_alloc();
    if(!args_read_string_and_trim(args, command)) {
        print_usage();
    } else if(teko_string_equal_str(command, "open")) {
        open_app(args);
    } else if(teko_string_equal_str(command, "kill")) {
        kill_app(loader);
    } else {
        print_usage();
    }
    teko_string_free(command);
    teko_record_close(RECORD_LOADER);
}
