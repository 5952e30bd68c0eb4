#include <toolbox/path.h>

#include <core/check.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view white_space = " \n\r\t";

std::string_view trim(std::string_view text, std::string_view chars) {
    const size_t first = text.find_first_not_of(chars);
    if(first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(chars);
    return text.substr(first, last - first + 1);
}

std::string_view clean(std::string_view path) {
    path = trim(path, white_space);
    while(path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

void set(TekoString* out, std::string_view text) {
    // Through a copy: the text may point into `out` itself.
    const std::string copy(text);
    teko_string_set_strn(out, copy.c_str(), copy.size());
}

std::string_view view(const TekoString* string) {
    return {teko_string_get_cstr(string), teko_string_size(string)};
}

std::string joined(std::string_view path, std::string_view suffix) {
    std::string result(clean(path));
    suffix = trim(trim(suffix, white_space), "/");
    if(result != "/" && !result.empty()) result += '/';
    result += suffix;
    return result;
}

std::string_view strip_trailing_slashes(std::string_view prefix) {
    while(prefix.size() > 1 && prefix.back() == '/') prefix.remove_suffix(1);
    return prefix;
}

} // namespace

extern "C" void path_extract_filename(TekoString* path, TekoString* name, bool trim_ext) {
    teko_check(path);
    teko_check(name);
    std::string_view text = view(path);
    const size_t slash = text.rfind('/');
    if(slash != std::string_view::npos) text.remove_prefix(slash + 1);
    if(trim_ext) {
        const size_t dot = text.rfind('.');
        if(dot != std::string_view::npos && dot != 0) text = text.substr(0, dot);
    }
    set(name, text);
}

extern "C" void path_extract_filename_no_ext(const char* path, TekoString* filename) {
    teko_check(path);
    teko_check(filename);
    std::string_view text(path);
    const size_t slash = text.rfind('/');
    if(slash != std::string_view::npos) text.remove_prefix(slash + 1);
    // Only a '.' of the last component is an extension ("/a.d/file" has none).
    const size_t dot = text.rfind('.');
    if(dot != std::string_view::npos) text = text.substr(0, dot);
    set(filename, text);
}

extern "C" void path_extract_basename(const char* path, TekoString* basename) {
    teko_check(path);
    teko_check(basename);
    std::string_view text = clean(path);
    const size_t slash = text.rfind('/');
    if(slash != std::string_view::npos) text.remove_prefix(slash + 1);
    set(basename, text);
}

extern "C" void path_extract_dirname(const char* path, TekoString* dirname) {
    teko_check(path);
    teko_check(dirname);
    std::string_view text = clean(path);
    const size_t slash = text.rfind('/');
    if(slash != std::string_view::npos) text = text.substr(0, slash);
    set(dirname, text);
}

extern "C" void path_append(TekoString* path, const char* suffix) {
    teko_check(path);
    teko_check(suffix);
    set(path, joined(view(path), suffix));
}

extern "C" void path_concat(const char* path, const char* suffix, TekoString* out_path) {
    teko_check(path);
    teko_check(suffix);
    teko_check(out_path);
    set(out_path, joined(path, suffix));
}

extern "C" void path_normalize(const char* path, TekoString* out_path, bool allow_escape_root) {
    teko_check(path);
    teko_check(out_path);
    std::string_view text(path);
    const bool absolute = !text.empty() && text.front() == '/';
    if(absolute) text.remove_prefix(1);

    std::vector<std::string_view> components;
    size_t unresolved = 0;
    while(!text.empty()) {
        const size_t slash = text.find('/');
        const std::string_view component = text.substr(0, slash);
        text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
        if(component.empty() || component == ".") continue;
        if(component == "..") {
            if(components.empty()) {
                unresolved++;
            } else {
                components.pop_back();
            }
            continue;
        }
        components.push_back(component);
    }

    std::string result = absolute ? std::string("/") : std::string(view(out_path));
    auto append = [&result](std::string_view component) {
        if(!result.empty() && result.back() != '/') result += '/';
        result += component;
    };
    if(!absolute && allow_escape_root) {
        for(size_t i = 0; i < unresolved; i++) append("..");
    }
    for(std::string_view component : components) append(component);
    set(out_path, result);
}

extern "C" bool path_replace_prefix(const char* path, const char* old_prefix, const char* new_prefix,
                                    TekoString* out_path) {
    teko_check(path);
    teko_check(old_prefix);
    teko_check(new_prefix);
    teko_check(out_path);
    const std::string_view text(path);
    const std::string_view old_view = strip_trailing_slashes(old_prefix);
    const std::string_view new_view = strip_trailing_slashes(new_prefix);
    if(text.substr(0, old_view.size()) != old_view) return false;

    std::string result(new_view);
    if(old_view == "/") {
        result += text;
    } else if(old_view.empty()) {
        if(!text.empty() && text.front() == '/') return false;
        result += '/';
        result += text;
    } else {
        const std::string_view rest = text.substr(old_view.size());
        if(rest.empty()) {
            set(out_path, new_view);
            return true;
        }
        if(rest.front() != '/') return false;
        result += rest;
    }
    set(out_path, clean(result));
    return true;
}
