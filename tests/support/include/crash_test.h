#pragma once

// Expecting a fatal check or a crash: the statement runs in a death test and must end the process with a failure
// code while writing `text` (a regular expression).

#include <gtest/gtest.h>

#include <unistd.h>

// The crash path writes the report to standard output; death tests read standard error.
#define EXPECT_CRASH(statement, text)                                                                                  \
    EXPECT_EXIT(                                                                                                       \
        {                                                                                                              \
            dup2(STDERR_FILENO, STDOUT_FILENO);                                                                        \
            statement;                                                                                                 \
        },                                                                                                             \
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, text)
