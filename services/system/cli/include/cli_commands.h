#pragma once

// The system's command line: the global registry published as the record "cli" (RECORD_CLI) with the rows of
// the generated command table, the debug commands while the Debug flag is set, the general commands and the
// banner of the network shells.

#include <cli/cli.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Start-up hook: the registry with every table row, published as "cli", then the debug commands. */
void cli_on_system_start(void);
/** Adds `gpio` and `otp` while the non-volatile Debug flag is set, removes them otherwise. */
void cli_command_update_debug_mode(void);
/** The banner of the network shells; `context` is not used. */
void cli_main_motd(void* context);

void cli_command_echo(PipeSide* pipe, TekoString* args, void* context);
void cli_command_uptime(PipeSide* pipe, TekoString* args, void* context);
void cli_command_free(PipeSide* pipe, TekoString* args, void* context);
void cli_command_free_blocks(PipeSide* pipe, TekoString* args, void* context);
void cli_command_top(PipeSide* pipe, TekoString* args, void* context);
void cli_command_log(PipeSide* pipe, TekoString* args, void* context);
void cli_command_gpio(PipeSide* pipe, TekoString* args, void* context);
void cli_command_otp(PipeSide* pipe, TekoString* args, void* context);

#ifdef __cplusplus
}
#endif
