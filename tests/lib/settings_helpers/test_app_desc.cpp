/*
 * Checks the settings app descriptor on the simulator: a reset must bring back the raised menu
 * flag and the five empty strings of a new descriptor, and settings_app_descriptor_from_argument
 * must return its argument only while that is a live descriptor, and null otherwise.
 */
#include <settings_helpers/app_desc.h>

#include <sim_test.h>

#include <gtest/gtest.h>

namespace {

TEST(SettingsAppDescriptor, ResetReturnsToTheStateOfANewDescriptor) {
    sim_test::run([] {
        SettingsAppDescriptor* descriptor = settings_app_descriptor_alloc();
        EXPECT_TRUE(descriptor->display_in_menu);
        TekoString* texts[] = {descriptor->front_title, descriptor->back_title, descriptor->menu_extra,
                               descriptor->front_icon, descriptor->back_icon};
        for(TekoString* text : texts) {
            EXPECT_EQ(teko_string_size(text), 0u);
            // Every string is filled first, so the size checks after the reset can't pass merely
            // because nothing was ever set.
            teko_string_set_str(text, "filled by an app");
        }
        descriptor->display_in_menu = false;
        settings_app_descriptor_reset(descriptor);
        EXPECT_TRUE(descriptor->display_in_menu);
        for(TekoString* text : texts) EXPECT_EQ(teko_string_size(text), 0u);
        settings_app_descriptor_free(descriptor);
    });
}

TEST(SettingsAppDescriptor, OnlyALiveDescriptorIsTakenForOne) {
    sim_test::run([] {
        SettingsAppDescriptor* descriptor = settings_app_descriptor_alloc();
        // Stands for an argument that points at valid memory but holds plain text.
        char typed[] = "a start argument";
        EXPECT_EQ(descriptor, settings_app_descriptor_from_argument(descriptor));
        EXPECT_EQ(nullptr, settings_app_descriptor_from_argument(typed));
        EXPECT_EQ(nullptr, settings_app_descriptor_from_argument(nullptr));
        settings_app_descriptor_free(descriptor);
        EXPECT_EQ(nullptr, settings_app_descriptor_from_argument(descriptor)) << "not once it is freed";
    });
}

} // namespace
