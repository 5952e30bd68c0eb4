#include "input.h"

#include <cli/cli.h>
#include <core/message_queue.h>
#include <core/record.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kDumpQueueDepth = 8;
constexpr uint32_t kDumpWaitMs = 100;

void print_usage() {
    printf("Usage: input <command>\r\n");
    printf("Commands:\r\n");
    printf("\tdump - Dumps incoming input events\r\n");
    printf("\tsend <key> <type> - Inject input\r\n");
}

void dump_callback(const void* message, void* context) {
    // Called under the hub's lock on the publishing thread: never wait here.
    teko_message_queue_put(static_cast<TekoMessageQueue*>(context), message, 0);
}

void dump(PipeSide* pipe) {
    printf("Press CTRL+C to stop\r\n");
    TekoMessageQueue* queue = teko_message_queue_alloc(kDumpQueueDepth, sizeof(InputEvent));
    auto* hub = static_cast<TekoPubSub*>(teko_record_open(RECORD_INPUT_EVENTS));
    TekoPubSubSubscription* subscription = teko_pubsub_subscribe(hub, dump_callback, queue);
    while(!cli_is_pipe_broken_or_is_etx_next_char(pipe)) {
        InputEvent event;
        if(teko_message_queue_get(queue, &event, kDumpWaitMs) == TekoStatusOk) {
            printf("key: %s type: %s\r\n", input_get_key_name(InputKey(event.key)),
                   input_get_type_name(InputType(event.type)));
            fflush(stdout);
        }
    }
    teko_pubsub_unsubscribe(hub, subscription);
    teko_record_close(RECORD_INPUT_EVENTS);
    teko_message_queue_free(queue);
}

template <typename T, size_t N, typename Name> bool find_name(const TekoString* word, T(&out), Name name) {
    for(size_t i = 0; i < N; i++) {
        if(strcmp(teko_string_get_cstr(word), name(T(i))) == 0) {
            out = T(i);
            return true;
        }
    }
    return false;
}

bool send(TekoString* args) {
    TekoString* key_word = teko_string_alloc();
    TekoString* type_word = teko_string_alloc();
    InputKey key = InputKeyMAX;
    InputType type = InputTypeMAX;
    const bool ok = args_read_string_and_trim(args, key_word) && args_read_string_and_trim(args, type_word) &&
                    find_name<InputKey, InputKeyMAX>(key_word, key, input_get_key_name) &&
                    find_name<InputType, InputTypeMAX>(type_word, type, input_get_type_name);
    teko_string_free(key_word);
    teko_string_free(type_word);
    if(!ok) return false;
    // Straight onto the hub: no press timing, and the switch cell stays as it is.
    const InputEvent event = {uint8_t(key), uint8_t(type), 1, 0};
    auto* hub = static_cast<TekoPubSub*>(teko_record_open(RECORD_INPUT_EVENTS));
    teko_pubsub_publish(hub, &event);
    teko_record_close(RECORD_INPUT_EVENTS);
    return true;
}

} // namespace

extern "C" void input_cli_command(PipeSide* pipe, TekoString* args, void*) {
    TekoString* command = teko_string_alloc();
    bool done = false;
    if(args_read_string_and_trim(args, command)) {
        if(strcmp(teko_string_get_cstr(command), "dump") == 0) {
            dump(pipe);
            done = true;
        } else if(strcmp(teko_string_get_cstr(command), "send") == 0) {
            done = send(args);
        }
    }
    teko_string_free(command);
    if(!done) print_usage();
}
