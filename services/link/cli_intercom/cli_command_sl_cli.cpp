/*
 * Lends the caller's pipe to the bridge service and blocks until that connection ends, or prints
 * in red why none began.
 */
#include "cli_intercom.h"

#include <core/record.h>

#include <cstdio>

extern "C" void cli_command_sl_cli(PipeSide* pipe, TekoString*, void*) {
    auto* bridge = static_cast<CliIntercom*>(teko_record_open(RECORD_CLI_INTERCOM));
    // False leaves the pipe open when the bridge detaches, so it remains the caller's.
    switch(cli_intercom_spawn(bridge, pipe, false)) {
    case CliIntercomSpawnStatusOk:
        cli_intercom_join(bridge);
        break;
    case CliIntercomSpawnStatusChannelTaken:
        printf("\e[31mThe co-processor's command line is in use by another connection\e[0m");
        break;
    case CliIntercomSpawnStatusTimeout:
        printf("\e[31mThe co-processor's command line did not answer\e[0m");
        break;
    }
    teko_record_close(RECORD_CLI_INTERCOM);
}
