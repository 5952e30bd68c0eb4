#include <hal_test.h>

#include <teko_hal_mpu.h>

#include <FreeRTOS.h>
#include <sim_test.h>
#include <task.h>

#include <vector>

namespace {

class Mpu : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { teko_log_init(); }
    void SetUp() override { hal_test::power_on_models(); }
};

SimMpuRegion region(uint32_t number) {
    SimMpuRegion r{};
    sim_mpu_get_region(number, &r);
    return r;
}

TEST_F(Mpu, EarlyInitGuardsTheFirstMegabyteAndOpensTheBackupSram) {
    sim_test::LogCapture log;
    teko_hal_mpu_init_early();

    EXPECT_EQ(sim_mpu_get_attribute(0), sim_mpu_get_attribute(1));
    EXPECT_NE(sim_mpu_get_attribute(0), sim_mpu_get_attribute(2));
    SimMpuRegion null = region(TekoHalMpuRegionNull);
    EXPECT_TRUE(null.enabled);
    EXPECT_EQ(0u, null.base);
    EXPECT_EQ(0xFFFE0u, null.limit);
    EXPECT_EQ(0u, null.attribute_index);
    SimMpuRegion bkp = region(TekoHalMpuRegionBkpSram);
    EXPECT_EQ(0x40036400u, bkp.base);
    EXPECT_EQ(0x40036BE0u, bkp.limit);
    EXPECT_EQ(2u, bkp.attribute_index);
    SimMpuControl control{};
    sim_mpu_get_control(&control);
    EXPECT_TRUE(control.enabled);
    EXPECT_TRUE(control.privileged_default);
    EXPECT_NE(std::string::npos, log.text().find("MPU")) << log.text();
    EXPECT_NE(std::string::npos, log.text().find("Initialization successful")) << log.text();

    struct Access {
        uint64_t address;
        SimMpuOperation operation;
        bool privileged;
        bool faults;
    };
    const Access accesses[] = {
        {0x0, SimMpuWrite, true, true},          {0x10, SimMpuRead, true, false},
        {0x10, SimMpuRead, false, true},         {0xFFFFF, SimMpuWrite, true, true},
        {0x8000, SimMpuExecute, true, true},     {0x100000, SimMpuWrite, true, false},
        {0x40036400, SimMpuWrite, false, false}, {0x40036BFF, SimMpuExecute, true, true},
        {0x40036C00, SimMpuWrite, false, true},
    };
    for(const Access& a : accesses) {
        EXPECT_EQ(a.faults, sim_mpu_access_faults(a.address, 1, a.operation, a.privileged))
            << std::hex << a.address << " op " << a.operation << " privileged " << a.privileged;
    }
}

TEST_F(Mpu, RegionKinds) {
    teko_hal_mpu_protect_read_only(TekoHalMpuRegionStack, 0x20001000, 64);
    SimMpuRegion r = region(TekoHalMpuRegionStack);
    EXPECT_EQ(SimMpuAccessReadOnly, r.access);
    EXPECT_FALSE(r.execute_never);
    EXPECT_EQ(1u, r.attribute_index);
    EXPECT_EQ(0x20001020u, r.limit);

    teko_hal_mpu_protect_no_access(TekoHalMpuRegionStack, 0x20001000, 32);
    r = region(TekoHalMpuRegionStack);
    EXPECT_EQ(SimMpuAccessPrivilegedReadOnly, r.access);
    EXPECT_TRUE(r.execute_never);
    EXPECT_EQ(0u, r.attribute_index);

    teko_hal_mpu_configure_bkpsram(TekoHalMpuRegionStack, 0x20001000, 32);
    r = region(TekoHalMpuRegionStack);
    EXPECT_EQ(SimMpuAccessReadWrite, r.access);
    EXPECT_TRUE(r.execute_never);
    EXPECT_EQ(2u, r.attribute_index);
    SimMpuControl control{};
    sim_mpu_get_control(&control);
    EXPECT_TRUE(control.enabled) << "each change switches the unit back on";
}

TEST_F(Mpu, RegionsMustBe32ByteGranular) {
    struct Case {
        uint32_t address;
        uint32_t size;
    };
    const Case cases[] = {{0x20000010, 32}, {0x20000000, 0}, {0x20000000, 48}};
    for(const Case& c : cases) {
        EXPECT_CRASH(teko_hal_mpu_protect_read_only(TekoHalMpuRegionStack, c.address, c.size), "teko_assert failed")
            << std::hex << c.address << " size " << std::dec << c.size;
    }
}

TEST_F(Mpu, StackGuardCoversThe32BytesAboveTheStackBase) {
    alignas(32) static uint8_t stack[256];
    struct Case {
        size_t offset;
        size_t guard_offset;
    };
    const Case cases[] = {{0, 0}, {4, 32}, {31, 32}, {32, 32}, {33, 64}};
    for(const Case& c : cases) {
        teko_hal_mpu_set_stack_protection(reinterpret_cast<uint32_t*>(stack + c.offset));
        uintptr_t address = 0;
        uint32_t size = 0;
        teko_hal_mpu_get_stack_guard(&address, &size);
        auto guard = reinterpret_cast<uintptr_t>(stack + c.guard_offset);
        EXPECT_EQ(guard, address) << "base offset " << c.offset;
        EXPECT_EQ(32u, size);
        EXPECT_TRUE(sim_mpu_access_faults(guard, 4, SimMpuWrite, true));
        EXPECT_TRUE(sim_mpu_access_faults(guard + 28, 4, SimMpuWrite, true));
        EXPECT_FALSE(sim_mpu_access_faults(guard + 32, 4, SimMpuWrite, true));
        EXPECT_FALSE(sim_mpu_access_faults(guard, 4, SimMpuRead, true));
    }
}

TEST_F(Mpu, StackGuardFollowsEveryContextSwitch) {
    struct Worker {
        alignas(32) StackType_t stack[512];
        StaticTask_t record;
        std::vector<uintptr_t> seen;
        bool done = false;
    };
    static Worker workers[2];
    sim_test::run([] {
        auto body = [](void* argument) {
            auto* worker = static_cast<Worker*>(argument);
            for(int round = 0; round < 3; round++) {
                uintptr_t address = 0;
                teko_hal_mpu_get_stack_guard(&address, nullptr);
                worker->seen.push_back(address);
                vTaskDelay(1);
            }
            worker->done = true;
            vTaskDelete(nullptr);
        };
        // Stacks 4 bytes past a boundary: each guard sits 28 bytes higher.
        for(Worker& worker : workers) {
            xTaskCreateStatic(body, "Worker", 500, &worker, 17, worker.stack + 1, &worker.record);
        }
        while(!workers[0].done || !workers[1].done) vTaskDelay(1);
    });
    for(Worker& worker : workers) {
        auto expected = reinterpret_cast<uintptr_t>(worker.stack) + 32;
        ASSERT_EQ(3u, worker.seen.size());
        for(uintptr_t address : worker.seen) EXPECT_EQ(expected, address);
    }
}

} // namespace
