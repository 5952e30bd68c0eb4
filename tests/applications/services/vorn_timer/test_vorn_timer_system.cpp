// The timer service in the simulator program: a first start on a fresh state folder.

#include <sim_program.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Drops whitespace everywhere, inside quoted strings too, so the searches below do not depend on
// how the JSON is laid out. A file that cannot be opened yields an empty string, which then fails
// its search.
std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string compact;
    for(char c : text.str())
        if(c != ' ' && c != '\t' && c != '\n' && c != '\r') compact.push_back(c);
    return compact;
}

TEST(VornTimerSystem, FirstStartWritesTheBuiltInProfilesAndAnIdleSavedState) {
    char pattern[] = "/tmp/velmora-vorn-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // mkdtemp makes only the parent, so the program starts with a state folder that does not exist
    // yet.
    const std::string state = std::string(pattern) + "/state";
    const sim_program::Result run = sim_program::run({"--state", state, "--time", "virtual", "--run-for", "3000"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::string folder = state + "/fat/part2/apps_data/vorn_timer/";
    const std::string vorn = read(folder + "settings_vorn.json");
    EXPECT_NE(vorn.find(R"("title":"VORN","id":"00000000-0000-0000-0000-000000000000")"), std::string::npos) << vorn;
    EXPECT_NE(vorn.find(R"("timestamp_ms":"0")"), std::string::npos) << vorn;
    const std::string custom = read(folder + "settings_custom.json");
    EXPECT_NE(custom.find(R"("title":"ZEN","id":"00000000-0000-0000-0000-000000000001")"), std::string::npos) << custom;
    EXPECT_NE(read(folder + "state.json").find(R"("type":"NOT_STARTED")"), std::string::npos);
    // The checks above are EXPECTs, which do not return, so the temporary folder is removed even
    // after one has failed.
    EXPECT_EQ(std::system(("rm -rf '" + std::string(pattern) + "'").c_str()), 0);
}

} // namespace
