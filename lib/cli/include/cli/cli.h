#pragma once

// The command line: registries of named commands, the helpers every command body uses (argument words, usage
// line, Ctrl+C poll), the terminal key decoder and the interactive shell over a pipe.

#include <containers/pipe.h>
#include <core/semaphore.h>
#include <core/teko_string.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Name of the global registry's record. */
#define RECORD_CLI "cli"

/** Default stack of a command thread, bytes. */
#define CLI_COMMAND_STACK_SIZE_DEFAULT 4096u

typedef enum {
    CliCommandFlagDefault = 0,
    CliCommandFlagParallelUnsafe = (1 << 0),
    CliCommandFlagInsomniaSafe = (1 << 1), /**< declared; nothing acts on it */
    CliCommandFlagDontAttachStdio = (1 << 2),
    CliCommandFlagUseShellThread = (1 << 3),
    CliCommandFlagExclusive = (1 << 4),
    CliCommandFlagExternal = (1 << 5), /**< declared; nothing acts on it */
} CliCommandFlag;

/** Runs on a thread of its own named after the command, with `pipe` as standard input and output. */
typedef void (*CliCommandExecuteCallback)(PipeSide* pipe, TekoString* args, void* context);

/** One entry, copied out by value on lookup. */
typedef struct {
    void* context;
    CliCommandExecuteCallback execute_callback;
    CliCommandFlag flags;
    size_t stack_depth;
    TekoSemaphore* run_semaphore; /**< Exclusive commands only: maximum 1, owned by the entry */
} CliRegistryCommand;

typedef struct CliRegistry CliRegistry;

CliRegistry* cli_registry_alloc(void);
void cli_registry_free(CliRegistry* registry);
/** Registers or replaces; a name with a space, a null name or callback, UseShellThread with DontAttachStdio
 * are fatal. */
void cli_registry_add_command_ex(CliRegistry* registry, const char* name, CliCommandFlag flags,
                                 CliCommandExecuteCallback callback, void* context, size_t stack_size);
void cli_registry_add_command(CliRegistry* registry, const char* name, CliCommandFlag flags,
                              CliCommandExecuteCallback callback, void* context);
/** The name is trimmed and inner spaces read as "_"; an unknown name is no error. */
void cli_registry_delete_command(CliRegistry* registry, const char* name);
/** Copies the entry named exactly `name`; false (result untouched) when there is none. */
bool cli_registry_get_command(CliRegistry* registry, const TekoString* name, CliRegistryCommand* result);
/** Around a walk. */
void cli_registry_lock(CliRegistry* registry);
void cli_registry_unlock(CliRegistry* registry);
typedef void (*CliRegistryWalkCallback)(const char* name, const CliRegistryCommand* command, void* context);
/** Every command in the registry's stable order (by name); call between lock and unlock. */
void cli_registry_walk(CliRegistry* registry, CliRegistryWalkCallback callback, void* context);

// ---- command bodies ----

/** Index of the first space, or the whole length. */
size_t args_get_first_word_length(const TekoString* args);
/** The first word into `word`, removed with the blanks around the rest; false when it is empty. */
bool args_read_string_and_trim(TekoString* args, TekoString* word);
/** The first word as an integer ("0x", "0b", leading "0" octal, sign); false, nothing changed, when the word
 * is empty or not wholly a number of its base. */
bool args_read_int_and_trim(TekoString* args, int* value);
/** A word in double quotes (spaces allowed inside) or a plain word; false, nothing changed, without the
 * closing quote. */
bool args_read_probably_quoted_string_and_trim(TekoString* args, TekoString* word);
/** "usage: CMD USAGE", or "CMD: illegal option -- ARG\r\nusage: CMD USAGE" with `arg`; no line end. */
void cli_print_usage(const char* cmd, const char* usage, const char* arg);
/** True when the pipe is broken or the next waiting byte of standard input is Ctrl+C; a waiting byte is
 * consumed either way. */
bool cli_is_pipe_broken_or_is_etx_next_char(PipeSide* side);

// ---- keys ----

typedef enum {
    CliKeyUnrecognized = 0,
    CliKeySOH = 0x01,
    CliKeyETX = 0x03,
    CliKeyEOT = 0x04,
    CliKeyBell = 0x07,
    CliKeyBackspace = 0x08,
    CliKeyTab = 0x09,
    CliKeyLF = 0x0A,
    CliKeyFF = 0x0C,
    CliKeyCR = 0x0D,
    CliKeyETB = 0x17,
    CliKeyEsc = 0x1B,
    CliKeyUS = 0x1F,
    CliKeySpace = 0x20,
    CliKeyDEL = 0x7F,
    CliKeySpecial = 0x80,
    CliKeyLeft,
    CliKeyRight,
    CliKeyUp,
    CliKeyDown,
    CliKeyHome,
    CliKeyEnd,
    CliKeyDelete, /**< the key that deletes under the cursor ("ESC [ 3 ~") */
} CliKey;

typedef enum {
    CliModKeyNo = 0,
    CliModKeyAlt = 2,
    CliModKeyCtrl = 4,
    CliModKeyMeta = 8,
} CliModKey;

typedef struct {
    CliModKey modifiers;
    CliKey key; /**< any other byte value stands for itself */
} CliKeyCombo;

typedef struct {
    bool is_done;
    CliKeyCombo result;
} CliAnsiParserResult;

typedef struct CliAnsiParser CliAnsiParser;

CliAnsiParser* cli_ansi_parser_alloc(void);
void cli_ansi_parser_free(CliAnsiParser* parser);
CliAnsiParserResult cli_ansi_parser_feed(CliAnsiParser* parser, char c);
/** No byte came within the shell's window: a lone ESC becomes Esc. */
CliAnsiParserResult cli_ansi_parser_feed_timeout(CliAnsiParser* parser);

// ---- shell ----

/** Upper bound of the input line, bytes: a key beyond it rings the bell. */
#define CLI_SHELL_LINE_LENGTH_MAX 1024u
/** History entries, the line being edited included. */
#define CLI_SHELL_HISTORY_DEPTH 10u

typedef void (*CliShellMotd)(void* context);

/** Commands loaded from files; no shell of this system uses it. */
typedef struct {
    const char* search_directory;
    const char* fal_prefix;
    const char* appid;
} CliCommandExternalConfig;

typedef struct CliShell CliShell;

/** What keeps a ParallelUnsafe command from running beside an application: `acquire` true lets it run, and
 * `release` follows its run. The system installs the loader's lock; without a guard such commands run freely. */
typedef struct {
    bool (*acquire)(void* context);
    void (*release)(void* context);
    void* context;
} CliAppGuard;

/** For every shell from now on; the structure is not copied, and null removes the guard. */
void cli_set_app_guard(const CliAppGuard* guard);

CliShell* cli_shell_alloc(CliShellMotd motd, void* context, PipeSide* pipe, CliRegistry* registry,
                          const CliCommandExternalConfig* ext_config);
void cli_shell_free(CliShell* shell);
/** Before start only; the text is not copied. */
void cli_shell_set_prompt(CliShell* shell, const char* prompt);
/** Before start only: the shell frees its pipe side when it ends. */
void cli_shell_free_pipe_on_exit(CliShell* shell);
void cli_shell_start(CliShell* shell);
void cli_shell_join(CliShell* shell);
const char* cli_shell_get_prompt(CliShell* shell);
/** From another thread: returns once the shell has printed `text` above the line being edited. */
void cli_shell_notification_print(CliShell* shell, TekoString* text);
/** On the shell thread. */
void cli_shell_execute_command(CliShell* shell, TekoString* command_line);

#ifdef __cplusplus
}
#endif
