#pragma once

// Inside the shell: the key dispatch shared by its two components, the line editor and the completion list.

#include "cli/cli.h"

#include <core/api_lock.h>
#include <core/event_loop.h>
#include <core/event_loop_timer.h>
#include <core/message_queue.h>
#include <core/thread.h>

#include <string>
#include <vector>

typedef bool (*CliShellKeyComboAction)(CliKeyCombo combo, void* context);

typedef struct {
    CliKeyCombo combo;
    CliShellKeyComboAction action;
} CliShellKeyComboRecord;

typedef struct {
    CliShellKeyComboAction fallback; /**< may be null */
    size_t count;
    const CliShellKeyComboRecord* records;
} CliShellKeyComboSet;

typedef struct CliShellLine CliShellLine;
typedef struct CliShellCompletions CliShellCompletions;

enum {
    CliShellComponentCompletions = 0,
    CliShellComponentLine = 1,
    CliShellComponentCount = 2,
};

typedef enum {
    CliShellApiRequestTypeNotification = 0,
} CliShellApiRequestType;

typedef struct {
    CliShellApiRequestType type;
    TekoApiLock api_lock;
    TekoString* text;
} CliShellApiRequest;

struct CliShell {
    CliShellMotd motd;
    void* callback_context;
    bool free_pipe_on_exit;
    CliRegistry* registries[2]; /**< [0] the main registry, [1] the built-ins */
    const CliCommandExternalConfig* ext_config;
    TekoThread* thread;
    const char* prompt;
    TekoMessageQueue* api_queue;
    TekoEventLoop* event_loop;
    CliAnsiParser* ansi_parser;
    TekoEventLoopTimer* ansi_parsing_timer;
    void* components[CliShellComponentCount];
    PipeSide* pipe;
    bool after_cr; /**< the last byte read was CR: an LF right after it ends no second line */
};

// ---- line editor ----

extern const CliShellKeyComboSet cli_shell_line_key_combo_set;

CliShellLine* cli_shell_line_alloc(CliShell* shell);
void cli_shell_line_free(CliShellLine* line);
void cli_shell_line_prompt(CliShellLine* line);
void cli_shell_line_full_rerender(CliShellLine* line);
TekoString* cli_shell_line_get_selected(CliShellLine* line);
TekoString* cli_shell_line_get_editing(CliShellLine* line);
size_t cli_shell_line_get_line_position(CliShellLine* line);
void cli_shell_line_set_line_position(CliShellLine* line, size_t position);
void cli_shell_line_set_about_to_exit(CliShellLine* line);
/** Copies a shown history entry into the edit line, which becomes the shown line; clamps the cursor. */
void cli_shell_line_ensure_not_overwriting_history(CliShellLine* line);
void cli_shell_line_format_prompt(CliShellLine* line, char* buf, size_t length);
size_t cli_shell_line_prompt_length(CliShellLine* line);
/** Entries kept, the edit line included. */
size_t cli_shell_line_history_entries(CliShellLine* line);
const char* cli_shell_line_history_entry(CliShellLine* line, size_t index);

// ---- completions ----

typedef enum {
    CliShellCompletionSegmentTypeCommand = 0,
    CliShellCompletionSegmentTypeArguments = 1,
} CliShellCompletionSegmentType;

typedef struct {
    CliShellCompletionSegmentType type;
    size_t start;
    size_t length;
} CliShellCompletionSegment;

typedef enum {
    CliShellCompletionsActionOpen = 0,
    CliShellCompletionsActionClose = 1,
    CliShellCompletionsActionUp = 2,
    CliShellCompletionsActionDown = 3,
    CliShellCompletionsActionLeft = 4,
    CliShellCompletionsActionRight = 5,
    CliShellCompletionsActionSelect = 6,
    CliShellCompletionsActionSelectNoClose = 7,
    CliShellCompletionsActionFullRerender = 8,
} CliShellCompletionsAction;

extern const CliShellKeyComboSet cli_shell_completions_key_combo_set;

CliShellCompletions* cli_shell_completions_alloc(CliRegistry** registries, CliShell* shell, CliShellLine* line);
void cli_shell_completions_free(CliShellCompletions* completions);
void cli_shell_completions_full_rerender(CliShellCompletions* completions);
void cli_shell_completions_render(CliShellCompletions* completions, CliShellCompletionsAction action);

// ---- built-ins ----

void cli_command_help(PipeSide* pipe, TekoString* args, void* context);
void cli_command_exit(PipeSide* pipe, TekoString* args, void* context);
