#include "loader_cli.h"

#include "loader.h"

#include <desktop.h>

#include <core/record.h>
#include <core/teko_string.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// The first word of `rest`, which then holds what follows it; a word may be double-quoted. False when none.
bool take_word(std::string_view& rest, std::string* word, bool quoted) {
    size_t start = rest.find_first_not_of(kBlanks);
    if(start == std::string_view::npos)
        return false;
    rest.remove_prefix(start);
    size_t end;
    if(quoted && rest.front() == '"') {
        end = rest.find('"', 1);
        if(end == std::string_view::npos)
            return false;
        *word = std::string(rest.substr(1, end - 1));
        rest.remove_prefix(end + 1);
        return true;
    }
    end = rest.find_first_of(kBlanks);
    *word = std::string(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return true;
}

std::string_view trimmed(std::string_view text) {
    size_t start = text.find_first_not_of(kBlanks);
    if(start == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(kBlanks);
    return text.substr(start, end - start + 1);
}

void print_usage() {
    printf("Usage:\r\n");
    printf("loader <cmd> <args>\r\n");
    printf("Cmd list:\r\n");
    printf("\topen <Application Name:string>\t - Open application by name\r\n");
    printf("\tkill\t - Kill the current application\r\n");
}

void open_app(std::string_view rest) {
    std::string name;
    if(!take_word(rest, &name, true)) {
        printf("No application provided\r\n");
        return;
    }
    std::string args(trimmed(rest));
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
    if(!take_word(rest, &command, false)) {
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
