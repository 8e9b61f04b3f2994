// The limit of MemoryLimit.h armed from the environment, for a program that a test runs whole
// under a memory limit (linked with MemoryLimit.cpp, this file and -Wl,--wrap=main, so that the
// program's main starts here; tests/tools/CMakeLists.txt). MC_FAIL_ALLOCATION=n limits the
// allocations from the n-th on, 0 being the first of main (those of the static objects made
// before it are not counted); MC_FAIL_ALLOCATION=count only counts them. The program runs on one
// thread, so that its allocations come in one order. At its very end, after its static objects
// are destroyed, a line on standard error says how many allocations there were and whether one
// failed:
//   memlimit: 1234 allocations, none failed      (or: some failed)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/MemoryLimit.h"

namespace {

bool g_armed = false;

// After the static objects of the program are destroyed (a destructor of priority 101 runs after
// the others).
__attribute__((destructor(101))) void SayWhatCame() {
  if (!g_armed) return;
  std::fprintf(stderr, "memlimit: %llu allocations, %s failed\n",
               static_cast<unsigned long long>(memlimit::Allocations()), memlimit::Failed() ? "some" : "none");
}

} // namespace

extern "C" int __real_main(int argc, char **argv);

extern "C" int __wrap_main(int argc, char **argv) {
  if (const char *at = std::getenv("MC_FAIL_ALLOCATION"); at && *at) {
    platform::SetWorkerThreadLimit(1);
    memlimit::Arm(std::strcmp(at, "count") == 0 ? UINT64_MAX : std::strtoull(at, nullptr, 10));
    g_armed = true;
  }
  return __real_main(argc, argv);
}
