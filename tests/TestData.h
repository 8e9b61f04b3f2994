// The folder of the tests' own data (tests/ in the source tree): MC_TEST_DATA when it is set,
// else the folder the build was configured from, so that a test program run by hand from the
// build folder finds its fixtures.
#pragma once

#include <cstdlib>
#include <string>

inline std::string TestDataFolder() {
  if (const char *data = std::getenv("MC_TEST_DATA"); data && *data) return data;
  return MC_TEST_SOURCE_DIR;
}
