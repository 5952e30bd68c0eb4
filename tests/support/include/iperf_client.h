#pragma once

// Debian's iperf 2 client against a loopback port, as a person measures a network's throughput: TCP tests of a
// few seconds, the report read from its CSV lines.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace iperf_client {

/** One run: the total and each stream's rate, in bits per second; total -1 when iperf did not complete. */
struct Result {
    double total = -1;
    std::vector<double> streams;
    double slowest() const { return streams.empty() ? -1 : *std::min_element(streams.begin(), streams.end()); }
    double fastest() const { return streams.empty() ? -1 : *std::max_element(streams.begin(), streams.end()); }
};

/** `streams` parallel streams for `seconds` to 127.0.0.1:`port`. iperf's CSV report has one line per stream and,
 * with several, a sum line of id -1; the sixth field is the id and the last the bits per second. */
inline Result run(uint16_t port, int seconds, int streams) {
    const std::string command = "iperf -c 127.0.0.1 -p " + std::to_string(port) + " -t " + std::to_string(seconds) +
                                " -P " + std::to_string(streams) + " -y C 2>/dev/null";
    Result result;
    FILE* pipe = popen(command.c_str(), "r");
    if(pipe == nullptr) return result;
    char line[512];
    double sum = 0;
    while(std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::vector<std::string> fields;
        std::string field;
        for(const char* c = line; *c != 0 && *c != '\n'; c++) {
            if(*c == ',') fields.push_back(field), field.clear();
            else field += *c;
        }
        fields.push_back(field);
        if(fields.size() < 9) continue;
        const double bits = std::stod(fields.back());
        if(fields[5] == "-1") result.total = bits;
        else result.streams.push_back(bits), sum += bits;
    }
    pclose(pipe);
    if(int(result.streams.size()) != streams) return Result{};
    if(result.total < 0) result.total = sum;
    return result;
}

/** The run whose total is the median. */
inline Result median(std::vector<Result> runs) {
    std::sort(runs.begin(), runs.end(), [](const Result& a, const Result& b) { return a.total < b.total; });
    return runs[runs.size() / 2];
}

} // namespace iperf_client
