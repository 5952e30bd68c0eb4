#include "storage_board.h"
#include "storage_board_power.h"

// The storage service's thread is started here the way storage_srv runs it, without publishing the record and
// with a way out, so every case gets its own service: this is the one place outside the service that knows its
// request loop.
#include <storage_service.h>

#include <core/kernel.h>
#include <core/record.h>
#include <core/record_reset.h>
#include <core/thread.h>

#include <sim_test.h>
#include <teko_hal_bus.h>
#include <teko_hal_clock.h>
#include <teko_hal_rtc.h>
#include <teko_hal_sdmmc.h>

#include <cstdlib>
#include <filesystem>

namespace board_test {

namespace {

Power g_power = {nullptr};

// The running service of the present case.
Storage* g_app = nullptr;

// Set, with a request to wake the thread, to end the service at the end of a boot.
bool g_stop = false;

int32_t service_body(void*) {
    Storage* app = storage_app_alloc();
    g_app = app;
    while(!g_stop) storage_app_serve_one(app);
    // Freed by stop_service once this thread has ended: its wake-up may not have returned yet.
    return 0;
}

// Ends the service of this boot, also one that was shut down.
void stop_service(Storage* app, TekoThread* service) {
    g_stop = true;
    storage_app_wake(app);
    teko_thread_join(service);
    teko_thread_free(service);
    storage_app_free(app);
}

} // namespace

void power_publish(PowerEventType type) {
    const PowerEvent event = {static_cast<uint8_t>(type)};
    teko_pubsub_publish(g_power.event_pubsub, &event);
}

void StorageBoard::SetUp() {
    temp_ = std::make_unique<sim_test::TempFolder>("storage_test");
    folder_ = temp_->path();
    ASSERT_FALSE(folder_.empty());
    config_ = sim_emmc_default_config();
}

void StorageBoard::TearDown() {
    sim_emmc_detach();
    temp_.reset();
}

void StorageBoard::attach(bool factory) {
    attached_ = true;
    ASSERT_TRUE(sim_emmc_attach((folder_ + "/emmc.img").c_str(), &config_));
    std::filesystem::create_directories(folder_ + "/fat");
    fatfs_host_set_root((folder_ + "/fat").c_str());
    if(factory) {
        ASSERT_TRUE(sim_emmc_make_factory_card());
    }
}

void StorageBoard::boot(const std::function<void(Storage*)>& body, const char* appid) {
    // Every boot is a power-on of the chip; the card keeps its contents.
    hal_test::power_on_models();
    teko_hal_bus_init_early();
    teko_hal_clock_init_early();
    teko_hal_rtc_init_early();
    sim_test::Options options;
    options.clock = clock_;
    sim_test::run(
        [&] {
            // Nothing published survives a power-on; a record left by the last boot would refuse its next owner.
            teko_record_reset();
            teko_hal_clock_init();
            teko_hal_rtc_init();
            sim_test::start_reaper();
            teko_hal_sdmmc_init(false);
            g_power.event_pubsub = teko_pubsub_alloc();
            if(before_storage_) before_storage_();
            if(!teko_record_exists(RECORD_POWER)) teko_record_create(RECORD_POWER, &g_power);
            g_app = nullptr;
            g_stop = false;
            TekoThread* service = teko_thread_alloc_ex("StorageSrv", 8192, service_body, nullptr);
            teko_thread_set_appid(service, "storage");
            teko_thread_start(service);
            while(!g_app) teko_delay_ms(1);
            Storage* app = g_app;
            sim_test::run_as_thread(
                [&] {
                    if(publish_storage_) teko_record_create(RECORD_STORAGE, app);
                    body(app);
                    if(publish_storage_) teko_record_destroy(RECORD_STORAGE);
                },
                "Client", 16384, appid);
            stop_service(app, service);
            teko_pubsub_free(g_power.event_pubsub);
            g_power.event_pubsub = nullptr;
        },
        options);
}

} // namespace board_test
