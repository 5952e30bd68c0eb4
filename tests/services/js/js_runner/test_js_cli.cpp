// The command js on a shell in virtual time: the prompt, files, its stops (js -k from a second shell, Ctrl+C, a
// closed connection) and its refusals.
#include "js_runner_board.h"

#include <core/kernel.h>
#include <core/memmgr.h>
#include <shell_test.h>
#include <sim_cpu.h>

#include <gtest/gtest.h>

#include <string>

extern "C" void cli_command_js(PipeSide* pipe, TekoString* args, void* context);

namespace {

const std::string kUsage = "Usage: js [-i app_id] [filename]\r\n       js -k\r\n       js -h\r\n";
const std::string kRed = "\e[1;31m";
const std::string kReset = "\e[0m";

class JsCli : public js_runner_board::JsRunnerBoard {
  protected:
    static void with_js_shell(const std::function<void(cli_test::Terminal&)>& body) {
        shell_test::with_shell({{"js", cli_command_js, CliCommandFlagDefault, 8192}}, body);
    }

    // What the shell shows after `line` until its prompt is back (or `ms` of virtual time have passed).
    static std::string command(cli_test::Terminal& terminal, const std::string& line, uint32_t ms = 2000) {
        terminal.take();
        terminal.type(line + "\r", 0);
        std::string out;
        for(uint32_t waited = 0; waited < ms && out.find("\r\n>: ") == std::string::npos; waited += 10) {
            teko_delay_ms(10);
            out += terminal.take();
        }
        return out;
    }

    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(JsCli, ThePromptKeepsItsGlobalsAndShowsResultsAndErrors) {
    attach();
    with_runner([&] {
        with_js_shell([&](cli_test::Terminal& t) {
            std::string banner = t.exchange("js\r", 200);
            EXPECT_TRUE(has(banner, "> REPL")) << banner;
            EXPECT_TRUE(has(banner, "\e[97mType 'exit' to exit.\e[0m\r\n")) << banner;
            EXPECT_TRUE(banner.ends_with("JS>: ")) << banner;
            EXPECT_TRUE(t.exchange("1+1\r").ends_with("\r\n2\r\nJS>: "));
            std::string syntax = t.exchange("1 +\r");
            EXPECT_TRUE(syntax.ends_with(kRed + "SyntaxError: expected expression, got end of script" + kReset +
                                         "\r\nError: Parse exception\r\nJS>: "))
                << syntax;
            EXPECT_TRUE(t.exchange("throw new Error('x')\r").ends_with(kRed + "Error: x" + kReset + "\r\nJS>: "));
            EXPECT_TRUE(t.exchange("var kept = 21\r").ends_with("undefined\r\nJS>: "));
            EXPECT_TRUE(t.exchange("kept * 2\r").ends_with("42\r\nJS>: "));
            EXPECT_TRUE(
                t.exchange("console.warn('w', 1)\r").ends_with("\e[1;33mw\e[0m \e[1;33m1\e[0m\r\nundefined\r\nJS>: "));
            EXPECT_FALSE(has(t.exchange("\r"), "JS>: ")); // an empty line reads again
            EXPECT_TRUE(has(t.exchange(std::string(201, '1') + "\r"), "Too long\r\n"));
            EXPECT_TRUE(t.exchange("exit\r").ends_with("\r\n>: "));
            // Ctrl+C leaves too, and the context went with the prompt: the next one opens.
            EXPECT_TRUE(t.exchange("js\r", 200).ends_with("JS>: "));
            EXPECT_TRUE(t.exchange("\x03").ends_with(">: "));
            EXPECT_TRUE(t.exchange("js\r", 200).ends_with("JS>: "));
            EXPECT_TRUE(t.exchange("exit\r").ends_with("\r\n>: "));
        });
    });
}

TEST_F(JsCli, FilesRunToTheirEndAndFailuresAreSaid) {
    attach();
    file("empty.js", "");
    file("big.js", std::string(256001, ' '));
    file("max.js", "console.log('max');" + std::string(256000 - 19, ' '));
    file("syntax.js", "let = ;");
    file("escape.js", "import '../x.js';");
    file("timers.js", "console.info('info'); setTimeout(() => console.log('timeout'), 100);");
    file("modules.js", "import { twice } from './lib/twice.js'; console.log(twice(21));");
    file("lib/twice.js", "export const twice = (x) => 2 * x;");
    struct Case {
        const char* line;
        std::string shown;
    } cases[] = {
        {"js /ext/js/missing.js", "Error running script: Failed to read script file\r\n"},
        {"js /ext/js/empty.js", "Error running script: Failed to read script file\r\n"},
        {"js /ext/js/big.js", "Error running script: Failed to read script file\r\n"},
        {"js /ext/js/max.js", "max\r\n"},
        {"js /ext/js/syntax.js", "Error running script: Parse exception\r\n"},
        {"js /ext/js/escape.js", "Error running script: Parse exception\r\n"},
        {"js /ext/js/timers.js", "\e[1;32minfo\e[0m\r\ntimeout\r\n"},
        {"js /ext/js/modules.js", "42\r\n"},
        {"js -i x23456789012345678901234567890123 /ext/js/max.js", "Error allocating JS context: Invalid App ID\r\n"},
        {"js -k -i x", kUsage},
        {"js -k /ext/js/max.js", kUsage},
        {"js -h", kUsage},
        {"js a.js b.js", kUsage},
        {"js -k", ""},
    };
    with_runner([&] {
        with_js_shell([&](cli_test::Terminal& t) {
            for(const Case& c : cases) {
                std::string out = command(t, c.line);
                EXPECT_EQ(out, c.line + std::string("\r\n") + c.shown + "\r\n>: ") << c.line;
            }
        });
    });
}

TEST_F(JsCli, AProgramThatTakesTooMuchEndsAndTheFirmwareHeapIsAsBefore) {
#if defined(TEKO_LIBC_HEAP)
    GTEST_SKIP() << "the C library heap of the sanitizer build does not route the engine's blocks to its budgeted heap";
#endif
    attach();
    file("hog.js", "const hog = []; for (;;) hog.push(new Array(1000).fill(hog.length));");
    file("quick.js", "console.log('quick');");
    // The figure is read with no shell open. A shell's own blocks (the line it keeps, its pipe's subscriptions)
    // go where the first-fit heap has room, and one that takes a free block whole without splitting it carries
    // that block's few spare bytes: while they are held, the free figure shows the placement, not a loss.
    auto hogs_in_a_shell = [&] {
        with_js_shell([&](cli_test::Terminal& t) {
            for(int run = 0; run < 2; run++) {
                EXPECT_TRUE(has(command(t, "js /ext/js/hog.js", 60000), "Error running script: Out of memory\r\n"))
                    << run;
            }
        });
    };
    with_runner([&] {
        hogs_in_a_shell();
        size_t firmware_free = memmgr_get_free_heap();
        for(int shell = 0; shell < 2; shell++) {
            hogs_in_a_shell();
            EXPECT_EQ(memmgr_get_free_heap(), firmware_free) << shell;
        }
        with_js_shell([&](cli_test::Terminal& t) { EXPECT_TRUE(has(command(t, "js /ext/js/quick.js"), "quick\r\n")); });
    });
}

// A program that never ends leaves the processor to the rest of the system, and each of its stops ends it within
// a second and frees its context for the next js.
TEST_F(JsCli, ALoopingProgramIsStoppedByJsKCtrlCOrAClosedConnection) {
    attach();
    file("spin.js", "for (;;) {}");
    file("quick.js", "console.log('quick');");
    with_runner([&] {
        with_js_shell([&](cli_test::Terminal& first) {
            first.type("js /ext/js/spin.js\r", 0);
            uint64_t start = sim_clock_now_ns();
            teko_delay_ms(500); // this thread runs meanwhile, and simulated time moves
            EXPECT_GE(sim_clock_now_ns() - start, 500u * 1000000u);
            first.take();
            with_js_shell([&](cli_test::Terminal& second) {
                EXPECT_TRUE(has(command(second, "js"), "Error allocating JS context: Out of resources\r\n"));
                EXPECT_EQ(command(second, "js -k"), "js -k\r\n\r\n>: ");
            });
            std::string out;
            for(int waited = 0; waited < 1000 && !has(out, ">: "); waited += 10) {
                teko_delay_ms(10);
                out += first.take();
            }
            EXPECT_EQ(out, "\r\n>: ");

            first.type("js /ext/js/spin.js\r", 500);
            first.take();
            EXPECT_TRUE(first.exchange("\x03", 1000).ends_with("\r\n>: "));
            EXPECT_TRUE(has(command(first, "js /ext/js/quick.js"), "quick\r\n"));

            first.type("js /ext/js/spin.js\r", 500);
        }); // the connection closes with the program running
        with_js_shell(
            [&](cli_test::Terminal& next) { EXPECT_TRUE(has(command(next, "js /ext/js/quick.js"), "quick\r\n")); });
    });
}

} // namespace
