// Apps installed as a person installs them: curl against the simulator's forwarded web port, in real time, with
// the packed sample packages; the card's files in the state folder; power cuts during an install.

#include "sim_program.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using sim_program::curl;
using ::testing::HasSubstr;

// Relative path -> digest of the content (folders end in '/' and have none).
using Tree = std::map<std::string, size_t>;

Tree tree_of(const fs::path& root) {
    Tree tree;
    if(!fs::exists(root)) return tree;
    for(const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(entry.path(), root).string();
        tree[entry.is_directory() ? rel + "/" : rel] =
            entry.is_directory() ? 0 : std::hash<std::string>()(sim_program::read_file(entry.path()));
    }
    return tree;
}

// The names of the card's user volume, less the data folders of the other services, which write their files
// there whenever they please; the installer's own folder is in.
std::set<std::string> listing(const fs::path& root, const std::string& skip = "") {
    std::set<std::string> names;
    for(auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        const bool other_service = it->is_directory() && it.depth() == 1 && rel.rfind("apps_data/", 0) == 0 &&
                                   rel != "apps_data/js_app_installer";
        if(rel == skip || other_service) {
            it.disable_recursion_pending();
            continue;
        }
        names.insert(rel);
    }
    return names;
}

std::string package(const std::string& name) {
    return std::string(TEKO_JS_APPS_DIR) + "/" + name;
}

// What one listing has that the other has not, as "+name" and "-name".
std::string difference(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::string text;
    for(const std::string& name : after) {
        if(!before.count(name)) text += " +" + name;
    }
    for(const std::string& name : before) {
        if(!after.count(name)) text += " -" + name;
    }
    return text;
}

uint32_t install_key(const std::string& reply) {
    std::smatch match;
    if(!std::regex_search(reply, match, std::regex("\"install_key\":([0-9]+)"))) return 0;
    return uint32_t(std::stoul(match[1]));
}

class JsAppInstallerSystem : public sim_program::Folders {
  protected:
    void SetUp() override {
        Folders::SetUp();
        if(!sim_program::installed("curl")) GTEST_SKIP() << "curl is not installed (bash scripts/setup.sh installs it)";
        state_ = folder("state");
        ASSERT_TRUE(device_.start(state_)) << device_.stop().output;
    }
    void TearDown() override {
        device_.stop();
        Folders::TearDown();
    }

    std::string url(const std::string& path) const { return device_.url("/api/apps" + path); }
    std::string stage(const std::string& name) {
        return curl("-X POST --data-binary @'" + package(name) + "' " + url("/stage"), 60);
    }
    std::string status_of(const std::string& arguments) const {
        return curl("-o /dev/null -w '%{http_code}' " + arguments, 60);
    }
    fs::path part2(const std::string& relative = "") const { return fs::path(state_) / "fat/part2" / relative; }
    Tree staging() const { return tree_of(part2("apps_data/js_app_installer/staging")); }

    std::string state_;
    sim_program::WebDevice device_;
};

TEST_F(JsAppInstallerSystem, StageInstallListAndUninstall) {
    const std::string staged = stage("hello.tgz");
    EXPECT_THAT(staged, HasSubstr("\"staged\":{\"id\":\"hello\""));
    EXPECT_THAT(staged, ::testing::Not(HasSubstr("\"installed\"")));
    const uint32_t key = install_key(staged);
    ASSERT_NE(key, 0u) << staged;
    EXPECT_EQ(curl("-X POST " + url("/install?install_key=" + std::to_string(key))), "{\"result\":\"OK\"}\n");
    EXPECT_EQ(curl(url("/list")),
              "{\"apps\":[{\"id\":\"hello\",\"name\":\"Hello\",\"version\":\"1.0.0\",\"api_version\":\"27.15.0\","
              "\"author\":\"Velmora firmware team\",\"description\":\"Greets, waits a second and ends\","
              "\"is_debug\":false,\"icon_path\":\"/ext/apps_assets/shared/images/unknown_app_front_8x8.image\"}]}");
    EXPECT_EQ(sim_program::read_file(part2("user_assets/hello/scripts/main.js")),
              sim_program::read_file(std::string(TEKO_JS_APP_FIXTURES) + "/hello/scripts/main.js"));
    EXPECT_FALSE(fs::exists(part2("apps_data/js_app_installer/app.tgz")));
    // Staging it again says what it would replace; the old key is gone.
    EXPECT_THAT(stage("hello.tar"), HasSubstr("\"installed\":{\"id\":\"hello\""));
    EXPECT_EQ(status_of("-X POST " + url("/install?install_key=" + std::to_string(key))), "400");
    EXPECT_EQ(status_of("-X POST " + url("/install?install_key=12x")), "400");
    EXPECT_EQ(status_of("-X POST " + url("/install?install_key=-1")), "400");
    EXPECT_EQ(status_of("-X POST " + url("/install")), "400");

    // Uninstalling keeps the app's data.
    fs::create_directories(part2("apps_data/jsrunner"));
    sim_program::write_file(part2("apps_data/jsrunner/hello.localstorage.json"), "{}");
    EXPECT_EQ(status_of("-X DELETE " + url("?app_id=" + std::string(33, 'a'))), "404");
    EXPECT_EQ(status_of("-X DELETE " + url("?app_id=" + std::string(34, 'a'))), "400");
    EXPECT_EQ(status_of("-X DELETE " + url("")), "400");
    EXPECT_EQ(status_of("-X DELETE " + url("?app_id=hello%00x")), "400");
    EXPECT_EQ(status_of("-X PATCH " + url("?app_id=hello")), "405");
    EXPECT_EQ(curl("-X DELETE " + url("?app_id=hello")), "{\"result\":\"OK\"}\n");
    EXPECT_EQ(curl(url("/list")), "{\"apps\":[]}");
    EXPECT_FALSE(fs::exists(part2("user_assets/hello")));
    EXPECT_TRUE(fs::exists(part2("apps_data/jsrunner/hello.localstorage.json")));
}

// The launcher takes the screen from the routes: launch answers once the desktop has the request, quit once the
// launcher has stopped.
TEST_F(JsAppInstallerSystem, LaunchAndQuit) {
    // Past the welcome screen, which keeps the screen until a key.
    device_.stop();
    sim_program::skip_welcome(state_);
    ASSERT_TRUE(device_.start(state_)) << device_.stop().output;
    for(const char* name : {"keys.tgz", "hello.tgz"}) {
        const uint32_t key = install_key(stage(name));
        ASSERT_NE(key, 0u) << name;
        EXPECT_EQ(curl("-X POST " + url("/install?install_key=" + std::to_string(key))), "{\"result\":\"OK\"}\n");
    }
    // A manifest edited on the card to ask for a newer API.
    const fs::path manifest = part2("user_assets/hello/appmeta/manifest.json");
    std::string text = sim_program::read_file(manifest);
    const size_t at = text.find("27.15.0");
    ASSERT_NE(at, std::string::npos) << text;
    sim_program::write_file(manifest, text.replace(at, 7, "27.16.0"));
    EXPECT_EQ(status_of("-X POST " + url("/quit")), "409");
    EXPECT_EQ(status_of("-X POST " + url("/launch?app_id=hello")), "409");
    EXPECT_EQ(status_of("-X POST " + url("/launch?app_id=nothere")), "404");
    EXPECT_EQ(status_of("-X POST " + url("/launch?app_id=a/b")), "400");
    EXPECT_EQ(status_of("-X POST " + url("/launch")), "400");
    EXPECT_EQ(curl("-X POST " + url("/launch?app_id=keys")), "{\"result\":\"OK\"}\n");
    // The desktop starts the launcher in its own time.
    std::string quit;
    for(int i = 0; i < 50 && quit != "200"; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        quit = status_of("-X POST " + url("/quit"));
    }
    EXPECT_EQ(quit, "200");
    EXPECT_EQ(status_of("-X POST " + url("/quit")), "409");
    if(HasFailure()) {
        const std::string output = device_.stop().output;
        ADD_FAILURE() << output.substr(output.size() > 6000 ? output.size() - 6000 : 0);
    }
}

TEST_F(JsAppInstallerSystem, BrokenPackagesAndUploads) {
    struct Case {
        const char* package;
        const char* reply;
    } cases[] = {
        {"flat.tgz", R"({"error":"Wrong app manifest","error_code":"manifest_error"})"},
        {"symlink.tar", R"({"error":"Wrong app manifest","error_code":"manifest_error"})"},
        {"manifest-513.tgz", R"({"error":"Wrong app manifest","error_code":"manifest_error"})"},
        {"demo-dot.tgz", R"({"error":"Wrong app manifest","error_code":"manifest_error"})"},
        {"newer-api.tgz", R"({"error":"API version mismatch","error_code":"api_mismatch"})"},
        {"bomb.tgz", R"({"error":"Cannot unpack","error_code":"unpack_error"})"},
    };
    const std::set<std::string> before = listing(part2());
    for(const Case& c : cases) {
        SCOPED_TRACE(c.package);
        EXPECT_EQ(stage(c.package), c.reply);
        EXPECT_EQ(difference(before, listing(part2())), "");
    }
    // Entries that climb out stay in the app's folder or are left out.
    const uint32_t key = install_key(stage("dotdot.tar"));
    ASSERT_NE(key, 0u);
    EXPECT_EQ(status_of("-X POST " + url("/install?install_key=" + std::to_string(key))), "200");
    std::set<std::string> after = listing(part2(), "user_assets");
    after.erase("user_assets");
    // The asset routes make the apps' folder when the server starts.
    std::set<std::string> untouched = before;
    untouched.erase("user_assets");
    EXPECT_EQ(difference(untouched, after), "");
    EXPECT_TRUE(staging().empty());

    EXPECT_EQ(curl("-X POST -H 'Content-Length: 0' " + url("/stage")), "{\"error\":\"Bad Request\"}\n");
    EXPECT_EQ(status_of("-X POST -H 'Content-Length: 104857601' " + url("/stage")), "413");
    EXPECT_EQ(status_of("-X GET " + url("/stage")), "405");
    // The largest package is taken, but its body stops coming: 408 after 5 s, and the part that came is gone once
    // the connection closes. Meanwhile a second upload finds the file taken.
    const std::string stalled = folder("stalled.txt");
    ASSERT_EQ(std::system(("(printf 'POST /api/apps/stage HTTP/1.1\\r\\nHost: d\\r\\nContent-Length: 104857600\\r\\n"
                           "\\r\\nabc'; sleep 8) | timeout 15 nc 127.0.0.1 " +
                           std::to_string(device_.port) + " > '" + stalled + "' &")
                              .c_str()),
              0);
    for(int wait = 0; wait < 100 && !fs::exists(part2("apps_data/js_app_installer/app.tgz")); wait++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(stage("hello.tgz"), "{\"error\":\"Failed to save update package (file init error).\"}\n");
    // The refused upload leaves the other's file alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(fs::exists(part2("apps_data/js_app_installer/app.tgz")));
    for(int wait = 0; wait < 200 && sim_program::read_file(stalled).find("Upload timeout") == std::string::npos;
        wait++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_THAT(sim_program::read_file(stalled), HasSubstr("HTTP/1.1 408"));
    EXPECT_THAT(sim_program::read_file(stalled), HasSubstr("{\"error\":\"Upload timeout\"}"));
    for(int wait = 0; wait < 100 && fs::exists(part2("apps_data/js_app_installer/app.tgz")); wait++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The server goes on serving.
    EXPECT_THAT(stage("hello.tgz"), HasSubstr("\"staged\":{\"id\":\"hello\""));
    EXPECT_FALSE(fs::exists(part2("apps_data/js_app_installer/app.tgz")));
}

TEST_F(JsAppInstallerSystem, SettingsRoundTrip) {
    for(const char* name : {"all-types.tgz", "hello.tgz"}) {
        const uint32_t key = install_key(stage(name));
        ASSERT_NE(key, 0u) << name;
        ASSERT_EQ(status_of("-X POST " + url("/install?install_key=" + std::to_string(key))), "200");
    }
    const std::string defaults = curl(url("/settings?app_id=all-types"));
    EXPECT_THAT(defaults, HasSubstr("\"wake\":\t\"07:30\""));
    EXPECT_EQ(sim_program::read_file(part2("apps_data/jsrunner/all-types.settings.json")) + "\n", defaults);

    std::string changed = std::regex_replace(defaults, std::regex("\"07:30\""), "\"06:15:30\"");
    changed = std::regex_replace(changed, std::regex("\"normal\""), "\"fast\"");
    sim_program::write_file(folder("put.json"), changed);
    EXPECT_EQ(curl("-X PUT --data-binary @'" + folder("put.json") + "' " + url("/settings?app_id=all-types")),
              "{\"result\":\"OK\"}\n");
    const std::string stored = curl(url("/settings?app_id=all-types"));
    EXPECT_THAT(stored, HasSubstr("\"wake\":\t\"06:15:30\""));
    EXPECT_THAT(stored, HasSubstr("\"speed\":\t\"fast\""));
    EXPECT_THAT(sim_program::read_file(part2("apps_data/jsrunner/all-types.settings.json")),
                HasSubstr("\"speed\":\t\"fast\""));
    // A value out of its bounds, another version and a missing field are refused and change nothing.
    for(const char* refused :
        {R"({"version": 1, "values": {"count": 99}})", R"({"version": 9, "values": {}})", "not json"}) {
        sim_program::write_file(folder("bad.json"), refused);
        EXPECT_EQ(status_of("-X PUT --data-binary @'" + folder("bad.json") + "' " + url("/settings?app_id=all-types")),
                  "400")
            << refused;
    }
    EXPECT_EQ(curl(url("/settings?app_id=all-types")), stored);
    EXPECT_EQ(curl("-X DELETE " + url("/settings?app_id=all-types")), "{\"result\":\"OK\"}\n");
    EXPECT_EQ(curl(url("/settings?app_id=all-types")), defaults);

    EXPECT_EQ(curl(url("/settings?app_id=hello")), "{\"error\":\"Application has no settings schema\"}\n");
    EXPECT_EQ(curl(url("/settings?app_id=nothing")), "{\"error\":\"Not Found\"}\n");
    EXPECT_EQ(status_of(url("/settings?app_id=.x")), "400");
    EXPECT_EQ(status_of(url("/settings?app_id=" + std::string(33, 'a'))), "400");
    // A JavaScript app reaches the settings of the app that runs only; none runs.
    EXPECT_EQ(curl("-H 'X-kestrin-fetch: js' " + url("/settings?app_id=all-types")), "{\"error\":\"Forbidden\"}\n");
    EXPECT_EQ(status_of("-H 'X-kestrin-fetch: js' " + url("/list")), "403");
}

TEST_F(JsAppInstallerSystem, IdsThatOneFolderWouldHold) {
    const uint32_t key = install_key(stage("demo.tgz"));
    ASSERT_EQ(status_of("-X POST " + url("/install?install_key=" + std::to_string(key))), "200");
    const std::string upper = stage("Demo-upper.tgz");
    EXPECT_THAT(upper, HasSubstr("\"staged\":{\"id\":\"Demo\""));
    EXPECT_THAT(upper, HasSubstr("\"installed\":{\"id\":\"demo\""));
    ASSERT_EQ(status_of("-X POST " + url("/install?install_key=" + std::to_string(install_key(upper)))), "200");
    EXPECT_EQ(sim_program::count(curl(url("/list")), "\"id\":"), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(part2("user_assets")), fs::directory_iterator()), 1);
}

// The power goes before the nth card write of an install of hello over its other package; after the restart the
// list shows one of them whole, never none.
TEST_F(JsAppInstallerSystem, PowerCutDuringAnInstall) {
    const uint32_t first = install_key(stage("hello.tgz"));
    ASSERT_EQ(status_of("-X POST " + url("/install?install_key=" + std::to_string(first))), "200");
    const Tree hello = tree_of(part2("user_assets/hello"));
    const Tree modules = [&] {
        // The other package: hello's files with another entry module, packed as a computer would.
        fs::create_directories(folder("other/hello"));
        fs::copy(part2("user_assets/hello"), folder("other/hello"), fs::copy_options::recursive);
        sim_program::write_file(folder("other/hello/scripts/main.js"), "console.info(\"the other hello\");\n");
        EXPECT_EQ(std::system(("tar -czf '" + folder("other.tgz") + "' -C '" + folder("other") + "' hello").c_str()),
                  0);
        return tree_of(folder("other/hello"));
    }();
    int cut = 0;
    for(int nth : {1, 8, 30, 70, 120, 200}) {
        SCOPED_TRACE(nth);
        const bool old_is_hello = tree_of(part2("user_assets/hello")) == hello;
        const std::string name = old_is_hello ? folder("other.tgz") : package("hello.tgz");
        const uint32_t key = install_key(curl("-X POST --data-binary @'" + name + "' " + url("/stage"), 60));
        ASSERT_NE(key, 0u);
        EXPECT_THAT(sim_program::control(state_, "power-cut card-write " + std::to_string(nth) + "\n"),
                    HasSubstr("power cut before card write"));
        curl("-X POST " + url("/install?install_key=" + std::to_string(key)), 30);
        if(device_.wait_for_exit(30)) {
            EXPECT_EQ(device_.stop().exit_code, 73);
            cut++;
            ASSERT_TRUE(device_.start(state_)) << device_.stop().output;
        } else {
            // The install needed fewer writes: take the cut back by restarting cleanly.
            device_.stop();
            ASSERT_TRUE(device_.start(state_));
        }
        const std::string list = curl(url("/list"));
        EXPECT_EQ(sim_program::count(list, "\"id\":\"hello\""), 1u) << list;
        const Tree now = tree_of(part2("user_assets/hello"));
        EXPECT_TRUE(now == hello || now == modules) << "neither package whole";
        EXPECT_TRUE(staging().empty());
    }
    EXPECT_GT(cut, 3);
}

} // namespace
