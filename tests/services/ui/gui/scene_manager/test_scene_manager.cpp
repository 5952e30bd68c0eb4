// The scene stack: which scenes are entered and exited, in what order, for every way of moving through it, and
// what the events reach.

#include <crash_test.h>
#include <core_test.h>
#include <scene_manager.h>

#include <string>
#include <vector>

namespace {

// Scenes A, B, C, D; the log names the calls. A consumes Back while `a_keeps_back` is set; C switches to D from
// its event callback.
struct App {
    // A test that frees the manager itself must set this to null, because run() frees whatever is
    // still here.
    SceneManager* manager = nullptr;
    std::vector<std::string> log;
    bool a_keeps_back = false;
};

// The enter and exit callbacks ignore their context argument and log through this pointer, so it
// has to be set for as long as the manager can call them.
App* g_app = nullptr;

// The letter is a template parameter so that each scene gets its own plain function pointer from
// one body.
template <char N> void enter(void*) {
    g_app->log.push_back(std::string("enter ") + N);
}
template <char N> void exit_(void*) {
    g_app->log.push_back(std::string("exit ") + N);
}
// Logs first and acts afterwards, so the event's entry precedes the exits and enters it causes.
// Custom event 7 on C is logged as "event C custom 7", Back on A as "event A back".
template <char N> bool event(const SceneManagerEvent* e, void* context) {
    App* app = static_cast<App*>(context);
    app->log.push_back(std::string("event ") + N + (e->type == SceneManagerEventTypeBack ? " back" : " custom ") +
                       (e->type == SceneManagerEventTypeBack ? "" : std::to_string(e->event)));
    // True keeps A current. False leaves Back to the manager, which then leaves the scene.
    if(N == 'A' && e->type == SceneManagerEventTypeBack) return app->a_keeps_back;
    if(N == 'C' && e->type == SceneManagerEventTypeCustom) {
        // Id 3 is D, the last entry of the scene table. The manager is re-entered here while it is
        // still delivering C's event.
        scene_manager_next_scene(app->manager, 3);
        return true;
    }
    return false;
}

// The last number is the size of the scene's data block: A's test reads 16 bytes, and a size of 0
// yields a null block for B.
const Scene scene_a = {enter<'A'>, exit_<'A'>, event<'A'>, 16};
const Scene scene_b = {enter<'B'>, exit_<'B'>, event<'B'>, 0};
const Scene scene_c = {enter<'C'>, exit_<'C'>, event<'C'>, 4};
const Scene scene_d = {enter<'D'>, exit_<'D'>, nullptr, 0};
// Scene ids are indexes into this table, so its order must match the enum below.
const SceneArray scenes[] = {&scene_a, &scene_b, &scene_c, &scene_d};
enum : uint32_t { A, B, C, D };

class SceneManagerTest : public sim_test::CoreTest {
  protected:
    /** `body` with a fresh manager over the four scenes. */
    void run(const std::function<void(App&)>& body) {
        sim_test::run([&] {
            App app;
            g_app = &app;
            app.manager = scene_manager_alloc(scenes, 4, &app);
            body(app);
            // Freeing exits the current scene, which logs through g_app. The pointer is therefore
            // cleared only after this call.
            if(app.manager) scene_manager_free(app.manager);
            g_app = nullptr;
        });
    }
    // Reads the stack from the top down by leaving one scene at a time, until the manager reports
    // that none is left. This empties the stack and adds to the log, so compare the log before
    // calling it.
    static std::vector<uint32_t> stack_by_backing_out(App& app) {
        std::vector<uint32_t> ids;
        do ids.push_back(scene_manager_get_current_scene_id(app.manager));
        while(scene_manager_previous_scene(app.manager));
        return ids;
    }
};

using Log = std::vector<std::string>;

TEST_F(SceneManagerTest, FreshManagerHasNoScene) {
    run([](App& app) {
        EXPECT_EQ(scene_manager_get_current_scene_id(app.manager), SCENE_MANAGER_NO_SCENE);
        EXPECT_EQ(scene_manager_get_current_scene(app.manager), nullptr);
        EXPECT_FALSE(scene_manager_previous_scene(app.manager));
        EXPECT_FALSE(scene_manager_handle_custom_event(app.manager, 5));
        EXPECT_FALSE(scene_manager_replace_current_scene(app.manager, B));
        EXPECT_FALSE(scene_manager_has_previous_scene(app.manager, A));
        EXPECT_FALSE(scene_manager_search_and_switch_to_previous_scene(app.manager, A));
        EXPECT_TRUE(app.log.empty());
    });
}

TEST_F(SceneManagerTest, BackOnTheOnlySceneEndsTheApp) {
    run([](App& app) {
        scene_manager_next_scene(app.manager, A);
        // With the flag set the event is consumed and A stays. With it cleared, the same Back
        // empties the stack and returns false.
        app.a_keeps_back = true;
        EXPECT_TRUE(scene_manager_handle_back_event(app.manager));
        EXPECT_EQ(scene_manager_get_current_scene_id(app.manager), A);
        app.a_keeps_back = false;
        EXPECT_FALSE(scene_manager_handle_back_event(app.manager));
        EXPECT_EQ(scene_manager_get_current_scene_id(app.manager), SCENE_MANAGER_NO_SCENE);
        EXPECT_EQ(app.log, (Log{"enter A", "event A back", "event A back", "exit A"}));
    });
}

TEST_F(SceneManagerTest, SeveralNextScenesEnterOnlyTheLast) {
    run([](App& app) {
        scene_manager_next_scene(app.manager, A);
        // A is exited because it was current. B is put on the stack without being entered, and
        // gets its first enter when Back removes C.
        const uint32_t ids[] = {B, C};
        scene_manager_next_scenes(app.manager, ids, 2);
        EXPECT_TRUE(scene_manager_handle_back_event(app.manager));
        EXPECT_EQ(app.log, (Log{"enter A", "exit A", "enter C", "event C back", "exit C", "enter B"}));
        EXPECT_EQ(stack_by_backing_out(app), (std::vector<uint32_t>{B, A}));
    });
}

TEST_F(SceneManagerTest, SearchAndSwitchDropsWhatLiesBetweenUnexited) {
    run([](App& app) {
        const uint32_t ids[] = {A, B, A, C, D};
        scene_manager_next_scenes(app.manager, ids, 5);
        app.log.clear();
        // The search starts below the top, so D is not found and nothing is exited or entered by
        // this call.
        EXPECT_FALSE(scene_manager_search_and_switch_to_previous_scene(app.manager, D)); // only the current one
        EXPECT_TRUE(scene_manager_has_previous_scene(app.manager, A));
        EXPECT_FALSE(scene_manager_has_previous_scene(app.manager, D));
        EXPECT_TRUE(scene_manager_search_and_switch_to_previous_scene(app.manager, A));
        // The nearest A (the third entry) is the top now; C was never exited.
        EXPECT_EQ(app.log, (Log{"exit D", "enter A"}));
        EXPECT_EQ(stack_by_backing_out(app), (std::vector<uint32_t>{A, B, A}));
    });
}

TEST_F(SceneManagerTest, ReplaceAndEventsFromInsideAScene) {
    run([](App& app) {
        scene_manager_next_scene(app.manager, A);
        // C takes A's place instead of going on top of it, so the stack still holds one scene.
        EXPECT_TRUE(scene_manager_replace_current_scene(app.manager, C));
        // C's event callback moves on to D itself: exit C, enter D, in that order.
        EXPECT_TRUE(scene_manager_handle_custom_event(app.manager, 7));
        EXPECT_EQ(app.log, (Log{"enter A", "exit A", "enter C", "event C custom 7", "exit C", "enter D"}));
        // A scene without an event callback consumes nothing; Back goes on to C.
        EXPECT_FALSE(scene_manager_handle_custom_event(app.manager, 1));
        // D has no callback that could consume Back, so the manager returns to C, which stayed on
        // the stack under D.
        EXPECT_TRUE(scene_manager_handle_back_event(app.manager));
        EXPECT_EQ(scene_manager_get_current_scene_id(app.manager), C);
        // Freeing exits the current scene.
        app.log.clear();
        scene_manager_free(app.manager);
        // Keeps run() from freeing the manager a second time.
        app.manager = nullptr;
        EXPECT_EQ(app.log, (Log{"exit C"}));
    });
}

TEST_F(SceneManagerTest, DataBlocksAreZeroedAndKeptAcrossVisits) {
    run([](App& app) {
        scene_manager_next_scene(app.manager, A);
        uint8_t* a = reinterpret_cast<uint8_t*>(scene_manager_get_scene_data(app.manager, A));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(a, a + 16), std::vector<uint8_t>(16, 0));
        // Marks the block. A stays on the stack under B, and the 42 must still be there when A is
        // current again.
        a[3] = 42;
        scene_manager_next_scene(app.manager, B);
        EXPECT_EQ(scene_manager_get_scene_data(app.manager, B), nullptr);
        scene_manager_previous_scene(app.manager);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(scene_manager_get_scene_data(app.manager, A))[3], 42);
    });
}

TEST_F(SceneManagerTest, MisuseIsFatal) {
    // Takes a plain function pointer, so the bodies below cannot capture and work only through
    // App. Each runs on a fresh manager.
    const auto with = [this](void (*f)(App&)) { run([&](App& app) { f(app); }); };
    EXPECT_CRASH(with([](App& app) {
                     // A is still on the stack but B is current, which is enough to make A's data
                     // off limits.
                     scene_manager_next_scene(app.manager, A);
                     scene_manager_next_scene(app.manager, B);
                     scene_manager_get_scene_data(app.manager, A);
                 }),
                 "data of a scene that is not current");
    EXPECT_CRASH(with([](App& app) { scene_manager_get_scene_data(app.manager, A); }),
                 "data of a scene that is not current");
    // Valid ids are 0 to 3, so 4 is the first one out of range.
    EXPECT_CRASH(with([](App& app) { scene_manager_next_scene(app.manager, 4); }), "scene id out of range");
    EXPECT_CRASH(with([](App& app) { scene_manager_has_previous_scene(app.manager, 4); }), "scene id out of range");
    EXPECT_CRASH(with([](App& app) { scene_manager_next_scenes(app.manager, nullptr, 1); }), "teko_check failed");
    EXPECT_CRASH(with([](App&) { scene_manager_alloc(scenes, 0, nullptr); }), "teko_check failed");
}

} // namespace
