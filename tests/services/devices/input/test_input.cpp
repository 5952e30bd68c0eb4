// Keys, switch and encoder from the simulated co-processor through the link to "input_events", in virtual
// time: press timing, the switch cell and its start-up default, reports that name no key, and the command.

#include <input.h>

#include "intercom_fixture.h"

#include <shell_test.h>
#include <sim_coprocessor_channels.h>

#include <core/kernel.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace intercom_test;

struct Seen {
    uint32_t tick;
    uint8_t key;
    uint8_t type;
    uint32_t sequence;
};

struct Recorder {
    std::mutex mutex;
    std::vector<Seen> events;

    std::vector<Seen> take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Seen> out;
        out.swap(events);
        return out;
    }
};

void record(const void* message, void* context) {
    auto* recorder = static_cast<Recorder*>(context);
    const auto* event = static_cast<const InputEvent*>(message);
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->events.push_back({teko_get_tick(), event->key, event->type, event->sequence_number});
}

// The link and the input service of one boot; `body` runs once channel 0 is open on both sides.
template <typename Body> void with_input(Recorder& recorder, Body body) {
    in_fresh_process([&] {
        power_on();
        sim_coprocessor_channels_attach();
        sim_test::run([&] {
            start();
            TekoThread* service = teko_thread_alloc_ex("InputSrv", 1024, input_srv, nullptr);
            kept().push_back(service);
            teko_thread_start(service);
            auto* input = static_cast<Input*>(teko_record_open(RECORD_INPUT));
            teko_pubsub_subscribe(input_get_event_pubsub(input), record, &recorder);
            while(!sim_coprocessor_channel_opened(SIM_COPROCESSOR_INPUT_CHANNEL)) sim_test::advance_ms(1);
            body(input);
            stop();
        });
    });
}

std::string describe(const std::vector<Seen>& events) {
    std::string out;
    for(const Seen& e : events) {
        out += std::string(input_get_key_name(InputKey(e.key))) + "/" + input_get_type_name(InputType(e.type)) + "@" +
               std::to_string(e.tick) + "#" + std::to_string(e.sequence) + " ";
    }
    return out;
}

struct Expected {
    InputKey key;
    InputType type;
    uint32_t at_ms; // after the Press
};

struct TimingCase {
    const char* name;
    std::function<void()> act;
    std::vector<Expected> expected;
};

TEST(Input, PressTimingFromTheCoprocessorsReports) {
    const TimingCase cases[] = {
        {"a press of 100 ms",
         [] { sim_coprocessor_input_hold(SimCoprocessorButtonOk, 100); },
         {{InputKeyOk, InputTypePress, 0}, {InputKeyOk, InputTypeShort, 100}, {InputKeyOk, InputTypeRelease, 100}}},
        {"a press of 1000 ms",
         [] { sim_coprocessor_input_hold(SimCoprocessorButtonStart, 1000); },
         {{InputKeyStart, InputTypePress, 0},
          {InputKeyStart, InputTypeLong, 300},
          {InputKeyStart, InputTypeRepeat, 450},
          {InputKeyStart, InputTypeRepeat, 600},
          {InputKeyStart, InputTypeRepeat, 750},
          {InputKeyStart, InputTypeRepeat, 900},
          {InputKeyStart, InputTypeRelease, 1000}}},
        {"the knob +5 is one step up",
         [] { sim_coprocessor_input_encoder(5); },
         {{InputKeyUp, InputTypePress, 0}, {InputKeyUp, InputTypeShort, 0}, {InputKeyUp, InputTypeRelease, 0}}},
        {"the knob 0 counts as down",
         [] { sim_coprocessor_input_encoder(0); },
         {{InputKeyDown, InputTypePress, 0}, {InputKeyDown, InputTypeShort, 0}, {InputKeyDown, InputTypeRelease, 0}}},
        {"the knob -1",
         [] { sim_coprocessor_input_encoder(-1); },
         {{InputKeyDown, InputTypePress, 0}, {InputKeyDown, InputTypeShort, 0}, {InputKeyDown, InputTypeRelease, 0}}},
        {"the switch to apps",
         [] { sim_coprocessor_input_switch(3); },
         {{InputKeyApps, InputTypePress, 0}, {InputKeyApps, InputTypeShort, 0}, {InputKeyApps, InputTypeRelease, 0}}},
    };
    Recorder recorder;
    with_input(recorder, [&](Input*) {
        uint32_t last_sequence = 0;
        for(const TimingCase& c : cases) {
            SCOPED_TRACE(c.name);
            c.act();
            sim_test::advance_ms(1500);
            const std::vector<Seen> seen = recorder.take();
            ASSERT_EQ(c.expected.size(), seen.size()) << describe(seen);
            const uint32_t pressed = seen[0].tick;
            for(size_t i = 0; i < seen.size(); i++) {
                EXPECT_EQ(c.expected[i].key, seen[i].key) << describe(seen);
                EXPECT_EQ(c.expected[i].type, seen[i].type) << describe(seen);
                EXPECT_EQ(c.expected[i].at_ms, seen[i].tick - pressed) << describe(seen);
                EXPECT_EQ(seen[0].sequence, seen[i].sequence) << "one number for the whole press";
            }
            EXPECT_EQ(last_sequence + 1, seen[0].sequence);
            last_sequence = seen[0].sequence;
        }
    });
}

TEST(Input, AReleaseWithoutAPressGivesShortAndReleaseWithTheKeysLastNumber) {
    Recorder recorder;
    with_input(recorder, [&](Input*) {
        sim_coprocessor_input_hold(SimCoprocessorButtonBack, 50);
        sim_test::advance_ms(100);
        const uint32_t sequence = recorder.take().at(0).sequence;
        sim_coprocessor_input_button(SimCoprocessorButtonBack, false);
        sim_test::advance_ms(100);
        const std::vector<Seen> seen = recorder.take();
        ASSERT_EQ(2u, seen.size()) << describe(seen);
        EXPECT_EQ(InputTypeShort, seen[0].type);
        EXPECT_EQ(InputTypeRelease, seen[1].type);
        EXPECT_EQ(sequence, seen[0].sequence);
        EXPECT_EQ(sequence, seen[1].sequence);
    });
}

TEST(Input, ReportsThatNameNoKeyGiveNoEventAndAreLogged) {
    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Bad cases[] = {
        {"three bytes", {0, 0, 0}},
        {"five bytes", {0, 0, 0, 0, 0}},
        {"button 3 (would raise Vorn's bit)", {0, 0, 3, 0}},
        {"button 255", {0, 0, 255, 1}},
        {"switch position 5 (would raise Up's release bit)", {1, 0, 5, 0}},
        {"device 3", {3, 0, 0, 0}},
    };
    Recorder recorder;
    with_input(recorder, [&](Input*) {
        for(const Bad& c : cases) {
            SCOPED_TRACE(c.name);
            sim_coprocessor_input_raw(c.bytes.data(), c.bytes.size());
            sim_test::advance_ms(20);
            EXPECT_EQ("", describe(recorder.take()));
        }
        const std::string& log = log_text();
        for(const char* line :
            {"Dropped a report of 3 bytes", "Dropped a report of 5 bytes", "Dropped a report of device 0 with value 3",
             "Dropped a report of device 0 with value 255", "Dropped a report of device 1 with value 5",
             "Dropped a report of device 3 with value 0"})
            EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
    });
}

TEST(Input, TheSwitchCellWaitsForAReportThenDefaultsToVorn) {
    struct Boot {
        const char* name;
        bool report; // the switch at Apps 100 ms after the channel opens
        uint8_t before_default, after_default;
    };
    const Boot boots[] = {
        {"no report", false, InputSwitchPositionMAX, InputSwitchPositionVorn},
        {"a report first wins", true, InputSwitchPositionApps, InputSwitchPositionApps},
    };
    for(const Boot& boot : boots) {
        SCOPED_TRACE(boot.name);
        Recorder recorder;
        uint8_t before = 0xEE, after = 0xEE;
        with_input(recorder, [&](Input* input) {
            if(boot.report) sim_coprocessor_input_switch(3);
            sim_test::advance_ms(100);
            teko_state_get(input_get_switch_pos(input), &before);
            sim_test::advance_ms(1500);
            teko_state_get(input_get_switch_pos(input), &after);
            EXPECT_EQ(boot.before_default, before);
            EXPECT_EQ(boot.after_default, after);
        });
    }
}

TEST(Input, AnOkPressShowsInTheDumpAndSendInjectsOnTheHub) {
    Recorder recorder;
    std::string dumped, usage, injected_reply;
    std::vector<Seen> injected;
    with_input(recorder, [&](Input*) {
        shell_test::with_shell({{"input", input_cli_command}}, [&](cli_test::Terminal& terminal) {
            usage = terminal.exchange("input\r");
            terminal.type("input dump\r");
            sim_coprocessor_input_hold(SimCoprocessorButtonOk, 0);
            teko_delay_ms(300);
            terminal.type("\x03", 200);
            dumped = terminal.take();
            recorder.take();
            injected_reply = terminal.exchange("input send InputKeyBack InputTypeLong\r");
            injected = recorder.take();
            terminal.exchange("input send InputKeyBack Long\r");
            EXPECT_TRUE(recorder.take().empty()) << "a name that is no type";
        });
        EXPECT_NE(std::string::npos, usage.find("Usage: input <command>\r\nCommands:\r\n\tdump - Dumps incoming input "
                                                "events\r\n\tsend <key> <type> - Inject input\r\n"))
            << usage;
        EXPECT_NE(std::string::npos, dumped.find("Press CTRL+C to stop\r\n")) << dumped;
        EXPECT_NE(std::string::npos, dumped.find("key: InputKeyOk type: InputTypePress\r\n"
                                                 "key: InputKeyOk type: InputTypeShort\r\n"
                                                 "key: InputKeyOk type: InputTypeRelease\r\n"))
            << dumped;
        ASSERT_EQ(1u, injected.size()) << injected_reply;
        EXPECT_EQ(InputKeyBack, injected[0].key);
        EXPECT_EQ(InputTypeLong, injected[0].type);
        EXPECT_EQ(0u, injected[0].sequence);
    });
}

// A reset of the co-processor (`power reboot 917`): once the link is synced again the keys come as before.
TEST(Input, KeysComeAgainAfterAResetOfTheCoprocessor) {
    Recorder recorder;
    with_input(recorder, [&](Input*) {
        intercom_reset_other_side(static_cast<Intercom*>(teko_record_open(RECORD_INTERCOM)));
        teko_record_close(RECORD_INTERCOM);
        sim_test::advance_ms(500);
        sim_coprocessor_input_hold(SimCoprocessorButtonOk, 100);
        sim_test::advance_ms(200);
        const std::vector<Seen> seen = recorder.take();
        ASSERT_EQ(3u, seen.size()) << describe(seen);
        EXPECT_EQ(InputKeyOk, seen[0].key);
        EXPECT_EQ(InputTypePress, seen[0].type);
    });
}

} // namespace
