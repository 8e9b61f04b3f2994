/*
 * Keeps registry keys and values in memory, one flat map per root, and mirrors each root in a text
 * file. Calls that read or change keys check the handle, take the store's lock and call Load,
 * which reads a root's file on first use. Calls that change something copy the root's keys first,
 * alter the map and hand the copy to SaveOrUndo, which writes the whole file again or puts the
 * copy back. A handle holds a root number and a path, not a pointer to a key, so each call looks
 * its key up anew.
 */
#include "platform/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/TextCodec.h"

namespace platform {

// What an HKEY points to. The key it names may be deleted while the handle is open; value calls
// then return ERROR_FILE_NOT_FOUND.
struct RegistryKey {
  // Also the index into Store::roots and kRootFiles, so the three must keep the same order.
  int root;              // 0 local machine, 1 current user
  std::u16string path;   // normalised: lower case, single backslashes, no leading/trailing one
  // Set for the two static handles, which RegCloseKey must not delete.
  bool predefined = false;
};

namespace {

struct Value {
  std::u16string name; // as given when it was first set
  DWORD type = REG_NONE;
  // The bytes exactly as the caller passed them; no terminator is added or checked for text types.
  std::vector<uint8_t> data;
};

// Keys do not contain their subkeys: the tree exists only in the paths, and a child is found by
// its parent's path plus a backslash.
struct Key {
  std::u16string name; // path as given when the key was created
  std::map<std::u16string, Value> values; // by lower-case name
};

struct Root {
  // Set even when loading fails, so a bad file is not read again on each call.
  bool loaded = false;
  LONG status = ERROR_SUCCESS;
  bool damagedFileInPlace = false; // the damaged file is still where the next save would write
  std::map<std::u16string, Key> keys; // by normalised path; "" is the root itself
};

constexpr const char *kRootFiles[2] = {"local_machine.reg", "current_user.reg"};
// Parse compares the first line with this whole text, so after any change to it existing files
// count as damaged.
constexpr const char *kMagic = "machinecontrol-registry 1";
constexpr const char *kEnd = "end"; // the last line, so that a cut file is seen as damaged

struct Store {
  // Load, Save and FindKey do not lock; their callers hold this for as long as they use anything
  // in the roots.
  std::recursive_mutex mutex;
  // While set, Load and Save do not touch the files.
  bool inMemory = false;
  Root roots[2];
};

Store &TheStore() {
  static Store *s = new Store; // never destroyed: keys may be used from static destructors
  return *s;
}

RegistryKey g_localMachine{0, u"", true};
RegistryKey g_currentUser{1, u"", true};

// Map keys and lookups both pass through here, which is what makes key and value names ignore
// case.
std::u16string Lower(std::u16string_view s) {
  std::u16string r(s);
  for (auto &c : r) c = ToLowerUnit(c);
  return r;
}

// Joins and normalises a key path: separators unified to one backslash, none at the ends.
std::u16string JoinPath(const std::u16string &base, const WCHAR *sub) {
  // The base is taken as it stands and must be normalised already. "software" joined with
  // "/Acme//Tool/" gives "software\Acme\Tool"; a null sub gives the base itself.
  std::u16string out = base;
  std::u16string_view s(sub ? sub : u"");
  std::u16string part;
  auto flush = [&] {
    // An empty part comes from a leading, trailing or doubled separator and adds nothing.
    if (part.empty()) return;
    if (!out.empty()) out.push_back(u'\\');
    out += part;
    part.clear();
  };
  for (char16_t c : s) {
    if (c == u'\\' || c == u'/') flush();
    else part.push_back(c);
  }
  // The last part has no separator after it, so it is still waiting here.
  flush();
  return out;
}

// Two lower-case digits a byte, high half first: 0x1f gives "1f". Names written this way hold no
// spaces or line breaks, the characters Parse splits on.
std::string Hex(const uint8_t *p, size_t n) {
  static const char *digits = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}
std::string HexText(const std::u16string &t) {
  std::string u = Utf16ToUtf8(t);
  return Hex(reinterpret_cast<const uint8_t *>(u.data()), u.size());
}
// Takes only what Hex writes: an even count of digits, letters in lower case. Empty text succeeds
// with no bytes, as for a value without data. After a bad digit, out holds the bytes read before
// it.
bool Unhex(std::string_view h, std::vector<uint8_t> &out) {
  if (h.size() % 2) return false;
  out.clear();
  out.reserve(h.size() / 2);
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < h.size(); i += 2) {
    int a = val(h[i]), b = val(h[i + 1]);
    if (a < 0 || b < 0) return false;
    out.push_back(static_cast<uint8_t>(a * 16 + b));
  }
  return true;
}
bool UnhexText(std::string_view h, std::u16string &out) {
  std::vector<uint8_t> bytes;
  if (!Unhex(h, bytes)) return false;
  out = Utf8ToUtf16(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
  return true;
}

std::string RootFile(int root) { return RegistryFolder() + "/" + kRootFiles[root]; }

// Parses a root's file. Lines: the magic; "K <path>"; "V <name> <type> <data>" for the
// preceding key; every text hex-encoded UTF-8; the end line.
bool Parse(const std::string &text, Root &root) {
  size_t pos = 0;
  auto nextLine = [&](std::string_view &line) {
    if (pos >= text.size()) return false;
    size_t e = text.find('\n', pos);
    // A last line without a line break still counts as a line.
    if (e == std::string::npos) e = text.size();
    line = std::string_view(text).substr(pos, e - pos);
    pos = e + 1;
    return true;
  };
  std::string_view line;
  if (!nextLine(line) || line != kMagic) return false;
  // Stays valid while further keys are added, because a std::map does not move its elements.
  Key *current = nullptr;
  bool ended = false;
  while (nextLine(line)) {
    if (line.empty()) continue;
    // Text after the end line makes the file damaged; blank lines were let through above.
    if (ended) return false;
    if (line == kEnd) {
      ended = true;
      continue;
    }
    // The root's own line is "K " with nothing after it, exactly two characters, and must pass.
    if (line.size() < 2 || line[1] != ' ') return false;
    if (line[0] == 'K') {
      std::u16string name;
      if (!UnhexText(line.substr(2), name)) return false;
      std::u16string norm = Lower(JoinPath(u"", name.c_str()));
      // A path listed twice gives one key: the values gather in it and the later spelling of the
      // name wins.
      Key &k = root.keys[norm];
      k.name = JoinPath(u"", name.c_str());
      current = &k;
    } else if (line[0] == 'V') {
      if (!current) return false;
      std::string_view rest = line.substr(2);
      size_t s1 = rest.find(' ');
      if (s1 == std::string_view::npos) return false;
      // The name may be empty. " 1 41" has its spaces at 0 and 2, giving an empty name, type 1 and
      // the single byte 0x41.
      size_t s2 = rest.find(' ', s1 + 1);
      if (s2 == std::string_view::npos) return false;
      Value v;
      if (!UnhexText(rest.substr(0, s1), v.name)) return false;
      std::string typeText(rest.substr(s1 + 1, s2 - s1 - 1));
      // strtoull would also accept blanks and a sign, so only digits may reach it. Ten digits are
      // enough for 4294967295, the largest DWORD, and cannot overflow the 64-bit result.
      if (typeText.empty() || typeText.size() > 10 || typeText.find_first_not_of("0123456789") != std::string::npos)
        return false;
      unsigned long long t = strtoull(typeText.c_str(), nullptr, 10);
      if (t > 0xFFFFFFFFull) return false;
      v.type = static_cast<DWORD>(t);
      if (!Unhex(rest.substr(s2 + 1), v.data)) return false;
      current->values[Lower(v.name)] = std::move(v);
    } else {
      return false;
    }
  }
  // Without the end line the file was cut short. On any failure the root may hold some of the
  // keys, which Load then clears.
  return ended;
}

void Load(Store &store, int index) {
  Root &root = store.roots[index];
  if (root.loaded) return;
  // Set before reading, so a failed load lasts until RegistryReload or RegistrySetInMemory resets
  // the root.
  root.loaded = true;
  root.keys.clear();
  root.status = ERROR_SUCCESS;
  if (store.inMemory) return;
  const std::u16string file = Utf8ToUtf16(RootFile(index));
  File f;
  if (!f.Open(file.c_str(), FileAccess::Read, FileDisposition::OpenExisting)) {
    // No file is an empty store; one that is there and cannot be read is treated as damaged,
    // so that it is not overwritten either.
    if (PathExists(file.c_str())) root.status = ERROR_BADDB;
  }
  int64_t size = f.IsOpen() ? f.Size() : 0;
  std::string text;
  if (root.status != ERROR_SUCCESS || !f.IsOpen()) {
    // Nothing to read.
  } else if (size < 0 || size > (64ll << 20)) {
    root.status = ERROR_BADDB;
  } else {
    text.resize(static_cast<size_t>(size));
    // An existing file of zero bytes has no magic line and so counts as damaged, unlike a file
    // that does not exist.
    if (!f.ReadExact(text.data(), text.size()) || !Parse(text, root)) root.status = ERROR_BADDB;
  }
  if (root.status != ERROR_SUCCESS) {
    // What was parsed before the fault is dropped as well: the root goes on empty, and the flag
    // makes the next save move the file aside first.
    root.keys.clear();
    root.damagedFileInPlace = true;
    OutputDebugStringA("registry: the store file is damaged and was not used\n");
  }
}

// Writes the root in full each time. Each key's values come straight after its K line, because
// Parse assigns V lines to the key last read.
LONG Save(Store &store, int index) {
  if (store.inMemory) return ERROR_SUCCESS;
  Root &root = store.roots[index];
  std::string text = std::string(kMagic) + "\n";
  for (const auto &[norm, key] : root.keys) {
    text += "K " + HexText(key.name) + "\n";
    for (const auto &[lname, v] : key.values)
      text += "V " + HexText(v.name) + " " + std::to_string(v.type) + " " + Hex(v.data.data(), v.data.size()) + "\n";
  }
  text += std::string(kEnd) + "\n";
  // mkdir fails for folders that already exist, so its result is not looked at.
  std::string folder = RegistryFolder();
  // Create the folder and its parents.
  for (size_t i = 1; i <= folder.size(); ++i)
    if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0700);
  const std::string file = RootFile(index);
  AtomicFileWriter w;
  // The new text is written out before the damaged file is moved, so a failed write leaves that
  // file where it was.
  if (!w.Open(Utf8ToUtf16(file).c_str()) || !w.GetFile().Write(text.data(), text.size())) return ERROR_CANTWRITE;
  if (root.damagedFileInPlace) {
    // The damaged file is not overwritten: it is kept beside the store for whoever wants to
    // recover it (an older kept one is replaced).
    if (::rename(file.c_str(), (file + ".damaged").c_str()) != 0 && errno != ENOENT) return ERROR_CANTWRITE;
    // Cleared before Commit: even if that fails, the damaged file has already left this path.
    root.damagedFileInPlace = false;
  }
  if (!w.Commit()) return ERROR_CANTWRITE;
  return ERROR_SUCCESS;
}

// Saves a root after a change made in memory. When the save fails, the root's keys go back to
// `before` (taken just ahead of the change): memory then holds what the file holds, and a value
// reported as not saved is not written by the next save either.
LONG SaveOrUndo(Store &store, int index, std::map<std::u16string, Key> &&before) {
  const LONG rc = Save(store, index);
  // This frees the map's present contents, so Key and Value pointers taken before the call must
  // not be used after it.
  if (rc != ERROR_SUCCESS) store.roots[index].keys = std::move(before);
  return rc;
}

// The path may be in any case but must be normalised otherwise. The pointer holds until the key is
// erased or the map replaced, so it must not outlive the lock.
Key *FindKey(Root &root, const std::u16string &path) {
  auto it = root.keys.find(Lower(path));
  return it == root.keys.end() ? nullptr : &it->second;
}

// Reads through the pointer, so a handle must not be used once RegCloseKey has freed it.
bool ValidHandle(HKEY key) { return key && (key->root == 0 || key->root == 1); }

} // namespace

HKEY RegistryLocalMachine() { return &g_localMachine; }
HKEY RegistryCurrentUser() { return &g_currentUser; }

// The first variable that is set and not empty wins. HOME=/h alone gives
// /h/.config/machinecontrol/registry. The environment is read on each call, so a change takes
// effect at the next load or save.
std::string RegistryFolder() {
  const char *dir = getenv("MC_REGISTRY_DIR");
  if (dir && *dir) return dir;
  const char *xdg = getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/machinecontrol/registry";
  const char *home = getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/machinecontrol/registry";
}

void RegistrySetInMemory(bool inMemory) {
  Store &s = TheStore();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.inMemory = inMemory;
  // Both roots are forgotten whichever way the switch goes: keys held only in memory are lost, and
  // after switching back the files are read again on next use.
  for (auto &r : s.roots) r = Root{};
}

void RegistryReload() {
  Store &s = TheStore();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  // Open handles survive this, since they hold paths and not pointers into the roots.
  for (auto &r : s.roots) r = Root{};
}

LONG RegistryLoadStatus(HKEY root) {
  if (!ValidHandle(root)) return ERROR_INVALID_HANDLE;
  Store &s = TheStore();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  // Loads first, so the answer is about the file even when no key has been used yet. Later saves
  // do not change it.
  Load(s, root->root);
  return s.roots[root->root].status;
}

LONG RegOpenKeyExW(HKEY root, const WCHAR *subKey, DWORD, REGSAM, HKEY *result) {
  if (!ValidHandle(root) || !result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Store &s = TheStore();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Load(s, root->root);
  std::u16string path = JoinPath(root->path, subKey);
  // An empty path means the root itself, which opens even when the map has no entry for it. The
  // caller owns the new handle and frees it with RegCloseKey.
  if (!path.empty() && !FindKey(s.roots[root->root], path)) return ERROR_FILE_NOT_FOUND;
  *result = new RegistryKey{root->root, Lower(path)};
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY root, const WCHAR *subKey, DWORD, WCHAR *, DWORD, REGSAM, void *, HKEY *result,
                     DWORD *disposition) {
  if (!ValidHandle(root) || !result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Store &s = TheStore();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Load(s, root->root);
  Root &r = s.roots[root->root];
  std::u16string path = JoinPath(root->path, subKey);
  std::map<std::u16string, Key> before = r.keys;
  bool created = false;
  // Create every key along the path.
  std::u16string partial;
  size_t start = 0;
  // For "a\b\c" the rounds handle "a", "a\b" and "a\b\c", so no key is left without its parents.
  // An empty path skips the loop and opens the root.
  while (start <= path.size() && !path.empty()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    partial = path.substr(0, end);
    std::u16string norm = Lower(partial);
    if (!r.keys.count(norm)) {
      r.keys[norm].name = partial;
      created = true;
    }
    start = end + 1;
    if (end == path.size()) break;
  }
  // Opening a path that exists in full changes nothing, so the file is not written.
  if (created) {
    LONG rc = SaveOrUndo(s, root->root, std::move(before));
    if (rc != ERROR_SUCCESS) return rc;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = new RegistryKey{root->root, Lower(path)};
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
  if (!key->predefined) delete key;
  return ERROR_SUCCESS;
}

// Without data the call reports only type and size. If 6 bytes are stored and *size is 4, *size
// becomes 6 and nothing is copied, so the caller can try again with a larger buffer.
LONG RegQueryValueExW(HKEY key, const WCHAR *name, DWORD *, DWORD *type, BYTE *data, DWORD *size) {
  if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  Store &s = TheStore();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Load(s, key->root);
  Key *k = FindKey(s.roots[key->root], key->path);
  if (!k) return ERROR_FILE_NOT_FOUND;
  auto it = k->values.find(Lower(name ? name : u""));
  if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
  const Value &v = it->second;
  if (type) *type = v.type;
  DWORD needed = static_cast<DWORD>(v.data.size());
  if (data) {
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (needed) memcpy(data, v.data.data(), needed);
  }
  if (size) *size = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, const WCHAR *name, DWORD, DWORD type, const BYTE *data, DWORD size) {
  if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
  if (!data && size) return ERROR_INVALID_PARAMETER;
  Store &s = TheStore();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Load(s, key->root);
  Root &r = s.roots[key->root];
  std::map<std::u16string, Key> before = r.keys;
  Key *k = FindKey(r, key->path);
  if (!k) {
    // A handle whose key was deleted does not bring it back. Only the root, which may have no
    // entry yet, is made on demand.
    if (!key->path.empty()) return ERROR_FILE_NOT_FOUND;
    k = &r.keys[u""];
  }
  std::u16string n(name ? name : u"");
  Value &v = k->values[Lower(n)];
  // A value that exists keeps the spelling of its first setting, even when set again in another
  // case.
  if (v.name.empty()) v.name = n;
  v.type = type;
  v.data.assign(data, data + size);
  return SaveOrUndo(s, key->root, std::move(before));
}

LONG RegDeleteValueW(HKEY key, const WCHAR *name) {
  if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
  Store &s = TheStore();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Load(s, key->root);
  std::map<std::u16string, Key> before = s.roots[key->root].keys;
  Key *k = FindKey(s.roots[key->root], key->path);
  // Nothing has changed when the key or value is missing, so the call returns without a save.
  if (!k || !k->values.erase(Lower(name ? name : u""))) return ERROR_FILE_NOT_FOUND;
  return SaveOrUndo(s, key->root, std::move(before));
}

LONG RegDeleteKeyW(HKEY key, const WCHAR *subKey) {
  if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
  Store &s = TheStore();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Load(s, key->root);
  Root &r = s.roots[key->root];
  std::u16string norm = Lower(JoinPath(key->path, subKey));
  // The empty path is the root itself, which cannot be deleted.
  if (norm.empty() || !r.keys.count(norm)) return ERROR_FILE_NOT_FOUND;
  // The backslash keeps siblings apart: for "a\b" the key "a\b\c" stops the deletion, while "a\bc"
  // does not.
  std::u16string prefix = norm + u"\\";
  for (const auto &[p, k] : r.keys)
    if (p.compare(0, prefix.size(), prefix) == 0) return ERROR_ACCESS_DENIED;
  // Copied only now, when the deletion is certain to go ahead.
  std::map<std::u16string, Key> before = r.keys;
  r.keys.erase(norm);
  return SaveOrUndo(s, key->root, std::move(before));
}

} // namespace platform

