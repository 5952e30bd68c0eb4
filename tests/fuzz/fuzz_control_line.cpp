// Lines of the simulator's control console, as standard input, scripts and the control socket give them. What
// parses has a word whenever it has a time, its time is a whole number of milliseconds, its words hold no quote
// (a quoted text is one word without its quotes), and the words quoted again parse back to the same words.

#include "control.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while(start <= input.size()) {
        size_t end = input.find('\n', start);
        if(end == std::string::npos) end = input.size();
        sim_host::ControlLine line;
        std::string error;
        if(sim_host::control_parse(input.substr(start, end - start), line, error)) {
            if(line.timed && line.words.empty()) std::abort();
            if(line.at_ns % 1000000u != 0) std::abort();
            std::string quoted;
            for(const std::string& word : line.words) {
                if(word.find_first_of("\"\n") != std::string::npos) std::abort();
                quoted += " \"" + word + "\"";
            }
            sim_host::ControlLine again;
            if(!sim_host::control_parse(quoted, again, error) || again.timed || again.words != line.words) std::abort();
        } else if(error.empty()) {
            std::abort();
        }
        start = end + 1;
    }
    return 0;
}
