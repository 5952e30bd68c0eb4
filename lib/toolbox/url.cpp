/*
 * Parses a URL into slices of one normalised string. The text is cut by walking a table of steps,
 * each naming the delimiters that may come next; the parts are then checked, encoded and joined in
 * table order, and combined parts are derived from their offsets. The slices point into text held
 * by the Url itself, so they last until the next url_parse or url_free on it.
 */
#include <toolbox/url.h>

#include <core/check.h>

#include <stdlib.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

// The values index url_parse_steps and Split, and their order is the order in which the parts are
// written out.
typedef enum {
    UrlParseStepIdxProtocol = 0,
    UrlParseStepIdxHostname = 1,
    UrlParseStepIdxPort = 2,
    UrlParseStepIdxPathname = 3,
    UrlParseStepIdxSearch = 4,
    UrlParseStepIdxHash = 5,
    UrlParseStepIdxMax = 6,
} UrlParseStepIdx;

typedef bool (*UrlEncodeCallback)(std::string_view part, std::string& out);

struct UrlParseStep {
    UrlPartId part_id;
    bool is_required;
    bool is_include_delim; // the delimiter belongs to the part
    bool is_default_delim; // an absent part is written as its delimiter
    std::string_view delim;
    // The end mark matters: unlisted elements are zero, which is UrlParseStepIdxProtocol, and its
    // empty delimiter would match anywhere.
    UrlParseStepIdx next_step_idxs[5]; // in order of preference, ended by Max
    UrlEncodeCallback encode_callback;
};

bool is_alpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

char to_lower(unsigned char c) {
    return (char)((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
}

bool encode_protocol(std::string_view part, std::string& out) {
    // The part still holds its colon, because the next delimiter is "//": "HTTP:" becomes "http:".
    // Digits are not accepted, so "h2:" fails.
    if(part.size() < 2 || part.back() != ':') return false;
    for(size_t i = 0; i + 1 < part.size(); i++) {
        if(!is_alpha((unsigned char)part[i])) return false;
        out += to_lower((unsigned char)part[i]);
    }
    out += ':';
    return true;
}

// Nothing is escaped here: a character outside the set fails the parse, which rules out user info
// ("u@host"), bracketed IPv6 addresses and non-ASCII names.
bool encode_hostname(std::string_view part, std::string& out) {
    for(unsigned char c : part) {
        if(!is_alpha(c) && !is_digit(c) && c != '-' && c != '.' && c != '_') return false;
        out += to_lower(c);
    }
    return true;
}

bool encode_port(std::string_view part, std::string& out) {
    // Five digits at most keep value below 100000, so it cannot overflow before the range test.
    // Leading zeros stay in the output.
    if(part.empty() || part.size() > 5) return false;
    unsigned value = 0;
    for(unsigned char c : part) {
        if(!is_digit(c)) return false;
        value = value * 10 + (c - '0');
    }
    if(value > 65535) return false;
    out += part;
    return true;
}

bool is_kept_unencoded(unsigned char c) {
    if(is_alpha(c) || is_digit(c)) return true;
    // '%' is kept, so text that is already escaped, such as "%20", is not escaped twice.
    return std::string_view("-._~:/?#[]!$&'()*+,;=%@").find((char)c) != std::string_view::npos;
}

bool encode_percent(std::string_view part, std::string& out) {
    static const char digits[] = "0123456789ABCDEF";
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 0x7F. A space, 0x20, becomes
    // "%20".
    for(unsigned char c : part) {
        if(is_kept_unencoded(c)) {
            out += (char)c;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return true;
}

constexpr UrlParseStepIdx End = UrlParseStepIdxMax;

const UrlParseStep url_parse_steps[UrlParseStepIdxMax] = {
    {UrlPartIdProtocol, true, false, false, "", {UrlParseStepIdxHostname, End}, encode_protocol},
    {UrlPartIdHostname,
     true,
     false,
     false,
     "//",
     {UrlParseStepIdxPort, UrlParseStepIdxPathname, UrlParseStepIdxSearch, UrlParseStepIdxHash, End},
     encode_hostname},
    {UrlPartIdPort,
     false,
     false,
     false,
     ":",
     {UrlParseStepIdxPathname, UrlParseStepIdxSearch, UrlParseStepIdxHash, End},
     encode_port},
    {UrlPartIdPathname, false, true, true, "/", {UrlParseStepIdxSearch, UrlParseStepIdxHash, End}, encode_percent},
    {UrlPartIdSearch, false, true, false, "?", {UrlParseStepIdxHash, End}, encode_percent},
    {UrlPartIdHash, false, true, false, "#", {End}, encode_percent},
};

// Subparts must be neighbours in the written order, since a compound runs from the first start to
// the last end. Href fills all six places and has no end mark.
struct UrlCompoundPart {
    UrlPartId part_id;
    UrlPartId subparts[6]; // ended by Max
};

const UrlCompoundPart url_compound_parts[] = {
    {UrlPartIdHref,
     {UrlPartIdProtocol, UrlPartIdHostname, UrlPartIdPort, UrlPartIdPathname, UrlPartIdSearch, UrlPartIdHash}},
    {UrlPartIdRequest,
     {UrlPartIdProtocol, UrlPartIdHostname, UrlPartIdPort, UrlPartIdPathname, UrlPartIdSearch, UrlPartIdMax}},
    {UrlPartIdOrigin, {UrlPartIdProtocol, UrlPartIdHostname, UrlPartIdPort, UrlPartIdMax}},
    {UrlPartIdHost, {UrlPartIdHostname, UrlPartIdPort, UrlPartIdMax}},
};

using Split = std::optional<std::string_view>[UrlParseStepIdxMax];

// Cuts the text into the steps' parts (delimiters of included-delimiter parts kept).
bool url_split(std::string_view text, Split& parts) {
    size_t step_idx = UrlParseStepIdxProtocol;
    size_t pos = 0;
    while(step_idx != End) {
        const UrlParseStep& step = url_parse_steps[step_idx];
        const size_t part_start = step.is_include_delim ? pos - step.delim.size() : pos;
        size_t next_idx = End;
        size_t part_end = text.size();
        // The earliest match wins. Delimiters not listed for the step are ordinary text, so ":" or
        // a further "/" does not end a pathname.
        for(size_t scan = pos; scan < text.size() && next_idx == End; scan++) {
            for(const UrlParseStepIdx candidate : step.next_step_idxs) {
                if(candidate == End) break;
                if(text.substr(scan).starts_with(url_parse_steps[candidate].delim)) {
                    next_idx = candidate;
                    part_end = scan;
                    break;
                }
            }
        }
        if(!step.is_include_delim && part_end == pos) return false;
        parts[step_idx] = text.substr(part_start, part_end - part_start);
        if(next_idx == End) break;
        pos = part_end + url_parse_steps[next_idx].delim.size();
        step_idx = next_idx;
    }
    for(size_t i = 0; i < UrlParseStepIdxMax; i++) {
        // Text without "//" ends up whole in the protocol step and fails here for want of a
        // hostname.
        if(url_parse_steps[i].is_required && !parts[i]) return false;
    }
    return true;
}

void url_clear_parts(Url* url) {
    for(StringSlice& part : url->parts) part = StringSlice{nullptr, 0};
}

} // namespace

extern "C" Url* url_alloc(void) {
    Url* url = static_cast<Url*>(calloc(1, sizeof(Url)));
    teko_check(url);
    url->source = teko_string_alloc();
    url_clear_parts(url);
    return url;
}

extern "C" void url_free(Url* url) {
    teko_check(url);
    teko_string_free(url->source);
    free(url);
}

extern "C" bool url_parse(Url* url, const char* source) {
    teko_check(url);
    teko_check(source);
    url_clear_parts(url);

    Split split;
    std::string normalised;
    StringSliceOffset spans[UrlPartIdMax] = {};
    bool present[UrlPartIdMax] = {};
    bool ok = url_split(source, split);
    for(size_t i = 0; ok && i < UrlParseStepIdxMax; i++) {
        const UrlParseStep& step = url_parse_steps[i];
        std::string_view part;
        if(split[i]) {
            part = *split[i];
            // Added before start is taken, so the part's span leaves the delimiter out.
            if(!step.is_include_delim) normalised += step.delim;
        } else if(step.is_default_delim) {
            part = step.delim;
        } else {
            continue;
        }
        const size_t start = normalised.size();
        ok = step.encode_callback(part, normalised);
        spans[step.part_id] = {start, normalised.size()};
        present[step.part_id] = true;
    }
    if(!ok) {
        // The slices were cleared on entry, so none is left pointing at the old text.
        teko_string_reset(url->source);
        return false;
    }

    for(const UrlCompoundPart& compound : url_compound_parts) {
        std::optional<size_t> start;
        size_t end = 0;
        for(const UrlPartId subpart : compound.subparts) {
            if(subpart == UrlPartIdMax) break;
            if(!present[subpart]) continue;
            if(!start) start = spans[subpart].start;
            end = spans[subpart].end;
        }
        if(start) {
            spans[compound.part_id] = {*start, end};
            present[compound.part_id] = true;
        }
    }

    teko_string_set_strn(url->source, normalised.c_str(), normalised.size());
    const char* text = teko_string_get_cstr(url->source);
    for(size_t id = 0; id < UrlPartIdMax; id++) {
        if(present[id]) string_slice_from_offset(&url->parts[id], &spans[id], text);
    }
    return true;
}

extern "C" const StringSlice* url_get_part(const Url* url, UrlPartId part_id) {
    teko_check(url);
    // The cast makes negative values fail as well. An absent part is returned as a slice with a
    // null pointer and length 0.
    teko_check((unsigned)part_id < UrlPartIdMax);
    return &url->parts[part_id];
}
