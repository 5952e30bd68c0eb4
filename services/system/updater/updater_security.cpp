#include "updater.h"

#include <sl_info.h>

#include <core/check.h>
#include <core/record.h>

#include <cstring>

namespace {

struct SecurityFact {
    const char* key;
    bool enabled_unless; // true: enabled for anything but `value`; false: only for `value`
    const char* value;
    uint32_t bit;
};

constexpr SecurityFact kFacts[] = {
    {SL_INFO_KEY_NWP_SIGNATURE, false, "true", UPDATER_SECURITY_NWP_SIGNATURE},
    {SL_INFO_KEY_M4_SIGNATURE, false, "true", UPDATER_SECURITY_M4_SIGNATURE},
    {SL_INFO_KEY_NWP_ENCRYPT, true, "none", UPDATER_SECURITY_NWP_ENCRYPT},
    {SL_INFO_KEY_M4_ENCRYPT, false, "true", UPDATER_SECURITY_M4_ENCRYPT},
};

} // namespace

extern "C" bool updater_get_active_security_flags(uint32_t* flags) {
    teko_check(flags);
    *flags = 0;
    // Before the hook has published the facts they are as unknown as while they are still arriving.
    if(!teko_record_exists(RECORD_SL_INFO)) return false;
    auto* info = static_cast<SlInfo*>(teko_record_open(RECORD_SL_INFO));
    bool complete = true;
    for(const SecurityFact& fact : kFacts) {
        const char* value = nullptr;
        const SlInfoStatus status = sl_info_get_value(info, fact.key, &value);
        if(status == SlInfoStatusNotReady) {
            complete = false;
            break;
        }
        if(status != SlInfoStatusOk) continue;
        const bool equal = strcmp(value, fact.value) == 0;
        if(equal != fact.enabled_unless) *flags |= fact.bit;
    }
    teko_record_close(RECORD_SL_INFO);
    return complete;
}
