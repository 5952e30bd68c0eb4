// Version texts ("X.Y.Z") from update manifests and peers. What parses prints back to the same text without
// leading zeros, and compares equal to itself.

#include "fuzz_text.h"

#include <toolbox/semver.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzz::text(data, size);
    SemVer version = {7, 8, 9};
    if(!semver_parse(&version, text.c_str())) {
        if(version.major != 7 || version.minor != 8 || version.patch != 9) std::abort();
        return 0;
    }
    if(semver_compare(&version, &version) != SemVerOrderingEqual) std::abort();
    TekoString* printed = teko_string_alloc();
    semver_to_string(&version, printed);
    SemVer again = {};
    if(!semver_parse(&again, teko_string_get_cstr(printed))) std::abort();
    if(semver_compare(&version, &again) != SemVerOrderingEqual) std::abort();
    teko_string_free(printed);
    return 0;
}
