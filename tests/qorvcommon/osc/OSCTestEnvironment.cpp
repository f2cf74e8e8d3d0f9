// The process set-up that the connection of the alias system test needs, for the whole test program.
#include "support/EventLoopHarness.h"

static ::testing::Environment* const setupEnvironment =
    ::testing::AddGlobalTestEnvironment(new corvid_test::SetupEnvironment);
