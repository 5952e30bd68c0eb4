/*
 * Prints the registry's loaded fonts with their reference counts and file sizes, or a usage text.
 * Only the first argument word is looked at, and no word means the state is printed. The table is
 * read directly, so its mutex has to be held during the walk; built-in fonts are not in it and do
 * not show up.
 */
#include "font_registry_i.h"

#include <cli/cli.h>
#include <core/check.h>
#include <core/record.h>
#include <core/teko_string.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void print_usage() {
    printf("Usage: fontstat [options]\r\n");
    printf("Print font registry cache state.\r\n");
    printf("Options:\r\n");
    printf("  -h, --help    Show this help message\r\n");
}

/** The file name without its folder and extension. */
std::string font_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    // The dot is searched after the last slash, so a dot in a folder name does not count.
    // "/ext/fonts/vorn_bold_10.font" gives "vorn_bold_10", and a name without a dot stays whole.
    const char* dot = std::strrchr(name, '.');
    return dot ? std::string(name, size_t(dot - name)) : std::string(name);
}

void print_state() {
    FontRegistry* registry = static_cast<FontRegistry*>(teko_record_open(RECORD_FONT_REGISTRY));
    // The lines are made under the lock and printed after it, so a slow reader never holds up the fonts' users.
    std::string lines;
    size_t count = 0, total = 0;
    teko_check(teko_mutex_acquire(registry->mutex, TekoWaitForever) == TekoStatusOk);
    for(size_t i = 0; i < registry->loaded_count; i++) {
        const FontRegistryLoadedFont& e = registry->loaded_fonts[i];
        char line[128];
        snprintf(line, sizeof(line), "%-35s %4zu %8zu\r\n", font_name(e.key).c_str(), e.references,
                 e.estimated_memory_size);
        lines += line;
        // These are file sizes, and an entry whose size is unknown adds 0.
        total += e.estimated_memory_size;
        count++;
    }
    teko_check(teko_mutex_release(registry->mutex) == TekoStatusOk);
    teko_record_close(RECORD_FONT_REGISTRY);
    printf("Loaded: %zu fonts, %zu bytes\r\n", count, total);
    printf("%-35s %4s %8s\r\n", "Font", "Refs", "Size");
    printf("%s", lines.c_str());
}

} // namespace

extern "C" void fontstat_cli_command_entry(PipeSide*, TekoString* args, void*) {
    TekoString* word = teko_string_alloc();
    if(!args_read_string_and_trim(args, word)) {
        print_state();
    } else if(teko_string_equal_str(word, "-h") || teko_string_equal_str(word, "--help")) {
        print_usage();
    } else {
        printf("Unknown argument: %s\r\n", teko_string_get_cstr(word));
        print_usage();
    }
    teko_string_free(word);
}
