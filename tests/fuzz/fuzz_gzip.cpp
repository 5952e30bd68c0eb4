// A gzip stream as compressed archives on the card carry it. Byte 0 picks the source and read chunk sizes;
// the rest is the stream. The stream layer's output must be what zlib itself inflates from the same bytes.

#include <toolbox/compress/compress.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kOutputLimit = 1 << 18;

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

// One gzip member inflated by zlib directly, up to the limit.
std::vector<uint8_t> reference(const uint8_t* data, size_t size) {
    z_stream s{};
    if(inflateInit2(&s, 31) != Z_OK) std::abort();
    std::vector<uint8_t> out(kOutputLimit);
    s.next_in = const_cast<uint8_t*>(data);
    s.avail_in = uInt(size);
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    while(s.avail_out > 0) {
        int result = inflate(&s, Z_NO_FLUSH);
        if(result != Z_OK) break;
    }
    out.resize(s.total_out);
    inflateEnd(&s);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if(size < 1) return 0;
    size_t source_chunk = 1 + size_t(data[0] & 0x0F) * 97;
    size_t read_chunk = 1 + size_t(data[0] >> 4) * 211;
    const uint8_t* in = data + 1;
    size -= 1;
    std::vector<uint8_t> expected = reference(in, size);

    Source source = {in, size, 0, source_chunk};
    CompressStreamDecoder* stream = compress_stream_decoder_alloc(CompressTypeGzip, nullptr, source_read, &source);
    if(!stream) std::abort();
    std::vector<uint8_t> got;
    std::vector<uint8_t> chunk(read_chunk);
    while(got.size() < kOutputLimit) {
        if(data[0] & 0x01) {
            size_t target = std::min(got.size() + read_chunk / 2, expected.size());
            if(!compress_stream_decoder_seek(stream, target)) break;
            got.insert(got.end(), expected.begin() + long(got.size()), expected.begin() + long(target));
        }
        ssize_t n = compress_stream_decoder_read(stream, chunk.data(), chunk.size());
        if(n < 0 || size_t(n) > chunk.size()) break;
        if(n == 0) {
            // The end of the stream only where zlib also ends it.
            if(got.size() < expected.size()) std::abort();
            break;
        }
        got.insert(got.end(), chunk.begin(), chunk.begin() + n);
        if(compress_stream_decoder_tell(stream) != got.size()) std::abort();
    }
    compress_stream_decoder_free(stream);
    size_t common = std::min(got.size(), expected.size());
    if(got.size() > expected.size() && expected.size() < kOutputLimit) std::abort();
    if(common && std::memcmp(got.data(), expected.data(), common) != 0) std::abort();
    return 0;
}
