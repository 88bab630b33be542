// The main of every test program: GTest's own, run in homes of the program's own
// (ProgramSandbox), so that no test writes into the homes of whoever runs it. A run that
// changed those homes anyway fails, with a line naming what it changed. A death test's child,
// like any test program a test starts, runs in the homes of the program that started it.
#include <gtest/gtest.h>

#include "platform/foundation/ProgramSandbox.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A listing runs no test: it must not fail for what other programs write meanwhile.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  return platform::testing::ProgramSandbox::run(argv[0], [] { return RUN_ALL_TESTS(); });
}
