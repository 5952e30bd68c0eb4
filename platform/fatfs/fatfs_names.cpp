// FAT naming rules: component validation, the up-case rule of lookups and the listing order.
#include "fatfs_internal.h"

#include <cstring>

namespace fatfs {
namespace {

// Decodes the UTF-8 character at i, which must be below s.size(), into cp and moves i past it. On
// false i stays where it was, so a caller has to stop instead of looping on.
bool utf8_next(std::string_view s, size_t& i, uint32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c = byte(i);
    size_t need;
    uint32_t min;
    if(c < 0x80) {
        cp = c;
        i++;
        return true;
    } else if((c & 0xE0) == 0xC0) {
        need = 1, min = 0x80, cp = c & 0x1F;
    } else if((c & 0xF0) == 0xE0) {
        need = 2, min = 0x800, cp = c & 0x0F;
    } else if((c & 0xF8) == 0xF0) {
        need = 3, min = 0x10000, cp = c & 0x07;
    } else {
        return false;
    }
    // The last continuation byte sits at i + need and must be a valid index: a three-byte
    // character at i = 4 needs a size of at least 7.
    if(i + need >= s.size()) return false;
    for(size_t k = 1; k <= need; k++) {
        uint8_t cc = byte(i + k);
        if((cc & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The min test rejects overlong forms, such as C0 80 for NUL, which would give one character
    // several spellings. Surrogate halves are not characters in UTF-8 either.
    if(cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += need + 1;
    return true;
}

// Simple up-case mapping for the scripts a device name is likely to use; other characters compare exactly.
uint32_t upcase(uint32_t c) {
    if(c >= 'a' && c <= 'z') return c - 32;
    if(c < 0x80) return c;
    if(c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if(c == 0xFF) return 0x178;
    // Here capitals are even and the small letter follows (0x101 gives 0x100); in the next two
    // ranges capitals are odd (0x13A gives 0x139).
    if((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c & 1) ? c - 1 : c;
    if((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    // The final sigma shares its capital with the ordinary sigma 0x3C3, so both forms match in
    // lookups.
    if(c == 0x3C2) return 0x3A3;
    if((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return c - 32;
    if(c >= 0x430 && c <= 0x44F) return c - 32;
    if(c >= 0x450 && c <= 0x45F) return c - 80;
    if(c >= 0xFF41 && c <= 0xFF5A) return c - 32;
    return c;
}

bool forbidden_in_name(uint32_t c) {
    // Control characters are tested first because strchr would also find the terminating NUL for c
    // = 0.
    return c < 0x20 || (c < 0x80 && std::strchr("\"*:<>?|/\\", static_cast<int>(c)) != nullptr);
}

} // namespace

size_t name_utf16_units(std::string_view name) {
    size_t units = 0;
    uint32_t cp;
    for(size_t i = 0; i < name.size();) {
        // SIZE_MAX for malformed text makes any upper limit test on the result fail.
        if(!utf8_next(name, i, cp)) return SIZE_MAX;
        units += cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

FRESULT name_normalise(std::string_view raw, std::string& out) {
    uint32_t cp;
    for(size_t i = 0; i < raw.size();) {
        if(!utf8_next(raw, i, cp) || forbidden_in_name(cp)) return FR_INVALID_NAME;
    }
    size_t end = raw.size();
    while(end > 0 && (raw[end - 1] == '.' || raw[end - 1] == ' ')) end--;
    // "." and ".." consist of stripped characters only, so they are refused here as well.
    if(end == 0) return FR_INVALID_NAME;
    std::string_view name = raw.substr(0, end);
    // The host folder holds names of up to 255 bytes, the volume up to 255 UTF-16 units: both must fit.
    if(name.size() > FF_LFN_BUF || name_utf16_units(name) > 255) return FR_INVALID_NAME;
    out.assign(name);
    return FR_OK;
}

bool name_visible(const char* name) {
    std::string normal;
    // A host name such as "a." normalises to "a" and is therefore hidden: a lookup would strip the
    // dot and miss it.
    return name_normalise(name, normal) == FR_OK && normal == name;
}

int name_compare(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while(i < a.size() && j < b.size()) {
        uint32_t ca, cb;
        // Malformed UTF-8 cannot be folded, so the whole names are ordered by their bytes.
        if(!utf8_next(a, i, ca) || !utf8_next(b, j, cb)) return a.compare(b);
        ca = upcase(ca);
        cb = upcase(cb);
        if(ca != cb) return ca < cb ? -1 : 1;
    }
    if(i < a.size()) return 1;
    if(j < b.size()) return -1;
    // The names are equal when folded; the bytes decide, so "README" sorts before "readme".
    int exact = a.compare(b);
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

bool name_equal(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while(i < a.size() && j < b.size()) {
        uint32_t ca, cb;
        if(!utf8_next(a, i, ca) || !utf8_next(b, j, cb)) return a == b;
        if(upcase(ca) != upcase(cb)) return false;
    }
    return i == a.size() && j == b.size();
}

int path_drive(const char** path) {
    const char* start = *path;
    const char* t = start;
    while(static_cast<unsigned char>(*t) >= ' ' && *t != ':') t++;
    // No colon means drive 0 and an untouched path. "1:/a" gives 1 and leaves "/a", while "12:/a"
    // gives -1, provided FF_VOLUMES covers the digit.
    if(*t != ':') return 0;
    if(t - start == 1 && start[0] >= '0' && start[0] < '0' + FF_VOLUMES) {
        *path = t + 1;
        return start[0] - '0';
    }
    return -1;
}

FRESULT label_normalise(std::string_view raw, BYTE fs_type, std::string& out) {
    size_t end = raw.size();
    while(end > 0 && raw[end - 1] == ' ') end--;
    std::string_view label = raw.substr(0, end);
    out.clear();
    uint32_t cp;
    if(fs_type == FS_EXFAT) {
        for(size_t i = 0; i < label.size();) {
            if(!utf8_next(label, i, cp)) return FR_INVALID_NAME;
            if(cp < 0x20 || (cp < 0x80 && std::strchr("\"*/:<>?\\|", static_cast<int>(cp)) != nullptr))
                return FR_INVALID_NAME;
        }
        // Eleven units take at most 33 bytes of UTF-8, which is the longest label record_decode
        // accepts.
        if(name_utf16_units(label) > 11) return FR_INVALID_NAME;
        out.assign(label);
        return FR_OK;
    }
    // FAT labels are 11 bytes of the OEM code page, kept upper-case; only ASCII is accepted here.
    if(label.size() > 11) return FR_INVALID_NAME;
    for(char ch : label) {
        unsigned char c = static_cast<unsigned char>(ch);
        if(c < 0x20 || c >= 0x7F || std::strchr("\"*+,./:;<=>?[\\]|", c) != nullptr) return FR_INVALID_NAME;
        out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c));
    }
    return FR_OK;
}

} // namespace fatfs
