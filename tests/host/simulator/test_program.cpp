// The simulator program as a person starts it: its options, the state folder's safety and the control console
// over standard input and the control socket.

#include "sim_program.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using sim_program::boot;
using sim_program::read_file;
using sim_program::write_file;

// The exit code of a run ended by a power cut, whether a script, the control socket or standard
// input asked for it. It differs from 0 for a normal end, 2 for a refused start and 3 for a failed
// check.
constexpr int kPowerCut = 73;

// lstat does not follow a symbolic link, so a link whose target is gone still counts as existing.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

using sim_program::free_port;

// Arguments for a device that stays up until a test cuts its power, as there is no --run-for. A
// fresh port for each call keeps devices from competing for one fixed number.
std::vector<std::string> real_time(const std::string& state) {
    return {"--state", state, "--time", "real", "--forward", std::to_string(free_port()) + ":80"};
}

using sim_program::control;
using sim_program::TcpTerminal;

class SimProgram : public sim_program::Folders {};

/* Options */

struct OptionCase {
    const char* name;
    // The arguments, given the test's folder and a scratch file path.
    std::function<std::vector<std::string>(const std::string& root)> arguments;
    // 0 for a normal end, 2 when the start is refused, 3 when a scripted check fails, or the code
    // a script gives to its exit word.
    int exit_code;
    std::vector<std::string> messages; // each appears in the output
    // A command put before the program to launch it; empty starts the program directly.
    std::vector<std::string> prefix = {};
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

// Another listener on a port makes it one that cannot be forwarded.
struct TakenPort {
    TakenPort() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = sim_program::loopback();
        socklen_t size = sizeof(address);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(fd, 1);
        // Asked after bind, so the port is the one the socket really holds.
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~TakenPort() { close(fd); }
    int fd;
    uint16_t port;
};
// The functions in the table receive only the folder, so the taken port reaches them through this
// pointer. It is set just while the test body runs and must not be read when the table is built.
TakenPort* g_taken = nullptr;

// As root every folder is writable: the read-only case runs as nobody.
std::vector<std::string> unprivileged() {
    // Without root there are no rights to drop, and an empty prefix runs the program as the
    // current user. Otherwise the supplementary groups go too, so that none of them can grant
    // write access.
    if(geteuid() != 0) return {};
    return {"setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"};
}

// Folders already is a GoogleTest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class SimProgramOptions : public sim_program::Folders, public testing::WithParamInterface<OptionCase> {};

TEST_P(SimProgramOptions, ExitCodeAndMessage) {
    const OptionCase& c = GetParam();
    // Lives to the end of the test, so the port stays taken for the whole run of the program.
    TakenPort taken;
    g_taken = &taken;
    // The read-only case may run as another user, who must be able to pass through this folder.
    // Only then is it the mode of the inner folder that refuses the lock file.
    chmod(root_.c_str(), 0755);
    // These functions also write the scripts and make the folders their case needs, so the call
    // must come after the port is taken and before the program starts.
    const std::vector<std::string> arguments = c.arguments(root_);
    const sim_program::Result run = sim_program::run(arguments, "", c.prefix);
    g_taken = nullptr;
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    // A copy, because the placeholders are replaced in it. ROOT and PORT stand for values known
    // only at run time.
    for(std::string message : c.messages) {
        // Each search starts again from the front, so the loop ends only because the folder's path
        // does not itself contain ROOT.
        for(size_t at; (at = message.find("ROOT")) != std::string::npos;) message.replace(at, 4, root_);
        for(size_t at; (at = message.find("PORT")) != std::string::npos;) {
            message.replace(at, 4, std::to_string(taken.port));
        }
        EXPECT_NE(run.output.find(message), std::string::npos) << message << "\n" << run.output;
    }
}

// The extra arguments come last because a later occurrence of an option replaces an earlier one.
// That is how a row changes the state folder or the 10 ms run set here.
std::vector<std::string> virtual_run(const std::string& root, std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--state", root + "/s", "--time", "virtual", "--run-for", "10"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimProgramOptions,
    testing::Values(
        OptionCase{"Help",
                   [](const std::string&) { return std::vector<std::string>{"--help"}; },
                   0,
                   {"usage: velmora-sim", "real (default)", "(default ./sim-state)", "--script FILE", "--forward"}},
        OptionCase{"UnknownOptionShowsTheUsage",
                   [](const std::string&) { return std::vector<std::string>{"--fast"}; },
                   2,
                   {"velmora-sim: unknown option --fast", "usage: velmora-sim"}},
        OptionCase{"RunForWhoseNanosecondsDoNotFit",
                   [](const std::string& root) {
                       // One millisecond is 1000000 ns, so this gives 18446744073710000000, just
                       // above the 64-bit maximum of 18446744073709551615. One millisecond less
                       // would still fit.
                       return virtual_run(root, {"--run-for", "18446744073710"});
                   },
                   2,
                   {"--run-for 18446744073710 is too long: its nanoseconds do not fit 64 bits"}},
        OptionCase{"ScriptTimeWhoseNanosecondsDoNotFit",
                   [](const std::string& root) {
                       // The first line is valid, so the 2 in the expected message shows that the
                       // fault is reported at its own line of the script.
                       write_file(root + "/far", "@100 tasks\n@18446744073710 power-cut\n");
                       return virtual_run(root, {"--script", root + "/far"});
                   },
                   2,
                   {"velmora-sim: ROOT/far:2: the time @18446744073710 is too far"}},
        OptionCase{"CpuBeyondTheMachine",
                   [](const std::string& root) {
                       return virtual_run(root, {"--cpu", "4095"});
                   },
                   2,
                   {"--cpu 4095: this machine has no CPU 4095"}},
        OptionCase{"ForwardInVirtualTimeDoesNothing",
                   [](const std::string& root) {
                       return virtual_run(root, {"--forward", "18080:80"});
                   },
                   0,
                   {"velmora-sim: --forward does nothing in virtual time"}},
        OptionCase{"ForwardPortThatCannotBeBound",
                   [](const std::string& root) {
                       // Real time is needed here: in virtual time --forward does nothing, as the
                       // case above shows, and the port would never be tried.
                       return std::vector<std::string>{
                           "--state",   root + "/s", "--time",    "real",
                           "--run-for", "10",        "--forward", std::to_string(g_taken->port) + ":80"};
                   },
                   2,
                   {"velmora-sim: cannot forward 127.0.0.1:PORT: Address already in use"}},
        OptionCase{"StateFolderUnderAFile",
                   [](const std::string& root) {
                       // A regular file cannot be a parent folder, so making the state folder
                       // beneath it fails with "Not a directory" for root as well.
                       write_file(root + "/file", "x");
                       return virtual_run(root, {"--state", root + "/file/s"});
                   },
                   2,
                   {"velmora-sim: cannot create the state folder ROOT/file/s: Not a directory"}},
        OptionCase{"ReadOnlyStateFolder",
                   [](const std::string& root) {
                       // Mode 0555 lets the folder be entered and listed but not written. Root
                       // would pass over that, hence the prefix of this case.
                       mkdir((root + "/ro").c_str(), 0555);
                       return virtual_run(root, {"--state", root + "/ro"});
                   },
                   2,
                   {"velmora-sim: cannot create ROOT/ro/lock: Permission denied"},
                   unprivileged()},
        OptionCase{"OptionsTakeEqualsToo",
                   [](const std::string& root) {
                       return std::vector<std::string>{"--state=" + root + "/s", "--time=virtual", "--run-for=10"};
                   },
                   0,
                   {}},
        OptionCase{"ScriptedChecksPassAndExitWithTheirCode",
                   [](const std::string& root) {
                       // The longer run replaces the default of 10 ms, which would end before the
                       // check at 3000. Code 7 then shows that the script ended the run and not
                       // the time limit.
                       write_file(root + "/check", "@3000 expect-log \"Startup complete\"\nexit 7\n");
                       return virtual_run(root, {"--script", root + "/check", "--run-for", "60000"});
                   },
                   7,
                   {}},
        OptionCase{"AnExpectedTextThatNeverComesFailsAtItsDeadline",
                   [](const std::string& root) {
                       // The wait starts at 100 and lasts 400, so it fails at 500. The exit at
                       // 5000 would give code 0, so code 3 also shows that the failure stops the
                       // run before that line.
                       write_file(root + "/check", "@100 expect-log \"Never comes\" 400\n@5000 exit 0\n");
                       return virtual_run(root, {"--script", root + "/check", "--run-for", "60000"});
                   },
                   3,
                   {"velmora-sim: check failed at @500: \"Never comes\" did not appear on the console"}},
        OptionCase{"AnExpectationPendingWhenTheRunEndsFails",
                   [](const std::string& root) {
                       // The deadline would be 100 + 60000 = 60100, but the run ends at 2000. An
                       // expectation still open at that point counts as failed, not as skipped.
                       write_file(root + "/check", "@100 expect-log \"Never comes\" 60000\n");
                       return virtual_run(root, {"--script", root + "/check", "--run-for", "2000"});
                   },
                   3,
                   {"\"Never comes\" did not appear on the console before the run ended"}},
        OptionCase{"StateFileThatIsAFolder",
                   [](const std::string& root) {
                       // The state folder is made by hand so that a folder can sit where the
                       // program wants to open a file.
                       mkdir((root + "/s").c_str(), 0755);
                       mkdir((root + "/s/rtc.bin").c_str(), 0755);
                       return virtual_run(root, {});
                   },
                   2,
                   {"velmora-sim: cannot open ROOT/s/rtc.bin: Is a directory"}}),
    [](const testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

/* Scripted checks */

// The golden of the timer's start screen is made from a first run's actual picture; the same run then passes and
// the welcome screen fails against it, with the actual picture and the difference beside the golden.
TEST_F(SimProgram, ExpectScreenPassesOnTheGoldenAndWritesTheDifferenceOtherwise) {
    const std::string golden = folder("golden.png");
    const std::string script = folder("check");
    // Runs one script on a state folder of its own, so nothing carries over between the three
    // runs. Only the time of the comparison differs: 3500 is before the press at 4000 and shows
    // the welcome screen, 6000 is after it and shows the timer.
    auto check = [&](const char* time, const char* state) {
        write_file(script, std::string("@3000 expect-log \"Startup complete\"\nswitch vorn\n@4000 press ok\n@") + time +
                               " expect-screen front " + golden + "\nexit 0\n");
        return sim_program::boot(folder(state), 60000, {"--script", script});
    };
    // There is no golden yet, so the check fails, but it still leaves the actual picture for the
    // next step.
    const sim_program::Result first = check("6000", "a");
    EXPECT_EQ(first.exit_code, 3) << first.output;
    EXPECT_NE(first.output.find("cannot read " + golden), std::string::npos) << first.output;
    // Moving the file, not copying it, also clears the name of the actual picture, so the one
    // named after the third run cannot be left over from this one.
    ASSERT_EQ(std::rename(folder("golden.actual.png").c_str(), golden.c_str()), 0);

    // A fresh state folder must give the same picture at the same simulated time, or a golden
    // would be of no use.
    const sim_program::Result same = check("6000", "b");
    EXPECT_EQ(same.exit_code, 0) << same.output;
    EXPECT_NE(same.output.find("front matches " + golden), std::string::npos) << same.output;

    const sim_program::Result welcome = check("3500", "c");
    EXPECT_EQ(welcome.exit_code, 3) << welcome.output;
    EXPECT_NE(welcome.output.find("pixels differ (actual " + folder("golden.actual.png") + ", diff " +
                                  folder("golden.diff.png") + ")"),
              std::string::npos)
        << welcome.output;
    EXPECT_TRUE(exists(folder("golden.diff.png")));
}

/* The state folder loses nothing */

TEST_F(SimProgram, ACardLeftUnmadeByAStoppedFirstStartIsMadeByTheNext) {
    struct Case {
        const char* name;
        // Brings the folder into the condition under test. An ASSERT inside returns from this
        // function alone, so the test goes on to its boot even when the preparation failed.
        std::function<void(const std::string& state)> leave;
    };
    const Case cases[] = {
        // What a first start killed a few milliseconds in left before cards were made under another name.
        {"all-zero image",
         [](const std::string& state) {
             mkdir(state.c_str(), 0755);
             // truncate makes a sparse file: it has the full size and reads as zeros, yet takes up
             // hardly any disk space.
             ASSERT_EQ(std::system(("truncate -s 4G '" + state + "/emmc.img'").c_str()), 0);
         }},
        {"cut while the card is made",
         [](const std::string& state) {
             // The script lies beside the state folder, so that folder is still made by the
             // program itself. The cut is counted in card writes, not in time, which places it
             // inside the making of the card.
             write_file(state + ".cut", "power-cut card-write 3\n");
             ASSERT_EQ(boot(state, 1000, {"--script", state + ".cut"}).exit_code, kPowerCut);
             // Makes sure the cut really came midway; without the partial image the second boot
             // would prove nothing.
             ASSERT_TRUE(exists(state + "/emmc.img.part"));
         }},
    };
    int n = 0;
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string state = folder("unmade-" + std::to_string(n++));
        c.leave(state);
        const sim_program::Result run = boot(state, 1000);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output.find("mount failed"), std::string::npos) << run.output;
        // The device writes this file itself, so finding it with content shows that the new card
        // was mounted and used, beyond the mere absence of an error.
        EXPECT_NE(read_file(state + "/fat/part2/apps_data/usb_srv/settings.json").find("\"version\""),
                  std::string::npos);
        EXPECT_FALSE(exists(state + "/emmc.img.part"));
    }
}

TEST_F(SimProgram, AMissingCardImageNeverDeletesThePersonsFiles) {
    const std::string state = folder("missing");
    ASSERT_EQ(boot(state, 1000).exit_code, 0);
    // The second round finds the folder kept by the first one already there. It must choose the
    // next number, as moving onto the old name could lose the files saved before.
    for(int round = 1; round <= 2; round++) {
        SCOPED_TRACE(round);
        mkdir((state + "/fat/part2/photos").c_str(), 0755);
        // The round is part of the text, so a kept folder holding the other round's file would be
        // noticed.
        write_file(state + "/fat/part2/photos/cat.txt", "meow " + std::to_string(round));
        // Only the image goes; the folder with the volumes' files stays, which is the state the
        // next boot has to deal with.
        ASSERT_EQ(unlink((state + "/emmc.img").c_str()), 0);
        const sim_program::Result run = boot(state, 1000);
        const std::string kept = state + "/fat-kept-" + std::to_string(round);
        EXPECT_NE(run.output.find("the files of its volumes were moved to " + kept + "\n"), std::string::npos)
            << run.output;
        EXPECT_EQ(read_file(kept + "/part2/photos/cat.txt"), "meow " + std::to_string(round));
        EXPECT_EQ(run.output.find("mount failed"), std::string::npos) << run.output;
        EXPECT_FALSE(exists(state + "/fat/part2/photos")); // the new card starts empty
    }
}

TEST_F(SimProgram, ASettingsFileHardLinkedOutsideTheFolderIsNeverWrittenThrough) {
    const std::string state = folder("linked");
    ASSERT_EQ(boot(state, 1000).exit_code, 0);
    const std::string settings = state + "/fat/part2/apps_data/usb_srv/settings.json";
    const std::string outside = folder("outside.json");
    // A document the device repairs, so this boot rewrites the file.
    const std::string document = R"({"version": 1, "values": {"ip_config": {"address": "10.0.9.9"}}})";
    write_file(outside, document);
    ASSERT_EQ(unlink(settings.c_str()), 0);
    // Both names now lead to the same file on disk. Writing in place through the settings path
    // would change the outside document too; putting a new file under the name breaks the link and
    // leaves the outside one as it was.
    ASSERT_EQ(link(outside.c_str(), settings.c_str()), 0);
    const sim_program::Result run = boot(state, 1000);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_file(outside), document);
    const std::string saved = read_file(settings);
    // The old address together with the added gateway shows that the settings were read, repaired
    // and saved. Without that, the unchanged outside file could just mean that nothing was
    // written.
    EXPECT_NE(saved.find("\"10.0.9.9\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"gateway\""), std::string::npos) << saved;
}

TEST_F(SimProgram, ASecondSimulatorOnTheFolderRefusesAtOnceAndTheConsoleCutsThePowerOfTheFirst) {
    const std::string state = folder("shared");
    sim_program::Started first = sim_program::start(real_time(state));
    ASSERT_TRUE(sim_program::wait_for_tasks(state));
    // Both lines go over one connection: the unknown word gets an error, and the reply to the word
    // before it still arrives.
    const std::string tasks = control(state, "tasks\nbogus word\n");
    EXPECT_NE(tasks.find("  Init ("), std::string::npos) << tasks;
    EXPECT_NE(tasks.find("error: unknown word \"bogus\" (help lists the words)"), std::string::npos) << tasks;

    const sim_program::Result second = boot(state, 10);
    EXPECT_EQ(second.exit_code, 2);
    EXPECT_NE(second.output.find("velmora-sim: the state folder " + state +
                                 " is in use by another simulator (process " + std::to_string(first.pid) + ");"),
              std::string::npos)
        << second.output;
    // The refusal must come before the device starts, so not even its first boot message may
    // appear.
    EXPECT_EQ(second.output.find("Boot mode"), std::string::npos);

    // This device has no time limit, so the cut must be sent before finish waits for the process
    // to end.
    control(state, "power-cut\n");
    const sim_program::Result cut = sim_program::finish(first);
    EXPECT_EQ(cut.exit_code, kPowerCut);
    EXPECT_NE(cut.output.find("velmora-sim: power cut"), std::string::npos);
    // The folder is free again.
    EXPECT_EQ(boot(state, 10).exit_code, 0);
}

TEST_F(SimProgram, AControlClientThatLeavesEarlyOrWritesLateLeavesTheDeviceRunning) {
    const std::string state = folder("left");
    sim_program::Started device = sim_program::start(real_time(state));
    ASSERT_TRUE(sim_program::wait_for_tasks(state));
    // These clients close without reading, so the device may be answering a socket that is already
    // gone. Three in a row, followed by a normal client, show that neither the process nor its
    // control socket suffers.
    for(int i = 0; i < 3; i++) {
        const int fd = sim_program::connect_control(state);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "tasks\n", 6), 6);
        close(fd);
    }
    EXPECT_NE(control(state, "tasks\n").find("  Init ("), std::string::npos);
    // A client kept from writing for a while after it connected is still answered.
    {
        const int fd = sim_program::connect_control(state);
        ASSERT_GE(fd, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(write(fd, "tasks\n", 6), 6);
        const std::string reply = sim_program::read_until_closed(fd);
        EXPECT_NE(reply.find("  Init ("), std::string::npos) << reply;
    }
    control(state, "power-cut\n");
    EXPECT_EQ(sim_program::finish(device).exit_code, kPowerCut);
}

// Whether another program could bind the loopback port now.
bool bindable(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = sim_program::loopback(port);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

TEST_F(SimProgram, AForwardedPortIsHeldFromTheStartUntilTheForwardListensOnIt) {
    const std::string state = folder("held");
    const uint16_t port = free_port();
    // Without the cable the device leases no address, so its forward does not listen yet.
    sim_program::Started device = sim_program::start(
        {"--state", state, "--time", "real", "--forward", std::to_string(port) + ":23", "--usb-script", "unplug@0"});
    // Waits until the device is running, so the next check covers the time after the start-up and
    // not just the first moments of the process.
    ASSERT_TRUE(sim_program::wait_for_tasks(state));
    EXPECT_FALSE(bindable(port)) << "another program could take the port before the device has its address";
    // A word the console accepts without complaint gives an empty reply, so any text here would be
    // an error. With the cable back, the device can get its address and the forward can begin to
    // listen.
    EXPECT_EQ("", control(state, "usb replug\n"));
    {
        TcpTerminal terminal(port);
        ASSERT_GE(terminal.fd, 0);
        // The prompt comes from the device's own command line, so it proves the whole path and not
        // just an open port on the host.
        EXPECT_TRUE(terminal.read_until(">: ")) << terminal.seen;
    }
    control(state, "power-cut\n");
    EXPECT_EQ(sim_program::finish(device).exit_code, kPowerCut);
}

TEST_F(SimProgram, StandardInputTakesTheSameLines) {
    const std::string state = folder("stdin");
    sim_program::Started device = sim_program::start_typing(real_time(state));
    sim_program::Output output(device);
    // The times come after the start-up, when the storage task exists, however slowly the machine boots it; the
    // second's margin only covers the line's way into the program.
    ASSERT_TRUE(output.wait_for("Startup complete")) << output.seen();
    // The schedule follows the time of the start-up line. If that was 4200, the hang comes at
    // 5200, the task list at 5300 and the cut at 5400, so the list is taken while the task is
    // hung.
    const uint64_t at = output.line_ms() + 1000;
    sim_program::type(device, "help\n");
    // The answer to help shows that typed lines are being read before the timed ones are sent.
    ASSERT_TRUE(output.wait_for("  power-cut [@MS | card-write N]")) << output.seen();
    sim_program::type(device, "@" + std::to_string(at) + " hang StorageSrv\n@" + std::to_string(at + 100) +
                                  " tasks\npower-cut @" + std::to_string(at + 200) + "\n");
    const sim_program::Result run = output.finish();
    EXPECT_EQ(run.exit_code, kPowerCut) << run.output;
    EXPECT_NE(run.output.find("at @" + std::to_string(at) + ": hang"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  StorageSrv (suspended)"), std::string::npos) << run.output;
}

TEST_F(SimProgram, TheConsolesKeysShowInTheInputDumpAndTheCoprocessorsCommandLineAnswersOverTcp) {
    const std::string state = folder("keys");
    const uint16_t port = free_port();
    sim_program::Started device =
        sim_program::start({"--state", state, "--time", "real", "--forward", std::to_string(port) + ":23"});
    {
        TcpTerminal terminal(port);
        ASSERT_GE(terminal.fd, 0);
        ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;
        // The carriage return is what the Enter key sends on a terminal.
        terminal.type("input dump\r");
        ASSERT_TRUE(terminal.read_until("Press CTRL+C to stop\r\n")) << terminal.seen;
        // Sent only once the dump says it is running, as a key pressed earlier would be missed.
        // One press of the console gives three events, and their order is checked as well.
        EXPECT_EQ("", control(state, "press ok\n"));
        EXPECT_TRUE(terminal.read_until("key: InputKeyOk type: InputTypePress\r\n"
                                        "key: InputKeyOk type: InputTypeShort\r\n"
                                        "key: InputKeyOk type: InputTypeRelease\r\n"))
            << terminal.seen;
        // Ctrl+C ends the dump. The prompt must be back before the next command is typed, or the
        // characters could still go to the dump.
        terminal.type("\x03");
        ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;

        terminal.type("status_lights 255 0 0\r");
        ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;

        // In real time a loaded host may keep the link from sending the Spawn within its 100 ms limit; the command
        // then says so, and a person types it again.
        bool opened = false;
        for(int attempt = 0; attempt < 5 && !opened; attempt++) {
            terminal.type("sl_cli\r");
            // Returns the index of the text that came first: 0 for the coprocessor's prompt, 1 for
            // the failed attempt. A negative result means that neither arrived.
            const int got = terminal.read_until_one_of({"sl> ", "did not answer"});
            ASSERT_GE(got, 0) << terminal.seen;
            opened = got == 0;
            if(!opened) {
                // After a failed attempt the device's own prompt has to return first, so that the
                // next sl_cli is typed to a command line ready for it.
                ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;
            }
        }
        EXPECT_TRUE(opened) << terminal.seen;
        terminal.type("exit\r");
        EXPECT_TRUE(terminal.read_until("bye\r\n")) << terminal.seen;
        EXPECT_TRUE(terminal.read_until(">: ")) << "the disconnect word brings the prompt back: " << terminal.seen;
    }
    control(state, "power-cut\n");
    const sim_program::Result run = sim_program::finish(device);
    // Searched in the whole output after the program has ended, so it does not matter when the
    // coprocessor printed the line.
    EXPECT_NE(run.output.find("coprocessor: status lights 00 01 00 00 FF FF\n"), std::string::npos) << run.output;
}

TEST_F(SimProgram, TheLuxWordReachesTheSensorAndABrightnessReachesTheStatusLights) {
    const std::string state = folder("light");
    const uint16_t port = free_port();
    sim_program::Started device =
        sim_program::start({"--state", state, "--time", "real", "--forward", std::to_string(port) + ":23"});
    sim_program::Output output(device);
    // Starts outside the accepted range, so a reading that was never taken cannot pass.
    double lux = -1;
    {
        TcpTerminal terminal(port);
        ASSERT_GE(terminal.fd, 0);
        ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;
        EXPECT_EQ("", control(state, "lux 250\n"));
        // The channels hold the new light after one integration of the sensor (about 100 simulated ms), which a
        // loaded machine may stretch: the reading is asked again until it moves or the patience runs out.
        const auto end = std::chrono::steady_clock::now() + sim_program::kPatience;
        do {
            terminal.type("light_sensor\r");
            // The two reads frame the number: the first stops after the label and the second at
            // the line's end, which leaves the text between them in skipped for atof.
            ASSERT_TRUE(terminal.read_until("lux  : ")) << terminal.seen;
            ASSERT_TRUE(terminal.read_until("\r\n")) << terminal.seen;
            lux = std::atof(terminal.skipped.c_str());
            ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;
        } while(std::abs(lux - 250) > 2.5 && std::chrono::steady_clock::now() < end);
        terminal.type("display brightness 50\r");
        ASSERT_TRUE(terminal.read_until(">: ")) << terminal.seen;
    }
    // The loop also ends when the patience runs out, so the value is checked again here. The
    // tolerance is one percent: 247.5 to 252.5 passes.
    EXPECT_NEAR(250, lux, 2.5);
    // The prompt returning does not mean the coprocessor has already printed its line, so this
    // waits for it, and the power is cut only afterwards.
    EXPECT_TRUE(output.wait_for("coprocessor: status lights 01 30 00 00 00 00\n")) << output.seen();
    control(state, "power-cut\n");
    EXPECT_EQ(output.finish().exit_code, kPowerCut);
}

} // namespace
