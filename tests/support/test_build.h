#pragma once
// Hooks that only a test build (-DORVEX_TEST_BUILD=ON) compiles into the launcher:
// the call log, scripted replies and dialog answers, the release service's address
// set to a local server, a shorter stall limit. A test that needs one is skipped in
// a plain build, naming it, so that build's own test run is green and no test
// reaches the real release service.
#include <gtest/gtest.h>

#ifdef ORVEX_TEST_BUILD
#define ORVEX_NEEDS_TEST_BUILD(hook) static_cast<void>(0)
#else
#define ORVEX_NEEDS_TEST_BUILD(hook) \
    GTEST_SKIP() << "This test needs " hook ", which only a test build (-DORVEX_TEST_BUILD=ON) has."
#endif
