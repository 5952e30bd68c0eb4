// A build whose tables name an autorun app: the loader starts it before serving any request.

#include <gtest/gtest.h>

#include <core_test.h>
#include <sim_test.h>

#include <applications.h>
#include <loader.h>

#include <core/event_loop.h>
#include <core/kernel.h>
#include <core/record.h>
#include <core/thread.h>
#include <core/thread_reaper.h>

#include <atomic>

namespace {

// Runs the loader service on application tables that hold one entry, and checks that this
// application is already current when a client opens the loader's record. The app notes its
// argument here and then stays in an event loop, so it remains the current one until the test
// stops it. The flag is atomic because the app sets it on a thread other than the one that reads
// it.
std::atomic<bool> g_context_was_null{false};

int32_t kiosk_app(void* context) {
    g_context_was_null = context == nullptr;
    TekoEventLoop* loop = teko_event_loop_alloc();
    teko_event_loop_run(loop);
    teko_event_loop_free(loop);
    return 0;
}

} // namespace

extern "C" {
const VelmoraInternalApplication VELMORA_SETTINGS_APPS[] = {};
const size_t VELMORA_SETTINGS_APPS_COUNT = 0;
const VelmoraInternalApplication VELMORA_SYSTEM_APPS[] = {};
const size_t VELMORA_SYSTEM_APPS_COUNT = 0;
const VelmoraInternalApplication VELMORA_DEBUG_APPS[] = {};
const size_t VELMORA_DEBUG_APPS_COUNT = 0;
const VelmoraInternalApplication VELMORA_APPS[] = {
    {kiosk_app, "Kiosk", "kiosk", 2048, VelmoraInternalApplicationFlagDefault},
};
const size_t VELMORA_APPS_COUNT = 1;
// Matches the entry's third field, "kiosk"; the name the test reads back is the second, "Kiosk".
const char VELMORA_AUTORUN_APP_NAME[] = "kiosk";
}

namespace {

using LoaderAutorun = sim_test::CoreTest;

TEST_F(LoaderAutorun, StartsTheAppBeforeServingRequests) {
    sim_test::run([] {
        sim_test::start_reaper();
        teko_thread_start(teko_thread_alloc_service("LoaderSrv", 2048, loader_srv, nullptr));
        auto* loader = static_cast<Loader*>(teko_record_open(RECORD_LOADER));
        TekoString* name = teko_string_alloc();
        // No delay comes before this call, so an app started only after the record appeared could
        // fail it.
        ASSERT_TRUE(loader_get_application_name(loader, name));
        EXPECT_STREQ(teko_string_get_cstr(name), "Kiosk");
        EXPECT_TRUE(g_context_was_null);
        EXPECT_EQ(loader_get_priority(loader), 10u);
        EXPECT_EQ(loader_stop(loader), LoaderStatusOk);
        // Polls until no application is reported, at most 100 rounds of 5 ms, so 500 ms in all.
        for(int i = 0; i < 100 && loader_get_application_name(loader, name); i++) teko_delay_ms(5);
        teko_string_free(name);
        teko_record_close(RECORD_LOADER);
    });
}

} // namespace
