/*
 * Wraps libxml2 trees in reference-counted XmlNode handles that take and return UTF-16. A load
 * passes the bytes through the attribute bound, the parser and a tidying step, and the resulting
 * DocState replaces the holder's current one only on success. Each handle shares ownership of its
 * DocState and counts itself in the node's _private field, so handles into a replaced document
 * stay usable. Subtrees outside the document are recorded as detached roots and freed when the
 * last reference into them goes. Counts and trees are not locked, so one document must not be used
 * from several threads at once.
 */
#include "platform/XmlDom.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/File.h"
#include "platform/TextCodec.h"
#include "platform/XmlAttributeLimit.h"

namespace platform {

namespace {

// Limits that keep everything this layer writes readable by its own loader (libxml2 refuses
// longer names and text nodes unless told to accept huge documents).
constexpr size_t kMaxNameBytes = XML_MAX_NAME_LENGTH;
// Compared with the length in UTF-8 bytes, the form in which libxml2 stores text, not with the
// number of UTF-16 units.
constexpr size_t kMaxTextBytes = XML_MAX_TEXT_LENGTH;
// Entity expansion allowed per document: nodes created plus characters of their text.
constexpr size_t kMaxEntityExpansion = size_t{1} << 20;
// Passes of entity expansion, i.e. how deeply entities may refer to each other.
constexpr int kMaxEntityDepth = 32;
// Files larger than this are not read.
constexpr int64_t kMaxFileBytes = int64_t{1} << 30;
// XPath: longest expression and most evaluation steps.
constexpr size_t kMaxXPathBytes = 1 << 16;
// When the limit is reached libxml2 ends the evaluation with an error, which SelectNodes turns
// into an empty list.
constexpr unsigned long kXPathOpLimit = 10'000'000;

// The pointer lives only as long as the string. A temporary, as in X(Utf16ToUtf8(text)), lasts to
// the end of the full expression, which is enough for a call that copies its argument.
const xmlChar *X(const std::string &s) { return reinterpret_cast<const xmlChar *>(s.c_str()); }
const char *C(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

void EnsureInitialised() {
  // libxml2's global set-up has to be finished before several threads parse, so the first caller
  // does it and the others wait.
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// Error reports of libxml2 go nowhere: the results say what failed.
void IgnoreStructuredError(void *, xmlErrorPtr) {}

void IgnoreGenericError(void *, const char *, ...) {}

// Some of libxml2's reports bypass the context's handlers and go to its generic channel (a
// per-thread setting); it is pointed nowhere while this layer calls libxml2.
class QuietGenericErrors {
public:
  // Remembers the thread's present handler so that the destructor can put it back. Nested scopes
  // undo themselves in reverse order; a copy of the object would restore the handler twice, hence
  // the deleted copy operations.
  QuietGenericErrors() : m_func(xmlGenericError), m_context(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
  }
  ~QuietGenericErrors() { xmlSetGenericErrorFunc(m_context, m_func); }
  QuietGenericErrors(const QuietGenericErrors &) = delete;
  QuietGenericErrors &operator=(const QuietGenericErrors &) = delete;

private:
  xmlGenericErrorFunc m_func;
  void *m_context;
};

// A null input makes libxml2 go on without the entity's contents instead of opening a file or an
// address.
xmlParserInputPtr RefuseEntity(void *, const xmlChar *, const xmlChar *) { return nullptr; }
void IgnoreExternalSubset(void *, const xmlChar *, const xmlChar *, const xmlChar *) {}

// Reference counts live in the nodes' _private field (every libxml2 node, attribute and
// document starts with it).
uintptr_t RefCount(const void *n) { return reinterpret_cast<uintptr_t>(static_cast<const xmlNode *>(n)->_private); }
// The count is stored as the pointer value itself, so a null _private means no references and
// Referenced can simply test the pointer.
void SetRefCount(void *n, uintptr_t c) { static_cast<xmlNode *>(n)->_private = reinterpret_cast<void *>(c); }

// The kinds of child node that navigation and output show. Others, such as a DTD, are passed over,
// so callers must not take n->next or n->children as visible without this test.
bool IsModelled(const xmlNode *n) {
  switch (n->type) {
  case XML_ELEMENT_NODE:
  case XML_TEXT_NODE:
  case XML_CDATA_SECTION_NODE:
  case XML_PI_NODE:
  case XML_COMMENT_NODE:
    return true;
  default:
    return false;
  }
}

// The next node in document order below `top` (top itself excluded when coming back up);
// `descend` false skips n's children. Declarations and entity references are not entered.
xmlNodePtr NextInTree(xmlNodePtr n, xmlNodePtr top, bool descend = true) {
  // The children of an entity reference belong to the entity's declaration, so climbing back from
  // them would not lead to `top`. Attributes are not met on this walk either: they hang from
  // `properties`, and callers that need them go through that list themselves.
  if (descend && n->children && n->type != XML_ENTITY_REF_NODE && n->type != XML_DTD_NODE &&
      n->type != XML_ATTRIBUTE_NODE)
    return n->children;
  // For the tree a(b(c), d) with top = a, the walk from c finds no sibling, climbs to b, and goes
  // on with d. From d it climbs to a, which is top, and ends.
  while (n != top) {
    if (n->next) return n->next;
    n = n->parent;
  }
  return nullptr;
}

bool IsXmlBlank(xmlChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBlankText(const xmlChar *s) {
  if (!s) return true;
  for (; *s; ++s)
    if (!IsXmlBlank(*s)) return false;
  return true;
}

std::string QualifiedName(const xmlNode *n) {
  std::string name = n->name ? C(n->name) : "";
  if (n->ns && n->ns->prefix) return std::string(C(n->ns->prefix)) + ":" + name;
  return name;
}

std::string QualifiedName(const xmlAttr *a) {
  std::string name = a->name ? C(a->name) : "";
  if (a->ns && a->ns->prefix) return std::string(C(a->ns->prefix)) + ":" + name;
  return name;
}

std::string AttributeValue(const xmlAttr *a) {
  std::string v;
  // libxml2 keeps an attribute's value as a list of child nodes, so the value is the joined
  // content of that list.
  for (const xmlNode *c = a->children; c; c = c->next)
    if (c->content) v += C(c->content);
  return v;
}

bool HasContent(const xmlNode *element) {
  for (const xmlNode *c = element->children; c; c = c->next) {
    // An empty text node does not count, so an element that holds nothing else is written as an
    // empty tag. AppendNodeStart and AppendXml must both ask this function, or a "/>" could be
    // followed by an end tag.
    if (c->type == XML_TEXT_NODE && (!c->content || !*c->content)) continue;
    if (IsModelled(c)) return true;
  }
  return false;
}

void AppendEscaped(std::string &out, const xmlChar *s, bool attribute) {
  if (!s) return;
  for (; *s; ++s) {
    switch (*s) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    // A parser turns a literal carriage return into a line feed; only the character reference
    // survives being read back.
    case '\r': out += "&#13;"; break;
    case '"':
      if (attribute) out += "&quot;";
      else out += '"';
      break;
    case '\t':
      // Parsers normalise a literal tab or line feed in an attribute value to a space, so both are
      // written as references there. In text they are kept as they are.
      if (attribute) out += "&#9;";
      else out += '\t';
      break;
    case '\n':
      if (attribute) out += "&#10;";
      else out += '\n';
      break;
    default: out += static_cast<char>(*s);
    }
  }
}

// The pseudo-attributes of an XML declaration: version, then optionally encoding and
// standalone ("yes" or "no"), each as name = 'value' or "value".
struct Declaration {
  std::string version, encoding, standalone;
};

// The whole of `data` must match, and *decl is written only on success. For instance,
// version='1.0' standalone='yes' passes, while the same two in the opposite order fail because the
// version must come first.
bool ParseDeclaration(std::string_view data, Declaration *decl) {
  size_t i = 0;
  auto skipBlanks = [&] {
    size_t start = i;
    while (i < data.size() && IsXmlBlank(static_cast<xmlChar>(data[i]))) ++i;
    return i > start;
  };
  auto pseudo = [&](std::string_view name, std::string *value) {
    // Every failure puts i back to this position, so an absent encoding leaves the text untouched
    // for the attempt at standalone.
    size_t save = i;
    if (data.substr(i, name.size()) != name) return false;
    i += name.size();
    skipBlanks();
    if (i >= data.size() || data[i] != '=') return (i = save, false);
    ++i;
    skipBlanks();
    if (i >= data.size() || (data[i] != '\'' && data[i] != '"')) return (i = save, false);
    char q = data[i++];
    size_t end = data.find(q, i);
    if (end == std::string_view::npos) return (i = save, false);
    *value = std::string(data.substr(i, end - i));
    i = end + 1;
    return true;
  };
  Declaration d;
  skipBlanks();
  if (!pseudo("version", &d.version)) return false;
  // "1.0" and "1.10" pass; "1." is too short and "2.0" has the wrong start.
  if (d.version.size() < 3 || d.version.compare(0, 2, "1.") != 0) return false;
  for (size_t k = 2; k < d.version.size(); ++k)
    if (d.version[k] < '0' || d.version[k] > '9') return false;
  // The next name is tried only after white space. In version="1.0"encoding="x" nothing more is
  // taken, i stops before the end and the final length check refuses the data.
  bool blank = skipBlanks();
  if (blank && pseudo("encoding", &d.encoding)) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (d.encoding.empty() || !letter(d.encoding[0])) return false;
    for (char c : d.encoding)
      if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') return false;
    blank = skipBlanks();
  }
  if (blank && pseudo("standalone", &d.standalone)) {
    if (d.standalone != "yes" && d.standalone != "no") return false;
    skipBlanks();
  }
  if (i != data.size()) return false;
  if (decl) *decl = d;
  return true;
}

bool IsDeclaration(const xmlNode *n) {
  return n->type == XML_PI_NODE && n->name && std::strcmp(C(n->name), "xml") == 0;
}

// Writes a start tag, or the whole of a node that has no children. The end tag is left to
// AppendXml, which knows when the last child is done.
void AppendNodeStart(std::string &out, const xmlNode *n) {
  switch (n->type) {
  case XML_ELEMENT_NODE: {
    out += '<';
    out += QualifiedName(n);
    // libxml2 keeps namespace declarations apart from the attributes, in nsDef. Without this loop
    // the prefixes in the output would be undeclared.
    for (const xmlNs *ns = n->nsDef; ns; ns = ns->next) {
      out += " xmlns";
      if (ns->prefix) {
        out += ':';
        out += C(ns->prefix);
      }
      out += "=\"";
      AppendEscaped(out, ns->href, true);
      out += '"';
    }
    for (const xmlAttr *a = n->properties; a; a = a->next) {
      out += ' ';
      out += QualifiedName(a);
      out += "=\"";
      std::string v = AttributeValue(a);
      AppendEscaped(out, X(v), true);
      out += '"';
    }
    out += HasContent(n) ? ">" : "/>";
    break;
  }
  case XML_TEXT_NODE:
  case XML_CDATA_SECTION_NODE:
    // A CDATA section is written as ordinary escaped text, which reads back with the same
    // characters.
    AppendEscaped(out, n->content, false);
    break;
  case XML_COMMENT_NODE:
    out += "<!--";
    if (n->content) out += C(n->content);
    out += "-->";
    break;
  case XML_PI_NODE: {
    Declaration d;
    std::string data = n->content ? C(n->content) : "";
    // The encoding is left out because the result is handed over as UTF-16 text: version="1.0"
    // encoding="UTF-8" is written as version="1.0" alone. A node named xml whose data does not
    // parse is written as it stands.
    if (IsDeclaration(n) && ParseDeclaration(data, &d)) {
      out += "<?xml version=\"" + d.version + "\"";
      if (!d.standalone.empty()) out += " standalone=\"" + d.standalone + "\"";
      out += "?>";
    } else {
      out += "<?";
      out += C(n->name);
      if (!data.empty()) out += " " + data;
      out += "?>";
    }
    break;
  }
  default:
    break;
  }
}

// Writes the node and everything below it, without recursion.
void AppendXml(std::string &out, xmlNodePtr top) {
  if (top->type == XML_ATTRIBUTE_NODE) {
    const xmlAttr *a = reinterpret_cast<const xmlAttr *>(top);
    out += QualifiedName(a) + "=\"";
    std::string v = AttributeValue(a);
    AppendEscaped(out, X(v), true);
    out += '"';
    return;
  }
  if (top->type == XML_DOCUMENT_NODE) {
    for (xmlNodePtr c = top->children; c; c = c->next) {
      // The call below goes only one level deep, since a child of a document is never a document
      // itself.
      if (!IsModelled(c)) continue;
      AppendXml(out, c);
      out += "\r\n";
    }
    return;
  }
  if (!IsModelled(top)) return;
  xmlNodePtr n = top;
  while (n) {
    if (IsModelled(n)) AppendNodeStart(out, n);
    // Only an element with content is entered, and each one entered gets its end tag in the climb
    // below. For <a><b/>x</a> the loop writes <a>, <b/> and x, climbs from x to a, writes </a> and
    // stops at top.
    bool descend = n->type == XML_ELEMENT_NODE && HasContent(n);
    if (descend) {
      n = n->children;
      continue;
    }
    while (n != top && !n->next) {
      n = n->parent;
      out += "</" + QualifiedName(n) + ">";
    }
    if (n == top) break;
    n = n->next;
  }
}

void AppendText(std::string &out, xmlNodePtr top) {
  switch (top->type) {
  case XML_ATTRIBUTE_NODE:
    out += AttributeValue(reinterpret_cast<xmlAttr *>(top));
    return;
  case XML_TEXT_NODE:
  case XML_CDATA_SECTION_NODE:
  case XML_COMMENT_NODE:
  case XML_PI_NODE:
    // A comment or processing instruction gives its own data when asked directly, but adds nothing
    // to the text of an element around it, as the loop below takes text and CDATA only.
    if (top->content) out += C(top->content);
    return;
  default:
    break;
  }
  for (xmlNodePtr n = top->children ? NextInTree(top, top) : nullptr; n; n = NextInTree(n, top))
    if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content) out += C(n->content);
}

bool ValidText(std::u16string_view text) {
  return IsXmlText(text) && Utf16ToUtf8(text).size() <= kMaxTextBytes;
}

bool ValidComment(std::u16string_view text) {
  // XML forbids "--" inside a comment, and a final "-" would run into the closing "-->" as "--->".
  return ValidText(text) && text.find(u"--") == std::u16string_view::npos && (text.empty() || text.back() != u'-');
}

bool ValidPiData(std::u16string_view target, std::u16string_view data) {
  if (!ValidText(data)) return false;
  if (target == u"xml") return ParseDeclaration(Utf16ToUtf8(data), nullptr);
  // A "?>" in the data would end the instruction early and turn the rest into document text.
  return data.find(u"?>") == std::u16string_view::npos;
}

bool ValidPiTarget(std::u16string_view target) {
  if (target == u"xml") return true;
  if (!IsXmlNcName(target)) return false;
  // XML reserves the name in any mix of cases. Setting bit 0x20 lowers an ASCII letter, 'X' 0x58
  // becoming 'x' 0x78, so "XML" and "Xml" are refused, while "xml-stylesheet" passes by its
  // length.
  return !(target.size() == 3 && (target[0] | 0x20) == u'x' && (target[1] | 0x20) == u'm' && (target[2] | 0x20) == u'l');
}

// Links n as the last child of parent (libxml2's own functions would merge adjacent text
// nodes and free one of them, which would leave a reference dangling).
void LinkLast(xmlNodePtr parent, xmlNodePtr n) {
  // The old links of n are overwritten without a look, so n must already be out of any tree or
  // list.
  n->parent = parent;
  n->next = nullptr;
  n->prev = parent->last;
  if (parent->last) parent->last->next = n;
  else parent->children = n;
  parent->last = n;
}

// The parent's `last` needs no change because n always ends up in front of ref. As in LinkLast, n
// must have been taken out of its former place.
void LinkBefore(xmlNodePtr ref, xmlNodePtr n) {
  n->parent = ref->parent;
  n->next = ref;
  n->prev = ref->prev;
  if (ref->prev) ref->prev->next = n;
  else if (ref->parent) ref->parent->children = n;
  ref->prev = n;
}

// Frees n with everything below it and ignores reference counts. It is used only while a parsed
// tree is being tidied, before any XmlNode can refer into it.
void UnlinkAndFree(xmlNodePtr n) {
  xmlUnlinkNode(n);
  xmlFreeNode(n);
}

// Entity references of the document's own DTD become copies of the entities' content,
// repeatedly (entities may refer to others) and within the expansion budget. External and
// undeclared entities read as nothing.
bool ExpandEntities(xmlDocPtr doc) {
  size_t used = 0;
  for (int pass = 0;; ++pass) {
    // The references are gathered first and replaced afterwards, because replacing them during the
    // walk would free the node the walk stands on.
    std::vector<xmlNodePtr> refs;
    xmlNodePtr top = reinterpret_cast<xmlNodePtr>(doc);
    for (xmlNodePtr n = NextInTree(top, top); n; n = NextInTree(n, top)) {
      if (n->type == XML_ENTITY_REF_NODE) refs.push_back(n);
      if (n->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr a = n->properties; a; a = a->next)
          for (xmlNodePtr c = a->children; c; c = c->next)
            if (c->type == XML_ENTITY_REF_NODE) refs.push_back(c);
    }
    if (refs.empty()) return true;
    // Passes 0 to 31 may expand; references still left after them refuse the document. This also
    // ends the loop for an entity that leads back to itself.
    if (pass >= kMaxEntityDepth) return false;
    for (xmlNodePtr ref : refs) {
      xmlEntityPtr ent = xmlGetDocEntity(doc, ref->name);
      xmlNodePtr list = nullptr;
      if (ent && ent->etype == XML_INTERNAL_GENERAL_ENTITY) {
        // The content is copied, as the same entity may be referred to many times. Nested
        // references come along as nodes and are found by the next pass.
        if (ent->children) list = xmlDocCopyNodeList(doc, ent->children);
        else if (ent->content) list = xmlStringGetNodeList(doc, ent->content);
      }
      while (list) {
        xmlNodePtr next = list->next;
        for (xmlNodePtr c = list; c; c = NextInTree(c, list)) {
          // An entity with the text "abc" costs 1 + 3 = 4 each time it is used. `used` runs on
          // across all passes, so short entities that multiply each other reach the limit too.
          used += 1 + (c->content ? std::strlen(C(c->content)) : 0);
          if (c->type == XML_ELEMENT_NODE)
            for (xmlAttrPtr a = c->properties; a; a = a->next) used += 1 + AttributeValue(a).size();
        }
        // Tested before the copy is linked, so the rest of the list is still separate and has to
        // be freed here. Copies linked earlier belong to the document and go with it.
        if (used > kMaxEntityExpansion) {
          xmlFreeNodeList(list);
          return false;
        }
        // The copy is cut out of its list first: LinkBefore overwrites its links, and the
        // following node must not keep pointing back to it.
        list->next = nullptr;
        if (next) next->prev = nullptr;
        LinkBefore(ref, list);
        list = next;
      }
      UnlinkAndFree(ref);
    }
  }
}

void MergeAdjacentText(xmlNodePtr first) {
  for (xmlNodePtr n = first; n; n = n->next) {
    // A loop rather than a single test, since after one merge the next neighbour may be text as
    // well. xmlNodeAddContent copies the content, so the neighbour can then be freed.
    while (n->type == XML_TEXT_NODE && n->next && n->next->type == XML_TEXT_NODE) {
      xmlNodeAddContent(n, n->next->content);
      UnlinkAndFree(n->next);
    }
  }
}

// Tidies a freshly parsed tree: entities expanded, the DTD dropped, adjacent texts merged,
// white-space-only text dropped, the XML declaration made a node. False: refused.
bool TidyParsedDocument(xmlDocPtr doc) {
  // Expansion has to come before the DTD is dropped, because the entities' declarations are stored
  // in it.
  if (!ExpandEntities(doc)) return false;
  xmlNodePtr top = reinterpret_cast<xmlNodePtr>(doc);
  for (xmlDtdPtr dtd : {doc->intSubset, doc->extSubset}) {
    if (!dtd) continue;
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(dtd));
    // The document's fields must no longer point to the DTD once it is freed, or xmlFreeDoc would
    // free it again.
    if (doc->intSubset == dtd) doc->intSubset = nullptr;
    if (doc->extSubset == dtd) doc->extSubset = nullptr;
    xmlFreeDtd(dtd);
  }
  for (xmlNodePtr c = doc->children; c;) {
    // Read before c may be freed.
    xmlNodePtr next = c->next;
    if (!IsModelled(c)) UnlinkAndFree(c);
    c = next;
  }
  for (xmlNodePtr n = NextInTree(top, top); n; n = NextInTree(n, top)) {
    if (n->type == XML_ELEMENT_NODE) {
      // Expansion splits text: x&e;y becomes three neighbouring nodes. Joining them first lets the
      // blank test below see a value as one node, and not as pieces with siblings.
      MergeAdjacentText(n->children);
      for (xmlAttrPtr a = n->properties; a; a = a->next) MergeAdjacentText(a->children);
    }
  }
  // White space between elements, comments and processing instructions is formatting and goes;
  // the text of a leaf element (its only child, the adjacent texts being merged) is a value,
  // blanks included (a tab as a delimiter).
  for (xmlNodePtr n = NextInTree(top, top); n;) {
    // In <a> <b/> </a> both blanks have a sibling and are dropped; in <a> </a> the blank is the
    // only child and stays. xml:space="preserve" on the element or an ancestor makes
    // xmlNodeGetSpacePreserve return 1, which keeps the blanks too.
    if (n->type == XML_TEXT_NODE && n->parent && n->parent->type == XML_ELEMENT_NODE && (n->prev || n->next) &&
        IsBlankText(n->content) && xmlNodeGetSpacePreserve(n->parent) != 1) {
      // The successor must be found before n is freed.
      xmlNodePtr next = NextInTree(n, top, false);
      UnlinkAndFree(n);
      n = next;
    } else {
      n = NextInTree(n, top);
    }
  }
  // libxml2 sets standalone to -1 when the document had no declaration and to -2 when it had one
  // without a standalone part, so -2 adds neither "yes" nor "no" below.
  if (doc->standalone != -1) {
    // The declaration as a node, in a form this layer writes back as it was read; a version
    // or encoding the parser let pass with a warning is not carried over.
    std::string data = "version=\"";
    const std::string version = doc->version ? C(doc->version) : "";
    // The version is tried in a small declaration of its own, so the node's data is sure to pass
    // ParseDeclaration when it is written. A version such as "2.0" is replaced by "1.0".
    data += ParseDeclaration("version='" + version + "'", nullptr) ? version : "1.0";
    data += "\"";
    if (doc->encoding && ParseDeclaration(std::string("version='1.0' encoding='") + C(doc->encoding) + "'", nullptr))
      data += std::string(" encoding=\"") + C(doc->encoding) + "\"";
    if (doc->standalone == 1) data += " standalone=\"yes\"";
    if (doc->standalone == 0) data += " standalone=\"no\"";
    xmlNodePtr pi = xmlNewDocPI(doc, BAD_CAST "xml", X(data));
    if (!pi) return false;
    // The declaration has to stand in front of comments and everything else at the top level.
    if (doc->children) LinkBefore(doc->children, pi);
    else LinkLast(top, pi);
  }
  return true;
}

bool IsAncestorOrSelf(const xmlNode *candidate, const xmlNode *n) {
  for (; n; n = n->parent)
    if (n == candidate) return true;
  return false;
}

// The kinds that may be inserted or cloned. Attributes and CDATA sections are not among them; the
// parser is told to deliver CDATA as plain text nodes.
bool IsChildKind(xmlElementType t) {
  return t == XML_ELEMENT_NODE || t == XML_TEXT_NODE || t == XML_COMMENT_NODE || t == XML_PI_NODE;
}

} // namespace

namespace xmldom_detail {

struct DocState {
  xmlDocPtr doc = nullptr;
  // Roots of the subtrees that belong to this document but hang in no tree (created,
  // removed or cloned nodes); each is freed when nothing refers into it any more.
  std::unordered_set<xmlNodePtr> detached;

  DocState() = default;
  DocState(const DocState &) = delete;
  DocState &operator=(const DocState &) = delete;
  ~DocState() {
    // Detached subtrees go before the document, because xmlFreeNode still looks at the document a
    // node belongs to.
    for (xmlNodePtr n : detached) xmlFreeNode(n);
    if (doc) xmlFreeDoc(doc);
  }

  // `self` must be the shared pointer that owns this object: the handle stores it to keep the
  // document alive.
  XmlNode Ref(const std::shared_ptr<DocState> &self, void *n) { return n ? XmlNode(self, n) : XmlNode(); }

  // Adopts a node that was just made (null: none was): detached, with no references but the
  // one returned.
  XmlNode Adopt(const std::shared_ptr<DocState> &self, xmlNodePtr n) {
    if (!n) return {};
    // Counts have to start from zero on every node and attribute of the new subtree; a leftover
    // value would keep it from being freed with its last handle.
    for (xmlNodePtr c = n; c; c = NextInTree(c, n)) {
      c->_private = nullptr;
      if (c->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr a = c->properties; a; a = a->next) a->_private = nullptr;
    }
    detached.insert(n);
    return XmlNode(self, n);
  }

  // Takes a node out of its place (keeping what it needs of its namespaces) and records it
  // as detached.
  void Detach(xmlNodePtr n) {
    xmlUnlinkNode(n);
    // Elements below n may use namespaces declared on its former ancestors. Reconciling declares
    // those on n itself, so the subtree does not depend on nodes that may be changed or freed.
    if (n->type == XML_ELEMENT_NODE) xmlReconciliateNs(doc, n);
    detached.insert(n);
  }

  // Makes n free to be linked somewhere else.
  void Loosen(xmlNodePtr n) {
    // A node without a parent is a detached root and leaves the set, or it would be freed
    // separately while also hanging in a tree. The caller must link n at once, since until then
    // nothing records it.
    if (n->parent) xmlUnlinkNode(n);
    else detached.erase(n);
  }

  bool Referenced(xmlNodePtr top) const {
    // The whole subtree is searched, attributes included, because a handle to an attribute or a
    // deep descendant must keep the root alive as well.
    for (xmlNodePtr n = top; n; n = NextInTree(n, top)) {
      if (n->_private) return true;
      if (n->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr a = n->properties; a; a = a->next)
          if (a->_private) return true;
    }
    return false;
  }

  void LastReferenceGone(xmlNodePtr n) {
    // The common case of a document with no detached nodes ends here, without a climb to the root.
    if (detached.empty()) return;
    xmlNodePtr top = n;
    while (top->parent) top = top->parent;
    auto it = detached.find(top);
    // A node in the document's own tree climbs to the document, which is not in the set, and
    // nothing is freed. If a is detached and handles to a and its child b exist, dropping a's
    // handle keeps both; dropping b's afterwards frees the subtree.
    if (it == detached.end() || Referenced(top)) return;
    detached.erase(it);
    xmlFreeNode(top);
  }
};

struct Holder {
  std::shared_ptr<DocState> current;
  std::u16string loadError; // why the last load failed, when known
};

} // namespace xmldom_detail

using xmldom_detail::DocState;

namespace {

xmlNodePtr N(void *p) { return static_cast<xmlNodePtr>(p); }

// Returns null on any failure. `reason` is filled in only when the attribute bound is exceeded;
// other failures leave it as it was.
std::shared_ptr<DocState> Parse(std::string_view bytes, bool fromText, std::u16string &reason) {
  EnsureInitialised();
  // xmlCtxtReadMemory takes the length as an int, so a longer input could not be passed on
  // correctly.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  // Before libxml2 compares the attributes of an element with each other.
  if (!XmlAttributeLimit().Feed(bytes.data(), bytes.size())) {
    reason = Utf8ToUtf16(XmlAttributeLimit::kMessage);
    return nullptr;
  }
  QuietGenericErrors quiet;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return nullptr;
  // Nothing outside the given bytes is read: no external entity, no external DTD subset.
  ctxt->sax->resolveEntity = RefuseEntity;
  ctxt->sax->externalSubset = IgnoreExternalSubset;
  ctxt->sax->serror = IgnoreStructuredError;
  // XML_PARSE_NOENT is left out on purpose of the scheme here: references stay nodes and
  // ExpandEntities can count what they cost. XML_PARSE_NOCDATA turns CDATA sections into text, and
  // without XML_PARSE_HUGE libxml2's own size limits stay in force.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_NODICT;
  // Text has already been converted to UTF-8, so an encoding named in its declaration, such as
  // UTF-16, no longer describes the bytes and must be ignored.
  if (fromText) options |= XML_PARSE_IGNORE_ENC;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                    fromText ? "UTF-8" : nullptr, options);
  xmlFreeParserCtxt(ctxt);
  if (!doc) return nullptr;
  auto state = std::make_shared<DocState>();
  // From here on the state owns the tree, so the refusal below frees it just by returning.
  state->doc = doc;
  if (!TidyParsedDocument(doc) || !xmlDocGetRootElement(doc)) return nullptr;
  return state;
}

} // namespace

std::u16string XmlStatusMessage(XmlStatus status) {
  switch (status) {
  case XmlStatus::Ok: return u"The operation completed successfully.";
  case XmlStatus::NullNode: return u"A node argument is missing.";
  case XmlStatus::InvalidName: return u"The name is not a valid XML name.";
  case XmlStatus::InvalidText: return u"The text holds a character that XML does not allow, or is too long.";
  case XmlStatus::HierarchyRequest: return u"The node cannot be inserted at this position.";
  case XmlStatus::WrongDocument: return u"The node belongs to another document.";
  case XmlStatus::NotAChild: return u"The node is not a child of this node.";
  case XmlStatus::NotSupported: return u"The operation is not supported for this kind of node.";
  case XmlStatus::OutOfMemory: return u"Not enough memory is available to complete this operation.";
  }
  return u"Unknown error.";
}

std::u16string XmlEscapeAttributeValue(std::u16string_view value) {
  std::string out;
  AppendEscaped(out, X(Utf16ToUtf8(value)), true);
  // For example, a"b<c becomes a&quot;b&lt;c. The surrounding quotes are not added.
  return Utf8ToUtf16(out);
}

bool IsXmlNcName(std::u16string_view name) {
  // The text check also refuses U+0000. The validator below reads a zero-terminated string and
  // would otherwise judge only the part in front of it.
  if (name.empty() || !IsXmlText(name)) return false;
  std::string utf8 = Utf16ToUtf8(name);
  if (utf8.size() > kMaxNameBytes) return false;
  EnsureInitialised();
  // An NCName holds no colon, so names with a prefix are refused.
  return xmlValidateNCName(X(utf8), 0) == 0;
}

bool IsXmlText(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // A high surrogate must be followed at once by a low one, and the pair is then skipped
    // together: D83D DE00 passes, while either half alone is refused.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
      continue;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
  }
  return true;
}

// ---- XmlNode ----

XmlNode::XmlNode(std::shared_ptr<DocState> doc, void *node) noexcept : m_doc(std::move(doc)), m_node(node) {
  if (m_node) SetRefCount(m_node, RefCount(m_node) + 1);
}

XmlNode::XmlNode(const XmlNode &other) noexcept : m_doc(other.m_doc), m_node(other.m_node) {
  if (m_node) SetRefCount(m_node, RefCount(m_node) + 1);
}

XmlNode::XmlNode(XmlNode &&other) noexcept : m_doc(std::move(other.m_doc)), m_node(other.m_node) {
  // The reference passes over without a change of the count; clearing the source keeps its
  // destructor from giving it back.
  other.m_node = nullptr;
}

XmlNode &XmlNode::operator=(const XmlNode &other) noexcept {
  if (this != &other) {
    // The copy takes its own reference before the move gives up the old one.
    XmlNode copy(other);
    *this = std::move(copy);
  }
  return *this;
}

XmlNode &XmlNode::operator=(XmlNode &&other) noexcept {
  if (this != &other) {
    Release();
    m_doc = std::move(other.m_doc);
    m_node = other.m_node;
    other.m_node = nullptr;
  }
  return *this;
}

XmlNode::~XmlNode() { Release(); }

void XmlNode::Release() noexcept {
  if (m_node) {
    uintptr_t c = RefCount(m_node) - 1;
    SetRefCount(m_node, c);
    // The last reference may free the node, so m_node is not read through after this. m_doc is
    // reset last because the call needs the DocState, which that reset may destroy.
    if (c == 0) m_doc->LastReferenceGone(N(m_node));
    m_node = nullptr;
  }
  m_doc.reset();
}

XmlNodeType XmlNode::Type() const {
  if (!m_node) return XmlNodeType::Null;
  switch (N(m_node)->type) {
  case XML_ELEMENT_NODE: return XmlNodeType::Element;
  case XML_ATTRIBUTE_NODE: return XmlNodeType::Attribute;
  case XML_TEXT_NODE:
  case XML_CDATA_SECTION_NODE: return XmlNodeType::Text;
  case XML_PI_NODE: return XmlNodeType::ProcessingInstruction;
  case XML_COMMENT_NODE: return XmlNodeType::Comment;
  case XML_DOCUMENT_NODE: return XmlNodeType::Document;
  default: return XmlNodeType::Null;
  }
}

std::u16string XmlNode::Name() const {
  if (!m_node) return {};
  xmlNodePtr n = N(m_node);
  switch (n->type) {
  case XML_ELEMENT_NODE: return Utf8ToUtf16(QualifiedName(n));
  case XML_ATTRIBUTE_NODE: return Utf8ToUtf16(QualifiedName(reinterpret_cast<xmlAttrPtr>(n)));
  case XML_TEXT_NODE:
  case XML_CDATA_SECTION_NODE: return u"#text";
  case XML_COMMENT_NODE: return u"#comment";
  case XML_DOCUMENT_NODE: return u"#document";
  case XML_PI_NODE: return Utf8ToUtf16(n->name ? C(n->name) : "");
  default: return {};
  }
}

std::u16string XmlNode::Value() const {
  if (!m_node) return {};
  xmlNodePtr n = N(m_node);
  // Elements and documents have no value of their own; Text() collects what lies below them.
  if (n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE) return {};
  std::string out;
  AppendText(out, n);
  return Utf8ToUtf16(out);
}

XmlStatus XmlNode::SetValue(std::u16string_view value) const {
  if (!m_node) return XmlStatus::NullNode;
  xmlNodePtr n = N(m_node);
  std::string utf8 = Utf16ToUtf8(value);
  switch (n->type) {
  case XML_TEXT_NODE:
  case XML_CDATA_SECTION_NODE:
    if (!ValidText(value)) return XmlStatus::InvalidText;
    break;
  case XML_COMMENT_NODE:
    if (!ValidComment(value)) return XmlStatus::InvalidText;
    break;
  case XML_PI_NODE:
    if (!ValidPiData(Name(), value)) return XmlStatus::InvalidText;
    break;
  case XML_ATTRIBUTE_NODE: {
    if (!ValidText(value)) return XmlStatus::InvalidText;
    xmlAttrPtr a = reinterpret_cast<xmlAttrPtr>(n);
    // The value is set through the owning element, so an attribute without one cannot be changed.
    if (!a->parent) return XmlStatus::NotSupported;
    // libxml2 finds the attribute by name and namespace and replaces only its children, so handles
    // to the attribute stay valid.
    return xmlSetNsProp(a->parent, a->ns, a->name, X(utf8)) ? XmlStatus::Ok : XmlStatus::OutOfMemory;
  }
  default:
    return XmlStatus::NotSupported;
  }
  // For the kinds that reach this line the content is stored literally: a&b stays a&b and is
  // escaped only on output.
  xmlNodeSetContent(n, X(utf8));
  return XmlStatus::Ok;
}

std::u16string XmlNode::Text() const {
  if (!m_node) return {};
  std::string out;
  AppendText(out, N(m_node));
  return Utf8ToUtf16(out);
}

std::u16string XmlNode::Xml() const {
  if (!m_node) return {};
  std::string out;
  AppendXml(out, N(m_node));
  return Utf8ToUtf16(out);
}

XmlNode XmlNode::Parent() const {
  // The parent of a top-level node is the document node; a detached root has none and gives a null
  // node.
  if (!m_node || N(m_node)->type == XML_ATTRIBUTE_NODE) return {};
  return m_doc->Ref(m_doc, N(m_node)->parent);
}

XmlNode XmlNode::FirstChild() const {
  if (!m_node) return {};
  xmlNodePtr n = N(m_node);
  if (n->type != XML_ELEMENT_NODE && n->type != XML_DOCUMENT_NODE) return {};
  xmlNodePtr c = n->children;
  while (c && !IsModelled(c)) c = c->next;
  return m_doc->Ref(m_doc, c);
}

XmlNode XmlNode::LastChild() const {
  if (!m_node) return {};
  xmlNodePtr n = N(m_node);
  if (n->type != XML_ELEMENT_NODE && n->type != XML_DOCUMENT_NODE) return {};
  xmlNodePtr c = n->last;
  while (c && !IsModelled(c)) c = c->prev;
  return m_doc->Ref(m_doc, c);
}

XmlNode XmlNode::NextSibling() const {
  // Attributes are linked to each other through the same `next` field, so without this test the
  // neighbour would be another attribute.
  if (!m_node || N(m_node)->type == XML_ATTRIBUTE_NODE || N(m_node)->type == XML_DOCUMENT_NODE) return {};
  xmlNodePtr c = N(m_node)->next;
  while (c && !IsModelled(c)) c = c->next;
  return m_doc->Ref(m_doc, c);
}

XmlNode XmlNode::PreviousSibling() const {
  if (!m_node || N(m_node)->type == XML_ATTRIBUTE_NODE || N(m_node)->type == XML_DOCUMENT_NODE) return {};
  xmlNodePtr c = N(m_node)->prev;
  while (c && !IsModelled(c)) c = c->prev;
  return m_doc->Ref(m_doc, c);
}

bool XmlNode::HasChildNodes() const { return !FirstChild().IsNull(); }

namespace {

// Whether `child` may become a child of `parent` (both of one document). `replacing` is the
// child it would take the place of, if any.
XmlStatus CheckPlacement(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr replacing) {
  if (parent->type != XML_ELEMENT_NODE && parent->type != XML_DOCUMENT_NODE) return XmlStatus::HierarchyRequest;
  if (!IsChildKind(child->type)) return XmlStatus::HierarchyRequest;
  // Putting a node below itself would close the tree into a ring, and the walks up and down would
  // not end.
  if (IsAncestorOrSelf(child, parent)) return XmlStatus::HierarchyRequest;
  if (parent->type == XML_ELEMENT_NODE) return IsDeclaration(child) ? XmlStatus::HierarchyRequest : XmlStatus::Ok;
  // The document: no text, one root element, the declaration only in front of everything.
  if (child->type == XML_TEXT_NODE) return XmlStatus::HierarchyRequest;
  if (child->type == XML_ELEMENT_NODE) {
    for (xmlNodePtr c = parent->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE && c != child && c != replacing) return XmlStatus::HierarchyRequest;
  }
  if (IsDeclaration(child)) {
    xmlNodePtr first = parent->children;
    // Appending a declaration works only while the document is empty; otherwise it has to replace
    // the first child.
    bool placedFirst = !first || (replacing && replacing == first);
    if (!placedFirst) return XmlStatus::HierarchyRequest;
  }
  return XmlStatus::Ok;
}

} // namespace

XmlStatus XmlNode::AppendChild(const XmlNode &child) const {
  if (!m_node || !child.m_node) return XmlStatus::NullNode;
  // The states are compared, not the XmlDocument objects, so a node obtained before a reload
  // counts as foreign to the newly loaded document.
  if (child.m_doc != m_doc) return XmlStatus::WrongDocument;
  xmlNodePtr parent = N(m_node), c = N(child.m_node);
  if (c->parent == parent && parent->last == c) return XmlStatus::Ok;
  // All checks come before Loosen, so a refused call leaves both the tree and the child's old
  // place as they were.
  if (XmlStatus s = CheckPlacement(parent, c, nullptr); s != XmlStatus::Ok) return s;
  m_doc->Loosen(c);
  LinkLast(parent, c);
  // The child may rely on namespace declarations of its former ancestors, which have to be matched
  // or declared again in the new place.
  if (c->type == XML_ELEMENT_NODE) xmlReconciliateNs(m_doc->doc, c);
  return XmlStatus::Ok;
}

XmlStatus XmlNode::ReplaceChild(const XmlNode &newChild, const XmlNode &oldChild) const {
  if (!m_node || !newChild.m_node || !oldChild.m_node) return XmlStatus::NullNode;
  if (newChild.m_doc != m_doc || oldChild.m_doc != m_doc) return XmlStatus::WrongDocument;
  xmlNodePtr parent = N(m_node), nc = N(newChild.m_node), oc = N(oldChild.m_node);
  // An attribute's parent is its element too, so the kind has to be tested as well.
  if (oc->parent != parent || oc->type == XML_ATTRIBUTE_NODE) return XmlStatus::NotAChild;
  if (nc == oc) return XmlStatus::Ok;
  if (XmlStatus s = CheckPlacement(parent, nc, oc); s != XmlStatus::Ok) return s;
  m_doc->Loosen(nc);
  // The old child marks the position, so the new one is linked in front of it before the old one
  // is taken out. The new child may even come from below the old one, as Loosen has already
  // removed it from there.
  LinkBefore(oc, nc);
  if (nc->type == XML_ELEMENT_NODE) xmlReconciliateNs(m_doc->doc, nc);
  m_doc->Detach(oc);
  return XmlStatus::Ok;
}

XmlStatus XmlNode::RemoveChild(const XmlNode &child) const {
  if (!m_node || !child.m_node) return XmlStatus::NullNode;
  if (child.m_doc != m_doc) return XmlStatus::WrongDocument;
  xmlNodePtr c = N(child.m_node);
  if (c->parent != N(m_node) || c->type == XML_ATTRIBUTE_NODE) return XmlStatus::NotAChild;
  // The caller's handle keeps the removed subtree alive; it is freed when the last handle into it
  // goes, unless it is inserted again first.
  m_doc->Detach(c);
  return XmlStatus::Ok;
}

XmlNode XmlNode::CloneNode(bool deep) const {
  if (!m_node) return {};
  xmlNodePtr n = N(m_node);
  if (!IsChildKind(n->type)) return {};
  // For xmlDocCopyNode, 1 copies everything below the node and 2 only the node with its attributes
  // and namespaces. The copy hangs in no tree until it is inserted.
  return m_doc->Adopt(m_doc, xmlDocCopyNode(n, m_doc->doc, deep ? 1 : 2));
}

XmlNode XmlNode::ChildElement(std::u16string_view name, int index) const {
  if (!m_node || index < 0) return {};
  xmlNodePtr n = N(m_node);
  if (n->type != XML_ELEMENT_NODE && n->type != XML_DOCUMENT_NODE) return {};
  std::string wanted = Utf16ToUtf8(name);
  for (xmlNodePtr c = n->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || QualifiedName(c) != wanted) continue;
    // Only matching elements use up the index: among the children b, c, b, the name "b" with index
    // 1 gives the third child.
    if (index-- == 0) return XmlNode(m_doc, c);
  }
  return {};
}

int XmlNode::AttributeCount() const {
  if (!m_node || N(m_node)->type != XML_ELEMENT_NODE) return 0;
  int count = 0;
  // Namespace declarations count as attributes here. GetAttributeAt goes through the same two
  // lists in the same order, and the two must stay in step.
  for (xmlNsPtr ns = N(m_node)->nsDef; ns; ns = ns->next) ++count;
  for (xmlAttrPtr a = N(m_node)->properties; a; a = a->next) ++count;
  return count;
}

bool XmlNode::GetAttributeAt(int index, std::u16string *name, std::u16string *value) const {
  if (!m_node || N(m_node)->type != XML_ELEMENT_NODE || index < 0) return false;
  for (xmlNsPtr ns = N(m_node)->nsDef; ns; ns = ns->next) {
    // For <a xmlns="u" x="1">, index 0 gives xmlns and index 1 passes this loop, falls to 0 and
    // gives x in the next one.
    if (index-- != 0) continue;
    std::string qn = ns->prefix ? std::string("xmlns:") + C(ns->prefix) : "xmlns";
    if (name) *name = Utf8ToUtf16(qn);
    if (value) *value = Utf8ToUtf16(ns->href ? C(ns->href) : "");
    return true;
  }
  for (xmlAttrPtr a = N(m_node)->properties; a; a = a->next) {
    if (index-- != 0) continue;
    if (name) *name = Utf8ToUtf16(QualifiedName(a));
    if (value) *value = Utf8ToUtf16(AttributeValue(a));
    return true;
  }
  return false;
}

XmlNode XmlNode::Attribute(std::u16string_view name) const {
  if (!m_node || N(m_node)->type != XML_ELEMENT_NODE) return {};
  std::string wanted = Utf16ToUtf8(name);
  // Namespace declarations are not attribute nodes in libxml2 and are not found here, although
  // GetAttribute does report them.
  for (xmlAttrPtr a = N(m_node)->properties; a; a = a->next)
    if (QualifiedName(a) == wanted) return XmlNode(m_doc, a);
  return {};
}

bool XmlNode::GetAttribute(std::u16string_view name, std::u16string *value) const {
  for (int i = 0, n = AttributeCount(); i < n; ++i) {
    std::u16string an, av;
    GetAttributeAt(i, &an, &av);
    // Names are compared with their prefix. When none matches, *value is left untouched.
    if (an != name) continue;
    if (value) *value = std::move(av);
    return true;
  }
  return false;
}

XmlStatus XmlNode::SetAttribute(std::u16string_view name, std::u16string_view value) const {
  if (!m_node) return XmlStatus::NullNode;
  if (N(m_node)->type != XML_ELEMENT_NODE) return XmlStatus::NotSupported;
  // "xmlns" would be written as a namespace declaration that the tree knows nothing about. An
  // existing attribute of the same name gets the new value instead of a second entry.
  if (!IsXmlNcName(name) || name == u"xmlns") return XmlStatus::InvalidName;
  if (!ValidText(value)) return XmlStatus::InvalidText;
  std::string n = Utf16ToUtf8(name), v = Utf16ToUtf8(value);
  return xmlSetProp(N(m_node), X(n), X(v)) ? XmlStatus::Ok : XmlStatus::OutOfMemory;
}

// An invalid expression, a reached limit and a result that is not a node set, such as count(//a),
// all give an empty list. No namespace prefixes are registered, so a name like p:item does not
// resolve and gives an empty list as well.
XmlNodeList XmlNode::SelectNodes(std::u16string_view expression) const {
  if (!m_node) return {};
  std::string expr = Utf16ToUtf8(expression);
  // libxml2 reads the expression up to the first zero byte, so one inside would silently shorten
  // it.
  if (expr.empty() || expr.size() > kMaxXPathBytes || expr.find('\0') != std::string::npos) return {};
  EnsureInitialised();
  QuietGenericErrors quiet;
  xmlXPathContextPtr ctx = xmlXPathNewContext(m_doc->doc);
  if (!ctx) return {};
  ctx->node = N(m_node);
  ctx->opLimit = kXPathOpLimit;
  ctx->error = IgnoreStructuredError;
  std::vector<XmlNode> found;
  xmlXPathObjectPtr obj = xmlXPathEval(X(expr), ctx);
  if (obj && obj->type == XPATH_NODESET && obj->nodesetval) {
    for (int i = 0; i < obj->nodesetval->nodeNr; ++i) {
      xmlNodePtr n = obj->nodesetval->nodeTab[i];
      if (!n) continue;
      switch (n->type) {
      case XML_ELEMENT_NODE:
      case XML_ATTRIBUTE_NODE:
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_PI_NODE:
      case XML_COMMENT_NODE:
      case XML_DOCUMENT_NODE:
        // The handle is made before the result object is freed below. Freeing the node set leaves
        // the tree's nodes alone.
        found.push_back(XmlNode(m_doc, n));
        break;
      default: // namespace nodes are XPath's own copies, not nodes of the tree
        break;
      }
    }
  }
  if (obj) xmlXPathFreeObject(obj);
  xmlXPathFreeContext(ctx);
  return XmlNodeList(std::move(found));
}

XmlNode XmlNode::SelectSingleNode(std::u16string_view expression) const { return SelectNodes(expression).Item(0); }

XmlNode XmlNode::CreateElement(std::u16string_view name) const {
  // The node serves only to name the document; the new element is not linked below it and goes
  // with its last handle unless it is inserted.
  if (!m_node || !IsXmlNcName(name)) return {};
  return m_doc->Adopt(m_doc, xmlNewDocNode(m_doc->doc, nullptr, X(Utf16ToUtf8(name)), nullptr));
}

XmlNode XmlNode::CreateTextNode(std::u16string_view text) const {
  if (!m_node || !ValidText(text)) return {};
  return m_doc->Adopt(m_doc, xmlNewDocText(m_doc->doc, X(Utf16ToUtf8(text))));
}

XmlNode XmlNode::CreateComment(std::u16string_view text) const {
  if (!m_node || !ValidComment(text)) return {};
  return m_doc->Adopt(m_doc, xmlNewDocComment(m_doc->doc, X(Utf16ToUtf8(text))));
}

XmlNode XmlNode::CreateProcessingInstruction(std::u16string_view target, std::u16string_view data) const {
  if (!m_node || !ValidPiTarget(target) || !ValidPiData(target, data)) return {};
  const std::string d = Utf16ToUtf8(data);
  // Empty data is passed as null, so the instruction has no content at all and is written without
  // a space after its target.
  return m_doc->Adopt(m_doc, xmlNewDocPI(m_doc->doc, X(Utf16ToUtf8(target)), d.empty() ? nullptr : X(d)));
}

// ---- XmlNodeList ----

XmlNode XmlNodeList::Item(int index) const {
  if (index < 0 || index >= Length()) return {};
  return m_nodes[static_cast<size_t>(index)];
}

XmlNode XmlNodeList::NextNode() {
  // The cursor stays at the end once it gets there, so further calls keep giving null nodes. Item
  // does not move it.
  if (m_next >= m_nodes.size()) return {};
  return m_nodes[m_next++];
}

// ---- XmlDocument ----

XmlDocument XmlDocument::Create() {
  EnsureInitialised();
  auto state = std::make_shared<DocState>();
  state->doc = xmlNewDoc(BAD_CAST "1.0");
  // Without a holder the returned object stays usable but empty: loads give false and Node() gives
  // a null node.
  if (!state->doc) return {};
  XmlDocument d;
  d.m_holder = std::make_shared<xmldom_detail::Holder>();
  d.m_holder->current = std::move(state);
  return d;
}

bool XmlDocument::Replace(std::shared_ptr<DocState> state) {
  // A failed parse arrives as null and leaves the former document in place. On success, older
  // handles still own their DocState, which is freed with the last of them.
  if (!m_holder || !state) return false;
  m_holder->current = std::move(state);
  return true;
}

bool XmlDocument::LoadBytes(std::string_view bytes) {
  if (!m_holder) return false;
  m_holder->loadError.clear();
  return Replace(Parse(bytes, false, m_holder->loadError));
}

bool XmlDocument::LoadXml(std::u16string_view text) {
  if (!m_holder) return false;
  m_holder->loadError.clear();
  return Replace(Parse(Utf16ToUtf8(text), true, m_holder->loadError));
}

std::u16string XmlDocument::LoadError() const { return m_holder ? m_holder->loadError : std::u16string(); }

bool XmlDocument::LoadFile(std::u16string_view path) {
  if (!m_holder) return false;
  m_holder->loadError.clear();
  std::u16string p(path);
  File f;
  if (!f.Open(p.c_str(), FileAccess::Read, FileDisposition::OpenExisting)) return false;
  // Only as many bytes as the file had when it was opened: a device or a pipe reads as empty.
  int64_t size = f.Size();
  // A file of exactly 2^30 bytes is still read; one byte more is refused before any memory is
  // reserved for it.
  if (size < 0 || size > kMaxFileBytes) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0 && !f.ReadExact(bytes.data(), bytes.size())) return false;
  return LoadBytes(bytes);
}

XmlNode XmlDocument::Node() const {
  if (!m_holder) return {};
  const auto &state = m_holder->current;
  return XmlNode(state, state->doc);
}

XmlNode XmlDocument::DocumentElement() const {
  if (!m_holder) return {};
  const auto &state = m_holder->current;
  // A newly created document has no root element yet, and Ref turns that null pointer into a null
  // node.
  return state->Ref(state, xmlDocGetRootElement(state->doc));
}

} // namespace platform
