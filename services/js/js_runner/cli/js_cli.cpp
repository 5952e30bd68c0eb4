// The command `js`: runs a module file, or a prompt of lines, on the runner with the shell as the console; or
// stops whatever program runs (-k).
#include <cli/cli.h>
#include <containers/pipe.h>
#include <core/check.h>
#include <core/record.h>
#include <js_runner.h>
#include <toolbox/argparse.h>
#include <toolbox/get_line.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kHeapSize = 98304;
constexpr size_t kMaxLine = 200;
constexpr uint32_t kPollTicks = 100;
const char kDefaultAppId[] = "app.vorn.cli";

struct JsCliParams {
    TekoString* script_path = nullptr;
    TekoString* app_id = nullptr;
    bool abort_scripts = false;
    bool help = false;
    int positional = 0;
};

void on_option(char option, const char* value, void* context) {
    auto* params = static_cast<JsCliParams*>(context);
    switch(option) {
    case 'h':
        params->help = true;
        break;
    case 'k':
        params->abort_scripts = true;
        break;
    case 'i':
        if(!params->app_id) params->app_id = teko_string_alloc_set_str(value);
        break;
    case 0:
        if(params->positional++ == 0) params->script_path = teko_string_alloc_set_str(value);
        break;
    default:
        break;
    }
}

void print_usage() {
    printf("Usage: js [-i app_id] [filename]\r\n"
           "       js -k\r\n"
           "       js -h\r\n");
}

void send(PipeSide* pipe, const char* text, size_t length) {
    if(length) pipe_send(pipe, text, length);
}

// Console pieces in the colour of their severity.
void console_out(JsRunnerConsoleSeverity severity, const char* text, size_t length, JsRunnerConsoleSeparator separator,
                 void* context) {
    auto* pipe = static_cast<PipeSide*>(context);
    static const char* const kPrefix[] = {"", "\e[1;32m", "\e[1;33m", "\e[1;31m"};
    const char* prefix = severity <= JsRunnerConsoleSeverityError ? kPrefix[severity] : "";
    send(pipe, prefix, std::strlen(prefix));
    send(pipe, text, length);
    if(*prefix) send(pipe, "\e[0m", 4);
    if(separator == JsRunnerConsoleSeparatorSpace) send(pipe, " ", 1);
    if(separator == JsRunnerConsoleSeparatorNewline) send(pipe, "\r\n", 2);
}

void run_event(const JsRunnerEvent* event, void* context) {
    if(event->type != JsRunnerEventTypeScriptFinished || event->error == JsRunnerErrorNone) return;
    auto* pipe = static_cast<PipeSide*>(context);
    const char* message = js_runner_get_error_message(event->error);
    send(pipe, "Error running script: ", 22);
    send(pipe, message, std::strlen(message));
    send(pipe, "\r\n", 2);
}

// Waits for the run; Ctrl+C or a closed connection stops the program first.
void wait_for_run(JsRunnerExecutionHandle* handle, PipeSide* pipe) {
    bool aborted = false;
    while(js_runner_join(handle, kPollTicks) == JsRunnerErrorTimeout) {
        if(!aborted && cli_is_pipe_broken_or_is_etx_next_char(pipe)) {
            js_runner_abort(handle);
            aborted = true;
        }
    }
}

void print_banner() {
    printf("\e[38;2;255;130;0m+--------------------------------------+\r\n"
           "|  \e[91m\\\\  //\e[92m  VELMORA\e[38;2;255;130;0m                         |\r\n"
           "|   \e[91m\\\\//\e[92m   > REPL\e[38;2;255;130;0m                          |\r\n"
           "+--------------------------------------+\r\n"
           "\r\n"
           "\e[97mType 'exit' to exit.\e[0m\r\n");
}

JsRunnerContextHandle* open_context(JsRunner* runner, const char* app_id, PipeSide* pipe) {
    JsRunnerContextInitResult context = js_runner_context_alloc(runner, app_id, kHeapSize, console_out, pipe);
    if(context.error != JsRunnerErrorNone) {
        printf("Error allocating JS context: %s\r\n", js_runner_get_error_message(context.error));
        return nullptr;
    }
    return context.handle;
}

void run_file(JsRunner* runner, const char* app_id, const char* path, PipeSide* pipe) {
    JsRunnerContextHandle* context = open_context(runner, app_id, pipe);
    if(!context) return;
    JsRunnerRunResult run = js_runner_run(context, path, run_event, pipe);
    if(run.error != JsRunnerErrorNone) {
        printf("Error running script: %s\r\n", js_runner_get_error_message(run.error));
    } else {
        wait_for_run(run.handle, pipe);
    }
    js_runner_context_free(context);
}

void run_prompt(JsRunner* runner, const char* app_id, PipeSide* pipe) {
    JsRunnerContextHandle* context = open_context(runner, app_id, pipe);
    if(!context) return;
    print_banner();
    bool prompt = true;
    for(;;) {
        if(prompt) {
            printf("JS>: ");
            fflush(stdout);
        }
        prompt = false;
        GetLineResult read = get_line(kMaxLine + 1);
        if(read.error == GetLineErrorInterrupt || read.error == GetLineErrorEOF) break;
        if(read.error == GetLineErrorTooLong) {
            printf("Too long\r\n");
            continue;
        }
        if(read.error != GetLineErrorNone) continue;
        printf("\r\n");
        if(teko_string_equal_str(read.line, "exit")) {
            teko_string_free(read.line);
            break;
        }
        if(teko_string_empty(read.line)) {
            teko_string_free(read.line);
            continue;
        }
        JsRunnerRunResult run = js_runner_run_snippet(context, teko_string_get_cstr(read.line), true, nullptr, nullptr);
        if(run.error != JsRunnerErrorNone) {
            printf("Error: %s\r\n", js_runner_get_error_message(run.error));
        } else {
            wait_for_run(run.handle, pipe);
        }
        teko_string_free(read.line);
        prompt = true;
    }
    js_runner_context_free(context);
}

} // namespace

extern "C" void cli_command_js(PipeSide* pipe, TekoString* args, void*) {
    JsCliParams params;
    bool parsed = parse_args(args, "hi:k", on_option, &params);
    if(!parsed || params.help || params.positional > 1 ||
       (params.abort_scripts && (params.script_path || params.app_id))) {
        print_usage();
    } else {
        auto* runner = static_cast<JsRunner*>(teko_record_open(RECORD_JS_RUNNER));
        const char* app_id = params.app_id ? teko_string_get_cstr(params.app_id) : kDefaultAppId;
        if(params.abort_scripts) {
            js_runner_abort_all(runner);
        } else if(params.script_path) {
            run_file(runner, app_id, teko_string_get_cstr(params.script_path), pipe);
        } else {
            run_prompt(runner, app_id, pipe);
        }
        teko_record_close(RECORD_JS_RUNNER);
    }
    if(params.script_path) teko_string_free(params.script_path);
    if(params.app_id) teko_string_free(params.app_id);
}
