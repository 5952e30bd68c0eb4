// A heatshrink (LZSS) stream as archives on the card and update bundles carry it. Byte 0 picks the window and
// lookahead sizes, byte 1 the chunk sizes; the rest is the compressed stream. The stream is decoded twice, in
// one go and in small pieces, and through the archive reader's stream layer: all three must agree.

#include <heatshrink_decoder.h>
#include <toolbox/compress/compress.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Enough to reach every back-reference shape while keeping one input fast; the byte-by-byte decodes, a call
// per byte, stop sooner.
constexpr size_t kOutputLimit = 1 << 16;
constexpr size_t kPieceLimit = 1 << 13;

std::vector<uint8_t> decode(const uint8_t* in, size_t size, uint8_t window, uint8_t lookahead, size_t buffer,
                            size_t sink_chunk, size_t poll_chunk, size_t limit) {
    HeatshrinkDecoder* decoder = heatshrink_decoder_alloc(buffer, window, lookahead);
    if(!decoder) std::abort();
    std::vector<uint8_t> out;
    std::vector<uint8_t> chunk(poll_chunk);
    size_t at = 0;
    auto drain = [&] {
        for(;;) {
            size_t produced = 0;
            HeatshrinkPollResult result = heatshrink_decoder_poll(decoder, chunk.data(), chunk.size(), &produced);
            if(result < 0 || produced > chunk.size()) std::abort();
            out.insert(out.end(), chunk.begin(), chunk.begin() + produced);
            if(result == HeatshrinkPollResultEmpty || out.size() >= limit) return;
        }
    };
    while(at < size && out.size() < limit) {
        size_t consumed = 0;
        if(heatshrink_decoder_sink(decoder, in + at, std::min(sink_chunk, size - at), &consumed) < 0) std::abort();
        if(consumed > size - at) std::abort();
        at += consumed;
        drain();
    }
    while(out.size() < limit) {
        HeatshrinkFinishResult finish = heatshrink_decoder_finish(decoder);
        if(finish < 0) std::abort();
        if(finish == HeatshrinkFinishResultDone) break;
        size_t before = out.size();
        drain();
        if(out.size() == before) std::abort(); // "more" must make progress
    }
    if(out.size() > limit) out.resize(limit);
    if(heatshrink_decoder_output_count(decoder) < out.size()) std::abort();
    heatshrink_decoder_free(decoder);
    return out;
}

struct Source {
    const uint8_t* data;
    size_t size;
    size_t at;
    size_t chunk;
};

ssize_t source_read(void* context, uint8_t* buffer, size_t size) {
    auto* s = static_cast<Source*>(context);
    size_t n = std::min({size, s->size - s->at, s->chunk});
    std::memcpy(buffer, s->data + s->at, n);
    s->at += n;
    return ssize_t(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if(size < 2) return 0;
    uint8_t window = uint8_t(HEATSHRINK_WINDOW_SZ2_MIN + (data[0] & 0x0F) % 12);
    uint8_t lookahead =
        uint8_t(HEATSHRINK_LOOKAHEAD_SZ2_MIN + (data[0] >> 4) % (window - HEATSHRINK_LOOKAHEAD_SZ2_MIN));
    if(!heatshrink_decoder_params_valid(window, lookahead)) std::abort();
    size_t small_sink = 1 + (data[1] & 0x07);
    size_t small_poll = 1 + (data[1] >> 3);
    const uint8_t* in = data + 2;
    size -= 2;

    std::vector<uint8_t> whole = decode(in, size, window, lookahead, 4096, 4096, 4096, kOutputLimit);
    std::vector<uint8_t> pieces = decode(in, size, window, lookahead, small_sink, small_sink, small_poll, kPieceLimit);
    size_t common = std::min(whole.size(), pieces.size());
    if(!std::equal(whole.begin(), whole.begin() + long(common), pieces.begin())) std::abort();
    if(pieces.size() != std::min(whole.size(), kPieceLimit)) std::abort();

    // The stream layer: exact reads until one fails, each a prefix of what the decoder gave.
    Source source = {in, size, 0, small_sink};
    CompressConfigHeatshrink config = {window, lookahead, uint16_t(16 + small_sink)};
    CompressStreamDecoder* stream =
        compress_stream_decoder_alloc(CompressTypeHeatshrink, &config, source_read, &source);
    if(!stream) std::abort();
    std::vector<uint8_t> read(small_poll * 7);
    size_t position = 0;
    while(position < std::min(whole.size(), kPieceLimit)) {
        if(data[1] & 0x80) {
            // A forward seek over a few bytes, as the archive reader skips entries.
            size_t target = std::min(position + small_sink * 5, whole.size());
            if(!compress_stream_decoder_seek(stream, target)) break;
            position = target;
        }
        ssize_t got = compress_stream_decoder_read(stream, read.data(), read.size());
        if(got < 0) break;
        if(size_t(got) != read.size() || position + read.size() > whole.size()) std::abort();
        if(std::memcmp(read.data(), whole.data() + position, read.size()) != 0) std::abort();
        position += read.size();
        if(compress_stream_decoder_tell(stream) != position) std::abort();
    }
    compress_stream_decoder_free(stream);
    return 0;
}
