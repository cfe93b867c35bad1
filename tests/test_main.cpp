// The main of every test program: the tests run in the floating-point mode of
// the suite's programs (flush-to-zero and denormals-are-zero, set by the
// platform's program start), so that a result that depends on gradual
// underflow shows in the tests as it would in a run.
#include <gtest/gtest.h>

#include "platform/KRSL_Platform.h"

int main(int argc, char** argv) {
    // The framework takes its own options out of the arguments first; the
    // program start then keeps what is left, as a program's main would.
    ::testing::InitGoogleTest(&argc, argv);
    krsl_platform::program_start(argc, argv);
    return RUN_ALL_TESTS();
}
