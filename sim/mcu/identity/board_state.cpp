/*
 * Joins the folder with each file name and opens the three stores in turn; the first failure skips
 * the rest and returns false.
 */
#include "sim_board_state.h"

#include "sim_bkpsram.h"
#include "sim_context.h"
#include "sim_identity.h"
#include "sim_otp.h"

#include <string>

extern "C" bool sim_board_state_open(const char* dir) {
    SimContextScope host(SimContextHost);
    std::string base = std::string(dir) + "/";
    return sim_bkpsram_map_file((base + "bkpsram.bin").c_str()) && sim_otp_map_file((base + "otp.bin").c_str()) &&
           sim_identity_load_file((base + "identity.txt").c_str());
}
