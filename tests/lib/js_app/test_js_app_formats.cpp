// The package's texts without storage: the id rule, the manifest reader, the settings schema parser with its
// messages and the value types.

#include <js_app/js_app_common.h>
#include <js_app/js_app_manifest.h>
#include <js_app/js_app_settings.h>

#include <core/teko_string.h>
#include <core_test.h>
#include <log_capture.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::Contains;

// The log, which the messages are checked in, works once the core is set up.
class JsAppFormats : public ::testing::Test {
  protected:
    // GoogleTest calls this once before the first test of the suite, not before each test.
    static void SetUpTestSuite() { sim_test::init_core_once(); }
};

TEST_F(JsAppFormats, IdRule) {
    // The length limit is tried on both sides, 32 characters accepted and 33 refused. A dot may
    // stand inside an id but neither first nor last, and a letter outside ASCII is refused like a
    // space or a slash.
    struct Case {
        std::string id;
        bool valid;
    } cases[] = {
        {"my-app.beta", true},
        {"a.b", true},
        {"_x-1", true},
        {std::string(32, 'a'), true},
        {std::string(33, 'a'), false},
        {"", false},
        {".hidden", false},
        {"a b", false},
        {"demo.", false}, // the card keeps it as "demo"
        {"dé", false},
        {"a/b", false},
    };
    for(const Case& c : cases) EXPECT_EQ(js_app_is_valid_id(c.id.c_str()), c.valid) << c.id;
}

TEST_F(JsAppFormats, IdLongIdIsNotReadPastItsLimit) {
    // 33 valid characters and then no terminator within the page the test controls.
    std::vector<char> buffer(33, 'a');
    // The 33rd character already settles the answer, so the check must stop there. Measuring the
    // whole string first would read beyond the vector.
    EXPECT_FALSE(js_app_is_valid_id(buffer.data()));
}

TEST_F(JsAppFormats, IdEqualityIgnoresLetterCase) {
    EXPECT_TRUE(js_app_id_equal("Demo", "demo"));
    EXPECT_TRUE(js_app_id_equal("a-B.c", "A-b.C"));
    // A shared beginning is not equality, whichever of the two ids is the longer one.
    EXPECT_FALSE(js_app_id_equal("demo", "demo2"));
    EXPECT_FALSE(js_app_id_equal("demo", "dem"));
}

// A unique_ptr calls its deleter only for a non-null pointer, so the free function is not reached
// with null from here.
struct ManifestDeleter {
    void operator()(JsAppManifest* m) const { js_app_manifest_free(m); }
};
using ManifestPtr = std::unique_ptr<JsAppManifest, ManifestDeleter>;

// The id is inserted as raw JSON, quotes included, which lets a case pass the number 7 in its
// place. The extra text follows the last value directly, so it must begin with a comma unless it
// is empty.
std::string manifest_text(const std::string& extra, const std::string& id = "\"demo\"") {
    return R"({"format_version": 1, "id": )" + id +
           R"(, "name": "Demo", "version": "1.2.3", "api_version": "27.15.0")" + extra + "}";
}

bool parse(JsAppManifest* m, const std::string& text) {
    // No terminator after the text, so a read past its end shows under the sanitizers.
    std::vector<char> bytes(text.begin(), text.end());
    // The last argument is the name used in messages: the refused texts log "Failed to parse file
    // manifest.json" although no file is read.
    return js_app_manifest_parse(m, bytes.data(), bytes.size(), "manifest.json");
}

TEST_F(JsAppFormats, ManifestReadsEveryKeyWithItsDefaults) {
    ManifestPtr m(js_app_manifest_alloc());
    // Only the required keys are present here, so the values below that are not in the text are
    // the reader's defaults.
    ASSERT_TRUE(parse(m.get(), manifest_text("")));
    JsAppManifestInfo info;
    ASSERT_TRUE(js_app_manifest_get_info(m.get(), &info));
    EXPECT_STREQ(info.id, "demo");
    EXPECT_STREQ(info.name, "Demo");
    // An optional text that is absent reads as an empty string, not as null.
    EXPECT_STREQ(info.description, "");
    EXPECT_STREQ(info.author, "");
    EXPECT_EQ(info.version.major, 1u);
    EXPECT_EQ(info.version.patch, 3u);
    EXPECT_EQ(info.api_version.minor, 15u);
    // The default is in bytes, 128 * 1024, while the manifest's own key counts in KiB.
    EXPECT_EQ(info.heap_size, 131072u);
    EXPECT_FALSE(info.is_debug);

    ManifestPtr full(js_app_manifest_alloc());
    ASSERT_TRUE(parse(full.get(), manifest_text(R"(, "description": "d", "author": "a", "debug": true)")));
    ASSERT_TRUE(js_app_manifest_get_info(full.get(), &info));
    EXPECT_STREQ(info.description, "d");
    EXPECT_STREQ(info.author, "a");
    EXPECT_TRUE(info.is_debug);
}

TEST_F(JsAppFormats, ManifestKeysAndTheirFailures) {
    // A required key that is absent or of the wrong type fails the manifest, but a description
    // given as a number does not. An unknown format version is only logged and the manifest is
    // accepted, with -5 reported as 0. The version part 4294967296 is 2^32, one more than 32
    // unsigned bits can hold.
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        const char* log; // a line expected in the log, or null
        // Cases that leave this out expect the default heap. The others show the conversion from
        // KiB: 512 becomes 512 * 1024 = 524288, and 2.9 is first cut to 2, giving 2048. The
        // accepted range ends at 512, since 0 and 513 are both refused.
        uint32_t heap_size = 131072;
    } cases[] = {
        {"heap_512", manifest_text(R"(, "heap_size_kib": 512)"), true, nullptr, 524288},
        {"heap_truncated", manifest_text(R"(, "heap_size_kib": 2.9)"), true, nullptr, 2048},
        {"heap_0", manifest_text(R"(, "heap_size_kib": 0)"), false,
         "JsAppManifest: Missing or invalid value: heap_size_kib"},
        {"heap_513", manifest_text(R"(, "heap_size_kib": 513)"), false,
         "JsAppManifest: Missing or invalid value: heap_size_kib"},
        {"heap_negative", manifest_text(R"(, "heap_size_kib": -1)"), false, nullptr},
        {"heap_huge", manifest_text(R"(, "heap_size_kib": 1e300)"), false, nullptr},
        {"heap_text", manifest_text(R"(, "heap_size_kib": "64")"), false, nullptr},
        {"format_2", R"({"format_version": 2, "id": "x", "name": "X", "version": "1.0.0", "api_version": "1.0.0"})",
         true, "JsAppManifest: Unknown format version: 2"},
        {"format_negative",
         R"({"format_version": -5, "id": "x", "name": "X", "version": "1.0.0", "api_version": "1.0.0"})", true,
         "JsAppManifest: Unknown format version: 0"},
        {"format_as_text",
         R"({"format_version": "1", "id": "x", "name": "X", "version": "1.0.0", "api_version": "1.0.0"})", false,
         "JsAppManifest: Missing or invalid value: format_version"},
        {"id_missing", R"({"format_version": 1, "name": "X", "version": "1.0.0", "api_version": "1.0.0"})", false,
         "JsAppManifest: Missing or invalid value: id"},
        {"id_invalid", manifest_text("", "\".hidden\""), false, "JsAppManifest: Invalid id value: .hidden"},
        {"id_trailing_dot", manifest_text("", "\"demo.\""), false, "JsAppManifest: Invalid id value: demo."},
        {"id_number", manifest_text("", "7"), false, "JsAppManifest: Missing or invalid value: id"},
        {"version_short", R"({"format_version": 1, "id": "x", "name": "X", "version": "1.0", "api_version": "1.0.0"})",
         false, "JsAppManifest: Invalid version value: 1.0"},
        {"version_too_big",
         R"({"format_version": 1, "id": "x", "name": "X", "version": "4294967296.0.0", "api_version": "1.0.0"})", false,
         nullptr},
        {"api_missing", R"({"format_version": 1, "id": "x", "name": "X", "version": "1.0.0"})", false,
         "JsAppManifest: Missing or invalid value: api_version"},
        {"description_number", manifest_text(R"(, "description": 5)"), true, nullptr},
        {"not_json", "{\"format_version\": 1,", false, "JsAppManifest: Failed to parse file manifest.json"},
        {"array", "[1, 2]", false, "JsAppManifest: Failed to parse file manifest.json"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture must exist before the parse to receive its messages. A new one for each case
        // keeps a line of an earlier case from satisfying a later check.
        sim_test::LogCapture log;
        ManifestPtr m(js_app_manifest_alloc());
        EXPECT_EQ(parse(m.get(), c.text), c.ok);
        JsAppManifestInfo info;
        // The info is available exactly when the parse succeeded, so a refused manifest cannot be
        // read by mistake.
        EXPECT_EQ(js_app_manifest_get_info(m.get(), &info), c.ok);
        // After a failure the info was never filled in and holds indeterminate values, so its heap
        // size is read only for accepted manifests.
        if(c.ok) {
            EXPECT_EQ(info.heap_size, c.heap_size);
        }
        if(c.log) {
            // The expected line only has to be among those captured; other lines do not fail the
            // case.
            EXPECT_THAT(log.lines(), Contains(c.log));
        }
    }
}

// ---- settings schema ----

struct SettingsDeleter {
    void operator()(JsAppSettings* s) const { js_app_settings_free(s); }
};
using SettingsPtr = std::unique_ptr<JsAppSettings, SettingsDeleter>;

// A refused schema comes back as an empty pointer, which is what the tests check. The bytes are
// copied without a terminator, so the parser has to keep to the size it is given. The copy is gone
// when this returns, so the settings must not point into it.
SettingsPtr parse_schema(const std::string& text) {
    std::vector<char> bytes(text.begin(), text.end());
    return SettingsPtr(js_app_settings_parse(bytes.data(), bytes.size()));
}

// The fields text goes inside the braces as it is, so callers join several fields with ", "
// themselves. The version here is the app's schema version; the format version is fixed at 1.
std::string schema(const std::string& fields, int version = 1) {
    return R"({"format_version": 1, "version": )" + std::to_string(version) + R"(, "fields": {)" + fields + "}}";
}

// With no extra keys the comma is left out too, so field("a", "slider", "") is still valid JSON
// and fails for its type alone.
std::string field(const std::string& id, const std::string& type, const std::string& keys) {
    return "\"" + id + R"(": {"label": "L", "type": ")" + type + "\"" + (keys.empty() ? "" : ", " + keys) + "}";
}

// Appended piece by piece: GCC 12 at -O3 warns falsely about overlap in a chain of string additions.
std::string group(const std::string& id, const std::string& fields) {
    // The fields text becomes the inside of this group's own object, so the result can be passed
    // on as a field of another group.
    std::string text = "\"";
    text += id;
    text += R"(": {"label": "G", "type": "group", "fields": {)";
    text += fields;
    text += "}}";
    return text;
}

std::string nested_groups(int depth) {
    std::string inner = field("leaf", "boolean", R"("default": true)");
    // The groups are built from the inside out. The leaf is wrapped in the highest number first
    // and g1 last, so g1 is the outermost and a depth of 5 gives the path g1.g2.g3.g4.g5.
    for(int i = depth; i >= 1; i--) {
        std::string id = "g";
        id += std::to_string(i);
        inner = group(id, inner);
    }
    return inner;
}

std::string enum_options(int count, bool duplicate = false) {
    std::string options;
    for(int i = 0; i < count; i++) {
        // With duplicate set, the second option repeats the first one's value: a count of 3 gives
        // v0, v0, v2. A count of 0 gives an empty list beside the default "v0", and the list's
        // length is then the fault reported.
        options += (i ? ", " : "") + std::string(R"({"value": "v)") + std::to_string(duplicate && i == 1 ? 0 : i) +
                   R"(", "label": "V"})";
    }
    return R"("default": "v0", "options": [)" + options + "]";
}

TEST_F(JsAppFormats, SettingsSchemaEdgeCases) {
    // Most limits are tried from both sides. Without a max_length a default of 64 characters
    // passes and 65 fails, while a stated max_length may go up to 255. An enum takes 32 options
    // and not 33 or 0, and groups nest 4 deep and not 5. Ids have to differ only within one level,
    // so two groups may each hold an "a". An automatic position takes a name but no coordinates.
    struct Case {
        const char* name;
        std::string text;
        // A message names its field by the path of ids from the root, joined with dots, so the
        // integer n inside h inside g is reported as 'g.h.n'. Faults in the root keys have no
        // field to name.
        const char* error; // the logged line, or null for a valid schema
    } cases[] = {
        {"fields_empty", R"({"format_version": 1, "version": 1, "fields": {}})",
         "JsAppSettings: Root key 'fields' must not be empty"},
        {"format_2", R"({"format_version": 2, "version": 1, "fields": {"a": {}}})",
         "JsAppSettings: Unsupported format version: expected 1, got 2"},
        {"format_missing", R"({"version": 1, "fields": {"a": {}}})",
         "JsAppSettings: Root key 'format_version' is missing or is not a number"},
        {"version_0", schema(field("a", "boolean", R"("default": true)"), 0),
         "JsAppSettings: Root key 'version' must be a positive number"},
        {"fields_array", R"({"format_version": 1, "version": 1, "fields": []})",
         "JsAppSettings: Root key 'fields' is missing or is not an object"},
        {"not_json", "{", "JsAppSettings: Malformed JSON or root item is not an object"},
        {"ids_valid",
         schema(field("volume", "boolean", R"("default": true)") + ", " +
                field("level_2", "boolean", R"("default": true)")),
         nullptr},
        {"id_upper", schema(field("Volume", "boolean", R"("default": true)")),
         "JsAppSettings: Field 'Volume': invalid id format"},
        {"id_digit", schema(field("2nd", "boolean", R"("default": true)")),
         "JsAppSettings: Field '2nd': invalid id format"},
        {"id_dash", schema(field("a-b", "boolean", R"("default": true)")),
         "JsAppSettings: Field 'a-b': invalid id format"},
        {"id_duplicate",
         schema(field("a", "boolean", R"("default": true)") + ", " + field("a", "boolean", R"("default": false)")),
         "JsAppSettings: Field 'a': duplicate id on the same level"},
        {"id_in_two_groups",
         schema(group("g", field("a", "boolean", R"("default": true)")) + ", " +
                group("h", field("a", "boolean", R"("default": true)"))),
         nullptr},
        {"label_missing", schema(R"("a": {"type": "boolean", "default": true})"),
         "JsAppSettings: Field 'a': key 'label' is missing"},
        {"type_unknown", schema(field("a", "slider", "")), "JsAppSettings: Field 'a': unknown type 'slider'"},
        {"description_number", schema(R"("a": {"label": "L", "description": 3, "type": "boolean", "default": true})"),
         "JsAppSettings: Field 'a': key 'description' has type number (string was expected)"},
        {"node_not_object", schema(R"("a": 5)"),
         "JsAppSettings: Field 'a': node has type number (object was expected)"},
        {"bool_default_text", schema(field("a", "boolean", R"("default": "yes")")),
         "JsAppSettings: Field 'a': key 'default' has type string (boolean was expected)"},
        {"int_min_over_max", schema(field("n", "integer", R"("default": 3, "min": 5, "max": 1)")),
         "JsAppSettings: Field 'n': 'min' is greater than 'max'"},
        {"int_step_0", schema(field("n", "integer", R"("default": 3, "step": 0)")),
         "JsAppSettings: Field 'n': key 'step' must be a non-zero integer"},
        {"int_step_negative", schema(field("n", "integer", R"("default": 3, "step": -2)")),
         "JsAppSettings: Field 'n': key 'step' must be a non-negative integer"},
        {"int_default_over_max", schema(field("n", "integer", R"("default": 10, "max": 9)")),
         "JsAppSettings: Field 'n': default is out of bounds"},
        {"int_min_text", schema(field("n", "integer", R"("default": 1, "min": "0")")),
         "JsAppSettings: Field 'n': key 'min' has type string (number was expected)"},
        {"string_max_256", schema(field("s", "string", R"("default": "", "max_length": 256)")),
         "JsAppSettings: Field 's': 'max_length' is greater than 255"},
        {"string_65_without_max", schema(field("s", "string", "\"default\": \"" + std::string(65, 'x') + "\"")),
         "JsAppSettings: Field 's': default length is out of bounds"},
        {"string_64_without_max", schema(field("s", "string", "\"default\": \"" + std::string(64, 'x') + "\"")),
         nullptr},
        {"string_min_over_max", schema(field("s", "string", R"("default": "", "min_length": 3, "max_length": 2)")),
         "JsAppSettings: Field 's': 'min_length' is greater than 'max_length'"},
        {"string_min_negative", schema(field("s", "string", R"("default": "", "min_length": -1)")),
         "JsAppSettings: Field 's': key 'min_length' must be a non-negative integer"},
        {"string_too_short", schema(field("s", "string", R"("default": "a", "min_length": 2)")),
         "JsAppSettings: Field 's': default length is out of bounds"},
        {"enum_32", schema(field("e", "enum", enum_options(32))), nullptr},
        {"enum_33", schema(field("e", "enum", enum_options(33))),
         "JsAppSettings: Field 'e': key 'options' must contain between 1 and 32 items"},
        {"enum_0", schema(field("e", "enum", enum_options(0))),
         "JsAppSettings: Field 'e': key 'options' must contain between 1 and 32 items"},
        {"enum_duplicate", schema(field("e", "enum", enum_options(3, true))),
         "JsAppSettings: Field 'e': duplicate enum option value 'v0'"},
        {"enum_default_absent",
         schema(field("e", "enum", R"("default": "x", "options": [{"value": "a", "label": "A"}])")),
         "JsAppSettings: Field 'e': default 'x' is not among the options"},
        {"enum_option_label_missing", schema(field("e", "enum", R"("default": "a", "options": [{"value": "a"}])")),
         "JsAppSettings: Field 'e': key 'label' is missing"},
        {"enum_option_not_object", schema(field("e", "enum", R"("default": "a", "options": ["a"])")),
         "JsAppSettings: Field 'e': key 'options' has an item of type string (object was expected)"},
        {"color_short", schema(field("c", "color", R"("default": "#FFF")")),
         "JsAppSettings: Field 'c': default must be a '#RRGGBB' or '#RRGGBBAA' color"},
        {"color_alpha", schema(field("c", "color", R"("default": "#ff000080")")), nullptr},
        {"time_0730", schema(field("t", "time", R"("default": "07:30")")), nullptr},
        {"time_235959", schema(field("t", "time", R"("default": "23:59:59")")), nullptr},
        {"time_2400", schema(field("t", "time", R"("default": "24:00")")),
         "JsAppSettings: Field 't': default must be a 'HH:MM' or 'HH:MM:SS' time"},
        {"time_730", schema(field("t", "time", R"("default": "7:30")")),
         "JsAppSettings: Field 't': default must be a 'HH:MM' or 'HH:MM:SS' time"},
        {"time_07305", schema(field("t", "time", R"("default": "07:30:5")")),
         "JsAppSettings: Field 't': default must be a 'HH:MM' or 'HH:MM:SS' time"},
        {"time_dash", schema(field("t", "time", R"("default": "07-30")")),
         "JsAppSettings: Field 't': default must be a 'HH:MM' or 'HH:MM:SS' time"},
        {"geo_auto_named", schema(field("g", "geolocation", R"("default": {"mode": "auto", "name": "Here"})")),
         nullptr},
        {"geo_auto_with_lat",
         schema(field("g", "geolocation", R"("default": {"mode": "auto", "name": "Here", "lat": 1})")),
         "JsAppSettings: Field 'g': invalid default value"},
        {"geo_fixed_lat_91",
         schema(field("g", "geolocation", R"("default": {"mode": "fixed", "name": "X", "lat": 91, "lon": 0})")),
         "JsAppSettings: Field 'g': invalid default value"},
        {"geo_fixed_edges",
         schema(field("g", "geolocation", R"("default": {"mode": "fixed", "name": "X", "lat": 90, "lon": -180})")),
         nullptr},
        {"geo_fixed_huge",
         schema(field("g", "geolocation", R"("default": {"mode": "fixed", "name": "X", "lat": 1e300, "lon": 0})")),
         "JsAppSettings: Field 'g': invalid default value"},
        {"geo_mode", schema(field("g", "geolocation", R"("default": {"mode": "gps", "name": "X"})")),
         "JsAppSettings: Field 'g': key 'mode' must be 'auto' or 'fixed', got 'gps'"},
        {"geo_name_empty", schema(field("g", "geolocation", R"("default": {"mode": "auto", "name": ""})")),
         "JsAppSettings: Field 'g': key 'name' must be between 1 and 128 characters"},
        {"geo_name_missing", schema(field("g", "geolocation", R"("default": {"mode": "auto"})")),
         "JsAppSettings: Field 'g': key 'name' is missing"},
        {"group_empty", schema(group("g", "")), "JsAppSettings: Field 'g': group has no fields"},
        {"group_inner_error_path", schema(group("g", group("h", field("n", "integer", R"("default": 1, "step": 0)")))),
         "JsAppSettings: Field 'g.h.n': key 'step' must be a non-zero integer"},
        {"groups_4_deep", schema(nested_groups(4)), nullptr},
        {"groups_5_deep", schema(nested_groups(5)),
         "JsAppSettings: Field 'g1.g2.g3.g4.g5': maximum group nesting depth (4) reached"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_test::LogCapture log;
        SettingsPtr settings = parse_schema(c.text);
        // The cases hold no separate flag: a null error means that a schema object must be
        // returned, and a text means that none may be.
        EXPECT_EQ(settings != nullptr, c.error == nullptr);
        if(c.error) {
            // The whole list of error lines is compared, so a refused schema must log this line
            // and no second one. The parser therefore has to stop at the first fault, without an
            // outer group adding a message of its own.
            EXPECT_EQ(log.lines('E'), std::vector<std::string>{c.error});
        }
    }
}

TEST_F(JsAppFormats, SettingsSchemaNodesKeepTheirDefaultsAndLimits) {
    // The checks below reach the nodes by index, so the order of the fields here matters: a field
    // put in the middle would shift all the numbers after it. The final 7 is the schema version.
    SettingsPtr s = parse_schema(
        schema(field("flag", "boolean", R"("default": true)") + ", " +
                   field("n", "integer", R"("default": -3, "min": -5, "step": 2.9)") + ", " +
                   field("s", "string", R"("default": "hi", "sensitive": true, "max_length": 255)") + ", " +
                   field("e", "enum",
                         R"("default": "b", "options": [{"value": "a", "label": "A"}, {"value": "b", "label": "B"}])") +
                   ", " + field("c", "color", R"("default": "#ff0000")") + ", " +
                   field("t", "time", R"("default": "23:59:59")") + ", " +
                   field("g", "geolocation",
                         R"("default": {"mode": "fixed", "name": "Berlin", "lat": 52.52, "lon": 13.405})") +
                   ", " + group("grp", field("inner", "boolean", R"("default": false)")),
               7));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->version, 7);
    // Only the top level is counted. The boolean inside grp belongs to that group's own nodes.
    ASSERT_EQ(s->nodes_count, 8u);
    const JsAppSettingsNode* n = s->nodes;
    EXPECT_STREQ(n[0].id, "flag");
    EXPECT_STREQ(n[0].label, "L");
    // A missing description is null in a settings node, unlike the manifest's, which reads as an
    // empty string.
    EXPECT_EQ(n[0].description, nullptr);
    EXPECT_TRUE(n[0].data.boolean.default_value);
    EXPECT_EQ(n[1].data.integer.default_value, -3);
    EXPECT_EQ(n[1].data.integer.min_value, -5);
    // With only 'min' given, the upper bound is the largest value the 32-bit integer can take.
    EXPECT_EQ(n[1].data.integer.max_value, INT32_MAX);
    // The fraction is cut off, not rounded, so 2.9 becomes 2.
    EXPECT_EQ(n[1].data.integer.value_step, 2u);
    EXPECT_STREQ(n[2].data.string.default_value, "hi");
    EXPECT_TRUE(n[2].data.string.is_sensitive);
    // The buffer has room for the terminator as well: 255 characters and one byte make 256.
    EXPECT_EQ(js_app_settings_node_value_size(&n[2]), 256u);
    // An enum's default is kept as a position in the options, not as text: "b" is the second
    // option, so 1.
    EXPECT_EQ(n[3].data.enumeration.default_index, 1);
    EXPECT_STREQ(n[3].data.enumeration.options[1].label, "B");
    EXPECT_EQ(n[4].data.color.default_value.r, 255);
    // A color written with six digits is opaque, so the missing alpha reads as 255.
    EXPECT_EQ(n[4].data.color.default_value.a, 255);
    // Whether seconds were written is kept apart from their value, so that a time can be printed
    // in the form it was given in.
    EXPECT_TRUE(n[5].data.time.default_value.has_seconds);
    EXPECT_EQ(n[5].data.time.default_value.time.second, 59);
    EXPECT_STREQ(n[6].data.geo.default_value.name, "Berlin");
    // The coordinates are stored as float, so the comparison is made with a float and allows for
    // its rounding.
    EXPECT_FLOAT_EQ(n[6].data.geo.default_value.latitude, 52.52f);
    // The type is asserted first because the next lines read the data that belongs to a group.
    ASSERT_EQ(n[7].type, JsAppSettingsNodeTypeGroup);
    EXPECT_STREQ(n[7].data.group.nodes[0].id, "inner");
    // Slots: each field from a multiple of 8 of its group.
    EXPECT_EQ(js_app_settings_node_value_size(&n[7]), 8u);
    // A value's own size is not rounded up to its slot: 140 is no multiple of 8.
    EXPECT_EQ(js_app_settings_node_value_size(&n[6]), 140u);
}

TEST_F(JsAppFormats, SettingsSchemaValueValidityByType) {
    SettingsPtr s = parse_schema(
        schema(field("n", "integer", R"("default": 0, "min": -1, "max": 1, "step": 5)") + ", " +
               field("s", "string", R"("default": "ab", "min_length": 1, "max_length": 3)") + ", " +
               field("e", "enum",
                     R"("default": "a", "options": [{"value": "a", "label": "A"}, {"value": "b", "label": "B"}])") +
               ", " + field("t", "time", R"("default": "07:30")") + ", " +
               field("g", "geolocation", R"("default": {"mode": "auto", "name": "X"})")));
    ASSERT_TRUE(s);
    const JsAppSettingsNode* n = s->nodes;
    // The function takes an untyped pointer, so the caller must pass what the node's type expects:
    // an int32_t for an integer, characters for a string, an int32_t position for an enum, and the
    // matching struct for a time or a geolocation.
    for(int32_t v : {-1, 0, 1}) EXPECT_TRUE(js_app_settings_validate_value(&n[0], &v)) << v; // step not enforced
    for(int32_t v : {-2, 2}) EXPECT_FALSE(js_app_settings_validate_value(&n[0], &v)) << v;
    // The length must lie between 1 and 3, both included: "abc" is the longest accepted value, the
    // empty string is too short and "abcd" is one too long.
    EXPECT_TRUE(js_app_settings_validate_value(&n[1], "abc"));
    EXPECT_FALSE(js_app_settings_validate_value(&n[1], ""));
    EXPECT_FALSE(js_app_settings_validate_value(&n[1], "abcd"));
    for(int32_t v : {0, 1}) EXPECT_TRUE(js_app_settings_validate_value(&n[2], &v));
    // The value is a position among two options, so 0 and 1 are the whole range and a negative one
    // is refused as well.
    for(int32_t v : {-1, 2}) EXPECT_FALSE(js_app_settings_validate_value(&n[2], &v));
    // The minute 60 is the only fault in the second value; its flag says that it has no seconds.
    JsAppSettingsTimeValue late{{23, 59, 59}, true}, bad{{7, 60, 0}, false};
    EXPECT_TRUE(js_app_settings_validate_value(&n[3], &late));
    EXPECT_FALSE(js_app_settings_validate_value(&n[3], &bad));
    // NAN marks a coordinate that is not set. Automatic mode needs both unset, so a latitude of 1
    // beside an unset longitude fails. Fixed mode needs both set, up to 90 and 180 degrees in
    // either direction with the limits included. The name may not be empty in either mode, and a
    // mode outside the enum is refused.
    struct GeoCase {
        JsAppSettingsGeoMode mode;
        const char* name;
        float lat, lon;
        bool valid;
    } geo_cases[] = {
        {JsAppSettingsGeoModeAuto, "X", NAN, NAN, true}, {JsAppSettingsGeoModeAuto, "X", 1, NAN, false},
        {JsAppSettingsGeoModeAuto, "", NAN, NAN, false}, {JsAppSettingsGeoModeFixed, "X", 90, -180, true},
        {JsAppSettingsGeoModeFixed, "X", NAN, 0, false}, {JsAppSettingsGeoModeFixed, "X", 0, 180.5f, false},
        {JsAppSettingsGeoMode(2), "X", NAN, NAN, false},
    };
    for(const GeoCase& c : geo_cases) {
        // The value is cleared first, so the bytes of the name behind the copied text are zero and
        // not left over from the stack.
        JsAppSettingsGeoValue value{};
        value.mode = c.mode;
        std::strcpy(value.name, c.name);
        value.latitude = c.lat;
        value.longitude = c.lon;
        EXPECT_EQ(js_app_settings_validate_value(&n[4], &value), c.valid) << c.name << " " << c.lat << " " << c.lon;
    }
}

TEST_F(JsAppFormats, SettingTypesTextForms) {
    // One string takes every formatted text. Each result is compared as a whole, so the format
    // functions have to replace the contents and not append to them. Only EXPECT checks are used
    // in this test, so none of them returns before the string is freed at the end.
    TekoString* out = teko_string_alloc();
    // Formatting gives capital digits and drops an alpha of FF, so "#ff0000ff" comes back as
    // "#FF0000" while an alpha of 80 is kept. A color without its '#' is refused.
    struct ColorCase {
        const char* text;
        bool ok;
        const char* formatted;
    } colors[] = {
        {"#FF000080", true, "#FF000080"}, {"#ff0000", true, "#FF0000"}, {"#ff0000ff", true, "#FF0000"},
        {"#FF00", false, nullptr},        {"FF0000", false, nullptr},   {"#GG0000", false, nullptr},
    };
    for(const ColorCase& c : colors) {
        Color color{};
        EXPECT_EQ(js_app_settings_color_parse(c.text, &color), c.ok) << c.text;
        // A refused text has no formatted form to compare, and its expected text is null.
        if(!c.ok) continue;
        js_app_settings_color_format(color, out);
        EXPECT_STREQ(teko_string_get_cstr(out), c.formatted);
    }
    // Every accepted time must come back exactly as written, so "07:30" gains no seconds and
    // "00:00:00" keeps its zeros. Each part needs two digits, and 60 seconds are refused.
    struct TimeCase {
        const char* text;
        bool ok;
    } times[] = {{"07:30", true},    {"00:00:00", true}, {"23:59:59", true}, {"24:00", false},   {"7:30", false},
                 {"07:30:5", false}, {"07-30", false},   {"07:3a", false},   {"07:30:60", false}};
    for(const TimeCase& c : times) {
        JsAppSettingsTimeValue value{};
        EXPECT_EQ(js_app_settings_time_parse(c.text, &value), c.ok) << c.text;
        if(!c.ok) continue;
        js_app_settings_time_format(&value, out);
        EXPECT_STREQ(teko_string_get_cstr(out), c.text);
    }
    JsAppSettingsGeoMode mode;
    EXPECT_TRUE(js_app_settings_geo_mode_parse("fixed", &mode));
    EXPECT_EQ(mode, JsAppSettingsGeoModeFixed);
    // Mode names are matched with their letter case, unlike app ids.
    EXPECT_FALSE(js_app_settings_geo_mode_parse("Auto", &mode));
    EXPECT_STREQ(js_app_settings_geo_mode_format(JsAppSettingsGeoModeAuto), "auto");
    // A mode outside the enum still gives a printable text and not null.
    EXPECT_STREQ(js_app_settings_geo_mode_format(JsAppSettingsGeoMode(9)), "unknown");
    teko_string_free(out);
}

} // namespace
