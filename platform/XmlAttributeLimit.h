// A bound on the attributes of one XML element, checked on the raw bytes before a parser sees
// them. libxml2 checks an element's attributes for duplicates by comparing each with every one
// before it, so a start tag with a huge number of attributes takes minutes to parse (200,000
// attributes, 2.3 MB); no real document comes near the bound.
//
// The scanner is fed the document's bytes in chunks of any size, in order. It follows the markup only
// as far as the count needs: start tags (counting each '=' outside a quoted value, one per
// attribute), end tags, comments, CDATA sections, processing instructions and declarations
// (none of them counted). A byte-order mark or the first characters "<?" in UTF-16 select
// 16-bit units (little- or big-endian); any other document is read as bytes of an
// ASCII-compatible encoding, in which the markup characters are single bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

class XmlAttributeLimit {
public:
  // The most attributes an element may have.
  static constexpr uint32_t kMaxAttributes = 4096;
  // The reason given when an element has more.
  static constexpr std::string_view kMessage = "an element has more than 4096 attributes";

  // Scans the next bytes; false from the first start tag with more than kMaxAttributes
  // attributes on (what follows is not looked at).
  bool Feed(const char *bytes, size_t size);
  bool Exceeded() const { return m_exceeded; }

private:
  enum class Units : uint8_t { Unknown, Bytes, Utf16LE, Utf16BE };
  enum class State : uint8_t { Text, Open, Bang, BangDash, StartTag, Skip, Comment, CData, Pi };

  void Unit(uint32_t c);
  // Scans bytes of an ASCII-compatible document from bytes[i] on, as many as come before the
  // end or the element that exceeds the bound; returns the index after the last one scanned.
  size_t Bytes(const char *bytes, size_t i, size_t size);

  Units m_units = Units::Unknown;
  uint8_t m_head[4] = {}; // the first bytes, until the form of the units is known
  size_t m_headSize = 0;
  int m_pendingByte = -1; // the first byte of a 16-bit unit split between chunks
  State m_state = State::Text;
  uint32_t m_quote = 0;   // the quote that opened the value being skipped, 0 outside one
  uint32_t m_last[2] = {}; // the two units before, for the ends "-->", "]]>" and "?>"
  uint32_t m_attributes = 0;
  bool m_exceeded = false;
};

} // namespace platform
