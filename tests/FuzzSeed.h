// The fuzz seeds are what our writers make: a test writes the bytes and this check keeps the
// seed in fuzz/seeds/ equal to them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TempFolder.h"
#include "TestData.h"

// The fuzz seed fuzz/seeds/<target>/<name> must hold `bytes`, what our writers make now. With
// MC_UPDATE_FUZZ_SEEDS=1 in the environment the seed is written instead (and the check passes).
inline void CheckFuzzSeed(const std::string &target, const std::string &name, const std::string &bytes) {
  const std::string folder = TestDataFolder() + "/../fuzz/seeds/" + target;
  const std::string path = folder + "/" + name;
  const char *update = std::getenv("MC_UPDATE_FUZZ_SEEDS");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(folder);
    WriteAll(path, bytes);
    return;
  }
  EXPECT_EQ(bytes, ReadAll(path)) << "fuzz seed " << path
                                  << " differs from the writers' output; run the test with MC_UPDATE_FUZZ_SEEDS=1";
}
