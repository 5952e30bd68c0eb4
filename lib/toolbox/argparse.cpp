#include <toolbox/argparse.h>

#include <core/check.h>

#include <string.h>

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

struct Walker {
    char* text;
    size_t size;
    size_t pos;

    void skip_space() {
        while(pos < size && is_space(text[pos])) pos++;
    }

    // Reads one item at pos and cuts it with a terminator; false for an empty or unterminated item.
    bool read_item(const char** item) {
        size_t end;
        size_t start;
        if(text[pos] == '"' || text[pos] == '\'') {
            const char* close = static_cast<const char*>(memchr(text + pos + 1, text[pos], size - pos - 1));
            if(!close) return false;
            start = pos + 1;
            end = (size_t)(close - text);
        } else {
            start = pos;
            end = pos;
            while(end < size && !is_space(text[end])) end++;
        }
        if(end == start) return false;
        text[end] = '\0';
        *item = text + start;
        // An item that ends the text is cut by its own terminator: the walk ends there, whatever lies beyond.
        pos = end + 1;
        return true;
    }
};

} // namespace

extern "C" bool parse_args(TekoString* args, const char* opts, OptionCallback callback, void* context) {
    teko_check(args);
    teko_check(callback);
    if(!opts) opts = "";

    // The items are cut in place, so their pointers stay valid for as long as `args` is left unchanged.
    Walker walker{const_cast<char*>(teko_string_get_cstr(args)), teko_string_size(args), 0};
    while(true) {
        walker.skip_space();
        if(walker.pos >= walker.size) return true;

        char letter = 0;
        const char* item = nullptr;
        if(walker.text[walker.pos] == '-') {
            letter = walker.pos + 1 < walker.size ? walker.text[walker.pos + 1] : '\0';
            if(letter == '\0' || letter == ':' || letter == '"' || letter == '\'') return false;
            const char* option = strchr(opts, letter);
            if(!option) return false;
            walker.pos += 2;
            if(option[1] == ':') {
                walker.skip_space();
                if(walker.pos >= walker.size || walker.text[walker.pos] == '-') return false;
                if(!walker.read_item(&item)) return false;
            }
        } else if(!walker.read_item(&item)) {
            return false;
        }
        callback(letter, item, context);
    }
}
