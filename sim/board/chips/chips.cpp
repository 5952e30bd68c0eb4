#include "sim_board_chips.h"

#include <sim_bh1730.h>
#include <sim_bq25798.h>
#include <sim_coprocessor.h>
#include <sim_coprocessor_ble.h>
#include <sim_coprocessor_channels.h>
#include <sim_coprocessor_keystore.h>
#include <sim_coprocessor_facts.h>
#include <sim_coprocessor_matter.h>
#include <sim_coprocessor_wifi.h>
#include <sim_led_matrix.h>
#include <sim_ns4168.h>
#include <sim_sai.h>
#include <sim_ssd1320.h>
#include <sim_usb_pd_source.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

extern "C" {

void sim_board_chips_open(const char* state_dir, const char* coprocessor_version) {
    sim_bq25798_attach();
    sim_bq25798_battery_set_charge(80);
    // The USB-C charger behind the cable brings VBUS to the charger chip.
    sim_pd_source_attach();
    sim_pd_source_set_vbus_handler([](bool present, uint32_t mv, void*) { sim_bq25798_set_vbus(present, mv); },
                                   nullptr);
    sim_pd_source_plug(true, 1);
    sim_bh1730_attach();
    sim_ns4168_attach();
    sim_ssd1320_attach();
    sim_led_matrix_attach();
    sim_coprocessor_set_version(coprocessor_version);
    sim_coprocessor_attach();
    sim_coprocessor_channels_attach();
    sim_coprocessor_lights_set_echo(true);
    // Its key store lives beside the card in the state folder, so the device keeps its identity across runs.
    std::string keys;
    if(state_dir != nullptr) {
        keys = std::string(state_dir) + "/coprocessor";
        mkdir(keys.c_str(), 0755);
    }
    sim_coprocessor_keystore_attach(state_dir != nullptr ? keys.c_str() : nullptr);
    sim_coprocessor_facts_attach();
    if(state_dir) {
        // The state folder may hold the facts this co-processor reports instead of the usual ones.
        const std::string facts = std::string(state_dir) + "/" + SIM_COPROCESSOR_FACTS_FILE;
        char error[256];
        if(!sim_coprocessor_facts_load(facts.c_str(), error, sizeof(error))) {
            std::fprintf(stderr, "velmora-sim: %s; the co-processor reports its usual facts\n", error);
        }
    }
    // The access points around the device are part of the world: they stay across resets and runs.
    sim_coprocessor_wifi_attach();
    if(state_dir) sim_coprocessor_wifi_set_table_file((std::string(state_dir) + "/wifi-access-points.txt").c_str());
    sim_coprocessor_ble_attach();
    sim_coprocessor_ble_set_echo(true);
    sim_coprocessor_matter_attach();
    sim_coprocessor_matter_set_echo(true);
    sim_sai_set_output_dir(state_dir);
}

} // extern "C"
