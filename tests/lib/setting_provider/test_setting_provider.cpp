/*
 * Drives the setting provider with one tree of descriptors that covers each node type and checks
 * the loaded values, the warnings and the number of file writes. The descriptors point into plain
 * structs by offset, and the expected values are written out by hand in defaults() and stored(),
 * which have to change together with the tree. A file held in memory stands under the provider, so
 * a test can preset its content, make writes fail and read back what was written. The
 * parameterised tables each change one thing in an otherwise valid document or value, so a failure
 * points at one rule. Migrations reuse the same load and save calls from inside a running load.
 */
#include "setting_provider_i.h"

#include <log_capture.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// ---- A settings structure with every node type ----

enum Mode : uint8_t { ModeOff, ModeLow, ModeHigh };
struct Point {
    int x;
    int y;
};
struct Inner {
    int a;
    bool on;
};
// A plain struct, not a C++ union: port and ssid have their own storage, and kind says which of
// the two counts. The other one may hold anything.
struct Link {
    uint8_t kind; // 0 wired (port), 1 wireless (ssid)
    int port;
    char ssid[8];
};
struct Settings {
    bool flag;
    int count;
    float level;
    char name[8];
    uint16_t code; // custom: four hex digits
    Mode mode;
    Link link;
    Inner inner;
    Point point; // raw
};

// Both ends are allowed, so the tables use 101 and -1 to fall just outside.
bool count_valid(const SettingProviderSetting*, int v) {
    return v >= 0 && v <= 100;
}
// Both comparisons are false for NaN, so NaN is rejected too.
bool level_valid(const SettingProviderSetting*, float v) {
    return v >= 0.f && v <= 1.f;
}
bool name_valid(const SettingProviderSetting*, const char* v) {
    return std::strchr(v, '!') == nullptr;
}
bool code_serialize(const SettingProviderSetting*, const void* field, TekoString* out) {
    // The zero padding keeps the text at four digits even for small codes, as code_deserialize
    // insists on that length: 0x1234 becomes "1234" and 0x002A becomes "002a".
    teko_string_printf(out, "%04x", unsigned(*static_cast<const uint16_t*>(field)));
    return true;
}
// Writes the field only after all checks have passed, so a rejected text leaves it as it was.
bool code_deserialize(const SettingProviderSetting*, const char* text, void* field) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 16);
    // For "12z4" strtoul stops at the z, so *end is not the terminator and the text is rejected.
    // Four hex digits cannot exceed 0xFFFF, but strtoul also takes a sign: "-001" wraps to a huge
    // value, which the range check catches.
    if(std::strlen(text) != 4 || *end || v > 0xFFFF) return false;
    *static_cast<uint16_t*>(field) = uint16_t(v);
    return true;
}
bool point_serialize(const SettingProviderSetting*, const void* field, cJSON* object) {
    const auto* p = static_cast<const Point*>(field);
    cJSON_AddNumberToObject(object, "x", p->x);
    cJSON_AddNumberToObject(object, "y", p->y);
    return true;
}
bool point_deserialize(const SettingProviderSetting*, const cJSON* item, void* field) {
    const cJSON* x = cJSON_GetObjectItemCaseSensitive(item, "x");
    const cJSON* y = cJSON_GetObjectItemCaseSensitive(item, "y");
    // cJSON_IsNumber returns false for a null item, so a missing member and one of the wrong type
    // are both caught here, before the field is touched.
    if(!cJSON_IsNumber(x) || !cJSON_IsNumber(y)) return false;
    *static_cast<Point*>(field) = {x->valueint, y->valueint};
    return true;
}
bool inner_valid(const SettingProviderSetting*, const void* value) {
    // a above 50 only while on
    const auto* inner = static_cast<const Inner*>(value);
    // This rule needs both fields at once, so no single field's check can express it: {70, true}
    // passes, {70, false} fails, and {50, false} is still fine.
    return inner->on || inner->a <= 50;
}

const uint16_t code_default = 0xBEEF;
const Mode mode_default = ModeLow;
// The position in the map is the stored enum value. "low" stands at 1 and again at 3, so turning
// the name back into a number is ambiguous on purpose; LoadEdgeValues expects 1.
const char* const mode_map[] = {"off", "low", "high", "low"};
const Point point_default = {3, 4};
const uint8_t kind_default = 0;
const char* const kind_map[] = {"wired", "wireless"};

const SettingProviderBoolInterface flag_if = {nullptr, false};
const SettingProviderIntInterface count_if = {count_valid, 10};
const SettingProviderFloatInterface level_if = {level_valid, 0.5f};
// The size counts the terminator: "seven7x" with seven characters fits into eight bytes, while
// "eightchr" with eight does not.
const SettingProviderStringInterface name_if = {name_valid, "dev", sizeof(Settings::name)};
const SettingProviderCustomInterface code_if = {nullptr, code_serialize, code_deserialize,
                                                nullptr, &code_default,  sizeof(uint16_t)};
// The count of 4 has to match mode_map, duplicate included; 4 is therefore the first value that
// cannot be saved. Mode takes one byte because its underlying type is uint8_t, and the size passed
// here follows it.
const SettingProviderEnumInterface mode_if = {mode_map, 4, sizeof(Mode), &mode_default};
const SettingProviderIntInterface port_if = {nullptr, 80};
const SettingProviderStringInterface ssid_if = {nullptr, "home", sizeof(Link::ssid)};
const SettingProviderEnumInterface kind_if = {kind_map, 2, sizeof(uint8_t), &kind_default};
// Offsets in this node and in the branches count from the start of Link, not of Settings. That
// lets the same union description be placed in another parent struct.
const SettingProviderSetting kind_node = {"kind", &kind_if, nullptr, offsetof(Link, kind),
                                          SettingProviderSettingTypeEnum};
// The branches are picked by the value of kind, so their order has to follow kind_map: 0 is wired
// with port, 1 is wireless with ssid.
const SettingProviderSetting link_inner[] = {
    {"port", &port_if, nullptr, offsetof(Link, port), SettingProviderSettingTypeInt},
    {"ssid", &ssid_if, nullptr, offsetof(Link, ssid), SettingProviderSettingTypeString},
};
const SettingProviderUnionInterface link_if = {&kind_node, link_inner};
const SettingProviderIntInterface a_if = {nullptr, 1};
// The callback and the plain default disagree so that a test can tell them apart. The expected
// default of this field is false, so the callback's answer wins.
const SettingProviderBoolInterface on_if = {[] { return false; }, true};
const SettingProviderSetting inner_nodes[] = {
    {"a", &a_if, nullptr, offsetof(Inner, a), SettingProviderSettingTypeInt},
    {"on", &on_if, nullptr, offsetof(Inner, on), SettingProviderSettingTypeBool},
};
// The validator judges the struct as a whole, on top of what the field nodes check.
const SettingProviderStructInterface inner_if = {inner_valid, inner_nodes, 2};
const SettingProviderRawInterface point_if = {nullptr, point_serialize, point_deserialize, &point_default,
                                              sizeof(Point)};

// The order has no bearing on the offsets, but the number of entries has to agree with the count
// given in settings_if.
const SettingProviderSetting settings_nodes[] = {
    {"flag", &flag_if, nullptr, offsetof(Settings, flag), SettingProviderSettingTypeBool},
    {"count", &count_if, nullptr, offsetof(Settings, count), SettingProviderSettingTypeInt},
    {"level", &level_if, nullptr, offsetof(Settings, level), SettingProviderSettingTypeFloat},
    {"name", &name_if, nullptr, offsetof(Settings, name), SettingProviderSettingTypeString},
    {"code", &code_if, nullptr, offsetof(Settings, code), SettingProviderSettingTypeCustom},
    {"mode", &mode_if, nullptr, offsetof(Settings, mode), SettingProviderSettingTypeEnum},
    {"link", &link_if, nullptr, offsetof(Settings, link), SettingProviderSettingTypeUnion},
    {"inner", &inner_if, nullptr, offsetof(Settings, inner), SettingProviderSettingTypeStruct},
    {"point", &point_if, nullptr, offsetof(Settings, point), SettingProviderSettingTypeRaw},
};
const SettingProviderStructInterface settings_if = {nullptr, settings_nodes, 9};
// The root has no key and offset 0, because its fields go straight into the "values" object and
// start at the address of the struct passed in.
const SettingProviderSetting settings_root = {nullptr, &settings_if, nullptr, 0, SettingProviderSettingTypeStruct};

// Defaults of every field.
Settings defaults() {
    // Repeats by hand the defaults given in the descriptors, so a change there needs the same
    // change here. ssid stays empty because the default kind selects port.
    Settings s{};
    s.flag = false; // from the callback, not the plain default
    s.count = 10;
    s.level = 0.5f;
    std::strcpy(s.name, "dev");
    s.code = 0xBEEF;
    s.mode = ModeLow;
    s.link.kind = 0;
    s.link.port = 80;
    s.inner = {1, false};
    s.point = {3, 4};
    return s;
}

// A valid stored document whose every value differs from the defaults.
Settings stored() {
    Settings s{};
    s.flag = true;
    s.count = 42;
    s.level = 0.25f;
    std::strcpy(s.name, "desk");
    s.code = 0x1234;
    s.mode = ModeHigh;
    s.link.kind = 1;
    std::strcpy(s.link.ssid, "cafe");
    // 70 is only valid because on is true. This lets the table break the struct rule by changing
    // on alone.
    s.inner = {70, true};
    s.point = {-1, 9};
    return s;
}
// The JSON form of stored(); the two have to be kept equal. It is only the inner object, and
// document() adds the version around it.
const char* stored_values = R"({"flag": true, "count": 42, "level": 0.25, "name": "desk", "code": "1234",
    "mode": "high", "link": {"kind": "wireless", "ssid": "cafe"}, "inner": {"a": 70, "on": true},
    "point": {"x": -1, "y": 9}})";

std::string document(int version, const std::string& values) {
    // values is pasted in as it is, so it has to be JSON text already. document(1, "{}") gives
    // {"version": 1, "values": {}}.
    return "{\"version\": " + std::to_string(version) + ", \"values\": " + values + "}";
}

// Compares field by field, as memcmp would also see padding, bytes behind a string's terminator
// and the branch of Link that is not selected. Exact float comparison works here because 0.25 and
// 0.5 have exact binary forms.
bool same(const Settings& a, const Settings& b) {
    return a.flag == b.flag && a.count == b.count && a.level == b.level && std::strcmp(a.name, b.name) == 0 &&
           a.code == b.code && a.mode == b.mode && a.link.kind == b.link.kind &&
           (a.link.kind == 0 ? a.link.port == b.link.port : std::strcmp(a.link.ssid, b.link.ssid) == 0) &&
           a.inner.a == b.inner.a && a.inner.on == b.inner.on && a.point.x == b.point.x && a.point.y == b.point.y;
}

// ---- The file under the provider, held in memory ----

struct MemoryFile {
    // No value means that the file does not exist, which is different from an empty file.
    std::optional<std::string> content;
    // Counts attempts, failed ones included, so zero proves that the provider did not even try to
    // write.
    int writes = 0;
    bool fail_write = false;
};

cJSON* memory_read(SettingProvider* provider);
bool memory_write(SettingProvider* provider, const char* text, size_t size);
const SettingProviderFileOps memory_ops = {memory_read, memory_write};

// Deriving from SettingProvider lets the file callbacks, which only receive the base pointer, get
// back to the file. The cast is unchecked, so memory_ops may only be used with a TestProvider.
struct TestProvider : SettingProvider {
    MemoryFile file;
};

cJSON* memory_read(SettingProvider* provider) {
    MemoryFile& file = static_cast<TestProvider*>(provider)->file;
    // A missing file and text that does not parse both come back as null, so the provider sees no
    // difference between them.
    if(!file.content) return nullptr;
    return cJSON_ParseWithLength(file.content->data(), file.content->size());
}

bool memory_write(SettingProvider* provider, const char* text, size_t size) {
    MemoryFile& file = static_cast<TestProvider*>(provider)->file;
    // Counted before the failure switch is looked at. A failed write leaves the old content in
    // place.
    file.writes++;
    if(file.fail_write) return false;
    file.content = std::string(text, size);
    return true;
}

// The caller owns the tree and has to pass it to cJSON_Delete or hand it over to another tree.
cJSON* parse(const std::string& text) {
    return cJSON_Parse(text.c_str());
}

class SettingProviderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        teko_log_init();
        // Trace has to be switched on because some tests look for debug and trace lines, not only
        // warnings.
        teko_log_set_level(TekoLogLevelTrace);
    }

    void make(int version, const SettingProviderMigration* migrations = nullptr, size_t count = 0) {
        // Replaces the whole object, so file content and write count are gone as well. A test that
        // calls this again has to set the file afterwards.
        provider_ = TestProvider{};
        setting_provider_internal_init(&provider_, version, migrations, count, &memory_ops);
    }
    void SetUp() override { make(1); }
    // Runs for the derived parameterised fixtures too, so failed loads, rejected saves and broken
    // migrations are all checked for a document left behind.
    void TearDown() override { EXPECT_EQ(provider_.json_root, nullptr) << "a document outlived its operation"; }

    // The level letter is dropped when a level is asked for, so expected texts start with the tag.
    // The lines add up over all operations of one test until log_ is cleared.
    std::vector<std::string> warnings() const { return log_.lines('W'); }

    TestProvider provider_{};
    // Created anew for each test, after SetUpTestSuite has set up the log, so no lines carry over
    // from one test to the next.
    sim_test::LogCapture log_;
};

// ---- Per-type fallback: one bad member among valid ones ----

struct FieldCase {
    // Becomes part of the test name, so it has to be unique in the table and may hold only
    // letters, digits and underscores.
    const char* label;
    const char* member; // replaced in the stored document
    const char* bad; // its new JSON text, or null to remove it
    const char* warning;
    void (*expect)(Settings& s); // applies the field's default to the stored values
};

const FieldCase field_cases[] = {
    {"bool_as_string", "flag", R"("true")", "SettingProvider: Failed to load \"flag\" as bool.",
     [](Settings& s) { s.flag = false; }},
    {"int_missing", "count", nullptr, "SettingProvider: Failed to load \"count\" as int.",
     [](Settings& s) { s.count = 10; }},
    {"int_invalid", "count", "101", "SettingProvider: Invalid \"count\" int value: \"101\".",
     [](Settings& s) { s.count = 10; }},
    {"float_as_bool", "level", "false", "SettingProvider: Failed to load \"level\" as float.",
     [](Settings& s) { s.level = 0.5f; }},
    {"float_invalid", "level", "1.5", "SettingProvider: Invalid \"level\" float value: \"1.50\".",
     [](Settings& s) { s.level = 0.5f; }},
    {"string_as_number", "name", "7", "SettingProvider: Failed to load \"name\" as string.",
     [](Settings& s) { std::strcpy(s.name, "dev"); }},
    {"string_too_long", "name", R"("eightchr")", "SettingProvider: Invalid \"name\" string value: \"eightchr\".",
     [](Settings& s) { std::strcpy(s.name, "dev"); }},
    {"string_rejected", "name", R"("hi!")", "SettingProvider: Invalid \"name\" string value: \"hi!\".",
     [](Settings& s) { std::strcpy(s.name, "dev"); }},
    {"custom_as_number", "code", "4660", "SettingProvider: Failed to load \"code\" as custom.",
     [](Settings& s) { s.code = 0xBEEF; }},
    {"custom_unparsable", "code", R"("12z4")", "SettingProvider: Invalid \"code\" custom value.",
     [](Settings& s) { s.code = 0xBEEF; }},
    {"enum_unknown", "mode", R"("max")", "SettingProvider: Invalid \"mode\" enum value: \"max\".",
     [](Settings& s) { s.mode = ModeLow; }},
    {"enum_as_number", "mode", "2", "SettingProvider: Failed to load \"mode\" as enum.",
     [](Settings& s) { s.mode = ModeLow; }},
    {"union_as_array", "link", "[]", "SettingProvider: Failed to load \"link\" as union.",
     [](Settings& s) {
         // With no readable tag there is no branch to choose, so the whole union goes back to the
         // default kind and that kind's default port.
         s.link = Link{0, 80, {}};
     }},
    {"union_bad_tag", "link", R"({"kind": "radio", "ssid": "x"})",
     "SettingProvider: Invalid \"kind\" enum value: \"radio\".",
     [](Settings& s) {
         // The ssid in the document is ignored, because an unknown tag gives it no meaning.
         s.link = Link{0, 80, {}};
     }},
    // Only the selected branch falls back; the tag is kept.
    {"union_bad_inner", "link", R"({"kind": "wireless", "ssid": 5})",
     "SettingProvider: Failed to load \"ssid\" as string.", [](Settings& s) { std::strcpy(s.link.ssid, "home"); }},
    {"struct_as_string", "inner", R"("x")", "SettingProvider: Failed to load \"inner\" as struct.",
     [](Settings& s) {
         s.inner = {1, false};
     }},
    // One bad inner field: only it falls back.
    {"struct_inner_field", "inner", R"({"a": 70, "on": "yes"})", "SettingProvider: Failed to load \"on\" as bool.",
     [](Settings& s) {
         s.inner.on = false;
         // a loads as 70, but once on has fallen back to false the pair {70, false} breaks
         // inner_valid. The struct then takes its defaults, so a ends at 1.
         s.inner.a = 1;
     }},
    {"struct_rejected", "inner", R"({"a": 70, "on": false})", "SettingProvider: Invalid \"inner\" struct value.",
     [](Settings& s) {
         // Both members have the right type and load on their own; it is the combination that is
         // refused.
         s.inner = {1, false};
     }},
    {"raw_missing", "point", nullptr, "SettingProvider: Failed to load \"point\" as raw.",
     [](Settings& s) {
         s.point = {3, 4};
     }},
    {"raw_rejected", "point", R"({"x": 1})", "SettingProvider: Invalid \"point\" raw value.",
     [](Settings& s) {
         // point_deserialize needs both members, so the x that is there is not kept either.
         s.point = {3, 4};
     }},
};

std::string with_member(const char* member, const char* bad) {
    cJSON* values = parse(stored_values);
    // cJSON_AddItemToObject appends without looking for an existing key, so the old member has to
    // go first or the object would hold the key twice. With bad null the deletion is the whole
    // change.
    cJSON_DeleteItemFromObjectCaseSensitive(values, member);
    if(bad) cJSON_AddItemToObject(values, member, parse(bad));
    char* text = cJSON_PrintUnformatted(values);
    // Copied before the buffer is freed, since text belongs to cJSON.
    std::string out = text;
    cJSON_free(text);
    cJSON_Delete(values);
    return out;
}

class FieldFallback : public SettingProviderTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldFallback, OnlyTheBadFieldTakesItsDefault) {
    const FieldCase& c = GetParam();
    const std::string text = document(1, with_member(c.member, c.bad));
    Settings expected = stored();
    c.expect(expected);

    Settings value{};
    // False says that something had to fall back, not that the value is unusable: it is filled in
    // completely.
    EXPECT_FALSE(setting_provider_load_document(&provider_, &settings_root, text.data(), text.size(), &value));
    EXPECT_TRUE(same(value, expected));
    EXPECT_THAT(warnings(), Contains(c.warning));

    // Through the file: rewritten once, and the rewritten file loads as stored.
    provider_.file.content = text;
    Settings from_file{};
    // The same text gave false above. Here the result is true, because the repaired values were
    // written back successfully.
    EXPECT_TRUE(setting_provider_load(&provider_, &settings_root, &from_file));
    EXPECT_TRUE(same(from_file, expected));
    EXPECT_EQ(provider_.file.writes, 1);
    Settings again{};
    // The rewritten text now loads with true, so the fallback values themselves pass the checks
    // and the repair does not repeat at the next load.
    EXPECT_TRUE(setting_provider_load_document(&provider_, &settings_root, provider_.file.content->data(),
                                               provider_.file.content->size(), &again));
    EXPECT_TRUE(same(again, expected));
}

INSTANTIATE_TEST_SUITE_P(Types, FieldFallback, ::testing::ValuesIn(field_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SettingProviderTest, ValidCurrentFileLoadsAsStoredAndIsNotRewritten) {
    provider_.file.content = document(1, stored_values);
    Settings value{};
    EXPECT_TRUE(setting_provider_load(&provider_, &settings_root, &value));
    EXPECT_TRUE(same(value, stored()));
    // Writing is tied to a repair or a migration; an ordinary load has to leave the file alone.
    EXPECT_EQ(provider_.file.writes, 0);
    EXPECT_THAT(warnings(), IsEmpty());
}

// ---- Structurally broken files: defaults everywhere, file rewritten ----

struct BrokenCase {
    const char* label;
    std::optional<std::string> content;
    const char* warning; // null: none beyond the reader's own
};

class BrokenFile : public SettingProviderTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFile, LoadsDefaultsAndRewritesTheFile) {
    const BrokenCase& c = GetParam();
    provider_.file.content = c.content;
    // Starts with values that differ from the defaults, so a field that the load left untouched
    // would show up.
    Settings value = stored();
    EXPECT_TRUE(setting_provider_load(&provider_, &settings_root, &value));
    EXPECT_TRUE(same(value, defaults()));
    EXPECT_EQ(provider_.file.writes, 1);
    // Without an expected text nothing is asserted about warnings, so extra ones do not fail the
    // case.
    if(c.warning) {
        EXPECT_THAT(warnings(), Contains(c.warning));
    }
    cJSON* root = parse(*provider_.file.content);
    // The version is written as a number, also where the file held the string "1" or no version at
    // all.
    EXPECT_EQ(cJSON_GetObjectItem(root, "version")->valueint, 1);
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetObjectItem(root, "values"), "name")->valuestring, "dev");
    cJSON_Delete(root);
}

// The first two cases reach the provider as a null document. The others parse as JSON but have the
// wrong shape: an array as root, a version given as a string, which is not converted, and values
// that are absent or an array.
INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenFile,
    ::testing::Values(BrokenCase{"missing", std::nullopt, nullptr}, BrokenCase{"not_json", "{\"version\":", nullptr},
                      BrokenCase{"array", "[]", "SettingProvider: Missing or invalid JSON root object."},
                      BrokenCase{"version_string", R"({"version": "1", "values": {}})",
                                 "SettingProvider: Missing or invalid \"version\" field."},
                      BrokenCase{"no_values", R"({"version": 1})",
                                 "SettingProvider: Missing or invalid \"values\" field."},
                      BrokenCase{"values_array", R"({"version": 1, "values": []})",
                                 "SettingProvider: Missing or invalid \"values\" field."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SettingProviderTest, FailedRewriteReportsFalseButLeavesUsableValues) {
    // There is no file content either, so the load has to take the defaults and try to write them.
    // The failed write decides the result, but the value has been filled in by then.
    provider_.file.fail_write = true;
    Settings value = stored();
    EXPECT_FALSE(setting_provider_load(&provider_, &settings_root, &value));
    EXPECT_TRUE(same(value, defaults()));
}

// ---- Migrations ----

// Version 1 kept one int "old" (a count in tens); version 2 is the full structure; version 3 renames nothing but
// doubles the count.
struct V1 {
    int old;
};
// The default of 3 shows through when "old" is missing: to_v2 turns it into a count of 30.
const SettingProviderIntInterface old_if = {nullptr, 3};
const SettingProviderSetting v1_nodes[] = {{"old", &old_if, nullptr, offsetof(V1, old), SettingProviderSettingTypeInt}};
const SettingProviderStructInterface v1_if = {nullptr, v1_nodes, 1};
// Describes the old layout, so that a migration step can read the old document with the ordinary
// load function.
const SettingProviderSetting v1_root = {nullptr, &v1_if, nullptr, 0, SettingProviderSettingTypeStruct};

// A global, because the steps are plain functions that receive only the provider. It also counts
// steps that fail, and each test has to reset it.
int migrations_run = 0;

// The load and save in a step act on the document being migrated, not on the file. That is why a
// migration of two steps still ends with a single file write.
bool to_v2(SettingProvider* provider) {
    migrations_run++;
    V1 old{};
    // The result is not checked: a missing "old" is replaced by its default and the step carries
    // on.
    setting_provider_load(provider, &v1_root, &old);
    // The old layout has only one field, so everything else starts from the defaults.
    Settings next = defaults();
    next.count = old.old * 10;
    return setting_provider_save(provider, &settings_root, &next);
}
bool to_v3(SettingProvider* provider) {
    migrations_run++;
    Settings value{};
    setting_provider_load(provider, &settings_root, &value);
    // Reads what to_v2 saved and halves it: an old value of 5 becomes 50 in the first step and 25
    // in this one.
    value.count /= 2;
    return setting_provider_save(provider, &settings_root, &value);
}
bool failing(SettingProvider*) {
    migrations_run++;
    return false;
}

// Each entry names the version it leads to. Listing 3 before 2 makes sure that steps are found by
// that number and not by their position.
const SettingProviderMigration full_table[] = {{3, to_v3}, {2, to_v2}};
const SettingProviderMigration only_v3[] = {{3, to_v3}};
const SettingProviderMigration failing_v3[] = {{2, to_v2}, {3, failing}};

struct MigrationCase {
    const char* label;
    int current;
    const SettingProviderMigration* table;
    size_t table_size;
    std::string text;
    // The result expected from loading the document directly. Loading the same text through the
    // file gives true in each case, since a fallback is repaired by the rewrite.
    bool document_ok;
    int expected_count;
    int expected_runs;
    const char* warning; // null: no warning at all; else among them
};

// A count of 10 with document_ok false means that the defaults were used. A newer document is not
// read at all, so its 42 is lost. With step 2 missing, to_v3 is not run although it is in the
// table. In the failed case to_v2 has already produced 50, but the failing second step throws that
// away, so no half-migrated value comes out.
const MigrationCase migration_cases[] = {
    {"up_to_date", 2, full_table, 2, document(2, stored_values), true, 42, 0, nullptr},
    {"one_step_nested_load_save", 2, full_table, 2, document(1, R"({"old": 5})"), true, 50, 1, nullptr},
    {"two_steps_out_of_table_order", 3, full_table, 2, document(1, R"({"old": 5})"), true, 25, 2, nullptr},
    // The old tree's own fallback inside a step does not make the migrated document fail.
    {"step_reads_missing_old_field", 2, full_table, 2, document(1, R"({})"), true, 30, 1,
     "SettingProvider: Failed to load \"old\" as int."},
    {"newer_stored", 2, full_table, 2, document(3, stored_values), false, 10, 0,
     "SettingProvider: Stored version: v3 is newer than supported: v.2."},
    {"missing_step", 3, only_v3, 1, document(1, R"({"old": 5})"), false, 10, 0,
     "SettingProvider: Missing migration from: v.1 to: v.2."},
    {"failed_step", 3, failing_v3, 2, document(1, R"({"old": 5})"), false, 10, 2,
     "SettingProvider: Migration from: v.2 to: v.3 failed."},
};

class Migration : public SettingProviderTest, public ::testing::WithParamInterface<MigrationCase> {};

TEST_P(Migration, DocumentAndFile) {
    const MigrationCase& c = GetParam();
    make(c.current, c.table, c.table_size);

    // Reset here and checked before the file part below, because that part runs the same steps
    // again and raises the counter.
    migrations_run = 0;
    Settings value{};
    EXPECT_EQ(setting_provider_load_document(&provider_, &settings_root, c.text.data(), c.text.size(), &value),
              c.document_ok);
    EXPECT_EQ(value.count, c.expected_count);
    EXPECT_EQ(migrations_run, c.expected_runs);
    if(c.warning) {
        EXPECT_THAT(warnings(), Contains(c.warning));
    } else {
        EXPECT_THAT(warnings(), IsEmpty());
    }

    provider_.file.content = c.text;
    Settings from_file{};
    EXPECT_TRUE(setting_provider_load(&provider_, &settings_root, &from_file));
    EXPECT_EQ(from_file.count, c.expected_count);
    // A step that ran changes the document, and a failed load replaces it with defaults; either
    // way the file is out of date. Only the up_to_date case meets neither condition.
    const bool rewritten = c.expected_runs > 0 || !c.document_ok;
    EXPECT_EQ(provider_.file.writes, rewritten ? 1 : 0);
    cJSON* root = parse(*provider_.file.content);
    // The file ends at the supported version even if it held a newer one, as in newer_stored,
    // where version 3 is overwritten by version 2.
    EXPECT_EQ(cJSON_GetObjectItem(root, "version")->valueint, c.current);
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(root, "values"), "count")->valueint, c.expected_count);
    // The rewritten object holds only what the current tree describes, so keys of the old layout
    // do not linger.
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(root, "values"), "old"), nullptr);
    cJSON_Delete(root);
}

INSTANTIATE_TEST_SUITE_P(Versions, Migration, ::testing::ValuesIn(migration_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SettingProviderTest, MigrationLogsEachStepAndTheUpToDateTrace) {
    make(3, full_table, 2);
    const std::string text = document(1, R"({"old": 5})");
    Settings value{};
    setting_provider_load_document(&provider_, &settings_root, text.data(), text.size(), &value);
    // ElementsAre demands exactly these two debug lines in this order, so a skipped or repeated
    // step would fail.
    EXPECT_THAT(log_.lines('D'), ElementsAre("SettingProvider: Migrating from: v.1 to: v.2...",
                                             "SettingProvider: Migrating from: v.2 to: v.3..."));
    // Drops the lines of the first load, so the trace found below can only come from the second.
    log_.clear();
    const std::string current = document(3, stored_values);
    setting_provider_load_document(&provider_, &settings_root, current.data(), current.size(), &value);
    EXPECT_THAT(log_.lines('T'), Contains("SettingProvider: Version is up to date: v.3..."));
}

// ---- Saving and resetting ----

TEST_F(SettingProviderTest, SaveDocumentRoundTripsEveryType) {
    TekoString* text = teko_string_alloc();
    const Settings value = stored();
    ASSERT_TRUE(setting_provider_save_document(&provider_, &settings_root, &value, text));
    Settings back{};
    EXPECT_TRUE(setting_provider_load_document(&provider_, &settings_root, teko_string_get_cstr(text),
                                               teko_string_size(text), &back));
    EXPECT_TRUE(same(back, value));
    // The wireless branch writes only its own member.
    cJSON* root = parse(teko_string_get_cstr(text));
    cJSON* link = cJSON_GetObjectItem(cJSON_GetObjectItem(root, "values"), "link");
    EXPECT_STREQ(cJSON_GetObjectItem(link, "kind")->valuestring, "wireless");
    EXPECT_EQ(cJSON_GetObjectItem(link, "port"), nullptr);
    // kind and ssid, nothing else.
    EXPECT_EQ(cJSON_GetArraySize(link), 2);
    cJSON_Delete(root);
    teko_string_free(text);
}

struct InvalidSaveCase {
    const char* label;
    // Applied to a copy of stored(), so the change made here is the only thing wrong with the
    // value.
    void (*spoil)(Settings& s);
    const char* warning;
};

class InvalidSave : public SettingProviderTest, public ::testing::WithParamInterface<InvalidSaveCase> {};

TEST_P(InvalidSave, WritesNothing) {
    Settings value = stored();
    GetParam().spoil(value);
    // The marker text shows that a refused save neither clears the output string nor leaves part
    // of a document in it.
    TekoString* text = teko_string_alloc_set_str("untouched");
    EXPECT_FALSE(setting_provider_save_document(&provider_, &settings_root, &value, text));
    EXPECT_STREQ(teko_string_get_cstr(text), "untouched");
    teko_string_free(text);
    EXPECT_THAT(warnings(), Contains(GetParam().warning));

    EXPECT_FALSE(setting_provider_save(&provider_, &settings_root, &value));
    // memory_write counts each call, so zero means that the value was refused before the file was
    // reached.
    EXPECT_EQ(provider_.file.writes, 0);
}

// The enum cases use the first index past each map, 4 for mode and 2 for kind. In
// string_unterminated all eight bytes are x, and the expected warning shows exactly eight of them.
INSTANTIATE_TEST_SUITE_P(
    Fields, InvalidSave,
    ::testing::Values(InvalidSaveCase{"int", [](Settings& s) { s.count = -1; },
                                      "SettingProvider: Invalid \"count\" int save attempt with value: \"-1\"."},
                      InvalidSaveCase{"float", [](Settings& s) { s.level = 2.f; },
                                      "SettingProvider: Invalid \"level\" float save attempt with value: \"2.00\"."},
                      // A field without its terminator is never read past its size.
                      InvalidSaveCase{
                          "string_unterminated", [](Settings& s) { std::memset(s.name, 'x', sizeof(s.name)); },
                          "SettingProvider: Invalid \"name\" string save attempt with value: \"xxxxxxxx\"."},
                      InvalidSaveCase{"enum", [](Settings& s) { s.mode = Mode(4); },
                                      "SettingProvider: Invalid \"mode\" enum save attempt with value: \"4\"."},
                      InvalidSaveCase{"union_tag", [](Settings& s) { s.link.kind = 2; },
                                      "SettingProvider: Invalid \"kind\" enum save attempt with value: \"2\"."},
                      InvalidSaveCase{"struct",
                                      [](Settings& s) {
                                          // Each field is acceptable alone, since neither has a
                                          // validator of its own; inner_valid refuses the pair.
                                          s.inner = {70, false};
                                      },
                                      "SettingProvider: Invalid \"inner\" struct save attempt."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SettingProviderTest, ResetWithoutValueWritesDefaultsOnly) {
    Settings value = stored();
    EXPECT_TRUE(setting_provider_reset(&provider_, &settings_root, nullptr));
    EXPECT_TRUE(same(value, stored()));
    Settings loaded{};
    EXPECT_TRUE(setting_provider_load(&provider_, &settings_root, &loaded));
    EXPECT_TRUE(same(loaded, defaults()));
    // The single write belongs to the reset. The load after it found a valid document and had no
    // reason to write again.
    EXPECT_EQ(provider_.file.writes, 1);
    // Enum defaults are logged by their name in the map, not by their number.
    EXPECT_THAT(log_.lines('T'), Contains("SettingProvider: Loading default for \"mode\" enum: \"low\"..."));
}

// ---- Type details ----

TEST_F(SettingProviderTest, LoadEdgeValues) {
    // Values near the limits: 2.7 is cut to 2 and still counts as a valid int, and "seven7x" fills
    // its eight bytes including the terminator. 70 is accepted as a float by type but lies above
    // 1, so level falls back to 0.5 and the load returns false.
    struct Case {
        const char* member;
        const char* json;
        bool ok;
        bool (*check)(const Settings& s);
    } cases[] = {
        {"count", "2.7", true, [](const Settings& s) { return s.count == 2; }},
        {"name", R"("seven7x")", true, [](const Settings& s) { return std::strcmp(s.name, "seven7x") == 0; }},
        // The map holds "low" twice: the first index wins.
        {"mode", R"("low")", true, [](const Settings& s) { return s.mode == ModeLow; }},
        {"level", "70", false, [](const Settings& s) { return s.level == 0.5f; }},
    };
    for(const Case& c : cases) {
        // The cases share one test body, so this adds the member's name to the message of a
        // failing check.
        SCOPED_TRACE(c.member);
        const std::string text = document(1, with_member(c.member, c.json));
        Settings value{};
        EXPECT_EQ(setting_provider_load_document(&provider_, &settings_root, text.data(), text.size(), &value), c.ok);
        EXPECT_TRUE(c.check(value));
    }
}

// A union or struct node without a key gets no object of its own; its members are written beside
// those of its parent. Their names therefore have to differ from each other across the nodes, as
// they do here.
TEST_F(SettingProviderTest, UnnamedStructAndUnionLiveInTheParentObject) {
    // link_if and inner_if can be reused in this other parent because their inner offsets are
    // relative to Link and Inner.
    struct Flat {
        Link link;
        Inner inner;
    };
    const SettingProviderSetting nodes[] = {
        {nullptr, &link_if, nullptr, offsetof(Flat, link), SettingProviderSettingTypeUnion},
        {nullptr, &inner_if, nullptr, offsetof(Flat, inner), SettingProviderSettingTypeStruct},
    };
    const SettingProviderStructInterface flat_if = {nullptr, nodes, 2};
    const SettingProviderSetting root = {nullptr, &flat_if, nullptr, 0, SettingProviderSettingTypeStruct};

    Flat value{};
    value.link = Link{0, 8080, {}};
    value.inner = {5, true};
    TekoString* text = teko_string_alloc();
    ASSERT_TRUE(setting_provider_save_document(&provider_, &root, &value, text));
    cJSON* doc = parse(teko_string_get_cstr(text));
    cJSON* values = cJSON_GetObjectItem(doc, "values");
    EXPECT_STREQ(cJSON_GetObjectItem(values, "kind")->valuestring, "wired");
    EXPECT_EQ(cJSON_GetObjectItem(values, "port")->valueint, 8080);
    EXPECT_EQ(cJSON_GetObjectItem(values, "a")->valueint, 5);
    // kind, port, a and on, all on one level. A nested object or an unused ssid would change the
    // number.
    EXPECT_EQ(cJSON_GetArraySize(values), 4);
    cJSON_Delete(doc);

    // Zeroed, so 8080 and 5 below can only have come from the flat document.
    Flat back{};
    EXPECT_TRUE(
        setting_provider_load_document(&provider_, &root, teko_string_get_cstr(text), teko_string_size(text), &back));
    EXPECT_EQ(back.link.port, 8080);
    EXPECT_EQ(back.inner.a, 5);
    teko_string_free(text);
}

} // namespace
