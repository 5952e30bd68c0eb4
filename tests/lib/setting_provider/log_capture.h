/*
 * Stores the bytes the logger hands over while the object lives and turns them into filtered lines
 * on request. The constructor registers a callback that appends to one string, and the destructor
 * removes it. The buffer is parsed afresh at each query, so clearing it separates the phases of a
 * test.
 */
#pragma once

#include <core/log.h>

#include <sstream>
#include <string>
#include <vector>

// Collects log lines as "L tag: message" (L the level letter).
class LogCapture {
public:
    LogCapture() {
        teko_log_add_handler(handler());
    }
    ~LogCapture() {
        teko_log_remove_handler(handler());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines(char level = 0) const {
        std::vector<std::string> out;
        std::istringstream stream(text_);
        std::string line;
        while(std::getline(stream, line, '\n')) {
            const size_t open = line.find('[');
            const size_t tag = line.find("][");
            // Without a "][" in the line, tag + 2 wraps round to 1. That does no harm, because the
            // check below skips the line.
            const size_t end = line.find(']', tag + 2);
            const size_t message = line.find('m', end);
            if(open == std::string::npos || tag == std::string::npos || end == std::string::npos ||
               message == std::string::npos)
                continue;
            const char letter = line[tag - 1];
            if(level && letter != level) continue;
            std::string text = line.substr(tag + 2, end - tag - 2) + ": " + line.substr(message + 1);
            if(!text.empty() && text.back() == '\r') text.pop_back();
            out.push_back(level ? text : std::string(1, letter) + " " + text);
        }
        return out;
    }
    void clear() {
        text_.clear();
    }

private:
    TekoLogHandler handler() {
        // Adding and removing each build this value. The captureless lambda gives the same
        // function pointer both times.
        return TekoLogHandler{[](const uint8_t* data, size_t size, void* context) {
                                  static_cast<LogCapture*>(context)->text_.append(
                                      reinterpret_cast<const char*>(data), size);
                              },
                              this};
    }
    std::string text_;
};
