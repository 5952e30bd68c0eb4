#pragma once

// A chip with its card in a fresh state folder, and the storage service started on it the way the service
// thread starts (without publishing the record, so every case gets its own service).

#include "hal_test.h"
#include <core_test.h>

#include <storage_i.h>

#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>
#include <core/thread_i.h>

#include <fatfs.h>
#include <sim_emmc.h>
#include <sim_emmc_factory.h>
#include <sim_sdmmc.h>
#include <sim_test.h>
#include <teko_hal_bus.h>
#include <teko_hal_clock.h>
#include <teko_hal_rtc.h>
#include <teko_hal_sdmmc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

struct Power {
    TekoPubSub* event_pubsub;
};

namespace storage_test {

inline Power g_power = {nullptr};

// The running service of the present case.
inline Storage* g_app = nullptr;

// Set, with a request to wake the thread, to end the service at the end of a boot.
inline bool g_stop = false;

inline int32_t service_body(void*) {
    Storage* app = storage_app_alloc();
    g_app = app;
    while(!g_stop) {
        teko_event_flag_wait(app->shutdown_gate, STORAGE_GATE_OPEN, TekoFlagWaitAll | TekoFlagNoClear,
                             TekoWaitForever);
        StorageMessage message;
        if(teko_message_queue_get(app->message_queue, &message, TekoWaitForever) == TekoStatusOk) {
            storage_process_message(app, &message);
        }
    }
    storage_app_free(app);
    return 0;
}

// Ends the service of this boot, also one that was shut down.
inline void stop_service(Storage* app, TekoThread* service) {
    g_stop = true;
    teko_event_flag_set(app->shutdown_gate, STORAGE_GATE_OPEN);
    StorageMessage message = {api_lock_alloc_locked(), static_cast<StorageCommand>(29)  /* executes nothing */, nullptr, nullptr};
    teko_message_queue_put(app->message_queue, &message, TekoWaitForever);
    api_lock_wait_unlock_and_free(message.lock);
    teko_thread_join(service);
    teko_thread_free(service);
}

class StorageFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_once();
    }

public:
    static void init_once() {
        sim_test::init_core_once();
    }

protected:

    void SetUp() override {
        char pattern[] = "/tmp/storage_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        config_ = sim_emmc_default_config();
    }

    void TearDown() override {
        sim_emmc_detach();
        std::filesystem::remove_all(folder_);
    }

    std::string host_path(int partition, const std::string& relative) const {
        return folder_ + "/fat/part" + std::to_string(partition) + "/" + relative;
    }

    /** Attaches the card, as the factory leaves it when `factory`. */
    void attach(bool factory = true) {
        ASSERT_TRUE(sim_emmc_attach((folder_ + "/emmc.img").c_str(), &config_));
        std::filesystem::create_directories(folder_ + "/fat");
        fatfs_host_set_root((folder_ + "/fat").c_str());
        if(factory) {
            ASSERT_TRUE(sim_emmc_make_factory_card());
        }
    }

    /** Boots the service on the attached card and runs body on a thread of application id `appid`. */
    void boot(const std::function<void(Storage*)>& body, const char* appid = "demo") {
        // Every boot is a power-on of the chip; the card keeps its contents.
        hal_test::power_on_models();
        teko_hal_bus_init_early();
        teko_hal_clock_init_early();
        teko_hal_rtc_init_early();
        sim_test::run([&] {
            teko_hal_clock_init();
            teko_hal_rtc_init();
            sim_test::spawn("Reaper", TekoThreadPriorityHighest, [] {
                for(;;) teko_thread_scrub_one(TekoWaitForever);
            });
            teko_hal_sdmmc_init(false);
            g_power.event_pubsub = teko_pubsub_alloc();
            if(!teko_record_exists("power")) teko_record_create("power", &g_power);
            g_app = nullptr;
            g_stop = false;
            TekoThread* service = teko_thread_alloc_ex("StorageSrv", 8192, service_body, nullptr);
            teko_thread_set_appid(service, "storage");
            teko_thread_start(service);
            while(!g_app) teko_delay_ms(1);
            Storage* app = g_app;
            struct Client {
                const std::function<void(Storage*)>* body;
                Storage* app;
            } client{&body, app};
            TekoThread* thread = teko_thread_alloc_ex(
                "Client", 16384,
                [](void* context) -> int32_t {
                    auto* c = static_cast<Client*>(context);
                    (*c->body)(c->app);
                    return 0;
                },
                &client);
            teko_thread_set_appid(thread, appid);
            teko_thread_start(thread);
            teko_thread_join(thread);
            teko_thread_free(thread);
            stop_service(app, service);
            teko_pubsub_free(g_power.event_pubsub);
            g_power.event_pubsub = nullptr;
        });
    }

    std::string folder_;
    SimEmmcConfig config_{};
};

} // namespace storage_test

