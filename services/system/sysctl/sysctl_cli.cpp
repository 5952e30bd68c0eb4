/*
 * Carries out `sysctl <cmd> <arg>` from one table of commands. The first word picks a visible row,
 * and the row's function gets the rest of the line as text. It returns false only when it cannot
 * read that text, and the usage line follows; a failed save is reported by the function itself and
 * still returns true. An empty line, an unknown name and a hidden command all end in the command
 * list.
 */
#include "sysctl.h"

#include <cli/cli.h>
#include <cli_commands.h>
#include <core/record.h>
#include <storage.h>
#include <teko_hal_nvm.h>
#include <toolbox/strint.h>

#include <cstdio>
#include <cstring>

namespace {

typedef struct {
    const char* name;
    const char* arg_spec;
    const char* description;
    // Asked at each listing and each lookup, so a row can appear or vanish while the system runs.
    bool (*is_visible)(void);
    bool (*execute)(PipeSide* pipe, const char* arg);
} SysctlCmd;

bool always() {
    return true;
}

bool debug_only() {
    // Reads the flag that `sysctl debug` changes at once, so storage_bkp_unlock can be used right
    // after `sysctl debug 1`, without a restart.
    return teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug);
}

// A save that failed would be undone at the next boot: the user has to know.
void report_unsaved(bool saved) {
    if(!saved) printf("\r\n\e[31mCould not save the setting: it is lost at the next restart.\e[0m");
}

// "1" or "0", nothing else.
bool read_switch(const char* arg, bool* enabled) {
    // Compares the whole text, so "01" and "true" are refused; on false `*enabled` is left unset
    // and must not be read.
    if(strcmp(arg, "1") != 0 && strcmp(arg, "0") != 0) return false;
    *enabled = arg[0] == '1';
    return true;
}

bool set_debug(PipeSide*, const char* arg) {
    bool enabled;
    if(!read_switch(arg, &enabled)) return false;
    const bool saved = sysctl_set_debug_enabled(enabled);
    printf(enabled ? "Debug enabled." : "Debug disabled.");
    report_unsaved(saved);
    cli_command_update_debug_mode();
    return true;
}

bool set_ui_debug(PipeSide*, const char* arg) {
    static const char* const kMessages[] = {"UI debug overlay disabled.", "UI debug overlay enabled for main layer.",
                                            "UI debug overlay enabled for all layers."};
    // -1 stands for "no match". An accepted mode is also the index into kMessages, so a new mode
    // needs a text at its own position.
    int mode = -1;
    if(strcmp(arg, "0") == 0) mode = 0;
    if(strcmp(arg, "1") == 0) mode = 1;
    if(strcmp(arg, "2") == 0) mode = 2;
    if(mode < 0) return false;
    printf("%s Restart device for changes to take effect.", kMessages[mode]);
    report_unsaved(sysctl_set_ui_debug_mode(mode));
    return true;
}

bool set_cli_wifi(PipeSide*, const char* arg) {
    bool enabled;
    if(!read_switch(arg, &enabled)) return false;
    const bool saved = sysctl_set_cli_wifi_enabled(enabled);
    printf(enabled ? "CLI over WiFi enabled." : "CLI over WiFi disabled.");
    report_unsaved(saved);
    return true;
}

bool set_accesslog_level(PipeSide*, const char* arg) {
    char* end = nullptr;
    int32_t level = 0;
    // The test of `end` refuses trailing characters: "2" leaves it at the terminator and gives
    // level 2, while "2x" leaves it at the x and is refused.
    if(*arg == '\0' || strint_to_int32(arg, &end, &level, 10) != StrintParseNoError || *end != '\0') return false;
    if(level < 0 || level > 3) return false;
    const bool saved = sysctl_set_websrv_accesslog_level(level);
    printf("Web server access log level set to %ld.", long(level));
    report_unsaved(saved);
    return true;
}

bool set_backup_unlock(PipeSide*, const char* arg) {
    bool unlock;
    if(strcmp(arg, "1") == 0) {
        unlock = true;
    } else if(strcmp(arg, "0") == 0) {
        unlock = false;
    } else {
        return false;
    }
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    // The argument means "unlock" but the call takes "read-only", hence the negation: "1" passes
    // false. This choice is not part of the sysctl settings file.
    storage_backup_set_readonly(storage, !unlock);
    teko_record_close(RECORD_STORAGE);
    printf("Backup storage %s.", unlock ? "unlocked" : "locked");
    return true;
}

const SysctlCmd kCommands[] = {
    {"debug", "<1|0>", "enable/disable debug mode", always, set_debug},
    {"ui_debug", "<0|1|2>", "configure UI debug overlay (0/1/2: off/main layer/all layers", always, set_ui_debug},
    {"cli_wifi_enabled", "<1|0>", "enable/disable CLI access over WiFi", always, set_cli_wifi},
    {"websrv_accesslog_level", "<0|1|2|3>", "web server access log verbosity (0-3)", always, set_accesslog_level},
    {"storage_bkp_unlock", "<1|0>", "lock/unlock backup storage (debug only)", debug_only, set_backup_unlock},
};

void print_list() {
    printf("Usage:\r\nsysctl <cmd>\r\nCmd list:\r\n");
    for(const SysctlCmd& cmd : kCommands) {
        if(cmd.is_visible()) printf("\t%s - %s\r\n", cmd.name, cmd.description);
    }
}

} // namespace

extern "C" void cli_command_sysctl(PipeSide* pipe, TekoString* args, void*) {
    TekoString* word = teko_string_alloc();
    // Moves the first word from `args` into `word`: "debug 1" gives "debug", and the "1" left in
    // `args` becomes the command's argument.
    if(!args_read_string_and_trim(args, word)) {
        print_list();
        teko_string_free(word);
        return;
    }
    for(const SysctlCmd& cmd : kCommands) {
        if(!teko_string_equal_str(word, cmd.name) || !cmd.is_visible()) continue;
        if(!cmd.execute(pipe, teko_string_get_cstr(args))) {
            cli_print_usage(cmd.name, cmd.arg_spec, teko_string_get_cstr(args));
        }
        teko_string_free(word);
        return;
    }
    print_list();
    teko_string_free(word);
}
