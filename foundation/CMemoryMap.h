// One large scratch block of a known size for a reader that stages many file records: the
// block lives in a temporary file "~NNNNNNN.mem" in the temporary folder, mapped into memory,
// so that big arrays do not load the process heap. When no such file can be made (no
// unused name, an unwritable or full folder), the block comes from the heap instead, zeroed
// like a fresh mapping.
//
// While a map lives it holds an exclusive lock on its file; CleanUp, which removes the map
// files that earlier runs left behind, leaves locked files alone.
//
// A map is used by one thread; it owns its block and file and is not copied.
#pragma once

#include <cstdint>
#include <string>

namespace vrx_util {

class CMemoryMap {
public:
  CMemoryMap() = default;
  explicit CMemoryMap(uint32_t size) { Create(size); }
  ~CMemoryMap() { Destroy(); }
  CMemoryMap(const CMemoryMap &) = delete;
  CMemoryMap &operator=(const CMemoryMap &) = delete;

  // Releases any previous block and makes one of `size` bytes, all zero. False only when
  // neither a file nor the heap can supply it; the map then has no block.
  bool Create(uint32_t size);
  // Releases the block (and deletes the file). Always true. The size is kept.
  bool Destroy();

  operator void *() const { return m_data; }
  void *GetData() const { return m_data; }
  uint32_t GetSize() const { return m_size; }
  // True when the block is a mapped file, false when it is a heap block or there is none.
  bool IsMapped() const { return m_mapped; }
  // The number in the name of the file of the last Create that made one (0 before any).
  uint16_t GetNumber() const { return m_number; }

  // Deletes the map files in the temporary folder that no live map holds.
  static void CleanUp();

private:
  void *m_data = nullptr;
  uint32_t m_size = 0;
  int m_file = -1;       // the temporary file, locked while the map lives
  bool m_mapped = false; // the block is a view of the file
  uint16_t m_number = 0;
  std::string m_path;    // the file's path as the system takes it
};

} // namespace vrx_util
