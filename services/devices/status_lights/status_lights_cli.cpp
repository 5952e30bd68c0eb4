#include "status_lights.h"

#include <cli/cli.h>
#include <core/record.h>

#include <cstdio>

extern "C" void status_lights_cli_command(PipeSide*, TekoString* args, void*) {
    int rgb[3];
    for(int& value : rgb) {
        if(!args_read_int_and_trim(args, &value) || value < 0 || value > 255) {
            printf("Usage:\r\nstatus_lights <0-255> <0-255> <0-255>\r\n");
            return;
        }
    }
    const Color color = {uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0]), 255};
    auto* lights = static_cast<StatusLights*>(teko_record_open(RECORD_STATUS_LIGHTS));
    if(status_lights_run_preset(lights, StatusLightsPresetStaticColor, color) != StatusLightsStatusOk)
        printf("Failed to set status lights color");
    teko_record_close(RECORD_STATUS_LIGHTS);
}
