#include <teko.h>

#include <sim_test.h>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

constexpr uint32_t kLine = 11;

struct LateCase {
    const char* what;
    void (*call)(void);
};

// Bring-up belongs before the scheduler: from a running thread or an interrupt it is a programming error.
TEST(TekoBringUp, IsFatalOnceTheSchedulerRunsOrInAnInterrupt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const LateCase cases[] = {{"init", teko_init}, {"run", teko_run}};
    for(const LateCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                sim_test::run([&] { c.call(); });
            },
            [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, "teko_check failed");
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                sim_test::run([&] {
                    sim_test::set_irq(kLine, [&] { c.call(); });
                    sim_test::raise_irq(kLine);
                });
            },
            [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, "teko_check failed");
    }
}

} // namespace
