// A stable sort of items by unsigned integer keys: least significant digit first, eleven bits
// a pass, each pass a counting sort; a pass whose digit every key shares is skipped (the keys
// of points on one site share their high bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace vrx_util {

// Sorts the n items by their keys, items with equal keys in their given order. key and item
// hold the keys and the items; keySpare and itemSpare have room for n each. On return key and
// item point to the sorted keys and items: the arrays given or the spares.
template <class Key>
void RadixSortByKey(uint32_t n, Key *&key, uint32_t *&item, Key *&keySpare, uint32_t *&itemSpare) {
  static_assert(std::is_unsigned_v<Key>);
  constexpr int kBits = 11, kDigits = (8 * sizeof(Key) + kBits - 1) / kBits;
  constexpr uint32_t kBuckets = 1u << kBits, kMask = kBuckets - 1;
  if (n < 2) return;
  std::vector<uint32_t> counts(size_t{kDigits} * kBuckets, 0);
  for (uint32_t i = 0; i < n; ++i)
    for (int d = 0; d < kDigits; ++d) ++counts[size_t(d) * kBuckets + ((key[i] >> (kBits * d)) & kMask)];
  for (int d = 0; d < kDigits; ++d) {
    uint32_t *c = counts.data() + size_t(d) * kBuckets;
    if (c[(key[0] >> (kBits * d)) & kMask] == n) continue;
    for (uint32_t b = 0, sum = 0; b < kBuckets; ++b) sum += std::exchange(c[b], sum);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t to = c[(key[i] >> (kBits * d)) & kMask]++;
      keySpare[to] = key[i];
      itemSpare[to] = item[i];
    }
    std::swap(key, keySpare);
    std::swap(item, itemSpare);
  }
}

} // namespace vrx_util
