#include <toolbox/slice.h>

#include <core/check.h>

#include <stdlib.h>
#include <string.h>

extern "C" void string_slice_reset(StringSlice* slice) {
    teko_check(slice);
    slice->first_char = "";
    slice->length = 0;
}

extern "C" void string_slice_from_offset(StringSlice* slice, const StringSliceOffset* offset, const char* source) {
    teko_check(slice);
    teko_check(offset);
    teko_check(source);
    teko_check(offset->start <= offset->end);
    slice->first_char = source + offset->start;
    slice->length = offset->end - offset->start;
}

extern "C" char* string_slice_to_owned_cstr(const StringSlice* slice) {
    teko_check(slice);
    teko_check(slice->first_char);
    char* copy = static_cast<char*>(malloc(slice->length + 1));
    teko_check(copy);
    memcpy(copy, slice->first_char, slice->length);
    copy[slice->length] = '\0';
    return copy;
}
