// The formatter's format strings with typed arguments of every kind, matched to their
// conversions or not. Input: one byte with the number of arguments (0 to 8), each argument as
// a kind byte and its value, then the format. The format is formatted three ways: as a narrow
// format, widened unit by unit as a wide format, and read as little-endian UTF-16 units. For a
// format and arguments of ASCII text only and no "%c", the narrow and the widened format give
// the same text.
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

using mcfuzz::Check;
using platform::FormatArgument;

namespace {

// The order is part of the input format, since Decode takes the kind byte modulo kKinds. With 14
// kinds, byte 16 means kUnsigned (16 % 14 = 2). Moving or adding a kind changes what stored inputs
// mean.
enum ArgKind : uint8_t {
  kInt, kLongLong, kUnsigned, kUnsignedLongLong, kDouble, kChar, kChar16, kNarrowText, kWideText,
  kNullNarrow, kNullWide, kPointer, kShort, kBool, kKinds
};

constexpr size_t kMaxArguments = 8;

// Reads the input. Texts are kept in the deques, whose elements never move.
struct Decoded {
  std::vector<FormatArgument> args;
  // Arguments are made from c_str() of these strings, and a short string may keep its characters
  // inside the string object. A deque leaves its elements in place when it grows or is itself
  // moved, so those pointers hold after Decode returns; a vector that grew would break them.
  std::deque<std::string> narrowTexts;
  std::deque<std::u16string> wideTexts;
  bool ascii = true; // every text and character argument is ASCII
  // A view into the fuzzer's own buffer: it has no terminating zero, may contain zeros, and is
  // valid only while that input is being run.
  std::string_view format;
};

// Copies with memcpy because a value may start at any address in the input. When too few bytes are
// left it returns false and changes neither the view nor the value.
template <typename T>
bool Take(std::string_view &in, T &value) {
  if (in.size() < sizeof(T)) return false;
  std::memcpy(&value, in.data(), sizeof(T));
  in.remove_prefix(sizeof(T));
  return true;
}

Decoded Decode(std::string_view in) {
  Decoded d;
  uint8_t count = 0;
  Take(in, count);
  // Brings the count into 0 to 8: 8 stays 8 and 9 becomes 0. Empty input leaves the count at 0 and
  // the format empty.
  count %= kMaxArguments + 1;
  for (uint8_t i = 0; i < count; ++i) {
    uint8_t kind = 0;
    if (!Take(in, kind)) break;
    bool ok = true;
    // Each case clears ok when its value is cut short. The kind byte is used up by then, but the
    // bytes too few for the value stay in the view and become the format: kInt followed by only
    // two bytes gives a two-byte format.
    switch (kind % kKinds) {
    case kInt: { int32_t v; if ((ok = Take(in, v))) d.args.push_back(platform::MakeFormatArgument(v)); break; }
    case kLongLong: { int64_t v; if ((ok = Take(in, v))) d.args.push_back(platform::MakeFormatArgument(v)); break; }
    case kUnsigned: { uint32_t v; if ((ok = Take(in, v))) d.args.push_back(platform::MakeFormatArgument(v)); break; }
    case kUnsignedLongLong: { uint64_t v; if ((ok = Take(in, v))) d.args.push_back(platform::MakeFormatArgument(v)); break; }
    case kDouble: { double v; if ((ok = Take(in, v))) d.args.push_back(platform::MakeFormatArgument(v)); break; }
    case kChar: {
      char v;
      if ((ok = Take(in, v))) {
        // The cast matters where char is signed: 0xE9 would be negative there and pass as ASCII.
        d.ascii = d.ascii && static_cast<unsigned char>(v) < 0x80;
        d.args.push_back(platform::MakeFormatArgument(v));
      }
      break;
    }
    case kChar16: {
      char16_t v;
      if ((ok = Take(in, v))) {
        d.ascii = d.ascii && v < 0x80;
        d.args.push_back(platform::MakeFormatArgument(v));
      }
      break;
    }
    case kNarrowText: {
      uint8_t n = 0;
      // One length byte, then that many bytes. Length 5 with 3 bytes left ends the arguments, and
      // those 3 bytes become the format.
      if ((ok = Take(in, n) && in.size() >= n)) {
        std::string &t = d.narrowTexts.emplace_back(in.substr(0, n));
        in.remove_prefix(n);
        for (char c : t) d.ascii = d.ascii && static_cast<unsigned char>(c) < 0x80;
        d.args.push_back(platform::MakeFormatArgument(t.c_str()));
      }
      break;
    }
    case kWideText: {
      uint8_t n = 0;
      // The length counts UTF-16 units, so 3 needs 6 bytes. Testing the whole text up front means
      // Take in the loop cannot fail and leave c unset.
      if ((ok = Take(in, n) && in.size() >= 2u * n)) {
        std::u16string &t = d.wideTexts.emplace_back();
        for (uint8_t k = 0; k < n; ++k) {
          char16_t c;
          Take(in, c);
          t.push_back(c);
          d.ascii = d.ascii && c < 0x80;
        }
        d.args.push_back(platform::MakeFormatArgument(t.c_str()));
      }
      break;
    }
    // The null kinds carry no value bytes. The casts tell MakeFormatArgument whether the null is
    // narrow or wide text.
    case kNullNarrow: d.args.push_back(platform::MakeFormatArgument(static_cast<const char *>(nullptr))); break;
    case kNullWide: d.args.push_back(platform::MakeFormatArgument(static_cast<const char16_t *>(nullptr))); break;
    case kPointer: {
      uint64_t v; // printed, never followed
      if ((ok = Take(in, v))) d.args.push_back(platform::MakeFormatArgument(reinterpret_cast<const void *>(v)));
      break;
    }
    case kShort: { int16_t v; if ((ok = Take(in, v))) d.args.push_back(platform::MakeFormatArgument(v)); break; }
    // Read as a byte and reduced to its lowest bit, because copying an arbitrary byte into a bool
    // would be undefined. 2 gives false, 3 gives true.
    case kBool: { uint8_t v; if ((ok = Take(in, v))) d.args.push_back(platform::MakeFormatArgument(v % 2 == 1)); break; }
    }
    // A break inside the switch leaves only the switch; this one ends the arguments. Those decoded
    // so far are kept.
    if (!ok) break;
  }
  d.format = in;
  return d;
}

// The seed encoder: arguments as Decode reads them.
class Seed {
public:
  // The count must equal the number of arguments added after it, at most 8. If it is too low,
  // Decode takes the remaining argument bytes as the start of the format.
  explicit Seed(uint8_t count) { m_bytes.push_back(static_cast<char>(count)); }
  // The size of T must be what Decode reads for the kind. A 64-bit value under kInt would leave 4
  // bytes over, and Decode would read the first of them as the next kind.
  template <typename T>
  Seed &Value(ArgKind kind, T v) {
    m_bytes.push_back(static_cast<char>(kind));
    m_bytes.append(reinterpret_cast<const char *>(&v), sizeof v);
    return *this;
  }
  // The length is stored in one byte, so the text may have at most 255 bytes; a longer one would
  // be stored with a wrong length.
  Seed &Narrow(std::string_view t) {
    m_bytes.push_back(static_cast<char>(kNarrowText));
    m_bytes.push_back(static_cast<char>(t.size()));
    m_bytes.append(t);
    return *this;
  }
  Seed &Wide(std::u16string_view t) {
    m_bytes.push_back(static_cast<char>(kWideText));
    m_bytes.push_back(static_cast<char>(t.size()));
    for (char16_t c : t) m_bytes.append(reinterpret_cast<const char *>(&c), 2);
    return *this;
  }
  // For the null kinds only, since Decode expects a value after every other kind.
  Seed &Kind(ArgKind kind) {
    m_bytes.push_back(static_cast<char>(kind));
    return *this;
  }
  // Goes last and without a length, as Decode takes everything after the arguments as the format.
  std::string Format(std::string_view format) const { return m_bytes + std::string(format); }

private:
  std::string m_bytes;
};

void WriteSeeds(const std::string &folder) {
  // The library's own formats with the arguments their callers pass.
  mcfuzz::WriteSeed(folder, "path", Seed(2).Wide(u"C:\\data").Wide(u"a.tix").Format("%s\\%s"));
  mcfuzz::WriteSeed(folder, "memory-map", Seed(2).Wide(u"C:\\temp").Value(kInt, int32_t{1234}).Format("%s\\~%07i.mem"));
  mcfuzz::WriteSeed(folder, "version", Seed(5).Wide(u"Host").Value(kInt, 12).Value(kInt, 2).Value(kInt, 0).Value(kInt, 1)
                                           .Format("%s %02d.%02d.%02d.%02d"));
  mcfuzz::WriteSeed(folder, "translation", Seed(2).Value(kUnsigned, 0x0409u).Value(kUnsigned, 0x04B0u).Format("%04x%04x"));
  mcfuzz::WriteSeed(folder, "plane", Seed(1).Value(kDouble, -0.5).Format("%10.6lf\n"));
  mcfuzz::WriteSeed(folder, "isolation", Seed(2).Value(kUnsigned, 3u).Value(kUnsigned, 7u)
                                             .Format("TIN isolation: %lu isolated edges, %lu isolated triangles\n"));
  // 4000000000 does not fit a signed 32-bit integer, so reading it as signed would show. The
  // accented texts clear Decoded::ascii, so this seed is formatted but its narrow and wide results
  // are not compared.
  mcfuzz::WriteSeed(folder, "position", Seed(8).Value(kUnsigned, 4000000000u).Value(kInt, 52).Value(kInt, -7)
                                            .Wide(u"12.345 m").Wide(u"caf\u00E9").Narrow("n\xC3\xA9").Kind(kNullWide)
                                            .Value(kDouble, 0.25)
                                            .Format("$GPS %lu %i %i %S %S %S %S %.1f"));
  // Mismatches, counts from arguments, every conversion and size.
  mcfuzz::WriteSeed(folder, "mismatch", Seed(8).Value(kLongLong, int64_t{5000000000}).Value(kInt, 42).Wide(u"abc")
                                            .Value(kDouble, 4.0).Value(kInt, 7).Value(kPointer, uint64_t{0x1234})
                                            .Value(kChar16, u'\u00E9').Value(kDouble, 1e300)
                                            .Format("%d|%s|%f|%*d|%p|%c|%d|%n|%s"));
  mcfuzz::WriteSeed(folder, "sizes", Seed(8).Value(kShort, int16_t{-2}).Value(kChar, 'x').Value(kBool, uint8_t{1})
                                         .Value(kUnsignedLongLong, UINT64_MAX).Value(kInt, -1).Value(kInt, 300)
                                         .Value(kDouble, -0.0).Kind(kNullNarrow)
                                         .Format("%-+ #012.5x|%hhd|%I64u|%zd|%lu|%hhu|%.*e|%Lg|%%|%y|%hs|%ws|%I32d|%"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

// Fields of 10,000 units or more (a width or precision of five digits, or a count given as an
// argument to "*") only slow the search down: the bound on fields is a unit test's matter.
template <typename CharT>
bool AsksForHugeFields(std::basic_string_view<CharT> format, const Decoded &d) {
  // Length of the current run of digits, which any other character resets: "%9999d" passes and
  // "%10000d" does not. Digits in plain text count as well, so a format that merely contains
  // "12345" is skipped.
  int digits = 0;
  bool star = false;
  for (CharT c : format) {
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits >= 5) return true;
    star = star || c == '*';
  }
  if (!star) return false;
  // Looks at all arguments, because which one a "*" would take is not worked out here.
  for (const FormatArgument &a : d.args) {
    // The test on doubles is negated so that NaN, for which both comparisons are false, counts as
    // huge.
    if ((a.kind == FormatArgument::Kind::Signed && (a.i > 9999 || a.i < -9999)) ||
        (a.kind == FormatArgument::Kind::Unsigned && a.u > 9999) ||
        (a.kind == FormatArgument::Kind::Double && !(a.d < 10000 && a.d > -10000)))
      return true;
  }
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const Decoded d = Decode(std::string_view(reinterpret_cast<const char *>(data), size));
  if (AsksForHugeFields(d.format, d)) return 0;
  const platform::FormatArguments args(d.args.data(), d.args.size());

  // Cut at the first zero byte, where the formatter stops reading c_str(), so that the comparison
  // below examines exactly the text that was formatted.
  const std::string narrowFormat(d.format.substr(0, d.format.find('\0')));
  std::u16string widened;
  // Without the cast a signed char 0xE9 would widen to 0xFFE9 instead of 0x00E9.
  for (char c : narrowFormat) widened.push_back(static_cast<unsigned char>(c));
  const std::string narrow = platform::FormatNarrowArgs(narrowFormat.c_str(), args);
  const std::u16string wide = platform::FormatWideArgs(widened.c_str(), args);

  std::u16string units;
  // Joins bytes in pairs, low byte first: 0x25 0x00 gives "%". An odd last byte is dropped.
  for (size_t i = 0; i + 1 < d.format.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(static_cast<uint8_t>(d.format[i]) | (static_cast<uint8_t>(d.format[i + 1]) << 8));
    if (c == 0) break;
    units.push_back(c);
  }
  // The units need their own test: five digits with zero bytes between them are runs of one in the
  // byte format but a run of five here. The result is discarded, as there is nothing to compare it
  // with.
  if (!AsksForHugeFields(std::u16string_view(units), d)) (void)platform::FormatWideArgs(units.c_str(), args);

  bool comparable = d.ascii;
  // Rules out any c or C, in plain text too, which is simpler than finding the conversions: "%d
  // cm" is formatted but not compared.
  for (char c : narrowFormat) comparable = comparable && static_cast<unsigned char>(c) < 0x80 && c != 'c' && c != 'C';
  if (comparable) Check(platform::Utf16ToUtf8(wide) == narrow, "narrow and wide formats differ");
  return 0;
}
