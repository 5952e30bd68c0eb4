// What the co-processor sends on its facts channel: frames of any size, in any number. Each input is a run of
// frames, each led by one byte of its length (255: a whole fact frame of the bytes that follow, padded when the
// input ends first). The list must end up as a plain model of the rules says: only whole frames count, none after
// the end or past 64 facts, texts cut at 128 characters, and a key answers with its first fact.

#include <sl_info.h>

#include <core/log.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string text(const uint8_t* field) {
    const void* end = memchr(field, 0, SL_INFO_TEXT_SIZE);
    const size_t length = end ? size_t(static_cast<const uint8_t*>(end) - field) : SL_INFO_TEXT_SIZE - 1;
    return std::string(reinterpret_cast<const char*>(field), length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialised = false;
    if(!initialised) {
        teko_log_init();
        teko_log_set_level(TekoLogLevelNone);
        initialised = true;
    }
    SlInfo* info = sl_info_alloc(nullptr);
    std::vector<std::pair<std::string, std::string>> kept;
    bool ready = false;
    for(size_t at = 0; at < size;) {
        const size_t length = data[at] == 0xFF ? SL_INFO_FRAME_SIZE : data[at];
        at++;
        const size_t take = length < size - at ? length : size - at;
        std::vector<uint8_t> frame(data + at, data + at + take);
        if(length == SL_INFO_FRAME_SIZE) frame.resize(SL_INFO_FRAME_SIZE, 0);
        at += take;
        sl_info_receive(frame.data(), frame.size(), info);
        if(frame.size() != SL_INFO_FRAME_SIZE || ready) continue;
        kept.emplace_back(text(frame.data()), text(frame.data() + SL_INFO_TEXT_SIZE));
        ready = frame.back() != 0 || kept.size() == SL_INFO_MAX_FACTS;
    }
    if(sl_info_count(info) != kept.size()) abort();
    for(const auto& fact : kept) {
        const char* value = nullptr;
        const SlInfoStatus status = sl_info_get_value(info, fact.first.c_str(), &value);
        if(!ready) {
            if(status != SlInfoStatusNotReady) abort();
            continue;
        }
        if(status != SlInfoStatusOk) abort();
        // The first fact of that key.
        for(const auto& first : kept) {
            if(first.first != fact.first) continue;
            if(first.second != value) abort();
            break;
        }
    }
    sl_info_free(info);
    return 0;
}
