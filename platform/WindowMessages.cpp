/*
 * Hands out message identifiers under one lock: the lower-cased name is the key, and a new name
 * gets 0xC000 plus the table's size, so entries must never be removed.
 */
#include "platform/WindowMessages.h"

#include <map>
#include <mutex>

#include "platform/TextCodec.h"

namespace platform {

UINT RegisterWindowMessageW(const WCHAR *name) {
  if (!name || !*name) return 0;
  static std::mutex mutex;
  static std::map<std::u16string, UINT> table;
  std::u16string key(name);
  for (auto &c : key) c = ToLowerUnit(c);
  std::lock_guard<std::mutex> lock(mutex);
  auto it = table.find(key);
  if (it != table.end()) return it->second;
  UINT id = static_cast<UINT>(0xC000 + table.size());
  if (id > 0xFFFF) return 0;
  table.emplace(std::move(key), id);
  return id;
}

} // namespace platform
