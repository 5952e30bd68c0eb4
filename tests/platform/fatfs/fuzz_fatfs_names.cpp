// Names of host files as the FAT layer meets them in the state folder's volume folders (any bytes a host file
// system allows), and paths and labels handed to it. Byte 0 splits the rest into two names. The naming rules
// must stay self-consistent: a listed name is its own normal form, lookups are symmetric and agree with the
// listing order.

#include "fatfs_internal.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace fatfs;

namespace {

void check_one(const std::string& name) {
    std::string normal;
    if(name_normalise(name, normal) == FR_OK) {
        if(normal.empty() || normal.size() > name.size() || name.compare(0, normal.size(), normal) != 0) std::abort();
        std::string twice;
        if(name_normalise(normal, twice) != FR_OK || twice != normal) std::abort();
        if(!name_visible(normal.c_str())) std::abort();
        if(name_utf16_units(normal) > 255) std::abort();
    }
    if(name.find('\0') == std::string::npos && name_visible(name.c_str())) {
        if(name_normalise(name, normal) != FR_OK || normal != name) std::abort();
    }
    if(!name_equal(name, name) || name_compare(name, name) != 0) std::abort();

    const char* path = name.c_str();
    const char* rest = path;
    int drive = path_drive(&rest);
    if(drive >= FF_VOLUMES || rest < path || rest > path + name.size()) std::abort();
    for(BYTE type : {BYTE(FS_FAT32), BYTE(FS_EXFAT)}) {
        std::string label;
        if(label_normalise(name, type, label) == FR_OK && label.size() > name.size() + 0) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if(size < 1) return 0;
    std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t split = all.empty() ? 0 : data[0] % (all.size() + 1);
    std::string a(all.substr(0, split));
    std::string b(all.substr(split));
    check_one(a);
    check_one(b);
    if(name_equal(a, b) != name_equal(b, a)) std::abort();
    int ab = name_compare(a, b);
    int ba = name_compare(b, a);
    if(ab != -ba) std::abort();
    if((ab == 0) != (a == b)) std::abort();
    return 0;
}
