// Outside input of the key channel: any bytes as one co-processor report. Whatever comes, the decoder names
// a defined key or none, and only a report of exactly four bytes names one.

#include <input.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputKey key = InputKeyMAX;
    const InputReportAction action = input_report_decode(data, size, &key);
    if(action == InputReportActionNone) return 0;
    if(size != INPUT_REPORT_SIZE || key >= InputKeyMAX) abort();
    // Each device raises only its own keys.
    const bool fits = (data[0] == InputDeviceButton && key >= InputKeyOk && key <= InputKeyStart) ||
                      (data[0] == InputDeviceSwitch && key >= InputKeyVorn && key <= InputKeySettings &&
                       action == InputReportActionToggle) ||
                      (data[0] == InputDeviceEncoder && key <= InputKeyDown && action == InputReportActionToggle);
    if(!fits) abort();
    return 0;
}
