// URLs from outside (settings, script calls, redirects). A parsed URL's parts lie inside its normalised text
// and put together give it back; normalising is idempotent.

#include "fuzz_text.h"

#include <toolbox/url.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string part(const Url* url, UrlPartId id) {
    const StringSlice* slice = url_get_part(url, id);
    // A part with a null first_char becomes an empty string, so absent parts can be joined and
    // compared below without a check of their own.
    return slice->first_char ? std::string(slice->first_char, slice->length) : std::string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzz::text(data, size);
    Url* url = url_alloc();
    if(url_parse(url, text.c_str())) {
        const char* source = teko_string_get_cstr(url->source);
        size_t length = std::strlen(source);
        for(int id = 0; id < UrlPartIdMax; id++) {
            const StringSlice* slice = url_get_part(url, UrlPartId(id));
            if(!slice->first_char) continue;
            // The end is exclusive: a part may stop at the terminating NUL, so an empty one
            // sitting there passes.
            if(slice->first_char < source || slice->first_char + slice->length > source + length) std::abort();
        }
        std::string href = part(url, UrlPartIdHref);
        if(part(url, UrlPartIdOrigin) + part(url, UrlPartIdPathname) + part(url, UrlPartIdSearch) +
               part(url, UrlPartIdHash) !=
           href)
            std::abort();
        if(part(url, UrlPartIdPathname).empty() || part(url, UrlPartIdPathname)[0] != '/') std::abort();
        Url* again = url_alloc();
        // A second Url parses the copied href, so the text being compared does not depend on
        // either object's buffer.
        if(!url_parse(again, href.c_str()) || part(again, UrlPartIdHref) != href) std::abort();
        url_free(again);
    } else {
        // A refused text must leave no part with a length, even if parsing stopped midway;
        // first_char is not checked here.
        for(int id = 0; id < UrlPartIdMax; id++) {
            if(url_get_part(url, UrlPartId(id))->length != 0) std::abort();
        }
    }
    url_free(url);
    return 0;
}
