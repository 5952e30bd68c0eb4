#pragma once

// The board a service test runs on: the chip from power-on with its card in a fresh folder, the core runtime,
// the power record (a hub the test publishes on) and the storage service on the card, each case with its own
// service. A test of a service that keeps files is a page:
//
//   class Config : public board_test::StorageBoard {};
//   TEST_F(Config, Saves) {
//       attach();                                        // the card as the factory leaves it
//       boot([](Storage* storage) { ... }, "my_app");    // body on a thread of that application id
//       EXPECT_EQ(read(host_path(2, "apps_data/my_app/x")), "...");
//   }

#include <hal_test.h>
#include <core_test.h>
#include <temp_folder.h>

#include <power.h>
#include <storage.h>

#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>

#include <fatfs.h>
#include <sim_emmc.h>
#include <sim_emmc_factory.h>
#include <sim_sdmmc.h>
#include <sim_test.h>
#include <teko_hal_sdmmc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace board_test {

/** During boot(): publishes a power event as the power service would, on the calling thread. */
void power_publish(PowerEventType type);

class StorageBoard : public ::testing::Test {
  public:
    static void init_once() { sim_test::init_core_once(); }

    void SetUp() override;
    void TearDown() override;

    /** Attaches the card, as the factory leaves it when `factory`. */
    void attach(bool factory = true);

    /** Powers the chip on, boots the service on the attached card and runs `body` on a thread of application id
     * `appid`; the service ends with the body. */
    void boot(const std::function<void(Storage*)>& body, const char* appid = "demo");

  protected:
    static void SetUpTestSuite() { init_once(); }

    /** Where a file of partition 1 (backup) or 2 (ext) lies on the host. */
    std::string host_path(int partition, const std::string& relative) const {
        return folder_ + "/fat/part" + std::to_string(partition) + "/" + relative;
    }

    /** Publishes the service as the record "storage" for the body, as the system does for its clients. */
    bool publish_storage_ = false;
    /** Runs before the storage service starts, as the services before it in the start-up table do; one that
     * publishes the record "power" replaces the board's stand-in. */
    std::function<void()> before_storage_;
    /** Real time for a body that talks to programs of this machine. */
    SimClockMode clock_ = SimClockModeVirtual;
    /** Set by attach(). */
    bool attached_ = false;
    std::unique_ptr<sim_test::TempFolder> temp_;
    std::string folder_;
    SimEmmcConfig config_{};
};

} // namespace board_test
