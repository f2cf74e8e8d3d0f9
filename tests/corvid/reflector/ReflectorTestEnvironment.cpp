// The process set-up that the sessions and servers of these tests need (the global lock), for the whole program.
#include "support/EventLoopHarness.h"

static ::testing::Environment* const setupEnvironment =
    ::testing::AddGlobalTestEnvironment(new corvid_test::SetupEnvironment);
