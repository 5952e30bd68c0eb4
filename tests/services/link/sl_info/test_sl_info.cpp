// The co-processor's facts: frames handed to the receive hook one by one (the list's end, bad frames, the cap,
// texts without their NUL, the device-information segment), the updater's security flags over them, and the
// whole road from the simulated co-processor through the link in virtual time, with its faults and its file.

#include <sl_info.h>
#include <updater.h>

#include "intercom_fixture.h"

#include <sim_coprocessor_facts.h>

#include <core/kernel.h>
#include <core/record.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace intercom_test;

// Both fields start zeroed, so a text shorter than its field gets its NUL from the fill. A text of
// SL_INFO_TEXT_SIZE characters or more fills the field and leaves no NUL, and the rest is cut
// here. The byte after the two fields marks the last fact.
std::vector<uint8_t> frame(const std::string& key, const std::string& value, bool last) {
    std::vector<uint8_t> bytes(SL_INFO_FRAME_SIZE, 0);
    std::copy(key.begin(), key.begin() + std::min(key.size(), size_t(SL_INFO_TEXT_SIZE)), bytes.begin());
    std::copy(value.begin(), value.begin() + std::min(value.size(), size_t(SL_INFO_TEXT_SIZE)),
              bytes.begin() + SL_INFO_TEXT_SIZE);
    bytes.back() = last ? 1 : 0;
    return bytes;
}

// The bytes are often a temporary that dies with the call, so what value_of() reads later has to
// be the list's own copy.
void feed(SlInfo* info, const std::vector<uint8_t>& bytes) {
    sl_info_receive(bytes.data(), bytes.size(), info);
}

// Folds status and value into one string, so that a single EXPECT_EQ covers both. The angle
// brackets keep the two failure marks apart from the values used in these tests.
std::string value_of(SlInfo* info, const char* key) {
    const char* value = nullptr;
    switch(sl_info_get_value(info, key, &value)) {
    case SlInfoStatusOk:
        return value;
    case SlInfoStatusNotReady:
        return "<not ready>";
    default:
        return "<not found>";
    }
}

// The device information as "key=value" lines, the last one marked with a '!'.
std::string device_information(DeviceInfo* device_info) {
    // The query's callback has no captures, so the string travels through the context pointer and
    // grows by one line a call.
    std::string out;
    device_info_query(
        device_info,
        [](const char* key, const char* value, bool last, void* context) {
            *static_cast<std::string*>(context) += std::string(key) + "=" + value + (last ? "!" : "") + "\n";
        },
        '_', &out);
    return out;
}

// The facts of the device information, without the hardware's own.
std::string facts_in(const std::string& information) {
    // Cuts at the first "sl_" and keeps everything after it, so this relies on the hardware's own
    // keys coming first and not containing that text. Without any fact the result is empty.
    const size_t at = information.find("sl_");
    return at == std::string::npos ? "" : information.substr(at);
}

// Each body gets a process of its own, so records and other global state left behind by one test
// do not reach the next. The power comes on before the simulated core runs the body.
template <typename Body> void on_core(Body body) {
    in_fresh_process([&] {
        power_on();
        sim_test::run([&] { body(); });
    });
}

TEST(SlInfo, TheListIsReadOnceItsLastFactHasCome) {
    on_core([] {
        device_info_on_system_start();
        auto* device_info = static_cast<DeviceInfo*>(teko_record_open(RECORD_DEVICE_INFO));
        SlInfo* info = sl_info_alloc(device_info);
        // Before any frame the status entry stands alone, reports an error and carries the last
        // mark.
        EXPECT_EQ(facts_in(device_information(device_info)), "sl_intercom_status=error!\n");
        feed(info, frame("sl_wifi_mac", "02:00:00:00:00:01", false));
        feed(info, frame("sl_nwp_firmware", "1.2.3", false));
        EXPECT_EQ(value_of(info, "sl_wifi_mac"), "<not ready>") << "even for a fact already received";
        EXPECT_EQ(facts_in(device_information(device_info)), "sl_intercom_status=error!\n");
        // The same key a second time: it is stored as a fact of its own, but a lookup stops at the
        // first.
        feed(info, frame("sl_wifi_mac", "second", false));
        // The set last byte completes the list; from here on lookups answer and the status turns
        // to ok.
        feed(info, frame("sl_ble_mac", "02:00:00:00:00:02", true));
        EXPECT_EQ(value_of(info, "sl_wifi_mac"), "02:00:00:00:00:01") << "the first of two is the one";
        EXPECT_EQ(value_of(info, "sl_ble_mac"), "02:00:00:00:00:02");
        // A mere prefix of "sl_wifi_mac" does not match: keys are compared whole.
        EXPECT_EQ(value_of(info, "sl_wifi"), "<not found>");
        // The device information shows the facts in the order they came, the duplicate included,
        // and the status moves behind them as the last entry.
        EXPECT_EQ(facts_in(device_information(device_info)),
                  "sl_wifi_mac=02:00:00:00:00:01\nsl_nwp_firmware=1.2.3\nsl_wifi_mac=second\n"
                  "sl_ble_mac=02:00:00:00:00:02\nsl_intercom_status=ok!\n");
    });
}

TEST(SlInfo, BadFramesAreDroppedOrCutWithALogLine) {
    on_core([] {
        sim_test::LogCapture log;
        SlInfo* info = sl_info_alloc(nullptr);
        std::vector<uint8_t> unterminated = frame("", "unterminated", false);
        // Overwrites the whole key field, its NUL included, so the text would run on into the
        // value if the reader did not stop at the field's end.
        std::fill(unterminated.begin(), unterminated.begin() + SL_INFO_TEXT_SIZE, 'k');
        feed(info, unterminated);
        std::vector<uint8_t> long_value = frame("v", "", false);
        // Stops one byte short of the frame's end: that byte is the last mark, and a 'w' there
        // would complete the list too early.
        std::fill(long_value.begin() + SL_INFO_TEXT_SIZE, long_value.end() - 1, 'w');
        feed(info, long_value);
        // One byte too few and one too many. A whole frame has 259 bytes, two fields of 129 and
        // the mark, so the log names 258 and 260.
        feed(info, std::vector<uint8_t>(SL_INFO_FRAME_SIZE - 1, 0));
        feed(info, std::vector<uint8_t>(SL_INFO_FRAME_SIZE + 1, 0));
        // An empty frame without a buffer is dropped for its length like the others.
        sl_info_receive(nullptr, 0, info);
        // The two cut facts count, the three frames of a wrong size do not.
        EXPECT_EQ(sl_info_count(info), 2u);
        feed(info, frame("end", "1", true));
        // Comes after the marked fact, so the count stays at 3 and the key is not found below.
        feed(info, frame("late", "1", false));
        EXPECT_EQ(sl_info_count(info), 3u);
        EXPECT_EQ(value_of(info, std::string(128, 'k').c_str()), "unterminated")
            << "a key without its NUL is cut to 128 characters";
        EXPECT_EQ(value_of(info, "v"), std::string(128, 'w'));
        EXPECT_EQ(value_of(info, "late"), "<not found>");
        // The warnings are compared as a whole list, so an extra line, a lacking one or another
        // order fails as well.
        const std::vector<std::string> warnings = log.lines('W');
        const std::vector<std::string> expected = {
            "SlInfo: Key without its end, cut to 128 characters",
            "SlInfo: Value of v without its end, cut to 128 characters",
            "SlInfo: Dropped a frame of 258 bytes",
            "SlInfo: Dropped a frame of 260 bytes",
            "SlInfo: Dropped a frame of 0 bytes",
            "SlInfo: Dropped a fact after the list was complete",
        };
        EXPECT_EQ(warnings, expected);
    });
}

TEST(SlInfo, AListThatNeverEndsIsClosedAtItsCap) {
    on_core([] {
        sim_test::LogCapture log;
        SlInfo* info = sl_info_alloc(nullptr);
        // Sends 74 facts, none of them marked as the last: numbers 0 to 63 fit and the remaining
        // ten come too late.
        for(unsigned i = 0; i < SL_INFO_MAX_FACTS + 10; i++) feed(info, frame("fact_" + std::to_string(i), "x", false));
        EXPECT_EQ(sl_info_count(info), size_t(SL_INFO_MAX_FACTS));
        // A value instead of "<not ready>" shows that reaching the cap completes the list just as
        // a marked fact does.
        EXPECT_EQ(value_of(info, "fact_63"), "x");
        EXPECT_EQ(value_of(info, "fact_64"), "<not found>");
        const std::vector<std::string> warnings = log.lines('W');
        ASSERT_FALSE(warnings.empty());
        // Only the first warning is checked, because the facts after the cap may add lines of
        // their own.
        EXPECT_EQ(warnings.front(), "SlInfo: No end after 64 facts: the list is closed");
    });
}

TEST(SlInfo, SecurityFlagsFromTheFourFacts) {
    // One list of facts and what the updater must make of it: `known` is the expected return
    // value, `flags` the expected bits. The third case shows the rules apart: "TRUE" does not
    // count as "true", while an encryption of "off" still sets its bit 0x4, since only "none"
    // clears it.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> facts; // empty and not ended: not ready
        bool ended;
        bool known;
        uint32_t flags;
    } cases[] = {
        {"no record", {}, false, false, 0},
        {"all set",
         {{"sl_nwp_signature", "true"},
          {"sl_m4_signature", "true"},
          {"sl_nwp_encrypt", "aes"},
          {"sl_m4_encrypt", "true"}},
         true,
         true,
         0xF},
        {"none but the encryption that is on unless none",
         {{"sl_nwp_signature", "false"}, {"sl_m4_signature", "TRUE"}, {"sl_nwp_encrypt", "off"}},
         true,
         true,
         0x4},
        {"nwp encryption none", {{"sl_nwp_encrypt", "none"}, {"sl_m4_signature", "true"}}, true, true, 0x2},
        {"missing facts set nothing", {{"sl_nwp_firmware", "1.0"}}, true, true, 0},
        {"list not complete", {{"sl_nwp_signature", "true"}}, false, false, 0},
    };
    on_core([&] {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SlInfo* info = nullptr;
            // Only the first case has neither facts nor an end, so there the updater finds no
            // record at all.
            if(c.ended || !c.facts.empty()) {
                info = sl_info_alloc(nullptr);
                for(size_t i = 0; i < c.facts.size(); i++) {
                    // The mark goes on the final fact, and only if the case is ended. For "list
                    // not complete" the single fact is sent unmarked and the list stays open.
                    feed(info, frame(c.facts[i].first, c.facts[i].second, c.ended && i + 1 == c.facts.size()));
                }
                teko_record_create(RECORD_SL_INFO, info);
            }
            // Starts with bits set, so the expected 0 also proves that the flags are cleared when
            // the call returns false.
            uint32_t flags = 0xFF;
            EXPECT_EQ(updater_get_active_security_flags(&flags), c.known);
            EXPECT_EQ(flags, c.flags);
            // The record has to go before the next round creates it again under the same name.
            if(info) teko_record_destroy(RECORD_SL_INFO);
        }
    });
}

// ---- through the link from the simulated co-processor ----

struct Road {
    SlInfo* info = nullptr;
    DeviceInfo* device_info = nullptr;
};

// The link, the device information and the facts' hook of one boot; `before` steers the model first.
template <typename Before, typename Body> void over_the_link(Before before, Body body) {
    // The order matters: the model is attached before `before` sets its fault or file, and both
    // happen before start() brings up the link, so the very first list already follows that
    // setting.
    in_fresh_process([&] {
        power_on();
        sim_coprocessor_facts_attach();
        before();
        sim_test::run([&] {
            start();
            device_info_on_system_start();
            Road road;
            road.device_info = static_cast<DeviceInfo*>(teko_record_open(RECORD_DEVICE_INFO));
            // The facts' start hook runs on a thread of its own, beside the thread that opens the
            // record and moves the virtual time on.
            TekoThread* hook = teko_thread_alloc_ex(
                "Hook thread", 1024,
                [](void*) -> int32_t {
                    sl_info_on_system_start();
                    return 0;
                },
                nullptr);
            kept().push_back(hook);
            teko_thread_start(hook);
            road.info = static_cast<SlInfo*>(teko_record_open(RECORD_SL_INFO));
            while(!sim_coprocessor_channel_opened(SIM_COPROCESSOR_FACTS_CHANNEL)) sim_test::advance_ms(1);
            // The channel being open does not mean that the facts are through; these 50 ms of
            // virtual time let the whole list arrive before the body looks.
            sim_test::advance_ms(50);
            body(road);
            stop();
        });
    });
}

TEST(SlInfoLink, TheModelsUsualFacts) {
    over_the_link([] {},
                  [](Road& road) {
                      EXPECT_EQ(value_of(road.info, SL_INFO_KEY_WIFI_MAC), "02:4b:53:00:10:01");
                      EXPECT_EQ(value_of(road.info, SL_INFO_KEY_BLE_MAC), "02:4b:53:00:10:02");
                      EXPECT_EQ(value_of(road.info, SL_INFO_KEY_NWP_FIRMWARE), "1711.2.12.3.0.7");
                      uint32_t flags = 0;
                      EXPECT_TRUE(updater_get_active_security_flags(&flags));
                      // Equality, not a bit test: both signature flags are set and neither
                      // encryption flag is.
                      EXPECT_EQ(flags, UPDATER_SECURITY_NWP_SIGNATURE | UPDATER_SECURITY_M4_SIGNATURE);
                      const std::string facts = facts_in(device_information(road.device_info));
                      // The first 30 characters are compared: 16 for "sl_nwp_firmware=" and 14 of
                      // the version, without its final 7. So this fact leads the list.
                      EXPECT_EQ(facts.substr(0, 30), "sl_nwp_firmware=1711.2.12.3.0.") << facts;
                      // The newline in front shows that facts come before the status, and the '!'
                      // that nothing follows it.
                      EXPECT_NE(facts.find("\nsl_intercom_status=ok!\n"), std::string::npos) << facts;
                      // The log puts a colour reset between tag and message, so the searched text
                      // has to contain it.
                      EXPECT_TRUE(log_text().find("[SlInfo] \x1b[0mData ready") != std::string::npos);
                      // Sent again, the list is past its end and dropped.
                      sim_coprocessor_facts_send();
                      sim_test::advance_ms(20);
                      // Still the 7 facts of the first sending.
                      EXPECT_EQ(sl_info_count(road.info), 7u);
                      EXPECT_NE(log_text().find("Dropped a fact after the list was complete"), std::string::npos);
                  });
}

TEST(SlInfoLink, FaultsOfTheModel) {
    // The usual list has 7 facts. The short frame adds nothing to it, the key without its NUL is
    // cut and kept as an eighth, and without a last mark all 7 are held but cannot be read.
    struct Case {
        const char* name;
        SimCoprocessorFactsFault fault;
        bool ready;
        size_t count;
        const char* log;
    } cases[] = {
        {"a short frame first", SimCoprocessorFactsFaultShortFrame, true, 7, "Dropped a frame of 100 bytes"},
        {"a key without its NUL", SimCoprocessorFactsFaultKeyWithoutNul, true, 8,
         "Key without its end, cut to 128 characters"},
        {"no fact marked last", SimCoprocessorFactsFaultNoLast, false, 7, nullptr},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        over_the_link([&] { sim_coprocessor_facts_set_fault(c.fault); },
                      [&](Road& road) {
                          // Compares two truths: the lookup may say "<not ready>" exactly when the
                          // case is not ready.
                          EXPECT_EQ(value_of(road.info, SL_INFO_KEY_WIFI_MAC) != "<not ready>", c.ready);
                          EXPECT_EQ(sl_info_count(road.info), c.count);
                          if(c.log) {
                              EXPECT_NE(log_text().find(c.log), std::string::npos) << log_text();
                          }
                          if(!c.ready) {
                              // All 7 facts have arrived, yet none shows in the device information
                              // as long as the list is open.
                              EXPECT_EQ(facts_in(device_information(road.device_info)), "sl_intercom_status=error!\n");
                              uint32_t flags = 0;
                              EXPECT_FALSE(updater_get_active_security_flags(&flags));
                          }
                      });
    }
}

TEST(SlInfoLink, AFileReplacesTheList) {
    const std::string folder = testing::TempDir() + "sl_info_facts";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/" + SIM_COPROCESSOR_FACTS_FILE;
    // `count` is the model's number of facts after loading. The first case mixes in a comment, an
    // empty line and a CR LF ending and still gives 2; a refused file leaves the usual 7.
    struct Case {
        const char* name;
        std::string content;
        bool loads;
        size_t count;
    } cases[] = {
        {"two facts", "# comment\nsl_wifi_mac=aa:bb\r\n\nsl_m4_encrypt=true\n", true, 2},
        {"empty", "", true, 0},
        {"a line without =", "sl_wifi_mac\n", false, 7},
        {"a line with nothing before =", "=x\n", false, 7},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the model reads it. Binary mode keeps the "\r\n" as written.
        std::ofstream(file, std::ios::binary) << c.content;
        over_the_link(
            [&] {
                char error[128] = {};
                EXPECT_EQ(sim_coprocessor_facts_load(file.c_str(), error, sizeof(error)), c.loads);
                EXPECT_EQ(sim_coprocessor_facts_count(), c.count);
                if(!c.loads) {
                    EXPECT_NE(std::string(error).find(" is not key=value"), std::string::npos) << error;
                }
            },
            [&](Road& road) {
                if(c.count == 0) {
                    // Nothing to report: the list never completes.
                    EXPECT_EQ(value_of(road.info, SL_INFO_KEY_WIFI_MAC), "<not ready>");
                    EXPECT_EQ(facts_in(device_information(road.device_info)), "sl_intercom_status=error!\n");
                } else {
                    EXPECT_EQ(sl_info_count(road.info), c.count);
                }
                // The value has lost the carriage return that ended its line.
                if(c.count == 2) {
                    EXPECT_EQ(value_of(road.info, SL_INFO_KEY_WIFI_MAC), "aa:bb");
                }
            });
    }
    // With the file gone, loading reports success.
    std::filesystem::remove(file);
    char error[128] = {};
    EXPECT_TRUE(sim_coprocessor_facts_load(file.c_str(), error, sizeof(error))) << "a missing file keeps the list";
}

} // namespace
