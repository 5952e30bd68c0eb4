#pragma once

// Words of a command's argument text, until the command line's own argument readers take over: the commands
// use only these two calls, so the switch is a change of include.

#include <string>
#include <string_view>

namespace cli_args {

inline constexpr std::string_view kBlanks = " \t\r\n";

/** Takes the first word of `rest` (a double-quoted text when `quoted` and it starts with a quote); `rest`
 * then holds what follows. False, `rest` unchanged, when there is no word or the quote is not closed. */
inline bool take_word(std::string_view& rest, std::string* word, bool quoted) {
    size_t start = rest.find_first_not_of(kBlanks);
    if(start == std::string_view::npos) return false;
    std::string_view text = rest.substr(start);
    if(quoted && text.front() == '"') {
        size_t end = text.find('"', 1);
        if(end == std::string_view::npos) return false;
        *word = std::string(text.substr(1, end - 1));
        rest = text.substr(end + 1);
        return true;
    }
    size_t end = text.find_first_of(kBlanks);
    *word = std::string(text.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : text.substr(end);
    return true;
}

/** `text` without blanks at either end. */
inline std::string_view trimmed(std::string_view text) {
    size_t start = text.find_first_not_of(kBlanks);
    if(start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

} // namespace cli_args
