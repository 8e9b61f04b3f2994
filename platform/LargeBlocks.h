// A hint for large blocks of memory that are about to be filled: the kernel backs them with
// large pages where it can, so that filling a block of a hundred megabytes takes some fifty
// page faults instead of twenty-five thousand. Only whole large pages inside the block are
// advised; blocks below a few megabytes are left alone. The hint changes no content and may be
// refused; nothing depends on it but speed.
#pragma once

#include <cstddef>
#include <vector>

namespace platform {

void AdviseLargePages(void *block, size_t bytes);

// Room for n items in the vector, its block advised as above before anything is written to it.
template <class T> void ReserveLarge(std::vector<T> &v, size_t n) {
  v.reserve(n);
  AdviseLargePages(v.data(), v.capacity() * sizeof(T));
}

} // namespace platform
