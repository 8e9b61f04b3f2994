#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "foundation/RadixSort.h"

namespace {

// The items and keys after the sort against a stable sort of (key, item) pairs by key.
template <class Key> void ExpectStableOrder(const std::vector<Key> &keys) {
  const uint32_t n = static_cast<uint32_t>(keys.size());
  std::vector<Key> key(keys), keySpare(n);
  std::vector<uint32_t> item(n), itemSpare(n);
  for (uint32_t i = 0; i < n; ++i) item[i] = i;
  Key *k = key.data(), *ks = keySpare.data();
  uint32_t *it = item.data(), *is = itemSpare.data();
  vrx_util::RadixSortByKey(n, k, it, ks, is);
  std::vector<std::pair<Key, uint32_t>> expected;
  for (uint32_t i = 0; i < n; ++i) expected.emplace_back(keys[i], i);
  std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (uint32_t i = 0; i < n; ++i) {
    ASSERT_EQ(it[i], expected[i].second) << i;
    ASSERT_EQ(k[i], expected[i].first) << i;
  }
}

// Keys that share their high bits (one digit or several skipped), keys with many ties, keys
// over the whole range, and the smallest counts.
TEST(RadixSort, StableByKey) {
  std::mt19937_64 rng(7);
  std::vector<uint64_t> shared(5000), full(5000);
  for (uint64_t &k : shared) k = 0xABCDEF0000000000ull | (rng() & 0xFFFFFF);
  for (uint64_t &k : full) k = rng();
  ExpectStableOrder(shared);
  ExpectStableOrder(full);
  std::vector<uint32_t> ties(5000);
  for (uint32_t &k : ties) k = static_cast<uint32_t>(rng() % 37) << 20;
  ExpectStableOrder(ties);
  ExpectStableOrder(std::vector<uint32_t>(100, 5u));
  ExpectStableOrder(std::vector<uint32_t>{});
  ExpectStableOrder(std::vector<uint32_t>{3});
  ExpectStableOrder(std::vector<uint32_t>{3, 1});
}

} // namespace
