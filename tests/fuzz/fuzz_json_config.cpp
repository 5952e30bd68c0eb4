// A flat JSON configuration file on the card as a person may have edited it. The reads of every type fill in
// what is missing or of another type; what is written and freed must read back as written from a file that
// is JSON again. The file is removed after each input.

#include "fuzz_board.h"

#include <toolbox/json/json_helper.h>

#include <storage.h>

#include <cstdlib>
#include <cstring>

namespace {

const char* const kPath = "/ext/fuzz_config.json";

void use(Storage* storage, const uint8_t* data, size_t size) {
    // An empty input leaves an empty file (the helper reports no bytes written as a failure).
    static const uint8_t nothing = 0;
    if(!storage_simply_write_entire_file(storage, kPath, size ? data : &nothing, size) && size > 0) std::abort();
    JsonConfig* config = json_config_alloc();
    if(json_config_open(config, kPath) == JsonConfigStatusError) std::abort();
    int count = 0;
    const int count_default = 3;
    json_config_read_int(config, "count", &count, &count_default);
    float level = 0;
    const float level_default = 0.5f;
    json_config_read_number(config, "level", &level, &level_default);
    TekoString* name = teko_string_alloc();
    json_config_read_str(config, "name", name, "desk");
    int untouched = 42;
    if(json_config_read_int(config, "absent", &untouched, nullptr) == JsonConfigStatusMissing && untouched != 42)
        std::abort();
    json_config_write_int(config, "written", -7);
    json_config_write_bool(config, "flag", true);
    json_config_write_str(config, "text", "a \"quoted\" \\ value");
    json_config_write_number(config, "ratio", 0.25f);
    if(json_config_free(config) != JsonConfigStatusOk) std::abort();

    config = json_config_alloc();
    if(json_config_open(config, kPath) != JsonConfigStatusOk) std::abort(); // not JSON after the write
    int written = 0, again = 0;
    float ratio = 0, level_again = 0;
    if(json_config_read_int(config, "written", &written, nullptr) != JsonConfigStatusOk || written != -7) std::abort();
    if(json_config_read_number(config, "ratio", &ratio, nullptr) != JsonConfigStatusOk || ratio != 0.25f) std::abort();
    TekoString* text = teko_string_alloc();
    if(json_config_read_str(config, "text", text, nullptr) != JsonConfigStatusOk ||
       std::strcmp(teko_string_get_cstr(text), "a \"quoted\" \\ value") != 0)
        std::abort();
    // The values read first are stored now.
    if(json_config_read_int(config, "count", &again, nullptr) != JsonConfigStatusOk || again != count) std::abort();
    if(json_config_read_number(config, "level", &level_again, nullptr) != JsonConfigStatusOk) std::abort();
    TekoString* name_again = teko_string_alloc();
    if(json_config_read_str(config, "name", name_again, nullptr) != JsonConfigStatusOk ||
       teko_string_cmp(name, name_again) != 0)
        std::abort();
    json_config_free(config);
    teko_string_free(name_again);
    teko_string_free(text);
    teko_string_free(name);
    storage_simply_remove(storage, kPath);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::run_with_storage([&](Storage* storage) { use(storage, data, size); });
    return 0;
}
