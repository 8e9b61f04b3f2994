// A small encoder of project files for the tests, written from the file's byte layout on its
// own (it shares no code with the library's records): a header image of the version's length,
// chains of blocks per record type, the directory and the header's record counts. Tests build
// records field by field at their offsets, so that old versions, odd record sizes and damaged
// files can be made as easily as good ones.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pjxtest {

// A reference {type, block, index}; the default is "none" (type 0, block 0xFFFE).
struct Ref {
  uint16_t type = 0;
  uint16_t block = 0xFFFE;
  uint16_t index = 0xFFFE;
};

// A record of fixed size, zero-filled, written field by field (little-endian).
class Rec {
public:
  explicit Rec(size_t size) : b(size, 0) {}

  Rec &U8(size_t at, uint8_t v) { return Put(at, &v, 1); }
  Rec &U16(size_t at, uint16_t v) { return Put(at, &v, 2); }
  Rec &U32(size_t at, uint32_t v) { return Put(at, &v, 4); }
  Rec &I32(size_t at, int32_t v) { return Put(at, &v, 4); }
  Rec &U64(size_t at, uint64_t v) { return Put(at, &v, 8); }
  Rec &F32(size_t at, float v) { return Put(at, &v, 4); }
  Rec &F64(size_t at, double v) { return Put(at, &v, 8); }
  Rec &Text(size_t at, std::u16string_view s) {
    for (size_t i = 0; i < s.size(); ++i) U16(at + 2 * i, s[i]);
    return *this;
  }
  Rec &Narrow(size_t at, std::string_view s) { return Put(at, s.data(), s.size()); }
  Rec &R(size_t at, const Ref &r) { return U16(at, r.type).U16(at + 2, r.block).U16(at + 4, r.index); }
  // Three coordinates: doubles, or floats (files before 1.05).
  Rec &Triple(size_t at, double a, double b2, double c, bool floats) {
    if (floats) return F32(at, float(a)).F32(at + 4, float(b2)).F32(at + 8, float(c));
    return F64(at, a).F64(at + 8, b2).F64(at + 16, c);
  }

  std::vector<uint8_t> b;

private:
  Rec &Put(size_t at, const void *p, size_t n) {
    if (at + n > b.size()) b.resize(at + n, 0);
    std::memcpy(b.data() + at, p, n);
    return *this;
  }
};

// Record size and records per block of each type, as version 2.29 writes them.
struct TypeInfo {
  uint16_t size;
  uint16_t perBlock;
  uint32_t countAt; // header offset of the type's record count; 0 none
};
inline TypeInfo Info(uint16_t type) {
  switch (type) {
  case 1: return {26, 1024, 494};
  case 2: return {24, 1024, 498};
  case 3: return {24, 1024, 502};
  case 4: return {24, 1024, 506};
  case 5: return {18, 1024, 510};
  case 6: return {10, 1024, 518};
  case 7: return {18, 1024, 522};
  case 8: return {34, 512, 526};
  case 9: return {66, 256, 530};
  case 10: return {130, 128, 534};
  case 11: return {340, 128, 514};
  case 12: return {32, 1024, 538};
  case 13: return {4, 128, 542};
  case 14: return {24, 1024, 546};
  case 15: return {264, 32, 550};
  case 16: return {96, 32, 554};
  case 17: return {332, 32, 558};
  case 18: return {8, 32, 562};
  case 19: return {336, 1, 566};
  case 20: return {374, 32, 570};
  case 21: return {24, 1024, 576};
  case 23: return {866, 32, 1096};
  case 24: return {4, 2048, 1100};
  case 25: return {20, 2048, 1104};
  case 26: return {214, 32, 1378};
  case 27: return {8, 128, 0};
  case 28: return {1086, 1, 1512};
  case 29: return {2050, 1, 1516};
  case 30: return {322, 32, 1660};
  case 31: return {6, 256, 1664};
  case 32: return {122, 256, 1670};
  case 33: return {534, 32, 1674};
  case 34: return {16, 256, 1680};
  case 35: return {16, 256, 1814};
  }
  return {0, 0, 0};
}

// Bytes of the header in a file of the version: every group of fields up to the newest that
// the version has.
inline uint32_t HeaderLength(uint32_t major, uint32_t minor) {
  const uint32_t v = major * 100 + minor;
  struct Group {
    uint32_t since, end;
  };
  static const Group groups[] = {{104, 576},  {107, 580},  {108, 1094}, {112, 1096}, {114, 1110}, {115, 1382},
                                 {204, 1512}, {205, 1520}, {208, 1586}, {209, 1652}, {215, 1660}, {218, 1664},
                                 {220, 1668}, {221, 1670}, {222, 1680}, {226, 1684}, {227, 1814}, {229, 1818}};
  uint32_t end = 570;
  for (const Group &g : groups)
    if (v >= g.since) end = g.end;
  return end;
}

class Encoder {
public:
  // A header of the version with the magic, both name lengths 33, the directory count 30 and
  // the defaults a writer puts there (no current surfaces, scale 1).
  Encoder(uint32_t major, uint32_t minor) : m_major(major), m_minor(minor), m_header(1818) {
    m_header.Narrow(0, "Varnel PJX").U32(16, major).U32(20, minor).U16(28, 33).U16(96, 33).U16(192, 30);
    m_header.F64(172, 1.0).U16(180, 0xFFFF).U16(182, 0xFFFF);
    for (uint32_t at : {574u, 1094u, 1108u, 1668u, 1678u}) m_header.U16(at, 0xFFFF);
    m_header.F64(1370, 1.0);
  }

  bool Floats() const { return m_major == 1 && m_minor < 5; }
  Rec &Header() { return m_header; }

  // Records per block of the type (before its first record).
  void SetPerBlock(uint16_t type, uint16_t perBlock) { Chain(type).perBlock = perBlock; }
  // The header's count of the type is this value instead of the number of records.
  void SetCount(uint16_t type, uint32_t count) { Chain(type).countOverride = int64_t(count); }

  // Appends a record; its reference. Every record of a type has the first one's size.
  Ref Add(uint16_t type, const Rec &record) {
    TypeChain &c = Chain(type);
    if (c.records.empty() && !c.sizeSet) c.size = static_cast<uint16_t>(record.b.size());
    c.sizeSet = true;
    std::vector<uint8_t> r = record.b;
    r.resize(c.size, 0);
    const uint32_t n = static_cast<uint32_t>(c.records.size());
    c.records.push_back(std::move(r));
    return Ref{type, static_cast<uint16_t>(n / c.perBlock), static_cast<uint16_t>(n % c.perBlock)};
  }
  // A record of the type's 2.29 size (coordinates: 12 bytes in files before 1.05).
  Rec New(uint16_t type) const {
    if (type >= 2 && type <= 4 && Floats()) return Rec(12);
    return Rec(Info(type).size);
  }
  // A coordinate record (type 2, 3 or 4) of the version's form.
  Ref Coord(double e, double n, double z, uint16_t type = 2) {
    return Add(type, New(type).Triple(0, e, n, z, Floats()));
  }
  // A text in the smallest string pool that holds it.
  Ref String(std::u16string_view s) {
    const uint16_t type = s.size() < 5 ? 6 : s.size() < 9 ? 7 : s.size() < 17 ? 8 : s.size() < 33 ? 9 : 10;
    return Add(type, New(type).Text(0, s));
  }
  uint32_t Count(uint16_t type) const {
    auto it = m_chains.find(type);
    return it == m_chains.end() ? 0 : static_cast<uint32_t>(it->second.records.size());
  }
  // A directory entry of its own (after those of the chains); its offset may be patched later.
  void ExtraEntry(uint16_t type, uint32_t headerSize, uint32_t offset) { m_extra.push_back({type, headerSize, offset}); }

  // The file: the header, then the chains one after the other in the order of their first
  // record, each block {type, 18, per block, count, record size, next, previous} and its
  // records. Directory entries follow the same order.
  std::vector<uint8_t> Bytes() {
    const uint32_t headerLength = HeaderLength(m_major, m_minor);
    std::vector<uint8_t> out(headerLength, 0);
    std::vector<uint8_t> header = m_header.b;
    uint32_t entry = 0;
    m_blockOffsets.clear();
    for (uint16_t type : m_order) {
      TypeChain &c = m_chains[type];
      const uint32_t n = static_cast<uint32_t>(c.records.size());
      const uint32_t blocks = n ? (n + c.perBlock - 1) / c.perBlock : 0;
      std::vector<uint32_t> offsets;
      uint32_t at = static_cast<uint32_t>(out.size());
      for (uint32_t k = 0; k < blocks; ++k) {
        offsets.push_back(at);
        const uint32_t inBlock = std::min<uint32_t>(c.perBlock, n - k * c.perBlock);
        at += 18 + inBlock * c.size;
      }
      for (uint32_t k = 0; k < blocks; ++k) {
        const uint32_t inBlock = std::min<uint32_t>(c.perBlock, n - k * c.perBlock);
        Rec h(18);
        h.U16(0, type).U16(2, 18).U16(4, c.perBlock).U16(6, static_cast<uint16_t>(inBlock)).U16(8, c.size);
        h.I32(10, k + 1 < blocks ? int32_t(offsets[k + 1]) : -2).I32(14, k > 0 ? int32_t(offsets[k - 1]) : -2);
        out.insert(out.end(), h.b.begin(), h.b.end());
        for (uint32_t i = 0; i < inBlock; ++i) {
          const auto &r = c.records[k * c.perBlock + i];
          out.insert(out.end(), r.begin(), r.end());
        }
      }
      m_blockOffsets[type] = offsets;
      if (blocks) PutEntry(header, entry++, type, 18, offsets[0]);
      const uint32_t countAt = Info(type).countAt;
      if (countAt) PutU32(header, countAt, c.countOverride >= 0 ? uint32_t(c.countOverride) : n);
    }
    for (const Entry &e : m_extra) PutEntry(header, entry++, e.type, e.size, e.offset);
    std::copy(header.begin(), header.begin() + headerLength, out.begin());
    return out;
  }
  // File offsets of the type's blocks (after Bytes).
  const std::vector<uint32_t> &BlockOffsets(uint16_t type) { return m_blockOffsets[type]; }

  static std::string AsString(const std::vector<uint8_t> &b) { return std::string(b.begin(), b.end()); }

private:
  struct TypeChain {
    uint16_t size = 0;
    uint16_t perBlock = 0;
    bool sizeSet = false;
    int64_t countOverride = -1;
    std::vector<std::vector<uint8_t>> records;
  };
  struct Entry {
    uint16_t type;
    uint32_t size;
    uint32_t offset;
  };
  TypeChain &Chain(uint16_t type) {
    auto it = m_chains.find(type);
    if (it != m_chains.end()) return it->second;
    m_order.push_back(type);
    TypeChain &c = m_chains[type];
    c.perBlock = Info(type).perBlock;
    c.size = (type >= 2 && type <= 4 && Floats()) ? 12 : Info(type).size;
    return c;
  }
  static void PutU32(std::vector<uint8_t> &b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
  static void PutEntry(std::vector<uint8_t> &b, uint32_t entry, uint16_t type, uint32_t size, uint32_t offset) {
    const size_t at = 194 + 10 * size_t(entry);
    std::memcpy(b.data() + at, &type, 2);
    PutU32(b, at + 2, size);
    PutU32(b, at + 6, offset);
  }

  uint32_t m_major, m_minor;
  Rec m_header;
  std::map<uint16_t, TypeChain> m_chains;
  std::vector<uint16_t> m_order;
  std::vector<Entry> m_extra;
  std::map<uint16_t, std::vector<uint32_t>> m_blockOffsets;
};

} // namespace pjxtest
