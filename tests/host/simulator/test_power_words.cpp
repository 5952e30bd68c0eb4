// The console's words for the cable, the battery and the load, on the simulator program: what the power service
// makes of them, and the replies to words it cannot take.

#include "sim_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sim_program::boot;
using sim_program::count;
using sim_program::write_file;

class PowerWords : public sim_program::Folders {};

TEST_F(PowerWords, CableOutAndInMovesVbusAndTheContractAndTheBatteryGoes) {
    const std::string state = root_ + "/state";
    write_file(root_ + "/script", "@4000 usb unplug\n@4500 load 300mA\n@6000 usb replug\n@9000 battery absent\n"
                                  "@9100 battery 150%\n@9200 load 3A\n@9300 usb out\n");
    const sim_program::Result r = boot(state, 11000, {"--script", root_ + "/script"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(count(r.output, "[Power] \x1b[0mUSB PD Mode: 9.000V 2.000A"), 2u) << r.output;
    EXPECT_EQ(count(r.output, "[Power] \x1b[0mUSB PD Mode: 5.000V 0.500A"), 1u) << "the cable out";
    EXPECT_EQ(count(r.output, "[Power] \x1b[0mBattery is not present"), 1u);
    EXPECT_NE(r.output.find("battery N%|absent|present (N from 0 to 100)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("load NmA (N from 0 to 5000)"), std::string::npos);
    EXPECT_NE(r.output.find("usb unplug|replug"), std::string::npos);
}

} // namespace
