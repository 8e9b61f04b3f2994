// The text codecs: UTF-8, Windows-1252 and UTF-16 (the file fields' little-endian units),
// truncation that must not split a surrogate pair, case-blind comparison, and the narrow
// CString constructor. The same input is read as each encoding.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/ByteIO.h"
#include "platform/CString.h"
#include "platform/TextCodec.h"

using mcfuzz::Check;
using namespace platform;

namespace {

bool High(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool Low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The text with every unpaired surrogate replaced by U+FFFD (worked out here, apart from the codecs).
std::u16string WithoutUnpairedSurrogates(std::u16string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (High(s[i]) && i + 1 < s.size() && Low(s[i + 1])) {
      out.append(s.substr(i, 2));
      ++i;
    } else {
      out.push_back(High(s[i]) || Low(s[i]) ? u'\uFFFD' : s[i]);
    }
  }
  return out;
}

void WriteSeeds(const std::string &folder) {
  const std::u16string text = u"Gel\u00E4nde \u20AC5 \U0001F600 \u4E2D caf\u00E9 \u0152";
  mcfuzz::WriteSeed(folder, "utf8", Utf16ToUtf8(text));
  mcfuzz::WriteSeed(folder, "cp1252", Utf16ToCp1252(text));
  ByteWriter w;
  w.WideField(text, text.size() + 1);
  w.WideField(u"a\U0001F600b", 4); // cut before the pair
  w.U16(0xD800);                   // an unpaired surrogate
  mcfuzz::WriteSeed(folder, "utf16le", std::string_view(reinterpret_cast<const char *>(w.Buffer().data()), w.Size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);

  // UTF-8: what is decoded encodes and decodes to itself; valid input comes back unchanged.
  const std::u16string wide = Utf8ToUtf16(bytes);
  Check(wide.size() <= bytes.size(), "UTF-8 decoding grew");
  Check(WithoutUnpairedSurrogates(wide) == wide, "UTF-8 decoding made a surrogate");
  const std::string utf8 = Utf16ToUtf8(wide);
  Check(Utf8ToUtf16(utf8) == wide, "UTF-8 round trip");
  if (wide.find(u'\uFFFD') == std::u16string::npos) Check(utf8 == bytes, "valid UTF-8 changed");
  // A host's narrow text: CString reads it as UTF-8, up to the first NUL.
  const std::string upToNul(bytes.substr(0, std::min(bytes.size(), bytes.find('\0'))));
  Check(CString(upToNul.c_str()).str() == Utf8ToUtf16(upToNul), "CString of narrow text");

  // Windows-1252: every byte comes back.
  bool replaced = true;
  Check(Utf16ToCp1252(Cp1252ToUtf16(bytes), '?', &replaced) == bytes && !replaced, "Windows-1252 round trip");

  // UTF-16: the input as little-endian units.
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  const std::u16string clean = WithoutUnpairedSurrogates(units);
  Check(Utf8ToUtf16(Utf16ToUtf8(units)) == clean, "UTF-16 through UTF-8");
  const std::string cp = Utf16ToCp1252(units, '?', &replaced);
  Check(cp.size() <= units.size(), "Windows-1252 encoding grew");
  Check(Utf16ToCp1252(Cp1252ToUtf16(cp)) == cp, "Windows-1252 encoding round trip");

  // Truncation never splits a pair and keeps as much as it may.
  const size_t limit = size ? data[0] % (units.size() + 2) : 0;
  const std::u16string_view cut = TruncateUnits(units, limit);
  Check(cut.size() <= limit || cut.size() == units.size(), "truncation too long");
  Check(cut.size() + 1 >= std::min(limit, units.size()), "truncation too short");
  Check(std::u16string_view(units).substr(0, cut.size()) == cut, "truncation is not a prefix");
  if (!cut.empty() && cut.size() < units.size())
    Check(!(High(cut.back()) && Low(units[cut.size()])), "truncation split a pair");
  std::vector<WCHAR> buffer(limit + 1, u'#');
  const size_t copied = WideCopyTruncate(buffer.data(), limit, units);
  if (limit > 0) Check(copied < limit && buffer[copied] == 0 && buffer[limit] == u'#', "bounded copy");
  // The same rule in a record's fixed text field, written and read back.
  ByteWriter w;
  w.WideField(units, limit + 1);
  ByteReader r(w.Buffer());
  const std::u16string field = r.WideField(limit + 1);
  Check(field.size() <= limit && std::u16string_view(units).substr(0, field.size()) == field, "text field");
  ByteReader raw(data, size);
  (void)raw.WideField(size / 2 + 1); // a field longer than the data: the reader stops at the end

  // Case-blind comparison is antisymmetric and every text equals itself.
  const std::u16string_view a = std::u16string_view(units).substr(0, units.size() / 2);
  const std::u16string_view b = std::u16string_view(units).substr(units.size() / 2);
  Check(WideCompareNoCase(a, b) == -WideCompareNoCase(b, a), "comparison not antisymmetric");
  Check(WideCompareNoCase(a, a) == 0, "comparison of a text with itself");
  CString upper{std::u16string(units)};
  upper.MakeUpper();
  Check(upper.GetLength() == static_cast<int>(units.size()), "case mapping changed the length");
  return 0;
}
