// Group index lookup: members by position, strangers not at all.

#include <crash_test.h>
#include <lv_group_ext.h>
#include <lv_test.h>

namespace {

// The index is the position in the group's current member list, so it is only good until the next
// change of membership.
TEST(LvGroupExt, IndexOfEachMemberAfterChanges) {
    lv_test::run([] {
        lv_test::Display d;
        lv_test::make_back(d);
        lv_obj_t* scr = lv_display_get_screen_active(d.disp);
        lv_group_t* group = lv_group_create();
        lv_obj_t* objs[3];
        for(lv_obj_t*& o : objs) {
            o = lv_obj_create(scr);
            lv_group_add_obj(group, o);
        }
        lv_obj_t* stranger = lv_obj_create(scr);
        // With three members no lookup can give 77, so a value left unwritten shows.
        uint32_t index = 77;
        for(uint32_t i = 0; i < 3; i++) {
            ASSERT_TRUE(lv_group_ext_get_index_by_obj(group, objs[i], &index));
            EXPECT_EQ(index, i);
        }
        // The loop leaves 2 here; back at 77, the value proves that neither failed lookup writes
        // to it.
        index = 77;
        EXPECT_FALSE(lv_group_ext_get_index_by_obj(group, stranger, &index));
        EXPECT_FALSE(lv_group_ext_get_index_by_obj(group, nullptr, &index));
        EXPECT_EQ(index, 77u);
        // Taking out the first member moves the rest down by one, so objs[2] goes from 2 to 1.
        lv_group_remove_obj(objs[0]);
        ASSERT_TRUE(lv_group_ext_get_index_by_obj(group, objs[2], &index));
        EXPECT_EQ(index, 1u);
        EXPECT_FALSE(lv_group_ext_get_index_by_obj(group, objs[0], &index));
        lv_group_delete(group);
    });
}

class LvGroupExtChecks : public sim_test::CoreTest {};

TEST_F(LvGroupExtChecks, NullGroupOrIndexIsFatal) {
    uint32_t index = 0;
    EXPECT_CRASH(lv_group_ext_get_index_by_obj(nullptr, nullptr, &index), "teko_check failed");
    // A null object alone just returns false, so here the null index pointer is what stops the
    // system.
    EXPECT_CRASH(lv_test::run([] { lv_group_ext_get_index_by_obj(lv_group_create(), nullptr, nullptr); }),
                 "teko_check failed");
}

} // namespace
