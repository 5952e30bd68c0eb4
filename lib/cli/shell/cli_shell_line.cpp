#include "cli_shell_i.h"

#include <core/check.h>

#include <cstdio>
#include <cstring>

struct CliShellLine {
    size_t history_position; /**< 0 is the edit line */
    size_t line_position;
    TekoString* history[CLI_SHELL_HISTORY_DEPTH]; /**< [0] the edit line, then older commands, newest first */
    size_t history_entries;
    CliShell* shell;
    bool about_to_exit;
};

namespace {

typedef enum {
    CliCharClassWord = 0,
    CliCharClassSpace = 1,
    CliCharClassOther = 2,
} CliCharClass;

typedef enum {
    CliSkipDirectionLeft = 0,
    CliSkipDirectionRight = 1,
} CliSkipDirection;

CliCharClass char_class(char c) {
    if((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
        return CliCharClassWord;
    }
    if(c == ' ') return CliCharClassSpace;
    return CliCharClassOther;
}

void flush() {
    fflush(stdout);
}

TekoString* shown(CliShellLine* line) {
    return line->history[line->history_position];
}

// The cursor after skipping one run of same-class characters from `position`.
size_t skip_run(const TekoString* text, size_t position, CliSkipDirection direction) {
    const size_t length = teko_string_size(text);
    if(direction == CliSkipDirectionLeft) {
        if(position == 0) return 0;
        const CliCharClass cls = char_class(teko_string_get_char(text, position - 1));
        while(position > 0 && char_class(teko_string_get_char(text, position - 1)) == cls) position--;
        return position;
    }
    if(position >= length) return length;
    const CliCharClass cls = char_class(teko_string_get_char(text, position));
    while(position < length && char_class(teko_string_get_char(text, position)) == cls) position++;
    return position;
}

void bell() {
    putchar(CliKeyBell);
}

// ---- key actions ----

bool on_printable(CliKeyCombo combo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    if(combo.modifiers != CliModKeyNo || combo.key < 0x20 || combo.key > 0x7E) return false;
    cli_shell_line_ensure_not_overwriting_history(line);
    TekoString* text = shown(line);
    if(teko_string_size(text) >= CLI_SHELL_LINE_LENGTH_MAX) {
        bell();
        flush();
        return true;
    }
    const char c = char(combo.key);
    if(line->line_position == teko_string_size(text)) {
        teko_string_push_back(text, c);
        putchar(c);
    } else {
        const char insert[2] = {c, 0};
        teko_string_replace_at(text, line->line_position, 0, insert);
        printf("\e[4h%c\e[4l", c);
    }
    line->line_position++;
    flush();
    return true;
}

bool on_backspace(CliKeyCombo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    cli_shell_line_ensure_not_overwriting_history(line);
    TekoString* text = shown(line);
    if(line->line_position == 0) {
        bell();
        flush();
        return true;
    }
    line->line_position--;
    teko_string_replace_at(text, line->line_position, 1, "");
    const size_t after = teko_string_size(text) - line->line_position;
    printf("\e[1D%s\e[0K", teko_string_get_cstr(text) + line->line_position);
    if(after) printf("\e[%zuD", after);
    flush();
    return true;
}

bool on_delete(CliKeyCombo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    cli_shell_line_ensure_not_overwriting_history(line);
    TekoString* text = shown(line);
    if(line->line_position == teko_string_size(text)) {
        bell();
        flush();
        return true;
    }
    teko_string_replace_at(text, line->line_position, 1, "");
    const size_t after = teko_string_size(text) - line->line_position;
    printf("%s\e[0K", teko_string_get_cstr(text) + line->line_position);
    if(after) printf("\e[%zuD", after);
    flush();
    return true;
}

bool on_left(CliKeyCombo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    if(line->line_position > teko_string_size(shown(line))) line->line_position = teko_string_size(shown(line));
    if(line->line_position > 0) {
        line->line_position--;
        printf("\e[1D");
        flush();
    }
    return true;
}

bool on_right(CliKeyCombo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    if(line->line_position < teko_string_size(shown(line))) {
        line->line_position++;
        printf("\e[1C");
        flush();
    }
    return true;
}

bool on_home(CliKeyCombo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    line->line_position = 0;
    printf("\e[%zuG", cli_shell_line_prompt_length(line) + 1);
    flush();
    return true;
}

bool on_end(CliKeyCombo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    line->line_position = teko_string_size(shown(line));
    printf("\e[%zuG", cli_shell_line_prompt_length(line) + line->line_position + 1);
    flush();
    return true;
}

void show_history(CliShellLine* line, size_t position) {
    if(position == line->history_position) return;
    line->history_position = position;
    char prompt[64];
    cli_shell_line_format_prompt(line, prompt, sizeof(prompt));
    printf("\e[1G%s%s\e[0K", prompt, teko_string_get_cstr(shown(line)));
    line->line_position = teko_string_size(shown(line));
    flush();
}

bool on_up(CliKeyCombo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    size_t position = line->history_position + 1;
    if(position > line->history_entries - 1) position = line->history_entries - 1;
    show_history(line, position);
    return true;
}

bool on_down(CliKeyCombo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    show_history(line, line->history_position ? line->history_position - 1 : 0);
    return true;
}

bool on_etx(CliKeyCombo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    teko_string_reset(line->history[0]);
    line->history_position = 0;
    line->line_position = 0;
    printf("^C");
    cli_shell_line_prompt(line);
    return true;
}

bool on_eot(CliKeyCombo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    line->about_to_exit = true;
    printf("^D");
    flush();
    TekoString* exit = teko_string_alloc_set_str("exit");
    cli_shell_execute_command(line->shell, exit);
    teko_string_free(exit);
    return true;
}

bool on_ff(CliKeyCombo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    char prompt[64];
    cli_shell_line_format_prompt(line, prompt, sizeof(prompt));
    printf("\e[2J\e[3J\e[1;1H%s%s\e[%zuG", prompt, teko_string_get_cstr(shown(line)),
           cli_shell_line_prompt_length(line) + line->line_position + 1);
    flush();
    return true;
}

bool on_word_skip(CliKeyCombo combo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    TekoString* text = shown(line);
    if(line->line_position > teko_string_size(text)) line->line_position = teko_string_size(text);
    line->line_position =
        skip_run(text, line->line_position, combo.key == CliKeyLeft ? CliSkipDirectionLeft : CliSkipDirectionRight);
    printf("\e[%zuG", cli_shell_line_prompt_length(line) + line->line_position + 1);
    flush();
    return true;
}

bool on_etb(CliKeyCombo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    cli_shell_line_ensure_not_overwriting_history(line);
    TekoString* text = shown(line);
    const size_t start = skip_run(text, line->line_position, CliSkipDirectionLeft);
    teko_string_replace_at(text, start, line->line_position - start, "");
    line->line_position = start;
    const size_t column = cli_shell_line_prompt_length(line) + start + 1;
    printf("\e[%zuG%s\e[0K\e[%zuG", column, teko_string_get_cstr(text) + start, column);
    flush();
    return true;
}

bool on_cr(CliKeyCombo, void* context) {
    auto* line = static_cast<CliShellLine*>(context);
    TekoString* command = teko_string_alloc_set(shown(line));
    teko_string_trim(command, " \t\r\n");
    if(teko_string_empty(command)) {
        teko_string_free(command);
        cli_shell_line_prompt(line);
        return true;
    }

    // A command already in the history moves to the front instead of being stored twice.
    if(line->history_position == 0) {
        for(size_t i = 1; i < line->history_entries; i++) {
            if(teko_string_equal(line->history[i], command)) {
                line->history_position = i;
                break;
            }
        }
    }
    if(line->history_position > 0) {
        TekoString* entry = line->history[line->history_position];
        for(size_t i = line->history_position; i + 1 < line->history_entries; i++) {
            line->history[i] = line->history[i + 1];
        }
        line->history_entries--;
        teko_string_free(line->history[0]);
        line->history[0] = entry;
    }
    if(line->history_entries == CLI_SHELL_HISTORY_DEPTH) {
        teko_string_free(line->history[CLI_SHELL_HISTORY_DEPTH - 1]);
        line->history_entries--;
    }
    for(size_t i = line->history_entries; i > 0; i--) line->history[i] = line->history[i - 1];
    line->history_entries++;
    line->history[0] = teko_string_alloc();
    line->history_position = 0;
    line->line_position = 0;

    printf("\r\n");
    flush();
    cli_shell_execute_command(line->shell, command);
    teko_string_free(command);
    if(!line->about_to_exit) cli_shell_line_prompt(line);
    return true;
}

const CliShellKeyComboRecord kRecords[] = {
    {{CliModKeyNo, CliKeyETX}, on_etx},
    {{CliModKeyNo, CliKeyEOT}, on_eot},
    {{CliModKeyNo, CliKeyCR}, on_cr},
    {{CliModKeyNo, CliKeyUp}, on_up},
    {{CliModKeyNo, CliKeyDown}, on_down},
    {{CliModKeyNo, CliKeyLeft}, on_left},
    {{CliModKeyNo, CliKeyRight}, on_right},
    {{CliModKeyNo, CliKeyHome}, on_home},
    {{CliModKeyNo, CliKeyEnd}, on_end},
    {{CliModKeyNo, CliKeyBackspace}, on_backspace},
    {{CliModKeyNo, CliKeyDEL}, on_backspace},
    {{CliModKeyNo, CliKeyDelete}, on_delete},
    {{CliModKeyNo, CliKeyFF}, on_ff},
    {{CliModKeyCtrl, CliKeyLeft}, on_word_skip},
    {{CliModKeyCtrl, CliKeyRight}, on_word_skip},
    {{CliModKeyNo, CliKeyETB}, on_etb},
};

} // namespace

const CliShellKeyComboSet cli_shell_line_key_combo_set = {on_printable, sizeof(kRecords) / sizeof(kRecords[0]),
                                                          kRecords};

CliShellLine* cli_shell_line_alloc(CliShell* shell) {
    auto* line = new CliShellLine{};
    line->shell = shell;
    line->history[0] = teko_string_alloc();
    line->history_entries = 1;
    return line;
}

void cli_shell_line_free(CliShellLine* line) {
    teko_check(line);
    for(size_t i = 0; i < line->history_entries; i++) teko_string_free(line->history[i]);
    delete line;
}

void cli_shell_line_format_prompt(CliShellLine* line, char* buf, size_t length) {
    const char* prompt = cli_shell_get_prompt(line->shell);
    snprintf(buf, length - 1, "%s>: ", prompt ? prompt : "");
}

size_t cli_shell_line_prompt_length(CliShellLine* line) {
    char prompt[128];
    cli_shell_line_format_prompt(line, prompt, sizeof(prompt));
    return strlen(prompt);
}

void cli_shell_line_prompt(CliShellLine* line) {
    char prompt[32];
    cli_shell_line_format_prompt(line, prompt, sizeof(prompt));
    printf("\r\n%s", prompt);
    flush();
}

void cli_shell_line_full_rerender(CliShellLine* line) {
    char prompt[64];
    cli_shell_line_format_prompt(line, prompt, sizeof(prompt));
    printf("\e[1G%s%s\e[0K\e[%zuG", prompt, teko_string_get_cstr(shown(line)),
           cli_shell_line_prompt_length(line) + line->line_position + 1);
    flush();
}

TekoString* cli_shell_line_get_selected(CliShellLine* line) {
    return shown(line);
}

TekoString* cli_shell_line_get_editing(CliShellLine* line) {
    return line->history[0];
}

size_t cli_shell_line_get_line_position(CliShellLine* line) {
    return line->line_position;
}

void cli_shell_line_set_line_position(CliShellLine* line, size_t position) {
    line->line_position = position;
}

void cli_shell_line_set_about_to_exit(CliShellLine* line) {
    line->about_to_exit = true;
}

void cli_shell_line_ensure_not_overwriting_history(CliShellLine* line) {
    if(line->history_position > 0) {
        teko_string_set(line->history[0], line->history[line->history_position]);
        line->history_position = 0;
    }
    if(line->line_position > teko_string_size(line->history[0])) {
        line->line_position = teko_string_size(line->history[0]);
    }
}

size_t cli_shell_line_history_entries(CliShellLine* line) {
    return line->history_entries;
}

const char* cli_shell_line_history_entry(CliShellLine* line, size_t index) {
    teko_check(index < line->history_entries);
    return teko_string_get_cstr(line->history[index]);
}
