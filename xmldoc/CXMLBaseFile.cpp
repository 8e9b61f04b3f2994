/*
 * Creates the DOM object on first need, fills it from a file, a text or a new skeleton, and turns
 * it back into text and files. The load and new-document paths call Initialise themselves; Loaded
 * or NewDocumentWith then sets the root and the open flag, which the writers test before they
 * touch the DOM. WriteToFile takes its bytes from WriteToStringUtf8, which in turn takes a
 * formatted body from WriteToStringW. Failures go through SetError, whose constant false lets a
 * caller store the reason and return in one statement.
 */
#include "xmldoc/CXMLBaseFile.h"

#include <cerrno>

#include "foundation/CFilePath.h"
#include "platform/File.h"
#include "platform/TextCodec.h"

namespace {

constexpr const WCHAR *kCrLf = u"\r\n";
constexpr const WCHAR *kPrologW = u"<?xml version=\"1.0\" standalone=\"no\"?>";
constexpr const char *kPrologUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>";

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// `count` hexadecimal digits of `text` from `pos`; false when one is not a digit.
bool ParseHex(const CString &text, int pos, int count, uint32_t &out) {
  // Eight digits just fill the 32 bits, and no caller asks for more. "1A" gives 1, then 1 * 16 +
  // 10 = 26.
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    int d = HexDigit(text[pos + i]);
    if (d < 0) return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

// The DOM presents the XML declaration as a processing instruction named "xml".
bool IsDeclaration(const IXMLDOMNodePtr &node) {
  return node.Type() == platform::XmlNodeType::ProcessingInstruction && node.Name() == u"xml";
}

} // namespace

bool XMLClassId::IsZero() const {
  if (Data1 || Data2 || Data3) return false;
  for (BYTE b : Data4)
    if (b) return false;
  return true;
}

CXMLBaseFile::CXMLBaseFile() : m_lastError(u"None") {}

CXMLBaseFile::CXMLBaseFile(CXMLBaseFile *other) {
  if (!other) return; // nothing to share: an empty object
  m_pDoc = other->m_pDoc;
  m_pRoot = other->m_pRoot;
  m_initialised = other->m_initialised;
  m_open = other->m_open;
  m_modified = other->m_modified;
  m_fileName = other->m_fileName;
  m_fileNameFailedToLoad = other->m_fileNameFailedToLoad;
}

CXMLBaseFile::~CXMLBaseFile() = default;

bool CXMLBaseFile::ParseClassIdText(const CString &text, XMLClassId &id) {
  // The exact length keeps every fixed position below inside the text; the last digit pair read is
  // at 35 and 36.
  if (text.GetLength() != 38) return false;
  for (int dash : {9, 14, 19, 24})
    if (text[dash] != u'-') return false;
  XMLClassId parsed;
  uint32_t v;
  if (!ParseHex(text, 1, 8, v)) return false;
  parsed.Data1 = v;
  if (!ParseHex(text, 10, 4, v)) return false;
  parsed.Data2 = static_cast<WORD>(v);
  if (!ParseHex(text, 15, 4, v)) return false;
  parsed.Data3 = static_cast<WORD>(v);
  // Start of each two-digit pair. The step from 22 to 25 jumps the dash at 24.
  const int bytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ParseHex(text, bytePositions[i], 2, v)) return false;
    parsed.Data4[i] = static_cast<BYTE>(v);
  }
  id = parsed;
  return true;
}

// The DOM is built into the library: its class id comes from its own registration text.
bool CXMLBaseFile::RetrieveXMLDocumentCLSID() { return ParseClassIdText(CString(platform::kXmlDomClassIdText), m_clsid); }

bool CXMLBaseFile::Initialise() {
  // The class id is looked up only while it is still zero, so a later call reuses the one already
  // parsed.
  if (m_clsid.IsZero() && !RetrieveXMLDocumentCLSID())
    return SetError(u"Cannot find MSXML2::CLSID_DOMDocument in registry");
  platform::XmlDocument doc = platform::XmlDocument::Create();
  if (!doc) return SetError(CString(platform::XmlStatusMessage(platform::XmlStatus::OutOfMemory)));
  // Stored only after the null check, so a failed creation leaves the previous document object in
  // place.
  m_pDoc = doc;
  m_initialised = true;
  return true;
}

bool CXMLBaseFile::ReadFromFile(CString path) {
  m_fileName = path;
  // Raised before the first check so that every early return below leaves it set; Loaded clears
  // it.
  m_fileNameFailedToLoad = true;
  if (!vrx_util::CFilePath::FileExists(path)) return SetError(u"ReadFromFile: File doesn't exist!");
  // An object that already has a DOM document loads into that same document, which its copies also
  // hold.
  if (!m_initialised && !Initialise()) return false;
  if (!m_pDoc.LoadFile(path.view())) return LoadFailed(u"ReadFromFile");
  return Loaded();
}

// Sets only the error text: the root, the open flag and the modified flag stay as they were before
// the load.
bool CXMLBaseFile::LoadFailed(const CString &context) {
  CString text = context + u": Could not read DOM document";
  const std::u16string reason = m_pDoc.LoadError();
  if (!reason.empty()) text += CString(u": " + reason);
  return SetError(text);
}

bool CXMLBaseFile::Loaded() {
  // The root must be taken again after each load, since the old one belongs to the replaced
  // content.
  m_pRoot = m_pDoc.DocumentElement();
  m_open = true;
  m_modified = false;
  m_fileNameFailedToLoad = false;
  return true;
}

bool CXMLBaseFile::ReadFromString(CString xml) {
  if (!m_initialised && !Initialise()) return false;
  if (!m_pDoc.LoadXml(xml.view())) return LoadFailed(u"ReadFromString");
  return Loaded();
}

bool CXMLBaseFile::NewDocumentWith(const WCHAR *declarationData, const WCHAR *rootName) {
  if (!m_initialised && !Initialise()) return false;
  // Every top-level node goes, whether or not a document was open.
  IXMLDOMNodePtr document = m_pDoc.Node();
  // The first child is fetched anew after each removal, because a removed node can no longer lead
  // to its siblings.
  for (IXMLDOMNodePtr n = document.FirstChild(); n; n = document.FirstChild()) document.RemoveChild(n);
  // Closed while the content is rebuilt: if either step below fails, the writers refuse the
  // half-built document.
  m_open = false;
  IXMLDOMNodePtr pi = m_pDoc.CreateProcessingInstruction(u"xml", declarationData);
  if (!pi || document.AppendChild(pi) != platform::XmlStatus::Ok)
    return SetError(u"NewDocument: Could not create processing instruction");
  IXMLDOMNodePtr root = m_pDoc.CreateElement(rootName);
  if (!root || document.AppendChild(root) != platform::XmlStatus::Ok)
    return SetError(u"NewDocument: Could not create Root Element");
  m_pRoot = root;
  m_open = true;
  m_fileNameFailedToLoad = false;
  return true;
}

bool CXMLBaseFile::NewDocument() {
  if (!NewDocumentWith(u" version='1.0' encoding='UTF-8' ", u"VarnelXML")) return false;
  // NewDocumentWith leaves this flag alone, so it is cleared here, and only after success.
  m_modified = false;
  return true;
}

void CXMLBaseFile::WriteNodeW(CString &out, IXMLDOMNodePtr node, int indent) {
  if (!node) return;
  const CString blanks(u' ', indent);
  if (indent > 0) out += blanks;
  IXMLDOMNodePtr first = node.FirstChild();
  const platform::XmlNodeType firstType = first.Type();
  // Only the first child decides. An element that starts with text and has elements after it stays
  // on one line, so no blanks or line breaks get into its mixed content.
  if (firstType != platform::XmlNodeType::Element && firstType != platform::XmlNodeType::Comment) {
    out += CString(node.Xml());
    out += kCrLf;
    return;
  }
  const CString name(node.Name());
  out += u'<';
  out += name;
  for (int i = 0, n = node.AttributeCount(); i < n; ++i) {
    std::u16string attrName, attrValue;
    node.GetAttributeAt(i, &attrName, &attrValue);
    out += u' ';
    out += CString(attrName);
    out += u"=\"";
    // The value stands between double quotes, so a bare quote in it would end the attribute early.
    out += CString(platform::XmlEscapeAttributeValue(attrValue));
    out += u'"';
  }
  out += u'>';
  out += kCrLf;
  // From indent 0 the children are written at 4 and their children at 8; the closing tag below
  // returns to this node's own indent.
  for (IXMLDOMNodePtr child = first; child; child = child.NextSibling()) WriteNodeW(out, child, indent + 4);
  if (indent > 0) out += blanks;
  out += u"</";
  out += name;
  out += u'>';
  out += kCrLf;
}

CString CXMLBaseFile::WriteToStringW(bool formatted) {
  if (!m_open) return CString(u"WriteToString: No DOM Document open");
  if (!formatted) return CString(m_pDoc.Xml());
  // WriteToStringUtf8 cuts exactly this prolog off the front by its length, so the formatted text
  // must go on starting with it.
  CString out(kPrologW);
  out += kCrLf;
  IXMLDOMNodePtr n = m_pDoc.Node().FirstChild();
  if (IsDeclaration(n)) n = n.NextSibling(); // the document's own declaration; the prolog stands for it
  for (; n; n = n.NextSibling()) WriteNodeW(out, n, 0);
  return out;
}

CStringA CXMLBaseFile::WriteToStringUtf8(bool formatted) {
  if (!m_open) return CStringA("WriteToStringUtf8: No DOM Document open");
  if (formatted) {
    CString body = WriteToStringW(true);
    // The UTF-16 prolog is replaced by the UTF-8 one.
    std::string out = kPrologUtf8;
    // The cut is counted in UTF-16 units, before the conversion. The CR LF after the prolog stays
    // in the body and so follows the UTF-8 prolog.
    out += platform::Utf16ToUtf8(body.view().substr(CString(kPrologW).GetLength()));
    return CStringA(std::move(out));
  }
  std::string out = platform::Utf16ToUtf8(m_pDoc.Xml());
  const std::string prologW = platform::Utf16ToUtf8(kPrologW);
  // Only an exact match at the very start is replaced; a text with any other beginning goes out as
  // the DOM gave it.
  if (out.compare(0, prologW.size(), prologW) == 0) out.replace(0, prologW.size(), kPrologUtf8);
  return CStringA(std::move(out));
}

bool CXMLBaseFile::WriteToFile(CString path, bool formatted) {
  if (!m_open) return DocNotOpenError(u"WritetoFile");
  if (path.IsEmpty()) {
    if (m_fileName.IsEmpty()) return SetError(u"WriteToFile: No filename given");
    if (m_fileNameFailedToLoad)
      return SetError(u"WriteToFile: The stored file could not be read and is not overwritten; give its path to write it");
    path = m_fileName;
  }
  CStringA text = WriteToStringUtf8(formatted);
  // WriteToStringUtf8 reports a failure as plain text in its result. Document text starts with
  // '<', so anything else becomes the error message and is kept out of the file.
  if (text.IsEmpty() || text.str()[0] != '<') return SetError(CString(u"WriteToFile: ") + CString::FromUtf8(text.str()));
  platform::AtomicFileWriter writer;
  if (!writer.Open(path.GetString())) {
    CString error;
    error.Format(u"WriteToFile returned INVALID_HANDLE_VALUE, GetLastError = %i", errno);
    return SetError(error);
  }
  // The short circuit keeps Commit from running after a failed write.
  if (!writer.GetFile().Write(text.GetString(), text.str().size()) || !writer.Commit())
    return SetError(u"WriteToFile: Write failed");
  // The new name is adopted only once the file is committed, so a failed write keeps the old one.
  m_fileName = path;
  m_fileNameFailedToLoad = false;
  return true;
}

bool CXMLBaseFile::DocNotOpenError(const CString &context) { return SetError(context + u": No DOM Document open"); }

bool CXMLBaseFile::NodeNotFoundError(const CString &context, const CString &node, int index) {
  CString text;
  // The offset is named only for a later element: index 0 ends at "<Machine>", index 2 gives
  // "<Machine> offset 2".
  if (index == 0) text.Format(u"%s: Could not find DOM Node <%s>", context, node);
  else text.Format(u"%s: Could not find DOM Node <%s> offset %d", context, node, index);
  return SetError(text);
}

bool CXMLBaseFile::SetError(const CString &text) {
  m_lastError = text;
  return false;
}
