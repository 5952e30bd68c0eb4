// Outside input of the co-processor's command line: any bytes as one frame on channel 4. Whatever comes, the
// decoder accepts only a one-byte Disconnect or a Data whose length matches the frame, and its payload lies
// inside the frame.

#include <cli_intercom.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* payload = nullptr;
    size_t length = 0;
    switch(cli_intercom_frame_parse(data, size, &payload, &length)) {
    case CliIntercomFrameInvalid:
        break;
    case CliIntercomFrameDisconnect:
        if(size != 1 || data[0] != 0x40) abort();
        break;
    case CliIntercomFrameData:
        if(length == 0 || length > CLI_INTERCOM_PAYLOAD_MAX || payload != data + 1 || 1 + length != size ||
           (data[0] >> 6) != CliIntercomMessageTypeData)
            abort();
        break;
    }
    return 0;
}
