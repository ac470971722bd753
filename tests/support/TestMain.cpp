// The main of every test executable: the main run loop belongs to the thread that runs the tests.

#include "core/RunLoop.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    core::RunLoop::main();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
