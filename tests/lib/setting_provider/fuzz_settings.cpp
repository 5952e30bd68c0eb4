// A settings document {"version", "values"} as a person or an older firmware left it on the card. Byte 0
// picks the schema (the USB network's own, or one with every node type, nameless struct and union included)
// and the stored version's migrations; the rest is the document. Whatever loads must save, and what it saves
// must load back as stored, to the same value.

#include "setting_provider_i.h"
#include <usb_network_settings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

struct Wired {
    int port;
    bool dhcp;
};
struct Link {
    uint8_t kind; // the union's tag: which member below is stored
    union {
        Wired wired;
        char ssid[9];
    } as;
};
// One field for each kind of node. The node tables below reach the fields through offsets, so a
// field added here also needs a node and a higher count in everything_if.
struct Everything {
    bool flag;
    int count;
    float level;
    char name[12];
    uint16_t code;
    uint8_t mode;
    Link link;
    // x and y are read and written together as an int[2] by the xy functions, so they must stay
    // adjacent and in this order.
    int x;
    int y;
    struct {
        int a;
        int b;
    } pair;
};

bool count_valid(const SettingProviderSetting*, int v) {
    return v >= -5 && v <= 1000;
}
// NaN fails both comparisons and is refused too.
bool level_valid(const SettingProviderSetting*, float v) {
    return v >= 0.f && v <= 1.f;
}
bool code_valid(const SettingProviderSetting*, const void* field) {
    return *static_cast<const uint16_t*>(field) != 0;
}
// Pads to four digits, so 0x2A is stored as "002a"; code_deserialize refuses a text of any other
// length.
bool code_serialize(const SettingProviderSetting*, const void* field, TekoString* out) {
    teko_string_printf(out, "%04x", unsigned(*static_cast<const uint16_t*>(field)));
    return true;
}
bool code_deserialize(const SettingProviderSetting*, const char* text, void* field) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 16);
    // "beef" passes, while "bee" (length), "beeg" (unread rest) and "0000" (zero, which code_valid
    // refuses as well) do not. strtoul also accepts a prefix, so "0x1f" loads as 0x1F and is saved
    // as "001f".
    if(std::strlen(text) != 4 || *end || v == 0) return false;
    *static_cast<uint16_t*>(field) = uint16_t(v);
    return true;
}
// A rule between two fields, which no check on a or b alone could express. The defaults 1 and 2
// satisfy it.
bool pair_valid(const SettingProviderSetting*, const void* value) {
    auto* p = static_cast<const decltype(Everything::pair)*>(value);
    return p->a <= p->b;
}
bool xy_serialize(const SettingProviderSetting*, const void* field, cJSON* object) {
    const int* xy = static_cast<const int*>(field);
    cJSON_AddNumberToObject(object, "x", xy[0]);
    cJSON_AddNumberToObject(object, "y", xy[1]);
    return true;
}
bool xy_deserialize(const SettingProviderSetting*, const cJSON* item, void* field) {
    const cJSON* x = cJSON_GetObjectItemCaseSensitive(item, "x");
    const cJSON* y = cJSON_GetObjectItemCaseSensitive(item, "y");
    // Both numbers are checked before either is written, so a refused item leaves the field as it
    // was.
    if(!cJSON_IsNumber(x) || !cJSON_IsNumber(y)) return false;
    int* xy = static_cast<int*>(field);
    // valueint drops a fraction: 2.7 loads as 2 and is saved as 2, which then loads unchanged.
    xy[0] = x->valueint;
    xy[1] = y->valueint;
    return true;
}

// The interfaces below keep pointers to these defaults, so they need static storage. The default
// code is nonzero, as code_valid demands.
const uint16_t code_default = 0xBEEF;
const uint8_t mode_default = 1;
// The interfaces repeat the lengths of these maps by hand (3 and 2), so a new name needs a new
// count.
const char* const mode_map[] = {"off", "low", "high"};
const uint8_t kind_default = 0;
const char* const kind_map[] = {"wired", "wireless"};
const int xy_default[2] = {3, 4};

const SettingProviderBoolInterface flag_if = {nullptr, true};
const SettingProviderIntInterface count_if = {count_valid, 10};
const SettingProviderFloatInterface level_if = {level_valid, 0.5f};
const SettingProviderStringInterface name_if = {nullptr, "device", sizeof(Everything::name)};
const SettingProviderCustomInterface code_if = {code_valid, code_serialize, code_deserialize,
                                                nullptr,    &code_default,  sizeof(uint16_t)};
const SettingProviderEnumInterface mode_if = {mode_map, 3, sizeof(uint8_t), &mode_default};
const SettingProviderEnumInterface kind_if = {kind_map, 2, sizeof(uint8_t), &kind_default};
const SettingProviderIntInterface port_if = {nullptr, 80};
const SettingProviderBoolInterface dhcp_if = {nullptr, false};
const SettingProviderSetting wired_nodes[] = {
    {"port", &port_if, nullptr, offsetof(Wired, port), SettingProviderSettingTypeInt},
    {"dhcp", &dhcp_if, nullptr, offsetof(Wired, dhcp), SettingProviderSettingTypeBool},
};
const SettingProviderStructInterface wired_if = {nullptr, wired_nodes, 2};
const SettingProviderStringInterface ssid_if = {nullptr, "home", sizeof(Link::as.ssid)};
// The tag's and the members' offsets are relative to the union node's own field.
const SettingProviderSetting kind_node = {"kind", &kind_if, nullptr, offsetof(Link, kind),
                                          SettingProviderSettingTypeEnum};
// The entries follow the order of kind_map, wired first and then wireless. No count is passed for
// them, so there must be one for every tag value. Both have the same offset because they share the
// union's storage.
const SettingProviderSetting link_inner[] = {
    {nullptr, &wired_if, nullptr, offsetof(Link, as), SettingProviderSettingTypeStruct},
    {"ssid", &ssid_if, nullptr, offsetof(Link, as), SettingProviderSettingTypeString},
};
const SettingProviderUnionInterface link_if = {&kind_node, link_inner};
const SettingProviderRawInterface xy_if = {nullptr, xy_serialize, xy_deserialize, xy_default, sizeof(xy_default)};
const SettingProviderIntInterface a_if = {nullptr, 1};
const SettingProviderIntInterface b_if = {nullptr, 2};
// The struct type has no name to give to offsetof, so the offsets are written out and depend on a
// coming directly before b.
const SettingProviderSetting pair_nodes[] = {
    {"a", &a_if, nullptr, 0, SettingProviderSettingTypeInt},
    {"b", &b_if, nullptr, sizeof(int), SettingProviderSettingTypeInt},
};
const SettingProviderStructInterface pair_if = {pair_valid, pair_nodes, 2};

const SettingProviderSetting everything_nodes[] = {
    {"flag", &flag_if, nullptr, offsetof(Everything, flag), SettingProviderSettingTypeBool},
    {"count", &count_if, nullptr, offsetof(Everything, count), SettingProviderSettingTypeInt},
    {"level", &level_if, nullptr, offsetof(Everything, level), SettingProviderSettingTypeFloat},
    {"name", &name_if, nullptr, offsetof(Everything, name), SettingProviderSettingTypeString},
    {"code", &code_if, nullptr, offsetof(Everything, code), SettingProviderSettingTypeCustom},
    {"mode", &mode_if, nullptr, offsetof(Everything, mode), SettingProviderSettingTypeEnum},
    {"link", &link_if, nullptr, offsetof(Everything, link), SettingProviderSettingTypeUnion},
    {"xy", &xy_if, nullptr, offsetof(Everything, x), SettingProviderSettingTypeRaw},
    {nullptr, &pair_if, nullptr, offsetof(Everything, pair), SettingProviderSettingTypeStruct},
};
const SettingProviderStructInterface everything_if = {nullptr, everything_nodes, 9};
const SettingProviderSetting everything_root = {nullptr, &everything_if, nullptr, 0, SettingProviderSettingTypeStruct};

bool migrate_ok(SettingProvider*) {
    return true;
}
bool migrate_fails(SettingProvider*) {
    return false;
}
// The fuzzer passes a count from 0 to 3, which uses the first entries of this table, so the
// failing migration takes part only when the count is 3.
const SettingProviderMigration migrations[] = {{2, migrate_ok}, {3, migrate_ok}, {4, migrate_fails}};

template <typename Value>
void check(const SettingProviderSetting* root, int version, size_t migration_count, const char* data, size_t size) {
    SettingProvider provider{};
    setting_provider_internal_init(&provider, version, migrations, migration_count, nullptr);
    // The defaults first, as a device holds them before it reads the file.
    Value value;
    // A recognisable fill instead of zeros, so that a field the defaults fail to set does not pass
    // for a cleared one.
    std::memset(&value, 0x5A, sizeof(value));
    const char empty[] = "{\"version\":1,\"values\":{}}";
    setting_provider_load_document(&provider, root, empty, sizeof(empty) - 1, &value);
    // The result is ignored because arbitrary input may be refused. Whatever `value` holds
    // afterwards must still save.
    setting_provider_load_document(&provider, root, data, size, &value);

    TekoString* saved = teko_string_alloc();
    if(!setting_provider_save_document(&provider, root, &value, saved)) std::abort();
    Value again;
    // A different fill from the one above: a field that loading leaves untouched then differs
    // between the two values and shows up in the second save.
    std::memset(&again, 0xA5, sizeof(again));
    // Points into `saved`, which therefore has to live until the comparison below.
    const char* text = teko_string_get_cstr(saved);
    if(!setting_provider_load_document(&provider, root, text, std::strlen(text), &again)) std::abort();
    TekoString* resaved = teko_string_alloc();
    if(!setting_provider_save_document(&provider, root, &again, resaved)) std::abort();
    // Compares the saved texts rather than the structs, whose padding and unused union bytes may
    // differ because of the two fills.
    if(std::strcmp(text, teko_string_get_cstr(resaved)) != 0) std::abort();
    teko_string_free(resaved);
    teko_string_free(saved);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if(size < 1) return 0;
    // Bits 0 and 1 give a version from 1 to 4, bits 2 and 3 a migration count from 0 to 3, and bit
    // 4 the schema. For example, 0x1E means version 3, three migrations and the USB network
    // schema.
    int version = 1 + (data[0] & 0x03);
    size_t migration_count = (data[0] >> 2) & 0x03;
    // The document has no terminator, so its length goes along as size - 1, which is 0 for an
    // input of one byte.
    const char* text = reinterpret_cast<const char*>(data + 1);
    if(data[0] & 0x10) {
        check<UsbNetworkSettings>(&usb_network_settings_root, version, migration_count, text, size - 1);
    } else {
        check<Everything>(&everything_root, version, migration_count, text, size - 1);
    }
    return 0;
}
