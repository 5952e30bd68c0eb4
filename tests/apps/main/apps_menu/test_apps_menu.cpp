// The apps menu over apps on the card and a launcher double that notes each start and answers as told.

#include <app_board.h>
#include <golden.h>

#include <apps_menu.h>
#include <apps_menu_control.h>
#include <js_app_launcher.h>
#include <storage.h>
#include <teko_hal_nvm.h>

#include <core/record.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Runs the apps menu on the test board over a card that each test fills itself, with the launcher
// replaced by a double. A test hands run() its body, the ids to install and an optional `before`
// step, which puts the settings file and the control flags in place ahead of the menu's start. The
// body then presses keys and compares the screens, the noted starts, the settings file and the
// flags with what it expects. The two globals link test and double: one collects the starts, the
// other decides how each is answered.
std::vector<std::string> g_starts; // "id mode"
// Set it before run() to answer a resume, which is tried as the menu starts, or in the body to
// answer a later key press.
JsAppLauncherStatus g_answer = JsAppLauncherStatusOk;

} // namespace

// Defined under the launcher's own C name, so the menu's calls land here. The start is noted
// before it is answered, so a refused one is in the list too: "keys" in Resume mode gives "keys
// resume", and every other mode is noted as "menu".
extern "C" JsAppLauncherStatus js_app_launcher_start(const char* app_id, JsAppLauncherStartMode mode) {
    g_starts.push_back(std::string(app_id) + (mode == JsAppLauncherStartModeResume ? " resume" : " menu"));
    return g_answer;
}

namespace {

const board_test::AppRow kMenu = {"AppsMenu", "apps_menu", apps_menu_app, 2048};
constexpr const char* kFile = "/ext/apps_data/apps_menu/settings.json";

class AppsMenuTest : public board_test::AppBoard {
  protected:
    // The globals outlive the fixture object, so without this the starts and a LowPriority answer
    // of one test would carry over into the next.
    void SetUp() override {
        AppBoard::SetUp();
        g_starts.clear();
        g_answer = JsAppLauncherStatusOk;
    }

    // Makes the parent folder first: for kFile that is "/ext/apps_data/apps_menu". The path needs
    // a slash for the cut to work, and the ASSERT macros need the function to return void.
    static void write(const std::string& path, const std::string& text) {
        auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
        ASSERT_TRUE(storage_simply_mkpath(storage, path.substr(0, path.rfind('/')).c_str()));
        File* file = storage_file_alloc(storage);
        ASSERT_TRUE(storage_file_open(file, path.c_str(), FSAM_WRITE, FSOM_CREATE_ALWAYS));
        EXPECT_EQ(storage_file_write(file, text.data(), text.size()), text.size());
        storage_file_close(file);
        storage_file_free(file);
        teko_record_close(RECORD_STORAGE);
    }
    // A file that cannot be read gives an empty string, which remembered() then turns into "?".
    // Only a string that was really returned is freed.
    static std::string read(const std::string& path) {
        auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
        TekoString* text = storage_simply_read_entire_file_to_string(storage, path.c_str(), 4096);
        std::string result = text ? teko_string_get_cstr(text) : "";
        if(text) teko_string_free(text);
        teko_record_close(RECORD_STORAGE);
        return result;
    }
    // Puts a manifest and a one-line script on the card. The id doubles as the name, so tests find
    // an app in the list by its id, and the "debug" key is left out altogether for ordinary apps.
    static void install(const std::string& id, bool debug = false) {
        const std::string root = "/ext/user_assets/" + id;
        write(root + "/appmeta/manifest.json", "{\"format_version\":1,\"id\":\"" + id + "\",\"name\":\"" + id +
                                                   "\",\"version\":\"1.0.0\",\"api_version\":\"27.15.0\"" +
                                                   (debug ? ",\"debug\":true" : "") + "}");
        write(root + "/scripts/main.js", "console.log(1);\n");
    }
    // The id goes into the JSON unescaped, so it must hold no quotes or backslashes.
    static void remember(const std::string& id, int version = 2) {
        write(kFile,
              "{\"version\":" + std::to_string(version) + ",\"values\":{\"active_application\":\"" + id + "\"}}");
    }
    // Returns "?" when the key is absent, to tell a missing or unwritten file from an empty id,
    // which means that nothing is remembered.
    static std::string remembered() {
        const std::string text = read(kFile);
        const std::string key = "\"active_application\":";
        const size_t at = text.find(key);
        if(at == std::string::npos) return "?";
        // Looks for the next quote rather than a fixed offset, so a space after the colon does no
        // harm: both :"keys" and : "keys" give keys. The value has to be a string.
        const size_t open = text.find('"', at + key.size());
        return text.substr(open + 1, text.find('"', open + 1) - open - 1);
    }
    // Works in a `before` step as well, because run() makes sure of the record ahead of calling
    // it.
    static void control(uint32_t set) {
        auto* c = static_cast<AppsMenuControl*>(teko_record_open(RECORD_APPS_MENU_CONTROL));
        teko_event_flag_set(c->flags, set);
        teko_record_close(RECORD_APPS_MENU_CONTROL);
    }
    static uint32_t flags() {
        auto* c = static_cast<AppsMenuControl*>(teko_record_open(RECORD_APPS_MENU_CONTROL));
        const uint32_t f = teko_event_flag_get(c->flags);
        teko_record_close(RECORD_APPS_MENU_CONTROL);
        return f;
    }
    // The control record as the start-up hook leaves it, the apps, and what the test does before the start.
    void run(const std::function<void()>& body, const std::vector<std::string>& apps = {},
             const std::function<void()>& before = {}) {
        run_app(kMenu, nullptr, body, [&] {
            // A control record that is already there is kept, and the hook is not called a second
            // time.
            if(!teko_record_exists(RECORD_APPS_MENU_CONTROL)) apps_menu_on_system_start();
            // The id "debugger" is the one that gets "debug":true; any other id is installed as an
            // ordinary app.
            for(const auto& id : apps) install(id, id == "debugger");
            // Comes last, so it can use the control record and change what was installed.
            if(before) before();
        });
    }
    // Matches a whole text, not a part of one. On failure the message lists everything on the
    // screen, such as "shown: [hello][keys]".
    static ::testing::AssertionResult has(const std::vector<std::string>& texts, const std::string& text) {
        std::string shown;
        for(const auto& t : texts) {
            if(t == text) return ::testing::AssertionSuccess();
            shown += "[" + t + "]";
        }
        return ::testing::AssertionFailure() << "shown: " << shown;
    }
};

TEST_F(AppsMenuTest, NoAppsGivesTheHint) {
    run([&] {
        teko_delay_ms(600); // the icon's "enter" has played, the wave not yet
        EXPECT_TRUE(golden::matches("apps_menu_card_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("apps_menu_card_back", frame(GuiDisplayIdBack)));
        press(InputKeyOk);
        EXPECT_TRUE(has(shown_texts(GuiDisplayIdFront), "No apps yet, go to\nhttp://10.0.4.20"));
        EXPECT_TRUE(golden::matches("apps_menu_empty_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("apps_menu_empty_back", frame(GuiDisplayIdBack)));
        press(InputKeyBack);
        // The same picture as before Ok was pressed: Back from the hint has to lead to the
        // unchanged card.
        EXPECT_TRUE(golden::matches("apps_menu_card_back", frame(GuiDisplayIdBack)));
        press(InputKeyBack); // the menu is never left by Back
        EXPECT_FALSE(app_ended());
        EXPECT_TRUE(g_starts.empty());
    });
}

TEST_F(AppsMenuTest, ListsTheAppsAndStartsTheChosenOne) {
    run(
        [&] {
            press(InputKeyOk);
            const auto front = shown_texts(GuiDisplayIdFront);
            EXPECT_TRUE(has(front, "hello"));
            EXPECT_TRUE(has(front, "keys"));
            EXPECT_FALSE(has(front, "debugger")); // without the Debug flag
            EXPECT_TRUE(golden::matches("apps_menu_list_front", frame(GuiDisplayIdFront)));
            EXPECT_TRUE(golden::matches("apps_menu_list_back", frame(GuiDisplayIdBack)));
            press(InputKeyUp); // the next item
            press(InputKeyOk);
            ASSERT_EQ(g_starts.size(), 1u);
            EXPECT_EQ(g_starts[0], "keys menu");
            // A start that succeeds leaves both things a later resume needs, the id in the
            // settings file and the RESUMABLE flag in the control record.
            EXPECT_EQ(remembered(), "keys");
            EXPECT_TRUE(flags() & APPS_MENU_CONTROL_FLAG_RESUMABLE);

            g_answer = JsAppLauncherStatusLowPriority; // a refused start keeps the list and remembers nothing new
            // Moves back to "hello", so that a refused start that was wrongly saved would show up
            // as "hello" instead of "keys".
            press(InputKeyDown);
            press(InputKeyOk);
            EXPECT_EQ(remembered(), "keys");
            EXPECT_TRUE(has(shown_texts(GuiDisplayIdFront), "hello"));
        },
        {"hello", "keys", "debugger"});
}

TEST_F(AppsMenuTest, DebugAppsShowWithTheDebugFlag) {
    run(
        [&] {
            press(InputKeyOk);
            EXPECT_TRUE(has(shown_texts(GuiDisplayIdFront), "debugger"));
        },
        {"hello", "debugger"}, [] { teko_hal_nvm_set_flag(TekoHalNvmFlagDebug); });
}

// Resuming takes the remembered id and the RESUMABLE flag together. Once the launcher accepts, the
// menu ends without any key.
TEST_F(AppsMenuTest, ResumesTheRememberedAppWithoutDrawing) {
    run(
        [&] {
            EXPECT_TRUE(wait_for_end(100));
            EXPECT_EQ(g_starts, std::vector<std::string>{"keys resume"});
            EXPECT_EQ(remembered(), "keys");
        },
        {"keys"},
        [] {
            remember("keys");
            control(APPS_MENU_CONTROL_FLAG_RESUMABLE);
        });
}

// Both forget requests come before the first start and count as one. That start clears the id and
// opens the list; the second start shows the card, which proves that the request was used up.
TEST_F(AppsMenuTest, AForgetRequestShowsTheListAndIsTakenOnce) {
    run(
        [&] {
            EXPECT_TRUE(g_starts.empty());
            EXPECT_TRUE(has(shown_texts(GuiDisplayIdFront), "keys")); // the list at once
            EXPECT_EQ(remembered(), "");
            // The first run has to be over before the same app is started again.
            signal(0);
            EXPECT_TRUE(wait_for_end());
            start_app(kMenu, nullptr); // in Resume mode again, with nothing remembered: the card
            settle();
            EXPECT_TRUE(golden::matches("apps_menu_card_back", frame(GuiDisplayIdBack)));
            EXPECT_TRUE(g_starts.empty());
        },
        {"keys"},
        [] {
            remember("keys");
            control(APPS_MENU_CONTROL_FLAG_RESUMABLE);
            apps_menu_forget_current_app();
            apps_menu_forget_current_app();
        });
}

// The id lies in a file on the card while the flag lives in the control record, so an id without
// the flag is what a restart leaves behind. The menu then drops the id and shows the list.
TEST_F(AppsMenuTest, AnAppFromBeforeARestartIsNotResumed) {
    run(
        [&] {
            EXPECT_TRUE(g_starts.empty());
            EXPECT_TRUE(has(shown_texts(GuiDisplayIdFront), "hog"));
            EXPECT_EQ(remembered(), "");
        },
        {"hog"}, [] { remember("hog"); });
}

TEST_F(AppsMenuTest, ARefusedResumeShowsTheCard) {
    // Set after SetUp() has put the answer back to Ok and before run(), as the resume is tried
    // before the body gets its turn.
    g_answer = JsAppLauncherStatusLowPriority;
    run(
        [&] {
            EXPECT_EQ(g_starts, std::vector<std::string>{"keys resume"});
            EXPECT_TRUE(golden::matches("apps_menu_card_back", frame(GuiDisplayIdBack)));
            EXPECT_FALSE(app_ended());
        },
        {"keys"},
        [] {
            remember("keys");
            control(APPS_MENU_CONTROL_FLAG_RESUMABLE);
        });
}

// `file` is the whole settings text before the start and `remembered` the id expected after it,
// empty where the file is to be reset.
struct FileCase {
    const char* file;
    const char* remembered;
};

class AppsMenuFile : public AppsMenuTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(AppsMenuFile, IsMigratedOrReset) {
    const FileCase& c = GetParam();
    run(
        [&] {
            // An expected id also means an expected resume: "keys" gives "keys resume", an empty
            // one gives no start. No apps are installed here, so the id reaches the launcher
            // without being on the card.
            const std::string expected = c.remembered[0] ? std::string(c.remembered) + " resume" : "";
            EXPECT_EQ(g_starts.empty() ? "" : g_starts[0], expected);
            EXPECT_EQ(remembered(), c.remembered);
            std::string compact;
            for(char ch : read(kFile)) {
                // White space is dropped so that the file's layout does not matter. The cast is
                // needed because isspace is undefined for negative char values.
                if(!isspace(static_cast<unsigned char>(ch))) compact += ch;
            }
            // The comma ends the number, so a version such as 20 would not match.
            EXPECT_NE(compact.find("\"version\":2,"), std::string::npos) << compact;
        },
        {},
        [&] {
            write(kFile, c.file);
            control(APPS_MENU_CONTROL_FLAG_RESUMABLE);
        });
}

// Version 1 knows "clock", which becomes "app.vorn.clock"; its other ids are dropped. In version 2
// "keys" is kept, while an overlong id or a number is reset, as are text that is not JSON and the
// unknown version 3. All eight cases must end as a version 2 file.
INSTANTIATE_TEST_SUITE_P(
    Files, AppsMenuFile,
    ::testing::Values(
        FileCase{"{\"version\":1,\"values\":{\"active_application\":\"clock\"}}", "app.vorn.clock"},
        FileCase{"{\"version\":1,\"values\":{\"active_application\":\"other\"}}", ""},
        FileCase{"{\"version\":1,\"values\":{\"active_application\":\"\"}}", ""},
        FileCase{"{\"version\":2,\"values\":{\"active_application\":\"keys\"}}", "keys"},
        FileCase{"{\"version\":2,\"values\":{\"active_application\":\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"}}", ""},
        FileCase{"{\"version\":2,\"values\":{\"active_application\":7}}", ""}, FileCase{"not json", ""},
        FileCase{"{\"version\":3,\"values\":{\"active_application\":\"keys\"}}", ""}));

} // namespace
