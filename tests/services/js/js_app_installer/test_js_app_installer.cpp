// The installer service on the card model with the packed sample packages: staging and installing, the broken
// packages, the unpack bound, ids that one folder of the card would hold, and installs cut at every card
// transfer.

#include <storage_board.h>

#include <js_app_installer.h>
#include "js_app_installer_i.h"

#include <js_app/js_app_registry.h>
#include <js_app_launcher.h>

#include <core/record.h>
#include <core/thread.h>
#include <log_capture.h>
#include <sim_emmc.h>
#include <teko_hal_random.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

// The launcher as the installer sees it: an app that runs until it is stopped, or one that does not stop.
namespace launcher_fake {
// Id the fake reports as running; empty means no app runs. Both functions below read it, and a
// stop that succeeds clears it.
std::string running;
// While false, a stop of a running app answers with a timeout and leaves `running` set, as an app
// that hangs would.
bool stops = true;
// Counts every call to stop, also one that finds nothing running or times out, so a test can tell
// "not asked" from "asked in vain".
int stop_calls = 0;
} // namespace launcher_fake

// C linkage lets the installer's calls resolve to this fake. The string is overwritten in both
// cases: with nothing running the caller gets an empty id along with the NotRunning status.
extern "C" JsAppLauncherStatus js_app_launcher_get_running_app_id(TekoString* app_id) {
    teko_string_set_str(app_id, launcher_fake::running.c_str());
    return launcher_fake::running.empty() ? JsAppLauncherStatusNotRunning : JsAppLauncherStatusOk;
}

// The call is counted before either early return. The installer is expected to pass the Forget
// mode whenever it stops an app.
extern "C" JsAppLauncherStatus js_app_launcher_stop(JsAppLauncherStopMode mode) {
    EXPECT_EQ(mode, JsAppLauncherStopModeForget);
    launcher_fake::stop_calls++;
    if(launcher_fake::running.empty()) return JsAppLauncherStatusNotRunning;
    if(!launcher_fake::stops) return JsAppLauncherStatusTimeout;
    launcher_fake::running.clear();
    return JsAppLauncherStatusOk;
}

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

// Relative path -> content ("" for a folder, whose key ends in '/').
using Tree = std::map<std::string, std::string>;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// not as an error.
std::string read_host(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Walks the host's folder into a sorted map, so two trees compare equal whatever order the
// directory lists its entries in. A root that does not exist gives the same empty tree as an empty
// folder; tests that need the difference ask fs::exists.
Tree tree_of(const fs::path& root, const std::string& skip = "") {
    Tree tree;
    if(!fs::exists(root)) return tree;
    for(auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if(!skip.empty() && rel == skip) {
            // Skipping the entry alone would not be enough: its children have other relative paths
            // and would still be visited.
            it.disable_recursion_pending();
            continue;
        }
        if(it->is_directory()) {
            // The slash keeps an empty folder apart from an empty file of the same name, as both
            // have "" for content.
            tree[rel + "/"] = "";
        } else {
            tree[rel] = read_host(it->path());
        }
    }
    return tree;
}

std::string package_path(const std::string& name) {
    return std::string(TEKO_JS_APPS_DIR) + "/" + name;
}

// The files of one app folder of a packed package, as GNU tar extracts them.
Tree package_files(const std::string& name, const std::string& folder, const fs::path& scratch) {
    // Cleared first, since several tests reuse one scratch folder and files of an earlier package
    // would otherwise count as part of this one.
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const std::string command = "tar -xf '" + package_path(name) + "' -C '" + scratch.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // Paths are relative to the app's folder, so the result compares directly with the tree of
    // user_assets/<id> on the card.
    return tree_of(scratch / folder);
}

// A stage result reduced to plain values, which stay valid after the app objects it came from are
// freed.
struct StageOutcome {
    JsAppInstallerError error = JsAppInstallerErrorNone;
    uint32_t key = 0;
    std::string staged; // id
    std::string installed; // id, or empty
};

class JsAppInstallerTest : public board_test::StorageBoard {
  protected:
    // Set in the constructor because SetUp is too late: StorageBoard::SetUp runs first there and
    // must find the flag in place.
    JsAppInstallerTest() { publish_storage_ = true; }
    void SetUp() override {
        StorageBoard::SetUp();
        attach();
    }

    // Host-side path of a file on the user volume, which the firmware sees as /ext. Tests use it
    // to plant and inspect files without going through the storage service.
    fs::path ext(const std::string& relative = "") const { return host_path(2, relative); }

    // The upload has the same name on the card whatever the package is called, so a plain .tar
    // also arrives as app.tgz and the name says nothing about its compression.
    void upload(const std::string& name) {
        fs::create_directories(ext("apps_data/js_app_installer"));
        fs::copy_file(package_path(name), ext("apps_data/js_app_installer/app.tgz"),
                      fs::copy_options::overwrite_existing);
    }

    // Boots with the installer up (after its recovery) and runs `body` with it.
    void with_installer(const std::function<void(JsAppInstaller*)>& body) {
        // The installer is started, run and stopped on a thread of its own, while `body` runs in
        // the boot function and calls it from outside, as another service would. `run` lives on
        // this stack frame, so the thread has to be joined before the frame ends.
        boot([&](Storage*) {
            teko_hal_random_init();
            struct Run {
                TekoEventLoop* loop = nullptr;
            } run;
            TekoThread* thread = teko_thread_alloc_ex(
                "JsAppInstaller", 4096,
                [](void* context) -> int32_t {
                    JsAppInstaller* installer = js_app_installer::start();
                    static_cast<Run*>(context)->loop = js_app_installer::event_loop(installer);
                    teko_event_loop_run(js_app_installer::event_loop(installer));
                    js_app_installer::stop(installer);
                    return 0;
                },
                &run);
            teko_thread_set_appid(thread, "js_app_installer");
            teko_thread_start(thread);
            auto* installer = static_cast<JsAppInstaller*>(teko_record_open(RECORD_JS_APP_INSTALLER));
            body(installer);
            // The record is given back before the loop is told to stop, because the thread goes on
            // to js_app_installer::stop as soon as its loop returns.
            teko_record_close(RECORD_JS_APP_INSTALLER);
            teko_event_loop_stop(run.loop);
            teko_thread_join(thread);
            teko_thread_free(thread);
        });
    }

    // The caller owns both apps of a stage result, and either may be null. The ids are copied into
    // strings first and the apps freed afterwards; a null app leaves its id empty.
    static StageOutcome stage(JsAppInstaller* installer) {
        JsAppInstallerStageResult result = js_app_installer_stage(installer);
        StageOutcome outcome{result.error, result.install_key, "", ""};
        JsAppInfo info;
        if(result.staged_app && js_app_get_info(result.staged_app, &info)) outcome.staged = info.manifest.id;
        if(result.installed_app && js_app_get_info(result.installed_app, &info)) outcome.installed = info.manifest.id;
        if(result.staged_app) js_app_free(result.staged_app);
        if(result.installed_app) js_app_free(result.installed_app);
        return outcome;
    }

    // Stages and installs one package in a boot of its own.
    void install(const std::string& package) {
        upload(package);
        with_installer([](JsAppInstaller* installer) {
            const StageOutcome staged = stage(installer);
            // A failed ASSERT leaves the lambda and not the test, so the boot still shuts the
            // installer down in order.
            ASSERT_EQ(staged.error, JsAppInstallerErrorNone);
            ASSERT_EQ(js_app_installer_install(installer, staged.key), JsAppInstallerErrorNone);
        });
    }

    // Empty both when the staging folder is missing and when it has nothing in it.
    Tree staging() const { return tree_of(ext("apps_data/js_app_installer/staging")); }
};

TEST_F(JsAppInstallerTest, StagesInstallsAndStagesAgain) {
    upload("hello.tgz");
    with_installer([](JsAppInstaller* installer) {
        const StageOutcome first = stage(installer);
        EXPECT_EQ(first.error, JsAppInstallerErrorNone);
        EXPECT_NE(first.key, 0u);
        EXPECT_EQ(first.staged, "hello");
        EXPECT_EQ(first.installed, "");
        // Key 0 is never a valid key, even while an app is staged.
        EXPECT_EQ(js_app_installer_install(installer, 0), JsAppInstallerErrorInstall);
        EXPECT_EQ(js_app_installer_install(installer, first.key + 1), JsAppInstallerErrorInstall);
        // A wrong key leaves the staging as it was.
        EXPECT_EQ(js_app_installer_install(installer, first.key), JsAppInstallerErrorNone);
        // A key is good for one install; the second use finds nothing staged.
        EXPECT_EQ(js_app_installer_install(installer, first.key), JsAppInstallerErrorInstall);
    });
    // hello.tgz was installed but hello.tar is the reference: the two packages hold the same files
    // and differ in compression.
    EXPECT_EQ(tree_of(ext("user_assets/hello")), package_files("hello.tar", "hello", folder_ + "/scratch"));
    EXPECT_TRUE(staging().empty());

    upload("hello.tar");
    with_installer([](JsAppInstaller* installer) {
        const StageOutcome first = stage(installer);
        EXPECT_EQ(first.installed, "hello");
        // The upload was placed once and is staged twice, so staging must leave app.tgz on the
        // card. The second staging replaces the first and makes its key worthless.
        const StageOutcome second = stage(installer);
        EXPECT_EQ(second.error, JsAppInstallerErrorNone);
        EXPECT_NE(second.key, first.key);
        EXPECT_EQ(js_app_installer_install(installer, first.key), JsAppInstallerErrorInstall);
        EXPECT_EQ(js_app_installer_install(installer, second.key), JsAppInstallerErrorNone);
    });
}

TEST_F(JsAppInstallerTest, InstallOverAnAppKeepsItsDataAndReplacesItsFolder) {
    install("hello.tgz");
    for(const char* kept : {"apps_data/jsrunner/hello.settings.json", "apps_data/jsrunner/hello.localstorage.json",
                            "apps_data/js_apps/hello/notes.txt"}) {
        fs::create_directories(ext(kept).parent_path());
        std::ofstream(ext(kept)) << "{}";
    }
    // No package holds this file. It makes the tree comparison below fail if an install merges
    // into the old folder and does not replace it.
    std::ofstream(ext("user_assets/hello/scripts/stale.js")) << "left from the old version";
    install("hello.tar");
    EXPECT_EQ(tree_of(ext("user_assets/hello")), package_files("hello.tar", "hello", folder_ + "/scratch"));
    for(const char* kept : {"apps_data/jsrunner/hello.settings.json", "apps_data/jsrunner/hello.localstorage.json",
                            "apps_data/js_apps/hello/notes.txt"}) {
        EXPECT_TRUE(fs::exists(ext(kept))) << kept;
    }
    EXPECT_FALSE(fs::exists(ext("apps_data/js_app_installer/previous")));
}

TEST_F(JsAppInstallerTest, BrokenPackagesLeaveNothingBehind) {
    struct Case {
        const char* package;
        JsAppInstallerError error;
        const char* staged; // the app that is staged and installed, when one is
    } cases[] = {
        {"flat.tgz", JsAppInstallerErrorManifest, nullptr},
        {"id-apart.tgz", JsAppInstallerErrorManifest, nullptr},
        {"no-main.tar", JsAppInstallerErrorManifest, nullptr},
        {"manifest-513.tgz", JsAppInstallerErrorManifest, nullptr},
        {"symlink.tar", JsAppInstallerErrorManifest, nullptr},
        {"demo-dot.tgz", JsAppInstallerErrorManifest, nullptr},
        {"newer-api.tgz", JsAppInstallerErrorApiVersion, nullptr},
        {"dotdot.tar", JsAppInstallerErrorNone, "dotdot"},
        {"absolute.tgz", JsAppInstallerErrorNone, "absolute"},
        {"two-apps.tgz", JsAppInstallerErrorNone, "first"},
        {"manifest-512.tar", JsAppInstallerErrorNone, "manifest-512"},
    };
    // The installer's own files exist from its first start.
    with_installer([](JsAppInstaller*) {});
    for(const Case& c : cases) {
        SCOPED_TRACE(c.package);
        // Taken before the upload, and the upload is deleted before the second snapshot, so
        // app.tgz shows up in neither. The card is shared by all cases, hence each one has to
        // restore it.
        const Tree before = tree_of(ext());
        upload(c.package);
        with_installer([&](JsAppInstaller* installer) {
            const StageOutcome staged = stage(installer);
            EXPECT_EQ(staged.error, c.error);
            if(c.staged) {
                EXPECT_EQ(staged.staged, c.staged);
                EXPECT_EQ(js_app_installer_install(installer, staged.key), JsAppInstallerErrorNone);
            }
        });
        fs::remove(ext("apps_data/js_app_installer/app.tgz"));
        EXPECT_TRUE(staging().empty());
        Tree after = tree_of(ext());
        if(c.staged) {
            const std::string folder = std::string("user_assets/") + c.staged + "/";
            EXPECT_TRUE(fs::exists(ext(folder + "scripts/main.js")));
            for(auto it = after.begin(); it != after.end();) {
                // rfind with position 0 is a "starts with" test. It also matches the app folder's
                // own entry, whose key ends in '/'. erase returns the next iterator, which keeps
                // the loop valid.
                it = it->first.rfind(folder, 0) == 0 ? after.erase(it) : std::next(it);
            }
            // The first successful install may create user_assets itself. It outlives the case's
            // cleanup, so for later cases it is already in `before` and must stay in `after`.
            if(!before.count("user_assets/")) after.erase("user_assets/");
        }
        // With the app's own folder taken out, whatever is left over was written elsewhere, such
        // as an entry with a climbing or absolute path, or a second app.
        EXPECT_EQ(after, before);
        if(c.staged) fs::remove_all(ext(std::string("user_assets/") + c.staged));
    }
    // A file that is no archive, and no upload at all.
    std::ofstream(ext("apps_data/js_app_installer/app.tgz")) << "not an archive at all";
    with_installer([](JsAppInstaller* installer) { EXPECT_EQ(stage(installer).error, JsAppInstallerErrorUnpack); });
    fs::remove(ext("apps_data/js_app_installer/app.tgz"));
    with_installer([](JsAppInstaller* installer) { EXPECT_EQ(stage(installer).error, JsAppInstallerErrorUnpack); });
}

TEST_F(JsAppInstallerTest, AGzipBombStopsAtTheBoundAndItsRoomComesBack) {
    upload("bomb.tgz");
    sim_test::LogCapture log;
    uint64_t free_before = 0, free_after = 0;
    with_installer([&](JsAppInstaller* installer) {
        auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
        uint64_t total = 0;
        bool read_only = false;
        storage_common_fs_info(storage, "/ext", &total, &free_before, &read_only);
        EXPECT_EQ(stage(installer).error, JsAppInstallerErrorUnpack);
        // Measured while the same installer still runs, so the room must be freed by the failed
        // staging itself and not by the recovery at the next start.
        storage_common_fs_info(storage, "/ext", &total, &free_after, &read_only);
        teko_record_close(RECORD_STORAGE);
    });
    // Two 48 MiB blocks fit the bound of 100 MiB; the third is refused before a byte of it is written.
    EXPECT_THAT(log.lines('E'), Contains("TarArch: More than 104857600 bytes at \"bomb/data/zeros-2.bin\""));
    EXPECT_EQ(free_after, free_before);
    EXPECT_TRUE(staging().empty());
}

TEST_F(JsAppInstallerTest, IdsThatDifferInLetterCaseAreOneApp) {
    install("demo.tgz");
    upload("Demo-upper.tgz");
    with_installer([](JsAppInstaller* installer) {
        const StageOutcome staged = stage(installer);
        EXPECT_EQ(staged.staged, "Demo");
        EXPECT_EQ(staged.installed, "demo");
        EXPECT_EQ(js_app_installer_install(installer, staged.key), JsAppInstallerErrorNone);
        std::vector<std::string> ids;
        // The callback is a plain C function pointer and cannot capture, so the vector travels
        // through the context argument.
        js_app_registry_list_apps(
            [](const JsAppInfo* info, void* context) {
                static_cast<std::vector<std::string>*>(context)->push_back(info->manifest.id);
            },
            &ids);
        EXPECT_EQ(ids, std::vector<std::string>{"Demo"});
    });
    std::vector<std::string> folders;
    for(const auto& entry : fs::directory_iterator(ext("user_assets"))) folders.push_back(entry.path().filename());
    EXPECT_EQ(folders, std::vector<std::string>{"Demo"});
}

TEST_F(JsAppInstallerTest, AnInstallOverTheRunningAppStopsItFirstOrIsRefused) {
    install("hello.tgz");
    // Taken before mark.js is added, so it describes the app as a fresh install leaves it.
    const Tree installed = tree_of(ext("user_assets/hello"));
    std::ofstream(ext("user_assets/hello/scripts/mark.js")) << "the running version";
    struct Case {
        const char* running;
        bool stops;
        JsAppInstallerError error;
        int stop_calls;
    } cases[] = {
        {"keys", true, JsAppInstallerErrorNone, 0}, // another app goes on
        {"HELLO", false, JsAppInstallerErrorInstall, 1},
        {"hello", true, JsAppInstallerErrorNone, 1},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.running);
        launcher_fake::running = c.running;
        launcher_fake::stops = c.stops;
        launcher_fake::stop_calls = 0;
        // Written anew for each case, because a successful install removes it. Its presence
        // afterwards tells whether the folder was replaced.
        std::ofstream(ext("user_assets/hello/scripts/mark.js")) << "the running version";
        upload("hello.tar");
        with_installer([&](JsAppInstaller* installer) {
            EXPECT_EQ(js_app_installer_install(installer, stage(installer).key), c.error);
        });
        EXPECT_EQ(launcher_fake::stop_calls, c.stop_calls);
        // A refused install leaves the app as it ran.
        EXPECT_EQ(fs::exists(ext("user_assets/hello/scripts/mark.js")), c.error != JsAppInstallerErrorNone);
        if(c.error == JsAppInstallerErrorNone) {
            EXPECT_EQ(tree_of(ext("user_assets/hello")), installed);
        }
    }
    // The fake's state is global to the process; left set, it would make later tests see a running
    // app.
    launcher_fake::running.clear();
}

// Each round installs hello over its other version and cuts the install at its nth card transfer (the card is
// then gone until the next start, as after a power loss); the next start must show one version whole.
TEST_F(JsAppInstallerTest, InstallCutAtEveryTransferKeepsTheOldOrTheNewApp) {
    const Tree v1 = package_files("hello.tar", "hello", folder_ + "/scratch");
    // The second version changes one file and adds one, so a folder mixed from both versions
    // equals neither tree.
    Tree v2 = v1;
    v2["scripts/main.js"] = "console.info(\"version two\");\n";
    v2["scripts/extra.js"] = "export const more = 2;\n";
    // The second version as a computer would pack it.
    const fs::path source = folder_ + "/v2";
    for(const auto& [rel, content] : v2) {
        if(rel.back() == '/') {
            fs::create_directories(source / "hello" / rel);
        } else {
            fs::create_directories((source / "hello" / rel).parent_path());
            std::ofstream(source / "hello" / rel, std::ios::binary) << content;
        }
    }
    const std::string v2_package = folder_ + "/v2.tgz";
    ASSERT_EQ(std::system(("tar -czf '" + v2_package + "' -C '" + source.string() + "' hello").c_str()), 0);

    install("hello.tgz");
    // Each boot first checks what the last cut left, after the installer's recovery, then installs the other
    // version and cuts that install.
    bool reached_end = false;
    // Starting values for the first round, which has no cut behind it: the finished install of
    // hello.tgz must show v1.
    bool installed = true;
    const Tree* wanted_new = &v1;
    const Tree* old = &v1;
    std::map<std::string, int> outcomes;
    for(uint32_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        if(nth > 1) attach(false);
        // Once an install ran through without reaching its cut, a last boot only checks it.
        const bool last = reached_end;
        with_installer([&](JsAppInstaller* installer) {
            const Tree now = tree_of(ext("user_assets/hello"));
            // An install that reported success must have survived the restart. One that reported
            // an error may have been cut on either side of the switch, so both versions are
            // accepted.
            if(installed) {
                EXPECT_EQ(now, *wanted_new);
            } else {
                EXPECT_TRUE(now == *old || now == *wanted_new) << "neither version whole: " << now.size() << " entries";
            }
            if(nth > 1) outcomes[now == *wanted_new ? "new" : now == *old ? "old" : "broken"]++;
            EXPECT_TRUE(staging().empty());
            EXPECT_FALSE(fs::exists(ext("apps_data/js_app_installer/previous")));
            if(last) return;
            // Decided by what the card really holds: if the cut kept the old version the same
            // install is tried again, otherwise the direction turns round.
            old = now == v1 ? &v1 : &v2;
            wanted_new = old == &v1 ? &v2 : &v1;
            fs::copy_file(old == &v1 ? v2_package : package_path("hello.tgz"),
                          ext("apps_data/js_app_installer/app.tgz"), fs::copy_options::overwrite_existing);
            const StageOutcome staged = stage(installer);
            ASSERT_EQ(staged.error, JsAppInstallerErrorNone);
            // Read after staging, so nth counts from the start of the install.
            const uint32_t start = sim_emmc_transfer_count();
            sim_emmc_fail_transfer(start + nth, SimEmmcCrc);
            installed = js_app_installer_install(installer, staged.key) == JsAppInstallerErrorNone;
            // True when the armed transfer was never reached. With start 500 and an install of 80
            // transfers, nth 80 ends at 580, not below 580; nth 81 ends at 580, below 581, and the
            // loop is done after one more check.
            reached_end = sim_emmc_transfer_count() < start + nth;
        });
        // Disarms the cut. After an install that ran through it is still pending and would strike
        // during the checking boot.
        sim_emmc_fail_transfer(0, SimEmmcOk);
        if(last) break;
    }
    // Both outcomes must be frequent, which shows that cuts fell well before and well after the
    // point where the new version takes over.
    EXPECT_GT(outcomes["old"], 20);
    EXPECT_GT(outcomes["new"], 20);
    EXPECT_EQ(outcomes["broken"], 0);
}

} // namespace
