/*
 * Keeps one process-wide list of modules, each owning its bitmaps and waves, under a single mutex.
 * A handle is the address of its list entry and is looked up in the list before it is used. Names
 * are folded to upper case both when stored and when searched, so the two sides agree. Finds copy
 * the data out while the lock is held, so the caller's copy outlives the module.
 */
#include "platform/Resources.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/TextCodec.h"

namespace platform {

namespace {

struct Module {
  // Kept as first spelled; only comparisons fold it, so GetModuleName gives back the loader's own
  // case.
  std::u16string name;
  std::map<std::u16string, Image> bitmaps;
  std::map<std::u16string, std::vector<uint8_t>> waves;
};

std::mutex g_mutex;
std::vector<std::unique_ptr<Module>> g_modules; // in the order of loading

// Folds unit by unit, so "Beep" and "BEEP" give the same key, of unchanged length.
std::u16string Key(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t &c : key) c = ToUpperUnit(c);
  return key;
}

// Numbered resources are kept under "#<number>", as the platform writes them.
std::u16string NumberKey(UINT id) {
  // Id 102 becomes "#102" in the same map as the names, so a bitmap added under the name "#102" is
  // also found by number 102.
  std::u16string key = u"#";
  for (char c : std::to_string(id)) key.push_back(static_cast<char16_t>(c));
  return key;
}

// The module behind a handle, when it is still loaded; g_mutex is held.
Module *Find(HMODULE handle) {
  // The handle is only compared, not dereferenced, so one that was freed earlier simply gives
  // null.
  for (const auto &m : g_modules)
    if (m.get() == handle) return m.get();
  return nullptr;
}

bool FindBitmap(HMODULE handle, const std::u16string &key, Image &out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Module *m = Find(handle);
  if (!m) return false;
  auto it = m->bitmaps.find(key);
  if (it == m->bitmaps.end()) return false;
  out = it->second;
  return true;
}

void AddBitmap(HMODULE handle, std::u16string key, Image image) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // An existing bitmap under the key is replaced; when the module is not loaded the image is
  // dropped silently.
  if (Module *m = Find(handle)) m->bitmaps[std::move(key)] = std::move(image);
}

} // namespace

HMODULE LoadModule(const WCHAR *name) {
  if (!name || !*name) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::u16string key = Key(name);
  // Loading a name again returns the existing handle and counts nothing, so a single FreeModule
  // unloads it for all its users.
  for (const auto &m : g_modules)
    if (Key(m->name) == key) return m.get();
  g_modules.push_back(std::make_unique<Module>());
  g_modules.back()->name = name;
  return g_modules.back().get();
}

void FreeModule(HMODULE module) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Erasing the entry destroys the module and its maps; an unknown or null handle matches nothing.
  g_modules.erase(std::remove_if(g_modules.begin(), g_modules.end(), [module](const auto &m) { return m.get() == module; }),
                  g_modules.end());
}

HMODULE GetModuleHandleW(const WCHAR *name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::u16string key = Key(name);
  for (const auto &m : g_modules)
    if (Key(m->name) == key) return m.get();
  return nullptr;
}

std::u16string GetModuleName(HMODULE module) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const Module *m = Find(module);
  return m ? m->name : std::u16string();
}

std::vector<HMODULE> LoadedModules() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<HMODULE> handles;
  for (const auto &m : g_modules) handles.push_back(m.get());
  return handles;
}

void AddBitmapResource(HMODULE module, UINT id, Image image) { AddBitmap(module, NumberKey(id), std::move(image)); }

void AddBitmapResource(HMODULE module, const WCHAR *name, Image image) {
  if (name) AddBitmap(module, Key(name), std::move(image));
}

void AddWaveResource(HMODULE module, const WCHAR *name, std::vector<uint8_t> wave) {
  if (!name) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (Module *m = Find(module)) m->waves[Key(name)] = std::move(wave);
}

bool FindBitmapResource(HMODULE module, UINT id, Image &out) { return FindBitmap(module, NumberKey(id), out); }

// Null is tested first, because Key needs a terminated text to build its view from.
bool FindBitmapResource(HMODULE module, const WCHAR *name, Image &out) { return name && FindBitmap(module, Key(name), out); }

bool FindWaveResource(HMODULE module, const WCHAR *name, std::vector<uint8_t> &out) {
  if (!name) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  Module *m = Find(module);
  if (!m) return false;
  auto it = m->waves.find(Key(name));
  if (it == m->waves.end()) return false;
  out = it->second;
  return true;
}

} // namespace platform
