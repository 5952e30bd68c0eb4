#include <applications.h>
#include <power.h>
#include <svc_startup.h>

#include <core/kernel.h>
#include <core/log.h>
#include <core/memmgr.h>
#include <core/pubsub.h>
#include <core/record.h>
#include <core/thread.h>
#include <core/thread_reaper.h>

#include <crash_test.h>
#include <log_capture.h>
#include <sim_test.h>
#include <sim_emmc_factory.h>
#include <sim_rcc.h>
#include <sim_usb_link.h>
#include <usb_dcd.h>
#include <teko_hal_clock.h>
#include <teko_hal_i2c.h>
#include <teko_hal_resources.h>
#include <teko_hal_sdmmc.h>
#include <teko_hal_bus.h>
#include <teko_hal_i2c.h>
#include <teko_hal_serial_control.h>
#include <teko_hal_spi_config.h>

#include <teko_hal_random.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// Service threads and the loops of service stand-ins live for the whole run by design; the harness ends the run
// by tearing the scheduler down, which leak checking would otherwise report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:teko_thread_alloc_service\nleak:velmora_stub_service\n";
}

namespace {

// Fixed storage, so that noting allocates nothing on the heap the tests measure.
struct Entry {
    char text[64];
};
Entry g_entries[32];
size_t g_entry_count = 0;

std::vector<std::string> journal() {
    std::vector<std::string> out;
    for(size_t i = 0; i < g_entry_count; i++) out.push_back(g_entries[i].text);
    return out;
}

std::string current() {
    const TekoThreadId id = teko_thread_get_current_id();
    return std::string(teko_thread_get_name(id)) + "/" + teko_thread_get_appid(id);
}

void note(const std::string& what) {
    if(g_entry_count == std::size(g_entries)) return;
    std::snprintf(g_entries[g_entry_count++].text, sizeof(Entry::text), "%s@%u", what.c_str(),
                  unsigned(teko_get_tick()));
}

int32_t early_service(void*) {
    note(current() + " starts");
    teko_delay_tick(5);
    // Opens the record of a service further down the table: start-up goes on meanwhile.
    teko_record_open("late_service");
    note(current() + " has late_service");
    for(;;) teko_delay_tick(TekoWaitForever);
}

int32_t late_service(void*) {
    note(current() + " starts");
    static int object;
    teko_record_create("late_service", &object);
    for(;;) teko_delay_tick(TekoWaitForever);
}

int32_t returning_service(void*) {
    return 0;
}

void hook_one() {
    note(current() + " hook one");
}

void hook_two() {
    teko_delay_tick(3);
    note(current() + " hook two");
}

// The start-up thread as the entry point makes it: allocated before the scheduler, so its id is "driver".
void run_as_init(std::function<void()> body) {
    static std::function<void()> g_body;
    g_body = std::move(body);
    TekoThread* init = teko_thread_alloc_ex(
        "Init", 4096,
        [](void*) -> int32_t {
            g_body();
            return 0;
        },
        nullptr);
    teko_thread_set_priority(init, TekoThreadPriorityInit);
    sim_test::Options options;
    options.priority = 2;
    sim_test::run(
        [init] {
            teko_thread_start(init);
            // Below "Init", this task reaps it once its body is done (and any thread "Init" leaves behind).
            for(int i = 0; i < 8 && teko_thread_get_state(init) != TekoThreadStateStopped; i++) {
                teko_thread_scrub_one(60000);
            }
            ASSERT_EQ(teko_thread_get_state(init), TekoThreadStateStopped);
        },
        options);
    teko_thread_free(init);
}

class SvcStartup : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        teko_log_init();
        teko_thread_init();
        teko_record_init();
    }
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        g_entry_count = 0;
    }
};

TEST_F(SvcStartup, EachServiceRunsUntilItBlocksBeforeTheNextIsCreated) {
    const VelmoraInternalApplication rows[] = {
        {early_service, "EarlySrv", "early", 2048, VelmoraInternalApplicationFlagDefault},
        {late_service, "LateSrv", "late", 2048, VelmoraInternalApplicationFlagDefault},
    };
    run_as_init([&] {
        for(const auto& row : rows) {
            run_service(&row);
            note("Init/driver created " + std::string(row.name));
        }
        teko_delay_tick(10);
    });
    EXPECT_EQ(journal(), (std::vector<std::string>{
                             "EarlySrv/early starts@0",
                             "Init/driver created EarlySrv@0",
                             "LateSrv/late starts@0",
                             "Init/driver created LateSrv@0",
                             "EarlySrv/early has late_service@5",
                         }));
}

TEST_F(SvcStartup, AServiceBodyThatReturnsIsFatal) {
    const VelmoraInternalApplication row = {returning_service, "Quitter", "quitter", 2048,
                                            VelmoraInternalApplicationFlagDefault};
    EXPECT_CRASH(run_as_init([&] { run_service(&row); }), "Service threads MUST NOT return");
}

TEST_F(SvcStartup, HooksRunOnDriverThreadsWithoutWaitingAndAreReaped) {
    const VelmoraInternalOnStartHook rows[] = {{hook_two, 1024}, {hook_one, 512}};
    int reaped = 0;
    size_t free_before = 0;
    size_t free_after = 0;
    run_as_init([&] {
        free_before = memmgr_get_free_heap();
        for(const auto& row : rows) run_startup_hook(&row);
        note("Init/driver hooks started");
        teko_thread_set_current_priority(TekoThreadPriorityHighest);
        while(teko_thread_scrub_one(100)) reaped++;
        free_after = memmgr_get_free_heap();
    });
    EXPECT_EQ(journal(), (std::vector<std::string>{
                             "Hook thread/driver hook one@0",
                             "Init/driver hooks started@0",
                             "Hook thread/driver hook two@3",
                         }));
    EXPECT_EQ(reaped, 2);
    // Both hook threads and their stacks were given back.
    EXPECT_EQ(free_after, free_before);
}

TEST_F(SvcStartup, TablesStartEveryServiceThenEveryHookAndPublishTheStubRecords) {
    sim_test::LogCapture log;
    teko_log_set_level(TekoLogLevelDebug);
    Power* power = nullptr;
    void* network = nullptr;
    std::vector<std::string> missing;
    // The storage service mounts the card at start: give it one as the factory leaves it.
    const std::filesystem::path card =
        std::filesystem::temp_directory_path() / ("svc_startup_card_" + std::to_string(getpid()));
    std::filesystem::create_directories(card);
    ASSERT_TRUE(sim_emmc_board_setup(card.c_str(), nullptr));
    // The USB service needs a device controller; no computer is attached to it.
    static SimUsbLink usb_link;
    usb_dcd_register(0, usb_link.dcd());
    run_as_init([&] {
        // The co-processor link borrows its port from the serial control (no console: the log stays captured).
        sim_rcc_power_on();
        teko_hal_clock_init_early();
        teko_hal_bus_init_early();
        teko_hal_clock_init();
        teko_hal_sdmmc_init(false);
        // The cloud link draws its client id from the random generator.
        teko_hal_random_init();
        // The power service and the light sensor talk to their chips (absent here) on I2C1; the power service also
        // sets up its interrupt pin.
        teko_hal_resources_init_early();
        teko_hal_i2c_init_early();
        teko_hal_i2c_init();
        teko_hal_serial_control_init();
        teko_hal_serial_control_set_logging_config(TekoHalSerialIdMax, 230400);
        // The back display's panel is on the SPI bus.
        teko_hal_spi_config_init_early();
        teko_hal_spi_config_init();
        velmora_init_services();
        teko_thread_set_current_priority(TekoThreadPriorityHighest);
        while(teko_thread_scrub_one(100)) {
        }
        // Built services publish their records once their own start-up is through (the card mounted, the
        // network up).
        for(const char* name : {"storage", "usb_network"}) {
            teko_record_open(name);
            teko_record_close(name);
        }
        // Hooks that wait for them (the flags' file is on the card) end now: reap them too.
        while(teko_thread_scrub_one(100)) {
        }
        // What clients of bodies not built yet wait for.
        for(const char* name : {"storage",       "usb_network", "intercom",   "power",
                                "input_events",  "input",       "gui",        "front_display",
                                "back_display",  "loader",      "wifi",       "mqtt",
                                "matter",        "low_power",   "js_runner",  "apps_menu_control",
                                "device_info",   "cli",         "network",    "mongoose_dns",
                                "font_registry", "ca_storage",  "api_tokens", "sl_info"}) {
            if(!teko_record_exists(name)) missing.push_back(name);
        }
        power = static_cast<Power*>(teko_record_open(RECORD_POWER));
        network = teko_record_open("network");
    });
    teko_log_set_level(TekoLogLevelInfo);
    sim_emmc_detach();
    std::filesystem::remove_all(card);
    EXPECT_EQ(missing, std::vector<std::string>{});
    // The storage service subscribes to the power hub while it starts.
    EXPECT_NE(power_get_pubsub(power), nullptr);
    EXPECT_EQ(network, reinterpret_cast<void*>(0xD00DAD));

    std::vector<std::string> expected = {"SvcStartup: Starting 36 services"};
    for(size_t i = 0; i < VELMORA_SERVICES_COUNT; i++) {
        expected.push_back(std::string("SvcStartup: Starting service ") + VELMORA_SERVICES[i].name);
    }
    expected.push_back("SvcStartup: Running 11 startup hooks");
    // Bodies that are built log their own start-up too; the tables' lines come in this order.
    std::vector<std::string> startup;
    for(const std::string& line : log.lines()) {
        if(line.rfind("SvcStartup: ", 0) == 0) startup.push_back(line);
    }
    EXPECT_EQ(startup, expected);
}

} // namespace
