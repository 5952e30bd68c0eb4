#pragma once

// "Message" (application id "message"): one line of text on both displays, with the info icons, until a Short
// Back. The desktop starts it with the error text when an app cannot start.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MESSAGE_APP_DEFAULT_TEXT "Hello There"

/** The app's body; `argument` is the text to show, or null for the default. */
int32_t message_app(void* argument);

#ifdef __cplusplus
}
#endif
