// Large blocks of memory that are about to be filled: the kernel backs them with large pages
// where it can, so that filling a block of a hundred megabytes takes some fifty page faults
// instead of twenty-five thousand. Blocks below a few megabytes are left alone. The hint
// changes no content and may be refused; nothing depends on it but speed.
#pragma once

#include <cstddef>

namespace platform {

// Advises the whole large pages inside the block (the parts before the first and after the
// last large-page boundary keep small pages).
void AdviseLargePages(void *block, size_t bytes);

// A block of at least `bytes` bytes (1 for 0) that the C library's free and realloc take, or
// null when the memory cannot be had. A large one starts on a large-page boundary and is
// allocated and advised in whole large pages, so that no part of it is left to small pages.
void *AllocateLarge(size_t bytes);

} // namespace platform
