// libxml2's allocations under the limit of MemoryLimit.h, in the programs whose tests run a
// design's reading out of memory: libxml2 allocates through functions of its own (malloc and
// free unless told otherwise), which the operator new of MemoryLimit.cpp never sees. They are
// replaced before main, before anything uses libxml2 (a block it took before would still go back
// through free, which the limit's Free calls).
#include <libxml/xmlmemory.h>

#include "tests/MemoryLimit.h"

namespace {

[[maybe_unused]] const bool g_xmlAllocationsLimited =
    xmlMemSetup(memlimit::Free, memlimit::Malloc, memlimit::Realloc, memlimit::Strdup) == 0;

} // namespace
