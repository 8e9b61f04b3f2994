#include "platform/XmlAttributeLimit.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// The bytes that end a run of a start or end tag outside a quoted value: a quote, the tag's end
// and an attribute's '='.
constexpr std::array<bool, 256> kTagMarkup = [] {
  std::array<bool, 256> t{};
  t['"'] = t['\''] = t['>'] = t['='] = true;
  return t;
}();

// The position of the first of those bytes from i on; `size` when there is none. Sixteen bytes at
// a time where the processor has the instructions for it (a tag's run is a name or two).
size_t NextTagMarkup(const unsigned char *b, size_t i, size_t size) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), apostrophe = _mm_set1_epi8('\''), end = _mm_set1_epi8('>'),
                equals = _mm_set1_epi8('=');
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, apostrophe)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, end), _mm_cmpeq_epi8(v, equals)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < size && !kTagMarkup[b[i]]) ++i;
  return i;
}

} // namespace

bool XmlAttributeLimit::Feed(const char *bytes, size_t size) {
  for (size_t i = 0; i < size && !m_exceeded; ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (m_units == Units::Unknown) {
      m_head[m_headSize++] = b;
      if (m_headSize < sizeof m_head) continue;
      const auto head = [&](uint8_t b0, uint8_t b1) { return m_head[0] == b0 && m_head[1] == b1; };
      const bool le = head(0xFF, 0xFE) || (head('<', 0) && m_head[2] == '?' && m_head[3] == 0);
      const bool be = head(0xFE, 0xFF) || (head(0, '<') && m_head[2] == 0 && m_head[3] == '?');
      m_units = le ? Units::Utf16LE : be ? Units::Utf16BE : Units::Bytes;
      // The head again, now as units.
      m_headSize = 0;
      Feed(reinterpret_cast<const char *>(m_head), sizeof m_head);
      continue;
    }
    if (m_units == Units::Bytes) {
      i = Bytes(bytes, i, size) - 1;
    } else if (m_pendingByte < 0) {
      m_pendingByte = b;
    } else {
      const uint32_t first = static_cast<uint32_t>(m_pendingByte);
      Unit(m_units == Units::Utf16LE ? first | (uint32_t{b} << 8) : (first << 8) | b);
      m_pendingByte = -1;
    }
  }
  return !m_exceeded;
}

size_t XmlAttributeLimit::Bytes(const char *bytes, size_t i, size_t size) {
  // Text, tags and quoted values (nearly all of a document) are followed here a run at a time
  // (the end of a text or of a quoted value found by memchr), the rest through Unit. (The units before are looked at only in comments, CDATA sections and
  // processing instructions, which are entered afresh.)
  const auto *b = reinterpret_cast<const unsigned char *>(bytes);
  while (i < size) {
    if (m_state == State::Text) {
      const void *open = std::memchr(b + i, '<', size - i);
      if (!open) {
        i = size;
        break;
      }
      m_state = State::Open;
      i = static_cast<size_t>(static_cast<const unsigned char *>(open) - b) + 1;
    } else if ((m_state == State::StartTag || m_state == State::Skip) && m_quote) {
      const void *close = std::memchr(b + i, static_cast<int>(m_quote), size - i);
      if (!close) {
        i = size;
        break;
      }
      m_quote = 0;
      i = static_cast<size_t>(static_cast<const unsigned char *>(close) - b) + 1;
    } else if (m_state == State::StartTag || m_state == State::Skip) {
      i = NextTagMarkup(b, i, size);
      if (i == size) break;
      const unsigned char c = b[i++];
      if (c == '>') m_state = State::Text;
      else if (c != '=') m_quote = c;
      else if (m_state == State::StartTag && ++m_attributes > kMaxAttributes) m_exceeded = true;
      if (m_exceeded) break;
    } else if (m_state == State::Open && b[i] != '!' && b[i] != '?') {
      // A start or an end tag, as Unit enters it: an end tag's '/' taken, a start tag's first
      // byte left to its run.
      if (b[i] == '/') {
        m_state = State::Skip;
        ++i;
      } else {
        m_state = State::StartTag;
        m_attributes = 0;
      }
      m_quote = 0;
      m_last[0] = m_last[1] = 0;
    } else {
      Unit(b[i++]);
      if (m_exceeded) break;
    }
  }
  return i;
}

void XmlAttributeLimit::Unit(uint32_t c) {
  const auto enter = [&](State s) {
    m_state = s;
    m_quote = 0;
    m_last[0] = m_last[1] = 0;
  };
  // Quoted values are passed over whole; true when c ends the construct outside one.
  const auto closes = [&] {
    if (m_quote) {
      if (c == m_quote) m_quote = 0;
      return false;
    }
    if (c == '"' || c == '\'') m_quote = c;
    return c == '>';
  };
  switch (m_state) {
  case State::Text:
    if (c == '<') m_state = State::Open;
    break;
  case State::Open:
    if (c == '!') {
      m_state = State::Bang;
    } else if (c == '?') {
      enter(State::Pi);
    } else if (c == '/') {
      enter(State::Skip);
    } else {
      enter(State::StartTag);
      m_attributes = 0;
      Unit(c);
    }
    break;
  case State::Bang:
    if (c == '-') {
      m_state = State::BangDash;
    } else if (c == '[') {
      enter(State::CData);
    } else {
      enter(State::Skip);
      Unit(c);
    }
    break;
  case State::BangDash:
    if (c == '-') {
      enter(State::Comment);
    } else {
      enter(State::Skip);
      Unit(c);
    }
    break;
  case State::StartTag:
    if (closes()) m_state = State::Text;
    else if (!m_quote && c == '=' && ++m_attributes > kMaxAttributes) m_exceeded = true;
    break;
  case State::Skip:
    if (closes()) m_state = State::Text;
    break;
  case State::Comment:
    if (c == '>' && m_last[0] == '-' && m_last[1] == '-') m_state = State::Text;
    break;
  case State::CData:
    if (c == '>' && m_last[0] == ']' && m_last[1] == ']') m_state = State::Text;
    break;
  case State::Pi:
    if (c == '>' && m_last[1] == '?') m_state = State::Text;
    break;
  }
  m_last[0] = m_last[1];
  m_last[1] = c;
}

} // namespace platform
