#pragma once

// Everything the log writes while the object lives.

#include <core/log.h>

#include <sstream>
#include <string>
#include <vector>

namespace sim_test {

class LogCapture {
  public:
    LogCapture() { teko_log_add_handler(handler()); }
    ~LogCapture() { teko_log_remove_handler(handler()); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /** The raw text, ticks and colours included. */
    const std::string& text() const { return text_; }

    /** Each line as "tag: message" (tick, colours and level letter stripped), only those of level letter `level`
     * when it is given; continuation lines of a multi-line message are left out. */
    std::vector<std::string> lines(char level = 0) const {
        std::vector<std::string> out;
        std::istringstream stream(text_);
        std::string line;
        while(std::getline(stream, line, '\n')) {
            const size_t open = line.find('[');
            const size_t tag = line.find("][");
            const size_t end = line.find(']', tag + 2);
            const size_t message = line.find('m', end);
            if(open == std::string::npos || tag == std::string::npos || end == std::string::npos ||
               message == std::string::npos)
                continue;
            if(level && line[tag - 1] != level) continue;
            std::string text = line.substr(tag + 2, end - tag - 2) + ": " + line.substr(message + 1);
            if(!text.empty() && text.back() == '\r') text.pop_back();
            out.push_back(text);
        }
        return out;
    }

    void clear() { text_.clear(); }

  private:
    TekoLogHandler handler() {
        return TekoLogHandler{[](const uint8_t* data, size_t size, void* context) {
                                  static_cast<LogCapture*>(context)->text_.append(reinterpret_cast<const char*>(data),
                                                                                  size);
                              },
                              this};
    }
    std::string text_;
};

} // namespace sim_test
