// One contiguous byte block that grows in large steps (a granule), for the big arrays of
// the surfaces and for the project file reader.
#pragma once

#include <cstdint>

namespace vrx_lib {

class vlVmBuffer {
public:
  // Allocates the initial size (rounded up as ReSize rounds a growth). The reserve size is
  // recorded and not used. A granule of 0 keeps exact sizes.
  vlVmBuffer(uint32_t initialSize, uint32_t reserveSize, uint32_t granule);
  ~vlVmBuffer();
  vlVmBuffer(const vlVmBuffer &) = delete;
  vlVmBuffer &operator=(const vlVmBuffer &) = delete;

  // Resizes the block to n bytes and returns it; null on failure, when the buffer keeps its
  // old block and size. A growth with a non-zero granule is rounded to the next multiple of
  // the granule strictly above n (an exact multiple gains one more granule); shrinking is
  // exact; resizing to the current size returns the block unchanged; 0 frees the block.
  void *ReSize(uint32_t n);
  void *GetData() const { return m_data; }
  // Bytes allocated.
  uint32_t GetSize() const { return m_size; }

private:
  // The size that a request of n bytes is given: n rounded up as above, or 0 when that does
  // not fit 32 bits.
  uint32_t Rounded(uint32_t n) const;
  void *Alloc(uint32_t reserveSize, uint32_t n);
  void Free(void *p);

  void *m_data = nullptr;
  uint32_t m_size = 0;
  uint32_t m_granule;
  uint32_t m_reserve;
};

} // namespace vrx_lib
