// LightSensorTest on the GUI board: the raw counts, lux and level on the back display, following the sensor.

#include <app_board.h>
#include <golden.h>

#include <light_sensor_test_app.h>

#include <string>
#include <vector>

namespace {

const board_test::AppRow kTest = {"LightSensorTest", "light_sensor_test", light_sensor_test_app, 2048};

class LightSensorTestApp : public board_test::AppBoard {};

TEST_F(LightSensorTestApp, ShowsTheSensorAndFollowsIt) {
    run_app(kTest, nullptr, [&] {
        // The whole vector is compared, so an extra, missing or reordered text fails too. The test
        // has set no light yet: these are the board's starting values.
        EXPECT_EQ((std::vector<std::string>{"600nm: 310", "840nm: 95", "Lux instant: 118.25", "Lux mean: 120.50",
                                            "Light level: 7"}),
                  shown_texts(GuiDisplayIdBack));
        EXPECT_TRUE(shown_texts(GuiDisplayIdFront).empty());
        // Only the first raw count changes, so 840nm has to stay at 95. In set_light the mean
        // comes before the instant value: 312.5 shows as "Lux mean", 500 as "Lux instant".
        board_test::calls().light_raw[0] = 1200;
        board_test::set_light({{312.5f, 500.0f}, {9}});
        teko_delay_ms(100);
        EXPECT_EQ((std::vector<std::string>{"600nm: 1200", "840nm: 95", "Lux instant: 500.00", "Lux mean: 312.50",
                                            "Light level: 9"}),
                  shown_texts(GuiDisplayIdBack));
        EXPECT_TRUE(golden::matches("light_sensor_test_back", frame(GuiDisplayIdBack)));
        press(InputKeyBack);
        EXPECT_TRUE(wait_for_end());
    });
}

} // namespace
