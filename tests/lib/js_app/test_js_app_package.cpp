// Packages, the registry and the settings storage over the storage service on the card model.

#include <storage_board.h>

#include <js_app/js_app_registry.h>
#include <js_app/js_app_settings_storage.h>

#include <log_capture.h>

#include <cjson/cJSON.h>
#include <gmock/gmock.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Reading is binary, so sizes and line ends are those on disk. A file that cannot be opened gives
// an empty string, which a test then sees as a failed comparison.
std::string read_host(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// the function returns and a test may read it back at once.
void write_host(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string manifest(const std::string& id, size_t size = 0) {
    std::string text = R"({"format_version": 1, "id": ")" + id +
                       R"(", "name": "N", "version": "1.0.0", "api_version": "27.15.0", "description": ")";
    // The description is padded until the whole text has the requested size; the 2 stands for the
    // closing quote and brace added below. If the text so far has n bytes, a size of 512 adds 510
    // - n letters. With the default 0, or a size too small for the fixed keys, nothing is added.
    if(size > text.size() + 2) text += std::string(size - text.size() - 2, 'd');
    return text + "\"}";
}

// Tests built on this place files through host paths, start the code under test with run(), and
// look at the host files again once it has returned.
class JsAppPackage : public board_test::StorageBoard {
  protected:
    // The flag is set in the constructor, so it already holds when the base class's SetUp runs.
    JsAppPackage() { publish_storage_ = true; }
    void SetUp() override {
        StorageBoard::SetUp();
        attach();
    }
    void run(const std::function<void()>& body) {
        // The storage handed over by boot is not passed on, since the functions under test take
        // none. A test may call run() more than once and change files in between.
        boot([&](Storage*) { body(); });
    }
    // The same file has two names: "user_assets/x" given here is "/ext/user_assets/x" for the code
    // under test.
    fs::path ext(const std::string& relative) const { return host_path(2, relative); }
    // A package folder on the card; `files` relative to it.
    void package(const std::string& folder, const std::string& manifest_text, bool main = true, bool icons = false) {
        write_host(ext("user_assets/" + folder + "/appmeta/manifest.json"), manifest_text);
        // The entry module can be left out to make a package that has a valid manifest but nothing
        // to start.
        if(main) write_host(ext("user_assets/" + folder + "/scripts/main.js"), "console.log(1);\n");
        if(icons) {
            write_host(ext("user_assets/" + folder + "/appmeta/icon_front_8x8.png"), "png");
            write_host(ext("user_assets/" + folder + "/appmeta/icon_back_11x11.png"), "png");
        }
    }
};

struct Listed {
    // These are owned strings, so the texts are copied during the callback and the list does not
    // depend on how long the registry keeps them.
    std::string id, entry, front, back;
    bool operator==(const Listed&) const = default;
};

// GoogleTest finds this operator in the type's namespace and prints readable entries when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const Listed& l) {
    return os << "{" << l.id << " " << l.entry << " " << l.front << " " << l.back << "}";
}

std::vector<Listed> list_apps() {
    std::vector<Listed> listed;
    // A lambda without captures converts to a plain function pointer, so the vector has to travel
    // through the context argument.
    js_app_registry_list_apps(
        [](const JsAppInfo* info, void* context) {
            static_cast<std::vector<Listed>*>(context)->push_back(
                {info->manifest.id, info->path.entry, info->path.icon.front, info->path.icon.back});
        },
        &listed);
    return listed;
}

TEST_F(JsAppPackage, ListingTakesValidPackagesOnly) {
    package("hello", manifest("hello"), true, true);
    package("plain", manifest("plain"));
    package("foo", manifest("bar")); // id and folder apart
    package("nomain", manifest("nomain"), false); // no entry module
    package("edge", manifest("edge", 512)); // at the size limit
    package("big", manifest("big", 513)); // over it
    package("Mixed", manifest("mixed")); // the card's names ignore letter case
    write_host(ext("user_assets/loose.txt"), "a file, not a package");
    // The sizes on disk are checked first, so the edge and big packages really lie on the two
    // sides of the 512-byte limit.
    ASSERT_EQ(read_host(ext("user_assets/edge/appmeta/manifest.json")).size(), 512u);
    ASSERT_EQ(read_host(ext("user_assets/big/appmeta/manifest.json")).size(), 513u);
    sim_test::LogCapture log;
    run([] {
        // A package without icons of its own is listed with these shared images, while hello shows
        // its own files.
        const std::string fb_front = "/ext/apps_assets/shared/images/unknown_app_front_8x8.image";
        const std::string fb_back = "/ext/apps_assets/shared/images/unknown_app_back_11x11.image";
        // The order counts as well: the result is sorted although hello was created first. For
        // Mixed, the id comes from the manifest and the path keeps the folder's spelling.
        EXPECT_THAT(list_apps(),
                    ElementsAre(Listed{"edge", "/ext/user_assets/edge/scripts/main.js", fb_front, fb_back},
                                Listed{"hello", "/ext/user_assets/hello/scripts/main.js",
                                       "/ext/user_assets/hello/appmeta/icon_front_8x8.png",
                                       "/ext/user_assets/hello/appmeta/icon_back_11x11.png"},
                                Listed{"mixed", "/ext/user_assets/Mixed/scripts/main.js", fb_front, fb_back},
                                Listed{"plain", "/ext/user_assets/plain/scripts/main.js", fb_front, fb_back}));
        // A folder that does not match its manifest's id, a package without an entry module and an
        // id that breaks the rule all give the same null result.
        EXPECT_EQ(js_app_registry_get_app("foo"), nullptr);
        EXPECT_EQ(js_app_registry_get_app("nomain"), nullptr);
        EXPECT_EQ(js_app_registry_get_app(".hidden"), nullptr);
        EXPECT_EQ(js_app_registry_get_app_path("a b"), nullptr);
        JsApp* app = js_app_registry_get_app("MIXED");
        ASSERT_NE(app, nullptr);
        JsAppInfo info;
        ASSERT_TRUE(js_app_get_info(app, &info));
        EXPECT_STREQ(info.manifest.id, "mixed");
        // The app returned by the lookup belongs to the caller, who frees it after the last use of
        // its info.
        js_app_free(app);
    });
    EXPECT_THAT(log.lines(), Contains("JsAppManifest: File /ext/user_assets/big/appmeta/manifest.json is too big"));
}

TEST_F(JsAppPackage, ManifestFileFailuresAreNamed) {
    write_host(ext("empty.json"), "");
    fs::create_directories(ext("folder.json"));
    sim_test::LogCapture log;
    run([] {
        // One manifest object goes through all three failures, so a failed load must leave it fit
        // for the next.
        JsAppManifest* m = js_app_manifest_alloc();
        for(const char* path : {"/ext/missing.json", "/ext/empty.json", "/ext/folder.json"}) {
            EXPECT_FALSE(js_app_manifest_load_from_file(m, path)) << path;
        }
        js_app_manifest_free(m);
    });
    // A missing file is only a warning, while an empty file or a folder in its place is an error.
    EXPECT_THAT(log.lines('W'), Contains("JsAppManifest: File /ext/missing.json is not present"));
    EXPECT_THAT(log.lines('E'), Contains("JsAppManifest: File /ext/empty.json is empty"));
    EXPECT_THAT(log.lines('E'), Contains("JsAppManifest: File path /ext/folder.json is a directory"));
}

TEST_F(JsAppPackage, UninstallRemovesThePackageOnly) {
    package("hello", manifest("hello"), true, true);
    package("foo", manifest("bar"));
    for(const char* kept : {"apps_data/jsrunner/hello.settings.json", "apps_data/jsrunner/hello.localstorage.json",
                            "apps_data/js_apps/hello/notes.txt"}) {
        write_host(ext(kept), "{}");
    }
    run([] {
        // The folder foo exists, but its manifest names another id, so it does not count as an
        // installed app and stays on the card.
        EXPECT_EQ(js_app_registry_uninstall_app("foo"), JsAppRegistryAppUninstallResultNotFound);
        EXPECT_EQ(js_app_registry_uninstall_app("nothing"), JsAppRegistryAppUninstallResultNotFound);
        // The slash breaks the id rule, so this reads as an app that is not found and no path
        // outside the packages is removed.
        EXPECT_EQ(js_app_registry_uninstall_app("../apps_data"), JsAppRegistryAppUninstallResultNotFound);
        EXPECT_EQ(js_app_registry_uninstall_app("hello"), JsAppRegistryAppUninstallResultOk);
        EXPECT_TRUE(list_apps().empty());
    });
    EXPECT_FALSE(fs::exists(ext("user_assets/hello")));
    EXPECT_TRUE(fs::exists(ext("user_assets/foo/appmeta/manifest.json")));
    for(const char* kept : {"apps_data/jsrunner/hello.settings.json", "apps_data/jsrunner/hello.localstorage.json",
                            "apps_data/js_apps/hello/notes.txt"}) {
        EXPECT_TRUE(fs::exists(ext(kept))) << kept;
    }
}

// ---- settings storage ----

std::string fixture(const std::string& relative) {
    return read_host(fs::path(TEKO_JS_APP_FIXTURES) / relative);
}

// The caller owns the returned tree and must delete it. The check does not end the test, so text
// that is not JSON gives a null result here.
cJSON* parse_json(const std::string& text) {
    cJSON* root = cJSON_Parse(text.c_str());
    EXPECT_NE(root, nullptr) << text;
    return root;
}

std::string values_of(const std::string& document) {
    cJSON* root = parse_json(document);
    // The "values" item belongs to the tree, so it is printed before the tree is deleted; the
    // printed text is a separate allocation. Printing without whitespace lets documents be
    // compared whatever their layout.
    char* printed = cJSON_PrintUnformatted(cJSON_GetObjectItem(root, "values"));
    std::string text = printed;
    cJSON_free(printed);
    cJSON_Delete(root);
    return text;
}

struct StorageDeleter {
    void operator()(JsAppSettingsStorage* s) const { js_app_settings_storage_free(s); }
};
using StoragePtr = std::unique_ptr<JsAppSettingsStorage, StorageDeleter>;

// Checks the status and the pointer together: a storage is returned exactly when the status is Ok.
// With any other expected status the result is empty and may be ignored.
StoragePtr open_storage(const char* id, JsAppSettingsStorageStatus expected = JsAppSettingsStorageStatusOk) {
    JsAppSettingsStorageStatus status = JsAppSettingsStorageStatusOk;
    StoragePtr storage(js_app_settings_storage_alloc(id, &status));
    EXPECT_EQ(status, expected);
    EXPECT_EQ(storage != nullptr, expected == JsAppSettingsStorageStatusOk);
    return storage;
}

// The keys stand in the order in which they are written, and the comparison is made on text, so a
// change of order fails as well as a change of value.
const char* const kAllTypesDefaults =
    R"({"enabled":true,"count":3,"greeting":"Hi","password":"","speed":"normal","colour":"#22C55E",)"
    R"("shade":"#FF6D1680","wake":"07:30","alarm":"23:59:59","place":{"mode":"auto","name":"Where the device is"},)"
    R"("home":{"mode":"fixed","name":"Berlin","lat":52.52,"lon":13.405},"display":{"bright":false,"more":{"level":-5}}})";

class JsAppSettingsStorageTest : public JsAppPackage {
  protected:
    void SetUp() override {
        // The base class has to set up the card first, because the package is written to it.
        JsAppPackage::SetUp();
        package("all-types", manifest("all-types"));
        write_host(ext("user_assets/all-types/appmeta/settings.json"), fixture("all-types/appmeta/settings.json"));
    }
    std::string values_file() const { return read_host(ext("apps_data/jsrunner/all-types.settings.json")); }
};

TEST_F(JsAppSettingsStorageTest, LoadWritesTheDefaultsInTheValuesFile) {
    run([] {
        StoragePtr storage = open_storage("all-types");
        // No values file exists yet, so the load itself has to create it; nothing here calls save.
        ASSERT_TRUE(js_app_settings_storage_load(storage.get()));
    });
    cJSON* root = parse_json(values_file());
    EXPECT_EQ(cJSON_GetObjectItem(root, "version")->valueint, 1);
    cJSON_Delete(root);
    EXPECT_EQ(values_of(values_file()), kAllTypesDefaults);
}

TEST_F(JsAppSettingsStorageTest, ExportImportAndTheTree) {
    run([] {
        StoragePtr storage = open_storage("all-types");
        ASSERT_TRUE(js_app_settings_storage_reset(storage.get()));
        TekoString* text = teko_string_alloc();
        ASSERT_TRUE(js_app_settings_storage_export(storage.get(), text));
        EXPECT_EQ(values_of(teko_string_get_cstr(text)), kAllTypesDefaults);

        // Walk the tree to the group's inner integer and change it in the buffer.
        const SettingProviderSetting* root = js_app_settings_storage_get_root(storage.get());
        const auto* root_if = static_cast<const SettingProviderStructInterface*>(root->interface);
        ASSERT_EQ(root_if->inner_settings_count, 12u);
        // display is the last of the twelve fields. Its second setting is the group more, whose
        // first setting is level.
        const SettingProviderSetting* display = &root_if->inner_settings[11];
        EXPECT_STREQ(js_app_settings_storage_get_node(display)->id, "display");
        const auto* display_if = static_cast<const SettingProviderStructInterface*>(display->interface);
        const auto* more_if =
            static_cast<const SettingProviderStructInterface*>(display_if->inner_settings[1].interface);
        const SettingProviderSetting* level = &more_if->inner_settings[0];
        // The pointer leads into the storage's own buffer, so the assignment below changes the
        // setting directly. The file gets the new value only with the save that follows.
        EXPECT_EQ(*static_cast<int32_t*>(js_app_settings_storage_get_value(level)), -5);
        *static_cast<int32_t*>(js_app_settings_storage_get_value(level)) = 10;
        ASSERT_TRUE(js_app_settings_storage_save(storage.get()));

        // A second storage for the same app shares no buffer with the first, so the 10 it shows
        // must have come from the file.
        StoragePtr second = open_storage("all-types");
        ASSERT_TRUE(js_app_settings_storage_load(second.get()));
        ASSERT_TRUE(js_app_settings_storage_export(second.get(), text));
        EXPECT_THAT(values_of(teko_string_get_cstr(text)), HasSubstr(R"("more":{"level":10})"));

        // A whole document goes in; one with a value out of its bounds, another version or a missing field does
        // not.
        std::string changed = teko_string_get_cstr(text);
        const size_t at = changed.find("\"07:30\"");
        ASSERT_NE(at, std::string::npos);
        // The 7 characters replaced are the five of the time and its two quotes. The new time has
        // seconds, so the field must also take a form other than its default's.
        changed.replace(at, 7, "\"06:45:10\"");
        EXPECT_TRUE(js_app_settings_storage_import(second.get(), changed.data(), changed.size()));
        ASSERT_TRUE(js_app_settings_storage_export(second.get(), text));
        EXPECT_THAT(teko_string_get_cstr(text), HasSubstr("\"06:45:10\""));
        for(const char* refused : {R"({"version": 1, "values": {"count": 11}})", R"({"version": 2, "values": {}})",
                                   "not json", R"({"version": 1, "values": {"enabled": true}})"}) {
            EXPECT_FALSE(js_app_settings_storage_import(second.get(), refused, strlen(refused))) << refused;
        }
        teko_string_free(text);
    });
}

TEST_F(JsAppSettingsStorageTest, StoredValuesFallBackFieldByField) {
    // The file is in place before the storage is opened. A value that is out of range (count 99,
    // wake 25:00) or absent (greeting) becomes the default, and valid neighbours stay. The load
    // also writes the repaired set back, which is why the checks can read it from the file.
    write_host(ext("apps_data/jsrunner/all-types.settings.json"),
               R"({"version": 1, "values": {"enabled": false, "count": 99, "wake": "25:00", "speed": "fast",)"
               R"( "home": {"mode": "fixed", "name": "Pole", "lat": 90, "lon": 0}, "shade": "#00000000"}})");
    run([] {
        StoragePtr storage = open_storage("all-types");
        ASSERT_TRUE(js_app_settings_storage_load(storage.get()));
    });
    const std::string values = values_of(values_file());
    for(const char* kept :
        {R"("enabled":false)", R"("speed":"fast")", R"("name":"Pole","lat":90,"lon":0)", R"("shade":"#00000000")"}) {
        EXPECT_THAT(values, HasSubstr(kept));
    }
    for(const char* fallback : {R"("count":3)", R"("wake":"07:30")", R"("greeting":"Hi")"}) {
        EXPECT_THAT(values, HasSubstr(fallback));
    }
}

TEST_F(JsAppSettingsStorageTest, AnotherSchemaVersionResetsTheValues) {
    run([] {
        StoragePtr storage = open_storage("all-types");
        ASSERT_TRUE(js_app_settings_storage_load(storage.get()));
        const char* document = R"({"version": 1, "values": {"enabled": false}})";
        // The document holds only one field, so the result of the import is not checked. The test
        // needs just the changed value to be in the buffer for the save, which the check after the
        // run confirms.
        js_app_settings_storage_import(storage.get(), document, strlen(document));
        ASSERT_TRUE(js_app_settings_storage_save(storage.get()));
    });
    // The file is printed in cJSON's formatted layout, which puts a tab after the colon.
    EXPECT_THAT(values_file(), HasSubstr("\"enabled\":\tfalse"));
    std::string schema = fixture("all-types/appmeta/settings.json");
    // The opening quote in the search text keeps it from matching "format_version". The text is 12
    // characters long, and only the number at its end changes.
    schema.replace(schema.find("\"version\": 1"), 12, "\"version\": 2");
    write_host(ext("user_assets/all-types/appmeta/settings.json"), schema);
    run([] {
        StoragePtr storage = open_storage("all-types");
        ASSERT_TRUE(js_app_settings_storage_load(storage.get()));
    });
    cJSON* root = parse_json(values_file());
    EXPECT_EQ(cJSON_GetObjectItem(root, "version")->valueint, 2);
    cJSON_Delete(root);
    // The stored false was a valid value, but it belonged to version 1. With the schema at version
    // 2 all the values return to their defaults, not just those that no longer fit.
    EXPECT_EQ(values_of(values_file()), kAllTypesDefaults);
}

TEST_F(JsAppSettingsStorageTest, SchemaFileProblems) {
    package("none", manifest("none"));
    package("empty", manifest("empty"));
    write_host(ext("user_assets/empty/appmeta/settings.json"), "");
    package("broken", manifest("broken"));
    write_host(ext("user_assets/broken/appmeta/settings.json"), R"({"format_version": 1, "version": 1, "fields": {}})");
    package("huge", manifest("huge"));
    std::string huge = fixture("all-types/appmeta/settings.json");
    // Spaces after the opening brace bring the file to 65537 bytes. They are valid JSON, so the
    // size is the only reason to refuse it.
    huge.insert(1, std::string(65536 - huge.size() + 1, ' '));
    write_host(ext("user_assets/huge/appmeta/settings.json"), huge);
    sim_test::LogCapture log;
    run([] {
        open_storage("none", JsAppSettingsStorageStatusSchemaMissing);
        // An id that breaks the rule is answered like an app without a schema, not as an invalid
        // one.
        open_storage("bad id", JsAppSettingsStorageStatusSchemaMissing);
        open_storage("empty", JsAppSettingsStorageStatusSchemaInvalid);
        open_storage("broken", JsAppSettingsStorageStatusSchemaInvalid);
        open_storage("huge", JsAppSettingsStorageStatusSchemaInvalid);
    });
    EXPECT_THAT(log.lines('E'),
                Contains("JsAppSettingsStorage: Schema file /ext/user_assets/empty/appmeta/settings.json is empty"));
    EXPECT_THAT(log.lines('E'),
                Contains("JsAppSettingsStorage: Schema file /ext/user_assets/huge/appmeta/settings.json is too big"));
    // This line comes from the package broken, whose schema is read and then refused by the
    // parser.
    EXPECT_THAT(log.lines('E'), Contains("JsAppSettings: Root key 'fields' must not be empty"));
    // Nothing was written for an app whose schema failed.
    EXPECT_FALSE(fs::exists(ext("apps_data/jsrunner/huge.settings.json")));
}

} // namespace
