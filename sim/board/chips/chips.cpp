#include "sim_board_chips.h"

#include <sim_bh1730.h>
#include <sim_bq25798.h>
#include <sim_coprocessor.h>
#include <sim_coprocessor_channels.h>
#include <sim_led_matrix.h>
#include <sim_ns4168.h>
#include <sim_sai.h>
#include <sim_ssd1320.h>
#include <version/version.h>

extern "C" {

void sim_board_chips_open(const char* state_dir) {
    sim_bq25798_attach();
    sim_bh1730_attach();
    sim_ns4168_attach();
    sim_ssd1320_attach();
    sim_led_matrix_attach();
    // The radio co-processor runs firmware built for this one: it echoes this build's handshake.
    sim_coprocessor_set_version(version_get_githash(version_get()));
    sim_coprocessor_attach();
    sim_coprocessor_channels_attach();
    sim_coprocessor_lights_set_echo(true);
    sim_sai_set_output_dir(state_dir);
}

} // extern "C"
