// The process set-up that sessions and threads need, for the whole test program.
#include "support/EventLoopHarness.h"

static ::testing::Environment* const setupEnvironment =
    ::testing::AddGlobalTestEnvironment(new corvid_test::SetupEnvironment);
