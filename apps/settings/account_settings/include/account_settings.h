#pragma once

// "Account settings" (application id "account_settings"), a settings app: links the device to a cloud account
// with a pairing code shown with its countdown, shows the linked account's e-mail shortened, and unlinks it
// behind a question. Without Wi-Fi it hands over to the Wi-Fi settings.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The settings app's entry: a settings app descriptor to fill, or null (or a start argument) to run it. */
int32_t account_settings_entry(void* argument);

#ifdef __cplusplus
}
#endif
