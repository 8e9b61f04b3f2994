/*
 * Answers questions about the machine and keeps process-wide settings: the language, folder and
 * version texts, and a table that swaps one 32-bit value for another. The first model query reads
 * the SMBIOS data from the registry, walks its structures and stores a model code and serial text
 * under one mutex; the capability queries then derive their answers from that code. The
 * operating-system code is held separately and the drawing functions read it without determining
 * it, so one of the two operating-system queries has to run before a gradient appears.
 */
#include "foundation/SystemQueries.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ModuleStatics.h"
#include "platform/ByteIO.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Format.h"
#include "platform/Gdi.h"
#include "platform/Registry.h"
#include "platform/TextCodec.h"

namespace {

// ---------------------------------------------------------------------------------------
// Operating system

// There is no Windows version to ask for: the library reports the "NT 10.x" family, version 10.0.
constexpr sysq04rt_os kReportedSystem = 12;
constexpr int kReportedMajor = 10;
constexpr int kReportedMinor = 0;

// 0 means not determined yet.
std::atomic<sysq04rt_os> g_operatingSystem{0};
// The version of the operating system: never learnt, so it stays 0.
constexpr int32_t g_operatingSystemVersion = 0;

// Every call writes the debug line and stores the same code, so repeated or simultaneous calls end
// in the same state.
void DetermineOperatingSystem() {
  std::u16string line = platform::FormatWide(u"determine_operating_system() %i %i", kReportedMajor, kReportedMinor);
  platform::OutputDebugStringW(line.c_str());
  g_operatingSystem.store(kReportedSystem);
}

// ---------------------------------------------------------------------------------------
// Device model, from the firmware tables

constexpr sysq04rt_hh kDefaultModel = 1;
constexpr sysq04rt_hh kTabletModel = 21;

// 0 means not detected yet. It is atomic so that _handheldVersion() can read a known code without
// the mutex; writers hold the mutex.
std::atomic<sysq04rt_hh> g_handheld{0};
// Guards the detection and the serial text it fills.
std::mutex g_handheldMutex;

const WCHAR *const kFirmwareKey = u"SYSTEM\\CurrentControlSet\\Services\\mssmbios\\Data";
const WCHAR *const kFirmwareValue = u"SMBiosData";

// The value as stored: false when it is missing, not binary or empty.
bool ReadFirmwareValue(std::vector<uint8_t> &data) {
  platform::HKEY key = nullptr;
  if (platform::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFirmwareKey, 0, platform::KEY_READ, &key) != platform::ERROR_SUCCESS)
    return false;
  DWORD type = 0, size = 0;
  // The first query passes no buffer and learns just the type and size, which decide how much to
  // allocate.
  bool ok = platform::RegQueryValueExW(key, kFirmwareValue, nullptr, &type, nullptr, &size) == platform::ERROR_SUCCESS &&
            type == platform::REG_BINARY && size > 0;
  if (ok) {
    data.resize(size);
    // The value can change between the two queries, so type and size are checked again and the
    // buffer is cut to what was delivered.
    ok = platform::RegQueryValueExW(key, kFirmwareValue, nullptr, &type, data.data(), &size) == platform::ERROR_SUCCESS &&
         type == platform::REG_BINARY && size > 0 && size <= data.size();
    if (ok) data.resize(size);
  }
  platform::RegCloseKey(key);
  return ok;
}

// Codes without a case of their own, such as 5, and the 0 passed for a missing chassis byte give
// "(Other)".
const WCHAR *ChassisName(uint8_t type) {
  switch (type) {
  case 2: return u"(Unknown)";
  case 3: return u"(Desktop)";
  case 4: return u"(Low Profile Desktop)";
  case 6: return u"(Mini Tower)";
  case 7: return u"(Tower)";
  case 8: return u"(Portable)";
  case 9: return u"(Laptop)";
  case 10: return u"(Notebook)";
  case 14: return u"(Sub Notebook)";
  default: return u"(Other)";
  }
}

// The defaults also serve as the answer when the registry value cannot be read.
struct ScanResult {
  sysq04rt_hh model = kDefaultModel;
  CString serial;
};

// Walks the raw firmware table: an 8-byte header whose 32-bit value at byte 4 is the length
// of the structures that follow it. Every read stays inside the value and inside the
// structure it belongs to; a table that is cut short or does not hold together gives the
// default model and no serial number.
ScanResult ScanFirmwareTable(const std::vector<uint8_t> &value) {
  // Stays untouched, so each early return drops whatever the walk had found so far.
  ScanResult fail;
  if (value.size() < 8) return fail;
  platform::ByteReader header(value.data(), 8);
  header.Skip(4);
  const uint32_t length = header.U32();
  // The size is at least 8 here, so the subtraction cannot wrap: a value of 100 bytes allows a
  // length of up to 92.
  if (length > value.size() - 8) return fail;
  const uint8_t *table = value.data() + 8;
  const size_t end = length;

  // While this is 0, strings of the system structure (type 1) are considered; the placeholder
  // maker's name raises it to 1, which switches the scan to the baseboard structure (type 2).
  int placeholderSeen = 0;
  int budget = 128;
  bool juniper = false, ownMake = false, tablet = false;
  CString serial;

  size_t pos = 0;
  while (pos < end) {
    // The structure header: type, formatted length, handle.
    if (end - pos < 4) return fail;
    const uint8_t *s = table + pos;
    uint8_t type = s[0];
    size_t formatted = s[1];
    // Type 127 marks the end of the table. What was found is kept, as it is when the walk reaches
    // the end without this mark.
    if (type == 127) break;
    if (formatted < 4 || formatted > end - pos) return fail;
    // Gives -1 for a byte beyond the formatted part, which matches no string number.
    auto byteAt = [&](size_t offset) -> int { return offset < formatted ? s[offset] : -1; };

    // The string set: NUL-terminated strings, ended by an empty one; a structure without
    // strings has two NULs.
    size_t p = pos + formatted;
    if (end - p < 2) return fail;
    if (table[p] == 0) {
      if (table[p + 1] != 0) return fail;
      pos = p + 2;
      continue;
    }
    // Strings are numbered from 1, so a field holding 0, meaning no string, never matches.
    int number = 0;
    for (;;) {
      const uint8_t *str = table + p;
      const void *nul = std::memchr(str, 0, end - p);
      // Also catches a set that lacks its closing empty string: p then equals end and the search
      // covers zero bytes.
      if (!nul) return fail;
      size_t len = static_cast<const uint8_t *>(nul) - str;
      // Steps over the NUL before the test for the empty string, so that p is at the next
      // structure when the loop ends.
      p += len + 1;
      if (len == 0) break;
      ++number;

      bool taken = false;
      std::u16string text;
      if (type == 1 && placeholderSeen == 0) {
        // A system string is taken when a formatted byte at offsets 4 to 26 holds its number.
        for (size_t off = 4; off <= 26 && off < formatted; ++off) {
          if (s[off] == number) {
            taken = true;
            break;
          }
        }
        if (taken) {
          text = platform::Cp1252ToUtf16(std::string_view(reinterpret_cast<const char *>(str), len));
          if (platform::WideCompareNoCase(text, u"System manufacturer") == 0) {
            taken = false;
            ++placeholderSeen;
          }
        }
      } else if (type == 2 && placeholderSeen == 1) {
        if (byteAt(4) == number || byteAt(5) == number || byteAt(6) == number) {
          taken = true;
          text = platform::Cp1252ToUtf16(std::string_view(reinterpret_cast<const char *>(str), len));
        }
      } else if (type == 3 && number == 1) {
        // The chassis name stands in for the structure's first string. It equals none of the texts
        // compared below, so its one effect is on the budget: "(Laptop)" costs 9.
        int chassis = byteAt(5);
        taken = true;
        text = ChassisName(chassis < 0 ? 0 : static_cast<uint8_t>(chassis));
      }
      if (!taken) continue;

      int textLength = static_cast<int>(text.size());
      // A taken string costs its length plus one, and is used if its length plus two is below what
      // is left. From 128, "Juniper" leaves 120. A text of 125 characters would still be used,
      // leaving 2; one of 200 is skipped but charged, giving -73, so no later string is used.
      bool used = textLength + 2 < budget;
      budget -= textLength + 1;
      if (!used) continue;
      if (number == 1 && text == u"Juniper") juniper = true;
      if (number == 1 && text == u"Varnel") ownMake = true;
      if (number == 6 && (text == u"QW-3000" || text == u"QW7000" || text == u"Mesa2")) tablet = true;
      // The make is string 1, so it is known before string 4 of the same structure is reached. The
      // flags outlast the structure, and a later match replaces an earlier serial.
      if (number == 4 && (juniper || ownMake) && textLength == 8 && platform::WideCompareNoCase(text, u"Unknown") != 0)
        serial = CString(text);
    }
    pos = p;
  }

  ScanResult result;
  result.model = tablet ? kTabletModel : kDefaultModel;
  result.serial = serial;
  return result;
}

// Runs the detection when the code is not known yet; the caller holds g_handheldMutex.
sysq04rt_hh DetectHandheldLocked() {
  // Checked again under the lock, since another thread may have finished detecting after the
  // caller's unlocked read.
  sysq04rt_hh code = g_handheld.load();
  if (code != 0) return code;
  ScanResult result;
  std::vector<uint8_t> value;
  // A failed read leaves the default model, which is stored like a detected one, so later queries
  // do not try again.
  if (ReadFirmwareValue(value)) result = ScanFirmwareTable(value);
  g_deviceSerialText = result.serial;
  g_handheld.store(result.model);
  return result.model;
}

// ---------------------------------------------------------------------------------------
// Language, folders and version text

constexpr sysq04rt_language kDefaultLanguage = 15;
std::atomic<sysq04rt_language> g_language{kDefaultLanguage};

constexpr size_t kTextCapacity = 260; // 259 characters and the terminator
// The getters hand out pointers to these buffers and the setters rewrite them in place, so a
// pointer kept by a caller shows the next text set.
WCHAR g_rootPath[kTextCapacity];
WCHAR g_qx7rPath[kTextCapacity];
WCHAR g_inboxPath[kTextCapacity];
WCHAR g_exePath[kTextCapacity];
WCHAR g_applicationVersion[kTextCapacity];

// The text must not lie in the buffer being set, because the buffer is cleared before the text is
// read.
void SetText(WCHAR *buffer, std::u16string_view text) {
  std::memset(buffer, 0, kTextCapacity * sizeof(WCHAR));
  platform::WideCopyTruncate(buffer, kTextCapacity, text);
}

// A string view must not be built from a null pointer; null becomes the empty text, so passing it
// to a setter clears the setting.
std::u16string_view View(const WCHAR *s) { return s ? std::u16string_view(s) : std::u16string_view(); }

// ---------------------------------------------------------------------------------------
// Value substitution

constexpr size_t kReplaceCapacity = 1000;
std::mutex g_replaceMutex;
// Pairs stay in load order and duplicates are kept.
std::vector<std::pair<uint32_t, uint32_t>> g_replaceTable;
bool g_replaceEnabled = false;

} // namespace

// ---------------------------------------------------------------------------------------

sysq04rt_os _operatingsystem() {
  if (g_operatingSystem.load() == 0) DetermineOperatingSystem();
  return g_operatingSystem.load();
}

int32_t _operatingsystemversion() {
  // The constant is 0, so the condition holds on every call and the debug line is written each
  // time.
  if (g_operatingSystemVersion == 0) DetermineOperatingSystem();
  return g_operatingSystemVersion;
}

sysq04rt_hh _handheldVersion() {
  sysq04rt_hh code = g_handheld.load();
  if (code != 0) return code;
  std::lock_guard<std::mutex> lock(g_handheldMutex);
  return DetectHandheldLocked();
}

bool _setHandheldVersion(sysq04rt_hh code) {
  std::lock_guard<std::mutex> lock(g_handheldMutex);
  sysq04rt_hh current = g_handheld.load();
  // A current code of 0 passes, so a model set before the first query keeps detection from
  // running. Storing 0 makes the next query detect again, while storing 5, for example, blocks
  // further changes.
  if (current != 0 && current != 1 && current != 3 && current != 21) return false;
  g_handheld.store(code);
  return true;
}

CString _biosSerialNumber() {
  std::lock_guard<std::mutex> lock(g_handheldMutex);
  // Uses the locked form because _handheldVersion() could try to take the mutex this thread
  // already holds.
  if (DetectHandheldLocked() != kTabletModel) return CString();
  return g_deviceSerialText;
}

void _resetDeviceDetectionForTests() {
  std::lock_guard<std::mutex> lock(g_handheldMutex);
  g_handheld.store(0);
  g_deviceSerialText.Empty();
  // Until the system is determined again, _gradientfill() draws nothing and _transparentblt()
  // makes the plain copy.
  g_operatingSystem.store(0);
}

bool _isWVGADisplay() {
  // Detection yields 1 or 21, so the other codes tested here and in the queries below can come
  // only from _setHandheldVersion().
  sysq04rt_hh h = _handheldVersion();
  return h == 17 || h == 19;
}

bool _isNewPykeOS() { return false; }

bool _handheldCanHaveInBuildVR9Radio() {
  sysq04rt_hh h = _handheldVersion();
  return h == 5 || h == 6 || h == 8;
}

bool _handheldCanHaveInBuildModem() {
  switch (_handheldVersion()) {
  case 3: case 7: case 10: case 11: case 15: case 17: case 18: case 19: case 20: case 21:
    return true;
  default:
    return false;
  }
}

bool _handheldCanHaveInBuildVarnelRTK() { return _handheldVersion() == 7; }

bool _isDefaultFontSize() {
  sysq04rt_hh h = _handheldVersion();
  return h != 8 && h != 9;
}

double _checkForHighResolution() { return 1.0; }

bool _useHighResolutionButtons() { return false; }

int _taskbarheight() { return _handheldVersion() == kTabletModel ? 0 : 26; }

sysq04rt_language _languageVersion() {
  sysq04rt_language code = g_language.load();
  // A stored 0 selects the default language, 15.
  return code == 0 ? kDefaultLanguage : code;
}

void _setLanguageVersion(sysq04rt_language code) { g_language.store(code); }

void _setVarnelRootPath(const WCHAR *path) { SetText(g_rootPath, View(path)); }
const WCHAR *_varnelRootPath() { return g_rootPath; }

void _setVarnelQX7RPath(const WCHAR *path) {
  SetText(g_qx7rPath, View(path));
  // Built from the stored, possibly shortened path. A path of 255 characters leaves room for 4
  // more, so the inbox text ends in "\Inb".
  std::u16string inbox(g_qx7rPath);
  inbox += u"\\Inbox";
  SetText(g_inboxPath, inbox);
}
const WCHAR *_varnelQX7RPath() { return g_qx7rPath; }
const WCHAR *_varnelWorkNestInboxPath() { return g_inboxPath; }

void _setVarnelExePath(const WCHAR *path) { SetText(g_exePath, View(path)); }
const WCHAR *_varnelExePath() { return g_exePath; }

void _setVarnelApplicationVersion(const WCHAR *text) {
  SetText(g_applicationVersion, View(text));
  platform::OutputDebugStringW(g_applicationVersion);
}
const WCHAR *_varnelApplicationVersion() { return g_applicationVersion; }

CString _tempFilePath() { return CString(platform::GetTempPath()); }

void _REPLACE_LOAD(uint32_t from, uint32_t to) {
  std::lock_guard<std::mutex> lock(g_replaceMutex);
  // Reserving the full capacity once avoids reallocation while pairs are loaded; after a cleanup
  // the next load reserves again.
  if (g_replaceTable.capacity() < kReplaceCapacity) g_replaceTable.reserve(kReplaceCapacity);
  // Further pairs are dropped without notice once 1000 are held.
  if (g_replaceTable.size() >= kReplaceCapacity) return;
  g_replaceTable.emplace_back(from, to);
}

uint32_t _REPLACE(uint32_t value) {
  std::lock_guard<std::mutex> lock(g_replaceMutex);
  if (!g_replaceEnabled) return value;
  // The first match wins and its result is not looked up again: with 1 to 2 and 2 to 3 loaded, 1
  // gives 2.
  for (const auto &pair : g_replaceTable)
    if (pair.first == value) return pair.second;
  return value;
}

void _REPLACE_FLAG(bool enabled) {
  std::lock_guard<std::mutex> lock(g_replaceMutex);
  g_replaceEnabled = enabled;
}

void _REPLACE_CLEANUP() {
  std::lock_guard<std::mutex> lock(g_replaceMutex);
  // Swapping with an empty vector releases the storage as well as the pairs. The enabled flag
  // keeps its state.
  std::vector<std::pair<uint32_t, uint32_t>>().swap(g_replaceTable);
}

// ---------------------------------------------------------------------------------------
// Drawing

BOOL _transparentblt(HDC hdc, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                     int hSrc, COLORREF transparent) {
  if (!hdc || !hdcSrc) return FALSE;
  // Codes 0 and 1: a plain copy. (The codes of the older systems, 2 to 4, are never reported
  // here; every code from 5 on has the stretching transparent copy.)
  if (g_operatingSystem.load() < 2) return hdc->BitBlt(xDest, yDest, wDest, hDest, hdcSrc, 0, 0, SRCAND);
  return hdc->TransparentBlt(xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, transparent);
}

void _gradientfill(HDC hdc, int left, int top, int right, int bottom, int radius, COLORREF background, COLORREF colour,
                   float divisor, int mode) {
  if (!hdc || g_operatingSystem.load() < 5) return;
  // Widens 8 bits to 16: 255 becomes 65280, which still fits.
  auto first = [](BYTE c) { return static_cast<COLOR16>(c * 256); };
  // The divided channel stays a 16-bit value whatever the divisor (zero, negative, tiny).
  auto second = [divisor](BYTE c) {
    const float v = static_cast<float>(c * 256) / divisor;
    // Written as a negation so that NaN, from 0 divided by 0, also gives 0. A channel of 200 is
    // 51200: divisor 2 gives 25600, and divisor 0 gives infinity, capped below before the cast.
    if (!(v >= 0.0f)) return COLOR16{0};
    return v >= 65535.0f ? COLOR16{65535} : static_cast<COLOR16>(v);
  };
  const TRIVERTEX corners[2] = {
      {left, top, first(GetRValue(colour)), first(GetGValue(colour)), first(GetBValue(colour)), 0},
      {right, bottom, second(GetRValue(colour)), second(GetGValue(colour)), second(GetBValue(colour)), 0},
  };
  // Indices into corners: upper left, then lower right.
  const GRADIENT_RECT rect{0, 1};
  hdc->GradientFill(corners, 2, &rect, 1, static_cast<ULONG>(mode));
  if (radius <= 0) return;

  // The corners: a surface of the rectangle's size (edges included) in the background colour
  // with a grey rounded rectangle on it, copied over the gradient with grey left out. The
  // surface is drawn in its own coordinates, from (0, 0), whatever the rectangle's position.
  const int64_t w = int64_t{right} - left + 1, h = int64_t{bottom} - top + 1;
  if (!platform::Image::SizeAllowed(w, h)) return;
  // The background has to differ from this grey for the corners to show.
  constexpr COLORREF kGrey = RGB(128, 128, 128);
  CDC surface;
  CBitmap bitmap;
  // On failure the gradient already drawn stays, with square corners.
  if (!surface.CreateCompatibleDC(hdc) || !bitmap.CreateCompatibleBitmap(hdc, static_cast<int>(w), static_cast<int>(h))) return;
  CBitmap *oldBitmap = surface.SelectObject(&bitmap);
  surface.FillSolidRect(0, 0, static_cast<int>(w), static_cast<int>(h), background);
  CBrush grey(kGrey);
  CBrush *oldBrush = surface.SelectObject(&grey);
  // Without a pen there is no outline in another colour, which would be copied onto the gradient.
  CGdiObject *oldPen = surface.SelectStockObject(NULL_PEN);
  surface.RoundRect(0, 0, static_cast<int>(w), static_cast<int>(h), radius, radius);
  _transparentblt(hdc, left, top, static_cast<int>(w), static_cast<int>(h), &surface, 0, 0, static_cast<int>(w),
                  static_cast<int>(h), kGrey);
  // The previous objects go back in before the local brush and bitmap are destroyed, since a GDI
  // object must not be deleted while selected.
  surface.SelectObject(static_cast<CPen *>(oldPen));
  surface.SelectObject(oldBrush);
  surface.SelectObject(oldBitmap);
}
