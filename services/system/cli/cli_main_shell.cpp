#include "cli_commands.h"

#include <version/version.h>

#include <cstdio>

namespace {

#define FRAME "\e[38;2;255;130;0m"
#define RED "\e[91m"
#define GREEN "\e[92m"

const char* const kLogo[] = {
    FRAME "+------------------------------------------------------+",
    FRAME "|  " RED "#  #  ####   ###  #####  ####   #  #   #" FRAME "           |",
    FRAME "|  " RED "# #   #     #       #    #   #  #  ##  #" FRAME "           |",
    FRAME "|  " RED "##    ###    ###    #    ####   #  # # #" FRAME "   " GREEN "> CLI" FRAME "   |",
    FRAME "|  " RED "# #   #         #   #    #  #   #  #  ##" FRAME "           |",
    FRAME "|  " RED "#  #  ####   ###    #    #   #  #  #   #" FRAME "           |",
    FRAME "+------------------------------------------------------+",
};

} // namespace

extern "C" void cli_main_motd(void*) {
    for(const char* line : kLogo) printf("%s\r\n", line);
    printf("\r\n");
    printf("\e[97mWelcome to Kestrin \e[93mU5\e[97m Command Line Interface!\r\n");
    printf("Read the manual: https://docs.kestrin.example/cli\r\n");
    printf("Run `help` or `?` to list available commands\r\n");
    printf("\r\n\e[0m");
    const Version* version = version_get();
    if(version) {
        printf("Firmware version: %s %s (%s%s built on %s)\r\n", version_get_gitbranch(version),
               version_get_version(version), version_get_githash(version),
               version_get_dirty_flag(version) ? "-dirty" : "", version_get_builddate(version));
    }
}
