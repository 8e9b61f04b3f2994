#include "foundation/vlVmBuffer.h"

#include <cstdlib>

#include "platform/LargeBlocks.h"

namespace vrx_lib {

namespace {

// The fuzz build (fuzz/CMakeLists.txt) defines MC_FUZZ_GRANULE: every buffer then grows in
// steps of at most that many bytes. Under AddressSanitizer each block of a megabyte (the TIN's
// step) is mapped, poisoned and unmapped by the kernel, which takes milliseconds, and reading
// one small TIN file makes a dozen of them. The rules of growth and shrinking stay the same;
// only the step is smaller.
uint32_t Step(uint32_t granule) {
#ifdef MC_FUZZ_GRANULE
  if (granule > MC_FUZZ_GRANULE) return MC_FUZZ_GRANULE;
#endif
  return granule;
}

} // namespace

vlVmBuffer::vlVmBuffer(uint32_t initialSize, uint32_t reserveSize, uint32_t granule)
    : m_granule(Step(granule)), m_reserve(reserveSize) {
  Alloc(reserveSize, initialSize);
}

vlVmBuffer::~vlVmBuffer() { Free(m_data); }

uint32_t vlVmBuffer::Rounded(uint32_t n) const {
  if (m_granule == 0) return n;
  uint64_t r = (static_cast<uint64_t>(n) / m_granule + 1) * m_granule;
  return r > UINT32_MAX ? 0 : static_cast<uint32_t>(r);
}

void *vlVmBuffer::Alloc(uint32_t, uint32_t n) {
  uint32_t bytes = Rounded(n);
  if (m_granule != 0 && bytes == 0) return nullptr;
  void *p = platform::AllocateLarge(bytes);
  if (p) {
    m_data = p;
    m_size = bytes;
  }
  return p;
}

void *vlVmBuffer::ReSize(uint32_t n) {
  if (n > m_size && m_granule != 0) {
    n = Rounded(n);
    if (n == 0) return nullptr; // the rounded size does not fit 32 bits
  }
  if (n == m_size && m_data) return m_data;
  if (n == 0) {
    Free(m_data);
    return nullptr;
  }
  const bool grows = n > m_size;
  void *p = realloc(m_data, n);
  if (!p) return nullptr;
  m_data = p;
  m_size = n;
  if (grows) platform::AdviseLargePages(p, n);
  return p;
}

void vlVmBuffer::Free(void *p) {
  free(p);
  m_data = nullptr;
  m_size = 0;
}

} // namespace vrx_lib
