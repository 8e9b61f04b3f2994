// Little-endian field-by-field reading and writing of binary records. Records of the data
// files are packed and unaligned, so they are never copied as C++ structs: every field goes
// through these. The reader never reads past its bounds: a read beyond them fails, returns
// zeros and leaves the reader in the failed state, which the caller checks once at the end.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

static_assert(std::endian::native == std::endian::little, "the byte reader and writer assume a little-endian host");

namespace platform {

class ByteWriter {
public:
  ByteWriter() = default;
  explicit ByteWriter(size_t reserve) { m_buf.reserve(reserve); }

  void U8(uint8_t v) { m_buf.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void U64(uint64_t v) { Raw(&v, 8); }
  void I16(int16_t v) { Raw(&v, 2); }
  void I32(int32_t v) { Raw(&v, 4); }
  void I64(int64_t v) { Raw(&v, 8); }
  void F32(float v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  void Bytes(const void *p, size_t n) { Raw(p, n); }
  void Zeros(size_t n) { m_buf.insert(m_buf.end(), n, 0); }
  // A fixed text field of `units` UTF-16 units: the text cut to units - 1 (never between the
  // halves of a surrogate pair), then NUL units to fill the field.
  void WideField(std::u16string_view text, size_t units);
  // A fixed narrow field of `bytes` bytes: the text cut to bytes - 1, then NULs.
  void NarrowField(std::string_view text, size_t bytes);

  // Overwrites bytes already written (for sizes and links known only later).
  void PatchU16(size_t offset, uint16_t v) { Patch(offset, &v, 2); }
  void PatchU32(size_t offset, uint32_t v) { Patch(offset, &v, 4); }
  void PatchI32(size_t offset, int32_t v) { Patch(offset, &v, 4); }
  void PatchBytes(size_t offset, const void *p, size_t n) { Patch(offset, p, n); }

  size_t Size() const { return m_buf.size(); }
  const uint8_t *Data() const { return m_buf.data(); }
  std::vector<uint8_t> &Buffer() { return m_buf; }
  const std::vector<uint8_t> &Buffer() const { return m_buf; }
  void Clear() { m_buf.clear(); }

private:
  void Raw(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    m_buf.insert(m_buf.end(), b, b + n);
  }
  void Patch(size_t offset, const void *p, size_t n) {
    if (offset <= m_buf.size() && n <= m_buf.size() - offset) memcpy(m_buf.data() + offset, p, n);
  }
  std::vector<uint8_t> m_buf;
};

class ByteReader {
public:
  ByteReader(const void *data, size_t size) : m_p(static_cast<const uint8_t *>(data)), m_size(size) {}
  explicit ByteReader(const std::vector<uint8_t> &v) : ByteReader(v.data(), v.size()) {}

  uint8_t U8() { uint8_t v = 0; Raw(&v, 1); return v; }
  uint16_t U16() { uint16_t v = 0; Raw(&v, 2); return v; }
  uint32_t U32() { uint32_t v = 0; Raw(&v, 4); return v; }
  uint64_t U64() { uint64_t v = 0; Raw(&v, 8); return v; }
  int16_t I16() { int16_t v = 0; Raw(&v, 2); return v; }
  int32_t I32() { int32_t v = 0; Raw(&v, 4); return v; }
  int64_t I64() { int64_t v = 0; Raw(&v, 8); return v; }
  float F32() { float v = 0; Raw(&v, 4); return v; }
  double F64() { double v = 0; Raw(&v, 8); return v; }
  bool Bytes(void *p, size_t n) { return Raw(p, n); }
  // The next n bytes in place, passed over; null (and the reader failed) when fewer remain.
  const uint8_t *Take(size_t n) {
    if (!m_ok || n > m_size - m_pos) {
      m_ok = false;
      return nullptr;
    }
    const uint8_t *p = m_p + m_pos;
    m_pos += n;
    return p;
  }
  bool Skip(size_t n) {
    if (!m_ok || n > m_size - m_pos) { m_ok = false; return false; }
    m_pos += n;
    return true;
  }
  // A fixed text field of `units` UTF-16 units; the text ends at the first NUL (or the field's end).
  std::u16string WideField(size_t units);
  // A fixed narrow field of `bytes` bytes; the text ends at the first NUL.
  std::string NarrowField(size_t bytes);

  bool Seek(size_t pos) {
    if (pos > m_size) { m_ok = false; return false; }
    m_pos = pos;
    return true;
  }
  size_t Position() const { return m_pos; }
  size_t Size() const { return m_size; }
  size_t Remaining() const { return m_size - m_pos; }
  bool Ok() const { return m_ok; }

private:
  bool Raw(void *p, size_t n) {
    if (!m_ok || n > m_size - m_pos) {
      m_ok = false;
      if (n) memset(p, 0, n);
      return false;
    }
    if (n) memcpy(p, m_p + m_pos, n); // an empty reader may have no data pointer
    m_pos += n;
    return true;
  }
  const uint8_t *m_p;
  size_t m_size;
  size_t m_pos = 0;
  bool m_ok = true;
};

inline void ByteWriter::WideField(std::u16string_view text, size_t units) {
  if (units == 0) return;
  size_t n = text.size() < units - 1 ? text.size() : units - 1;
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  // The field at once: zeros, then the units (little-endian, as the host).
  const size_t at = m_buf.size();
  m_buf.resize(at + units * 2);
  if (n) memcpy(m_buf.data() + at, text.data(), n * 2);
}

inline void ByteWriter::NarrowField(std::string_view text, size_t bytes) {
  if (bytes == 0) return;
  size_t n = text.size() < bytes - 1 ? text.size() : bytes - 1;
  Raw(text.data(), n);
  Zeros(bytes - n);
}

inline std::u16string ByteReader::WideField(size_t units) {
  std::u16string s;
  bool ended = false;
  for (size_t i = 0; i < units && m_ok; ++i) {
    char16_t c = U16();
    if (c == 0) ended = true;
    if (!ended) s.push_back(c);
  }
  return m_ok ? s : std::u16string();
}

inline std::string ByteReader::NarrowField(size_t bytes) {
  std::string s(bytes, '\0');
  if (!Raw(s.data(), bytes)) return std::string();
  s.resize(strnlen(s.data(), bytes));
  return s;
}

} // namespace platform
