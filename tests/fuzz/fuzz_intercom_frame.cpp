// A link frame as the co-processor sends it: the first 1024 bytes of the input are the frame on the wire (a
// shorter input is zero-filled). Once as received, and once with its check made right so that the accepted
// path is reached too.

#include <intercom_frame.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IntercomFrame frame;
    std::memset(&frame, 0, sizeof(frame));
    std::memcpy(&frame, data, size < sizeof(frame) ? size : sizeof(frame));

    if(intercom_frame_is_valid(&frame) && frame.data_size > INTERCOM_FRAME_DATA_SIZE) std::abort();

    if(frame.data_size <= INTERCOM_FRAME_DATA_SIZE) {
        frame.check =
            intercom_crc16(reinterpret_cast<const uint8_t*>(&frame), INTERCOM_FRAME_HEADER_SIZE + frame.data_size);
        if(!intercom_frame_is_valid(&frame)) std::abort();
        // What the receiver accepts is what the sender builds from the same payload.
        IntercomFrame rebuilt;
        std::memset(&rebuilt, 0, sizeof(rebuilt));
        size_t built = intercom_frame_build(&rebuilt, frame.channel_id, frame.data, frame.data_size);
        if(built != frame.data_size || rebuilt.check != frame.check) std::abort();
    } else {
        if(intercom_frame_is_valid(&frame)) std::abort();
    }
    return 0;
}
