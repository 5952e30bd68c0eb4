#include <toolbox/semver.h>

#include <core/check.h>

extern "C" bool semver_parse(SemVer* version, const char* source) {
    teko_check(source);
    uint32_t parts[3];
    const char* p = source;
    for(size_t part = 0; part < 3; part++) {
        if(part > 0 && *p++ != '.') return false;
        uint64_t value = 0;
        size_t digits = 0;
        for(; *p >= '0' && *p <= '9'; p++) {
            if(++digits > 10) return false;
            value = value * 10 + (uint64_t)(*p - '0');
        }
        if(digits == 0 || value > UINT32_MAX) return false;
        parts[part] = (uint32_t)value;
    }
    if(*p != '\0') return false;
    teko_check(version);
    *version = SemVer{parts[0], parts[1], parts[2]};
    return true;
}

extern "C" SemVerOrdering semver_compare(const SemVer* instance, const SemVer* other) {
    teko_check(instance);
    teko_check(other);
    const uint32_t a[] = {instance->major, instance->minor, instance->patch};
    const uint32_t b[] = {other->major, other->minor, other->patch};
    for(size_t i = 0; i < 3; i++) {
        if(a[i] != b[i]) return a[i] > b[i] ? SemVerOrderingNewer : SemVerOrderingOlder;
    }
    return SemVerOrderingEqual;
}

extern "C" void semver_to_string(const SemVer* version, TekoString* out) {
    teko_check(version);
    teko_check(out);
    teko_string_printf(out, "%lu.%lu.%lu", (unsigned long)version->major, (unsigned long)version->minor,
                       (unsigned long)version->patch);
}
