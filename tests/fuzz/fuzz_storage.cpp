// The storage service on the card model for fuzz targets whose parser reads files: brought up once, the way
// the service thread starts it, with each input's work on a thread of its own.

#include "fuzz_board.h"

#include <storage_service.h>

#include <core/kernel.h>
#include <core/record.h>
#include <core/thread.h>
#include <core/thread_reaper.h>

#include <fatfs.h>
#include <sim_emmc.h>
#include <sim_emmc_factory.h>
#include <sim_gpdma.h>
#include <sim_mpu.h>
#include <sim_rcc.h>
#include <sim_rng.h>
#include <sim_scb.h>
#include <teko_hal_bus.h>
#include <teko_hal_clock.h>
#include <teko_hal_rtc.h>
#include <teko_hal_sdmmc.h>

#include <core/log.h>
#include <core/message_queue.h>
#include <core/semaphore.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Runs a caller's work against one long-lived storage service. power_on prepares the host folder,
// the card model and the early hardware state, then start_service brings up the threads, records
// and queue. For each input, run_with_storage queues a pointer to the work; the client thread
// calls it with g_storage and releases the semaphore the caller waits on. The service outlives
// each input, so a file that one input leaves on the card can still be there for the next.
struct Power {
    TekoPubSub* event_pubsub;
};

extern "C" TekoPubSub* power_get_pubsub(Power* power) {
    return power->event_pubsub;
}

namespace fuzz {
namespace {

Power g_power = {nullptr};
Storage* g_storage = nullptr;
TekoThread* g_service = nullptr; // both run until the process ends
TekoThread* g_client = nullptr;
TekoMessageQueue* g_work = nullptr;
TekoSemaphore* g_done = nullptr;

using Work = std::function<void(::Storage*)>;

int32_t client_body(void*) {
    for(;;) {
        const Work* work = nullptr;
        if(teko_message_queue_get(g_work, &work, TekoWaitForever) != TekoStatusOk) continue;
        (*work)(g_storage);
        teko_semaphore_release(g_done);
    }
    return 0;
}
std::string g_folder;

int32_t service_body(void*) {
    Storage* app = storage_app_alloc();
    // Set only after the allocation has returned; start_service waits for it before it creates the
    // storage record and the client.
    g_storage = app;
    for(;;) storage_app_serve_one(app);
    return 0;
}

void power_on() {
    // A writable array, because mkdtemp replaces the X characters in place. Each process gets a
    // folder of its own, so parallel runs do not share a card image.
    char pattern[] = "/tmp/fuzz_storage_XXXXXX";
    if(!mkdtemp(pattern)) std::abort();
    g_folder = pattern;
    // Runs on a normal exit but not after std::abort, so a failing input leaves its folder behind.
    // The error_code overload keeps a failed removal from throwing during exit.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_folder, ignored);
    });
    SimEmmcConfig config = sim_emmc_default_config();
    if(!sim_emmc_attach((g_folder + "/emmc.img").c_str(), &config)) std::abort();
    std::filesystem::create_directories(g_folder + "/fat");
    fatfs_host_set_root((g_folder + "/fat").c_str());
    if(!sim_emmc_make_factory_card()) std::abort();
    sim_rcc_power_on();
    sim_scb_power_on();
    sim_mpu_power_on();
    sim_gpdma_power_on();
    sim_rng_power_on();
    teko_log_init();
    teko_log_set_level(TekoLogLevelNone);
    teko_thread_init();
    teko_record_init();
    teko_hal_bus_init_early();
    teko_hal_clock_init_early();
    teko_hal_rtc_init_early();
}

void start_service() {
    teko_hal_clock_init();
    teko_hal_rtc_init();
    sim_test::spawn("Reaper", TekoThreadPriorityHighest, [] {
        for(;;) teko_thread_scrub_one(TekoWaitForever);
    });
    teko_hal_sdmmc_init(false);
    g_power.event_pubsub = teko_pubsub_alloc();
    // The pubsub is set first, since g_power can be reached by others once the record exists.
    teko_record_create("power", &g_power);
    g_service = teko_thread_alloc_ex("StorageSrv", 8192, service_body, nullptr);
    teko_thread_set_appid(g_service, "storage");
    teko_thread_start(g_service);
    while(!g_storage) teko_delay_ms(1);
    teko_record_create(RECORD_STORAGE, g_storage);
    // One slot is enough, as a caller waits for its work to finish before it returns.
    g_work = teko_message_queue_alloc(1, sizeof(const Work*));
    g_done = teko_semaphore_alloc(1, 0);
    g_client = teko_thread_alloc_ex("Fuzz", 16384, client_body, nullptr);
    teko_thread_set_appid(g_client, "fuzz");
    teko_thread_start(g_client);
}

} // namespace

void run_with_storage(const std::function<void(::Storage*)>& work) {
    run_on_board(
        start_service,
        [&] {
            // Only the address goes through the queue, so work must stay alive until the client
            // has run it; the wait on g_done below ensures that.
            const Work* message = &work;
            teko_message_queue_put(g_work, &message, TekoWaitForever);
            teko_semaphore_acquire(g_done, TekoWaitForever);
        },
        {}, power_on);
}

} // namespace fuzz
