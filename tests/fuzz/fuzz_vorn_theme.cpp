// A theme's "theme.json" on the card as a person may have written it. A theme that reads must carry the
// folder's name, a background that exists and the kind its ending gives; one that does not must not be half
// taken. The file is removed after each input.

#include "fuzz_board.h"

#include <vorn_theme.h>

#include <storage.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kFolder = VORN_THEMES_PATH "/fuzz";
const char* const kConfig = VORN_THEMES_PATH "/fuzz/theme.json";

void use(Storage* storage, const uint8_t* data, size_t size) {
    static bool made = false;
    if(!made) {
        storage_simply_mkpath(storage, kFolder);
        for(const char* name : {"bg.png", "bg.bin", "bg.anim", "bg.gif"}) {
            const std::string path = std::string(kFolder) + "/" + name;
            storage_simply_write_entire_file(storage, path.c_str(), "x", 1);
        }
        made = true;
    }
    static const uint8_t nothing = 0;
    if(!storage_simply_write_entire_file(storage, kConfig, size ? data : &nothing, size) && size > 0) std::abort();
    VornTheme* theme = vorn_theme_alloc();
    if(vorn_theme_read(theme, "fuzz")) {
        VornThemeInfo info;
        vorn_theme_get_info(theme, &info);
        if(std::strcmp(info.name, "fuzz") != 0) std::abort();
        if(!storage_file_exists(storage, info.bg_path)) std::abort();
        const char* dot = std::strrchr(info.bg_path, '.');
        if(!dot) std::abort();
        const VornThemeFileType expected =
            std::strcmp(dot, ".anim") == 0 ? VornThemeFileTypeAnim : VornThemeFileTypeImage;
        if(info.bg_type != expected) std::abort();
    } else if(std::strcmp(vorn_theme_get_name(theme), "") != 0) {
        std::abort();
    }
    vorn_theme_free(theme);
    storage_simply_remove(storage, kConfig);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::run_with_storage([&](Storage* storage) { use(storage, data, size); });
    return 0;
}
