// The registry, the argument readers and the key decoder.

#include <cli/cli.h>

#include <cli_test.h>
#include <core_test.h>
#include <crash_test.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks the command registry, the argument readers and the key decoder by calling them directly,
// with no shell running. Registry tests fill a registry, look names up through has() and compare
// the stored fields. Readers and decoder are driven by tables: one parameterised body runs a case
// and compares the results, so a new case is normally just a new row. Everything except the
// decoder body runs inside cli_test::run_on_thread, and each body frees what it allocated, apart
// from the misuse cases, which are expected to crash.
class Cli : public sim_test::CoreTest {};

// The two bodies are empty because only their addresses matter: they show which registration a
// lookup returned.
void first(PipeSide*, TekoString*, void*) {}
void second(PipeSide*, TekoString*, void*) {}

// Looks the name up through a temporary string that is freed before returning. On a miss out is
// not written, so the caller's struct keeps whatever it held.
bool has(CliRegistry* registry, const char* name, CliRegistryCommand* out = nullptr) {
    CliRegistryCommand command;
    TekoString* key = teko_string_alloc_set_str(name);
    const bool found = cli_registry_get_command(registry, key, &command);
    teko_string_free(key);
    if(found && out) *out = command;
    return found;
}

TEST_F(Cli, RegistryReplacesByNameAndDeletesNormalisedNames) {
    cli_test::run_on_thread([] {
        CliRegistry* registry = cli_registry_alloc();
        cli_registry_add_command(registry, "cmd", CliCommandFlagDefault, first, nullptr);
        int context = 0;
        // The second registration under the same name has to win as a whole: callback, context and
        // stack depth are all checked below against these values, not those of the first call.
        cli_registry_add_command_ex(registry, "cmd", CliCommandFlagExclusive, second, &context, 2048);
        CliRegistryCommand command;
        ASSERT_TRUE(has(registry, "cmd", &command));
        EXPECT_EQ(command.execute_callback, second);
        EXPECT_EQ(command.context, &context);
        EXPECT_EQ(command.stack_depth, 2048u);
        ASSERT_NE(command.run_semaphore, nullptr);
        // A count of one means that nobody is running the exclusive command, so the next run can
        // take it.
        EXPECT_EQ(teko_semaphore_get_count(command.run_semaphore), 1u);

        std::vector<std::string> names;
        cli_registry_add_command(registry, "two_words", CliCommandFlagDefault, first, nullptr);
        // The walk happens between lock and unlock. Its callback is a lambda without captures, as
        // a plain function pointer is expected, so the vector travels through the context
        // argument.
        cli_registry_lock(registry);
        cli_registry_walk(
            registry,
            [](const char* name, const CliRegistryCommand*, void* context) {
                static_cast<std::vector<std::string>*>(context)->push_back(name);
            },
            &names);
        cli_registry_unlock(registry);
        // The replaced "cmd" must appear once, not twice.
        EXPECT_EQ(names, (std::vector<std::string>{"cmd", "two_words"}));

        // Deletion cleans the name first: the outer blanks and the line ending go and the inner
        // space becomes an underscore, so this finds "two_words".
        cli_registry_delete_command(registry, "  two words \r\n");
        EXPECT_FALSE(has(registry, "two_words"));
        // Deleting an unknown name has to be harmless, and "cm" must not match "cmd", since a
        // lookup needs the whole name.
        cli_registry_delete_command(registry, "never_there");
        EXPECT_TRUE(has(registry, "cmd"));
        EXPECT_FALSE(has(registry, "cm"));
        cli_registry_free(registry);
    });
}

// The misuse is a plain function pointer, so the lambdas in the table cannot capture anything and
// get the registry as their argument. PrintTo makes a failure show the case name instead of raw
// bytes.
struct MisuseCase {
    const char* name;
    void (*misuse)(CliRegistry* registry);
    friend void PrintTo(const MisuseCase& c, std::ostream* os) { *os << c.name; }
};

class CliMisuse : public Cli, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(CliMisuse, IsFatal) {
    // The registry is created inside the crashing statement and never freed, because the misuse is
    // not expected to return. The pattern ties the crash to a failed check, so another kind of
    // crash does not pass.
    EXPECT_CRASH(cli_test::run_on_thread([] {
                     CliRegistry* registry = cli_registry_alloc();
                     GetParam().misuse(registry);
                 }),
                 "CRASH.*teko_check failed");
}

// The last argument turns the case name into the test's name, so names must be unique within the
// suite and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Registry, CliMisuse,
    ::testing::Values(
        MisuseCase{"NameWithSpace",
                   [](CliRegistry* r) { cli_registry_add_command(r, "two words", CliCommandFlagDefault, first, 0); }},
        MisuseCase{"NullCallback",
                   [](CliRegistry* r) { cli_registry_add_command(r, "x", CliCommandFlagDefault, nullptr, 0); }},
        MisuseCase{"ShellThreadWithoutStdio",
                   [](CliRegistry* r) {
                       // Combining two enum values with | gives an integer, hence the cast back.
                       // The pair must be refused while adding, before the command could ever run.
                       cli_registry_add_command(
                           r, "x", CliCommandFlag(CliCommandFlagUseShellThread | CliCommandFlagDontAttachStdio), first,
                           0);
                   }},
        MisuseCase{"NullRegistry", [](CliRegistry*) { cli_registry_lock(nullptr); }}),
    [](const ::testing::TestParamInfo<MisuseCase>& info) { return std::string(info.param.name); });

// ---- argument readers ----

enum class Reader { String, Int, Quoted };

// In a failing case word stays "untouched" and rest equals input: a reader that fails must change
// neither its output nor the arguments.
struct ArgsCase {
    const char* name;
    Reader reader;
    const char* input;
    bool ok;
    const char* word; // the word, or the integer as text
    const char* rest;
    friend void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }
};

class CliArgs : public Cli, public ::testing::WithParamInterface<ArgsCase> {};

TEST_P(CliArgs, ReadsTheFirstWord) {
    const ArgsCase& c = GetParam();
    cli_test::run_on_thread([&] {
        TekoString* args = teko_string_alloc_set_str(c.input);
        TekoString* word = teko_string_alloc_set_str("untouched");
        // A marker like the "untouched" word. The number is printed into word only if it changed,
        // so one string comparison covers all three readers; a table row can therefore not expect
        // -12345.
        int value = -12345;
        bool ok = false;
        switch(c.reader) {
        case Reader::String:
            ok = args_read_string_and_trim(args, word);
            break;
        case Reader::Int:
            ok = args_read_int_and_trim(args, &value);
            if(value != -12345) teko_string_printf(word, "%d", value);
            break;
        case Reader::Quoted:
            ok = args_read_probably_quoted_string_and_trim(args, word);
            break;
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_STREQ(teko_string_get_cstr(word), c.word);
        EXPECT_STREQ(teko_string_get_cstr(args), c.rest);
        teko_string_free(word);
        teko_string_free(args);
    });
}

// A successful read also trims what is left: "one  two \r\n" gives "one" and leaves "two".
// Integers follow their prefix, so "0x10" is 16 and "0b101" is 5, while "12abc" and "09" fail as a
// whole instead of giving 12 or 0.
INSTANTIATE_TEST_SUITE_P(
    Args, CliArgs,
    ::testing::Values(ArgsCase{"TwoWords", Reader::String, "one  two \r\n", true, "one", "two"},
                      ArgsCase{"LeadingSpace", Reader::String, " one", false, "untouched", " one"},
                      ArgsCase{"Empty", Reader::String, "", false, "untouched", ""},
                      ArgsCase{"Hex", Reader::Int, "0x10 word", true, "16", "word"},
                      ArgsCase{"Negative", Reader::Int, "-5", true, "-5", ""},
                      ArgsCase{"Zero", Reader::Int, "0 x", true, "0", "x"},
                      ArgsCase{"Binary", Reader::Int, "0b101", true, "5", ""},
                      ArgsCase{"Letters", Reader::Int, "abc 1", false, "untouched", "abc 1"},
                      ArgsCase{"TrailingLetters", Reader::Int, "12abc", false, "untouched", "12abc"},
                      ArgsCase{"NotOctal", Reader::Int, "09", false, "untouched", "09"},
                      ArgsCase{"IntEmpty", Reader::Int, "", false, "untouched", ""},
                      ArgsCase{"Quoted", Reader::Quoted, "\"a b\"  c", true, "a b", "c"},
                      ArgsCase{"Unclosed", Reader::Quoted, "\"a b c", false, "untouched", "\"a b c"},
                      ArgsCase{"Plain", Reader::Quoted, "a b", true, "a", "b"}),
    [](const ::testing::TestParamInfo<ArgsCase>& info) { return std::string(info.param.name); });

TEST_F(Cli, UsageLine) {
    cli_test::run_on_thread([] {
        PipeSideBundle bundle = pipe_alloc(1024, 1);
        pipe_install_as_stdio(bundle.bobs_side);
        cli_print_usage("cmd", "<0|1>", "2x");
        cli_print_usage("cmd", "<0|1>", nullptr);
        // The usage line has no line break at its end, so the output is flushed while standard
        // output still leads into the pipe.
        fflush(stdout);
        teko_thread_set_stdout_callback(nullptr, nullptr);
        teko_thread_set_stdin_callback(nullptr, nullptr);
        cli_test::Terminal terminal(bundle.alices_side);
        // Only the first call names a bad option. With a null option that line is left out, and
        // the two usage texts run together.
        EXPECT_EQ(terminal.take(), "cmd: illegal option -- 2x\r\nusage: cmd <0|1>usage: cmd <0|1>");
        pipe_free(bundle.alices_side);
        pipe_free(bundle.bobs_side);
    });
}

TEST_F(Cli, CtrlCPollConsumesOneByteAndSeesABrokenPipe) {
    cli_test::run_on_thread([] {
        PipeSideBundle bundle = pipe_alloc(1024, 1);
        pipe_install_as_stdio(bundle.bobs_side);
        EXPECT_FALSE(cli_is_pipe_broken_or_is_etx_next_char(bundle.bobs_side));
        pipe_send(bundle.alices_side, "a\x03", 2);
        // Each poll takes one waiting byte: the first consumes "a" and says no, the second
        // consumes 0x03 and says yes, and nothing is left in the pipe.
        EXPECT_FALSE(cli_is_pipe_broken_or_is_etx_next_char(bundle.bobs_side));
        EXPECT_TRUE(cli_is_pipe_broken_or_is_etx_next_char(bundle.bobs_side));
        EXPECT_EQ(pipe_bytes_available(bundle.bobs_side), 0u);
        // Freeing the other side breaks the pipe, and the poll must then say yes with no byte
        // waiting.
        pipe_free(bundle.alices_side);
        EXPECT_TRUE(cli_is_pipe_broken_or_is_etx_next_char(bundle.bobs_side));
        // The thread's standard streams still point at this side, so they are detached before it
        // is freed.
        teko_thread_set_stdin_callback(nullptr, nullptr);
        teko_thread_set_stdout_callback(nullptr, nullptr);
        pipe_free(bundle.bobs_side);
    });
}

// ---- key decoder ----

struct KeyCase {
    const char* name;
    std::string bytes;
    bool timeout; // the 10 ms window passes after the bytes
    std::vector<CliKeyCombo> keys; // every completed combination, in order
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class CliKeys : public Cli, public ::testing::WithParamInterface<KeyCase> {};

// The parser keeps its state from byte to byte, and a byte inside a sequence gives a result that
// is not done. The silence is simulated by a call, so no case really waits.
TEST_P(CliKeys, Decode) {
    const KeyCase& c = GetParam();
    CliAnsiParser* parser = cli_ansi_parser_alloc();
    std::vector<CliKeyCombo> keys;
    for(char byte : c.bytes) {
        CliAnsiParserResult result = cli_ansi_parser_feed(parser, byte);
        if(result.is_done) keys.push_back(result.result);
    }
    if(c.timeout) {
        CliAnsiParserResult result = cli_ansi_parser_feed_timeout(parser);
        if(result.is_done) keys.push_back(result.result);
    }
    cli_ansi_parser_free(parser);
    // Stops here on a different count, so that the loop below cannot index past the shorter
    // vector.
    ASSERT_EQ(keys.size(), c.keys.size());
    for(size_t i = 0; i < keys.size(); i++) {
        EXPECT_EQ(keys[i].modifiers, c.keys[i].modifiers) << i;
        EXPECT_EQ(keys[i].key, c.keys[i].key) << i;
    }
}

// The modifier number follows the xterm scheme of one plus a bit mask: 5 is 1 + 4 for Ctrl, 9 is 1
// + 8 for Meta. Number 2, Shift in that scheme, is reported as Alt. Silence settles open input: a
// lone escape becomes Esc and "\x1bO" becomes Alt+O, but "\x1b[1" is dropped. An unknown
// "\x1b[15~" is consumed up to its tilde, so the next "a" is read as text.
INSTANTIATE_TEST_SUITE_P(
    Decoder, CliKeys,
    ::testing::Values(
        KeyCase{"Printable", "a", false, {{CliModKeyNo, CliKey('a')}}},
        KeyCase{"Left", "\x1b[D", false, {{CliModKeyNo, CliKeyLeft}}},
        KeyCase{"CtrlLeft", "\x1b[1;5D", false, {{CliModKeyCtrl, CliKeyLeft}}},
        KeyCase{"CtrlRight", "\x1b[1;5C", false, {{CliModKeyCtrl, CliKeyRight}}},
        KeyCase{"ShiftUpReadsAsAlt", "\x1b[1;2A", false, {{CliModKeyAlt, CliKeyUp}}},
        KeyCase{"MetaHome", "\x1b[1;9H", false, {{CliModKeyMeta, CliKeyHome}}},
        KeyCase{"AltLetter", "\x1bx", false, {{CliModKeyAlt, CliKey('x')}}},
        KeyCase{"DoubleEscape", "\x1b\x1b", false, {{CliModKeyNo, CliKeyEsc}}},
        KeyCase{"EscapeThenSilence", "\x1b", true, {{CliModKeyNo, CliKeyEsc}}},
        KeyCase{"SilenceAloneIsNothing", "", true, {}}, KeyCase{"UnfinishedSequenceDropped", "\x1b[1", true, {}},
        KeyCase{"UnknownFinal", "\x1b[Z", false, {{CliModKeyNo, CliKeyUnrecognized}}},
        KeyCase{"OneThenOther", "\x1b[1x", false, {{CliModKeyNo, CliKeyUnrecognized}}},
        KeyCase{"EditingKeysOfTheKeypad",
                "\x1b[1~\x1b[4~\x1b[3~\x1b[7~\x1b[8~",
                false,
                {{CliModKeyNo, CliKeyHome},
                 {CliModKeyNo, CliKeyEnd},
                 {CliModKeyNo, CliKeyDelete},
                 {CliModKeyNo, CliKeyHome},
                 {CliModKeyNo, CliKeyEnd}}},
        KeyCase{"ApplicationModeHomeEnd", "\x1bOH\x1bOF", false, {{CliModKeyNo, CliKeyHome}, {CliModKeyNo, CliKeyEnd}}},
        KeyCase{"CtrlDelete", "\x1b[3;5~", false, {{CliModKeyCtrl, CliKeyDelete}}},
        KeyCase{"OtherTildeKeyTakesItsWholeSequence",
                "\x1b[15~a",
                false,
                {{CliModKeyNo, CliKeyUnrecognized}, {CliModKeyNo, CliKey('a')}}},
        KeyCase{"AltShiftOThenSilence", "\x1bO", true, {{CliModKeyAlt, CliKey('O')}}},
        KeyCase{"HighByteIsItsKey",
                "\x81\x85\xe9",
                false,
                {{CliModKeyNo, CliKeyLeft}, {CliModKeyNo, CliKeyHome}, {CliModKeyNo, CliKey(0xe9)}}},
        KeyCase{"SequenceThenText",
                "\x1b[Aab",
                false,
                {{CliModKeyNo, CliKeyUp}, {CliModKeyNo, CliKey('a')}, {CliModKeyNo, CliKey('b')}}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

} // namespace
