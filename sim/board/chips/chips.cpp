#include "sim_board_chips.h"

#include <sim_bh1730.h>
#include <sim_bq25798.h>
#include <sim_ns4168.h>
#include <sim_sai.h>
#include <sim_ssd1320.h>

extern "C" {

void sim_board_chips_open(const char* state_dir) {
    sim_bq25798_attach();
    sim_bh1730_attach();
    sim_ns4168_attach();
    sim_ssd1320_attach();
    sim_sai_set_output_dir(state_dir);
}

} // extern "C"
