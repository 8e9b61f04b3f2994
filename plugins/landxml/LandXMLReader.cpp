// The reader's entry: a design file, read ahead through the attribute bound, or a design text in
// memory, handed to the parser for the reading of the document (LandXMLParse.h). A file that is no
// XML, an empty one, one of nothing but its prolog and one that ends before its design does are
// told apart here, in the reader's own words.

#include "LandXMLReader.h"

#include <libxml/encoding.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "LandXMLParse.h"
#include "SafeXmlOptions.h"
#include "platform/File.h"
#include "platform/XmlAttributeLimit.h"

namespace landxml {

ParserErrors::ParserErrors()
    : m_generic(xmlGenericError), m_genericContext(xmlGenericErrorContext), m_structured(xmlStructuredError),
      m_structuredContext(xmlStructuredErrorContext) {
  xmlSetGenericErrorFunc(nullptr, &Quiet);
  xmlSetStructuredErrorFunc(this, &OnError);
}

ParserErrors::~ParserErrors() {
  xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
  xmlSetGenericErrorFunc(m_genericContext, m_generic);
}

} // namespace landxml

namespace {

using landxml::Parse;
using landxml::ParserErrors;

// Whether a document starts as XML does: after a byte-order mark and blanks, with "<". Given the
// document in pieces, it decides at the first byte that is not blank. A start that the parser
// takes for another encoding (UTF-16, UCS-4, EBCDIC) counts as XML: what is wrong with it is the
// parser's to say. A document of blanks alone is left undecided.
// It then follows the document's prolog (its XML declaration, comments, processing instructions
// and declarations) to the start of its root element, so that a document that ends before it has
// one (it holds no design) is told from one that is cut short in its root element.
class XmlStart {
public:
  void Feed(const char *bytes, size_t size) {
    for (; size > 0 && m_state == State::Head; ++bytes, --size) {
      m_head += *bytes;
      if (m_head.size() == kHead) Guess();
    }
    Scan(bytes, size);
  }
  // The document ended (a start shorter than the parser's guess takes is judged as it is).
  void End() {
    if (m_state == State::Head) Guess();
    m_ended = true;
  }
  bool NotXml() const { return m_state == State::NotXml; }
  // The document (in an encoding read as bytes) ended before its root element started: it held
  // nothing but blanks, a byte-order mark, an XML declaration, comments, processing instructions
  // or declarations, whole or cut short.
  bool OnlyProlog() const {
    return m_ended && m_state != State::Head && m_state != State::Xml && m_state != State::NotXml &&
           m_state != State::Root && m_state != State::Garbage;
  }
  // The document's root element started.
  bool RootStarted() const { return m_state == State::Root; }

private:
  enum class State {
    Head,    // too few bytes yet to guess the encoding from
    Blanks,  // blanks before the first markup
    Xml,     // an encoding the parser reads in units of more than a byte: not followed
    NotXml,  // text before any markup
    Prolog,  // between the prolog's parts
    Open,    // after "<"
    Pi,      // in "<?...", and after its "?"
    PiMark,
    Bang,    // after "<!", and after "<!-"
    BangDash,
    Comment, // in "<!--...", after one "-" and after two or more
    CommentDash,
    CommentDashes,
    Declaration, // in "<!..." that is no comment
    Root,        // the root element started
    Garbage,     // text between the prolog's parts
  };
  // The bytes the parser guesses the encoding from.
  static constexpr size_t kHead = 4;

  void Guess() {
    const xmlCharEncoding encoding =
        xmlDetectCharEncoding(reinterpret_cast<const unsigned char *>(m_head.data()), static_cast<int>(m_head.size()));
    if (encoding != XML_CHAR_ENCODING_NONE && encoding != XML_CHAR_ENCODING_UTF8) {
      m_state = State::Xml;
      return;
    }
    m_state = State::Blanks;
    const size_t mark = m_head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; // UTF-8's byte-order mark
    Scan(m_head.data() + mark, m_head.size() - mark);
  }
  void Scan(const char *bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      const char c = bytes[i];
      const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
      switch (m_state) {
      case State::Blanks:
      case State::Prolog:
        if (c == '<') m_state = State::Open;
        else if (!blank) m_state = m_state == State::Blanks ? State::NotXml : State::Garbage;
        break;
      case State::Open: m_state = c == '?' ? State::Pi : c == '!' ? State::Bang : State::Root; break;
      case State::Pi: m_state = c == '?' ? State::PiMark : State::Pi; break;
      case State::PiMark: m_state = c == '>' ? State::Prolog : c == '?' ? State::PiMark : State::Pi; break;
      case State::Bang: m_state = c == '-' ? State::BangDash : c == '>' ? State::Prolog : State::Declaration; break;
      case State::BangDash: m_state = c == '-' ? State::Comment : c == '>' ? State::Prolog : State::Declaration; break;
      case State::Comment: m_state = c == '-' ? State::CommentDash : State::Comment; break;
      case State::CommentDash: m_state = c == '-' ? State::CommentDashes : State::Comment; break;
      case State::CommentDashes: m_state = c == '>' ? State::Prolog : c == '-' ? State::CommentDashes : State::Comment; break;
      case State::Declaration: m_state = c == '>' ? State::Prolog : State::Declaration; break;
      default: return; // decided
      }
    }
  }

  std::string m_head;
  State m_state = State::Head;
  bool m_ended = false;
};

// The offset after the last byte that is not an XML blank, of `size` bytes that start at the offset
// `at`; `before` when they are all blank.
uint64_t ContentEnd(const char *bytes, size_t size, uint64_t at, uint64_t before = 0) {
  while (size > 0 && (bytes[size - 1] == ' ' || bytes[size - 1] == '\t' || bytes[size - 1] == '\r' || bytes[size - 1] == '\n'))
    --size;
  return size > 0 ? at + size : before;
}

// A design file read for the parser through the attribute bound: a read fails once an element
// has more attributes than it allows. Its start tells whether it is XML at all.
// The file is read ahead in blocks far larger than the parser's requests (a few kilobytes each).
struct GuardedFile {
  explicit GuardedFile(platform::File &f) : file(f) {}
  platform::File &file;
  platform::XmlAttributeLimit limit;
  uint64_t bytes = 0;      // handed to the parser so far
  uint64_t contentEnd = 0; // after the last of them that is not blank
  bool ended = false;      // the file's end was reached
  XmlStart start{};
  static constexpr size_t kAhead = size_t{64} << 10;
  std::vector<char> ahead;   // read from the file, not yet handed to the parser from `next` on
  size_t next = 0;

  // Up to `size` bytes of the file into `buffer`; false on an error of the file. (The room
  // ahead is reserved before the read: nothing here takes memory.)
  bool Take(char *buffer, size_t size, size_t *read) {
    *read = 0;
    if (next == ahead.size()) {
      ahead.resize(kAhead);
      size_t got = 0;
      const bool ok = file.Read(ahead.data(), kAhead, &got);
      ahead.resize(ok ? got : 0);
      next = 0;
      if (!ok) return false;
    }
    *read = std::min(size, ahead.size() - next);
    if (*read) memcpy(buffer, ahead.data() + next, *read);
    next += *read;
    return true;
  }

  static int Read(void *context, char *buffer, int size) {
    auto *self = static_cast<GuardedFile *>(context);
    size_t read = 0;
    if (size < 0 || !self->Take(buffer, static_cast<size_t>(size), &read)) return -1;
    self->contentEnd = ContentEnd(buffer, read, self->bytes, self->contentEnd);
    self->bytes += read;
    self->ended = self->ended || (read == 0 && size > 0);
    self->start.Feed(buffer, read);
    if (self->ended) self->start.End();
    return self->limit.Feed(buffer, read) ? static_cast<int>(read) : -1;
  }
  // The file held no byte at all.
  bool Empty() const { return ended && bytes == 0; }
};


// Reads a document through the reader that `makeReader` makes (null when it cannot), which it
// frees. `xmlErrorAt`: where the parser found the document not to be sound XML (Parse::XmlErrorAt).
// Memory that runs out, in the parser too (the reader made without it, or a part of the document
// it could not hold), is the memory result.
template <class MakeReader>
EIEResult ReadWith(MakeReader &&makeReader, uint64_t inputBytes, CIEData &data, const CVrxStringT &datasetName,
                   std::vector<CVrxStringT> *layers, std::string *error, long *xmlErrorAt) {
  *xmlErrorAt = -1;
  ParserErrors errors;
  const xmlTextReaderPtr reader = makeReader();
  if (!reader || errors.OutOfMemory()) {
    xmlFreeTextReader(reader);
    *error = "out of memory";
    return eIEOutOfMemory;
  }
  EIEResult r;
  try {
    Parse parse(data, reader, inputBytes, errors);
    r = parse.Run(datasetName, layers, error);
    *xmlErrorAt = parse.XmlErrorAt();
  } catch (const std::bad_alloc &) {
    *error = "out of memory";
    r = eIEOutOfMemory;
  }
  xmlFreeTextReader(reader);
  return r;
}

// What a read that the parser ended is called in our words, where the document held no design
// (nothing but its prolog) or ends before its design does (the parser stopped within the root
// element, after the last byte of the document that is not blank, at `contentEnd`: the parser
// holds back blanks at the end until it knows what follows them); null where the parser's own
// text stays. `file`: the document is a design file (else a text in memory).
const char *CutShort(EIEResult result, long xmlErrorAt, const XmlStart &start, uint64_t contentEnd, bool file) {
  if (result != eIEMalformed || xmlErrorAt < 0) return nullptr;
  if (start.OnlyProlog()) return file ? "the design file holds no design" : "the design text holds no design";
  if (start.RootStarted() && static_cast<uint64_t>(xmlErrorAt) >= contentEnd)
    return file ? "the design file ends before its design does" : "the design text ends before its design does";
  return nullptr;
}

} // namespace

CLandXMLReader::CLandXMLReader(CIEData &data, const CVrxStringT &datasetName) : m_data(data), m_datasetName(datasetName) {
  xmlInitParser();
}

// Memory that runs out outside the parse (the file's path, the room to read ahead, a text) is the
// memory result too, as in the parse. The parser is given no name of the document: it resolves
// nothing against it (no entity is loaded), our texts name the file, and the parser (libxml2
// 2.9) leaks its input where memory runs out copying the name.
EIEResult CLandXMLReader::ReadFile(const CVrxStringT &path) try {
  m_error.clear();
  platform::FileInfo info;
  platform::File file;
  if (!platform::GetFileInfo(path.c_str(), &info) || info.isDirectory ||
      !file.Open(path.c_str(), platform::FileAccess::Read, platform::FileDisposition::OpenExisting)) {
    m_error = "the design file cannot be opened";
    return Reported(eIECannotOpen);
  }
  // The bytes pass the attribute bound on their way to the parser.
  GuardedFile source(file);
  // The room to read ahead, made before the parser (whose callback may not throw) reads.
  source.ahead.reserve(GuardedFile::kAhead);
  long xmlErrorAt = -1;
  const EIEResult r = ReadWith(
      [&] { return xmlReaderForIO(GuardedFile::Read, nullptr, &source, nullptr, nullptr, kSafeXmlParseOptions); },
      info.size, m_data, m_datasetName, &m_layers, &m_error, &xmlErrorAt);
  // (The file as read when memory ran out tells nothing of the design.)
  if (r == eIEOutOfMemory) return Reported(r);
  if (source.Empty() && r < 0) {
    m_error = "the design file is empty"; // rather than the parser's word for a document without a root
    return Reported(eIEMalformed);
  }
  if (source.start.NotXml() && r < 0) {
    m_error = "the design file is not XML"; // the parser calls a document that is no XML empty
    return Reported(eIEMalformed);
  }
  if (source.limit.Exceeded()) {
    m_error = platform::XmlAttributeLimit::kMessage;
    return Reported(eIEMalformed);
  }
  if (const char *cut = CutShort(r, xmlErrorAt, source.start, source.ended ? source.contentEnd : UINT64_MAX, true))
    m_error = cut;
  return Reported(r);
} catch (const std::bad_alloc &) {
  m_error = "out of memory"; // (within the string's own room: takes no memory)
  return Reported(eIEOutOfMemory);
}

EIEResult CLandXMLReader::ReadMemory(const char *bytes, size_t size) try {
  m_error.clear();
  if (size > static_cast<size_t>(INT32_MAX)) {
    m_error = "the design is too large";
    return Reported(eIEOutOfMemory);
  }
  if (!bytes || size == 0) {
    m_error = "the design is empty";
    return Reported(eIEMalformed);
  }
  XmlStart start;
  start.Feed(bytes, size);
  start.End();
  if (start.NotXml()) {
    m_error = "the design is not XML";
    return Reported(eIEMalformed);
  }
  if (!platform::XmlAttributeLimit().Feed(bytes, size)) {
    m_error = platform::XmlAttributeLimit::kMessage;
    return Reported(eIEMalformed);
  }
  long xmlErrorAt = -1;
  const EIEResult r = ReadWith(
      [&] { return xmlReaderForMemory(bytes, static_cast<int>(size), nullptr, nullptr, kSafeXmlParseOptions); }, size,
      m_data, m_datasetName, &m_layers, &m_error, &xmlErrorAt);
  if (const char *cut = CutShort(r, xmlErrorAt, start, ContentEnd(bytes, size, 0), false)) m_error = cut;
  return Reported(r);
} catch (const std::bad_alloc &) {
  m_error = "out of memory";
  return Reported(eIEOutOfMemory);
}

EIEResult CLandXMLReader::Reported(EIEResult result) {
  if (result >= 0 || m_error.empty()) return result;
  try {
    m_data.AddMessage(CVrxStringT::FromUtf8(m_error));
    return result;
  } catch (const std::bad_alloc &) {
    // Without memory for its text, the read did not fit in memory, whatever ended it.
    m_error = "out of memory";
    return eIEOutOfMemory;
  }
}
