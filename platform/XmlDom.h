// The XML DOM that the library's documents keep their content in: documents, nodes, elements,
// attributes, comments, processing instructions and node lists over libxml2, with our own
// text output. Texts cross this interface as UTF-16; libxml2 is never seen outside XmlDom.cpp.
//
// Node references
// ---------------
// An XmlNode is a counted reference to one node (or null). Every reference keeps the node's
// document storage alive, so a node stays valid after it was removed from its parent and after
// its document was loaded anew (a load replaces the content, the old nodes live on while they
// are referred to). A removed subtree is freed as soon as nothing refers to any node in it.
// References are not thread-safe: a document and its nodes are used by one thread at a time.
//
// Loading (XmlDocument::LoadFile, LoadXml, LoadBytes)
// ---------------------------------------------------
// - Nothing is read but the given bytes: no DTD is loaded, no external entity is read, nothing
//   comes from the network. An external entity reference reads as nothing.
// - Entities declared in the document's own DTD are expanded into the tree, within a budget;
//   a document whose expansion would exceed it (nested entity expansion) is refused. The
//   document type declaration itself is not kept.
// - Text that is only white space (blank, tab, CR, LF) between nodes is dropped, except inside
//   an element with xml:space="preserve"; the text of an element without other children is
//   kept whatever it holds. CDATA sections become text.
// - An XML declaration in the input becomes the document's first node: a processing
//   instruction with the target "xml".
// - An element with more than 4096 attributes is refused before it is parsed
//   (XmlAttributeLimit.h); LoadError says so.
// - A failed load leaves the previous content as it was.
//
// Text output (Xml)
// -----------------
// - Element: <name attr="value">content</name>; an element with no content (or only empty
//   text) is written <name/>. Attributes in document order, one blank before each.
// - Text: '&', '<' and '>' escaped, and CR as "&#13;" so that it survives a reload.
// - Attribute values: '&', '<', '>', '"' escaped, and tab, LF and CR as character references.
// - Comment <!--text-->, processing instruction <?target data?>.
// - The XML declaration: <?xml version="..."?>, with standalone="..." when it has one; the
//   encoding is left out (the text is UTF-16 here; writers of bytes add their own).
// - Document: each top-level node followed by CR LF.
//
// Names and values
// ----------------
// Element and attribute names that callers create must be XML names without a colon
// (NCName); element lookups by name compare names, they never evaluate an expression.
// Texts must hold only characters that XML allows; a creation or change that breaks a rule
// fails (a null node or a status other than Ok) and nothing is changed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

namespace xmldom_detail {
struct DocState;
struct Holder;
} // namespace xmldom_detail

// Node types, numbered as the DOM numbers them.
enum class XmlNodeType : int {
  Null = 0,
  Element = 1,
  Attribute = 2,
  Text = 3,
  ProcessingInstruction = 7,
  Comment = 8,
  Document = 9,
};

// Result of a changing operation.
enum class XmlStatus {
  Ok,
  NullNode,          // a node argument or the node itself is null
  InvalidName,       // not an XML name without a colon
  InvalidText,       // a character XML does not allow, or text too long
  HierarchyRequest,  // the node cannot be placed there (kind, cycle, second root element)
  WrongDocument,     // the node belongs to another document
  NotAChild,         // the node is not a child of this node
  NotSupported,      // the operation does not apply to this kind of node
  OutOfMemory,
};

// The message text of a status (as the platform's message table would give it).
std::u16string XmlStatusMessage(XmlStatus status);

// True when `name` is an XML name without a colon (NCName), as created elements and
// attributes must be.
bool IsXmlNcName(std::u16string_view name);

// True when every character of `text` may appear in an XML document.
bool IsXmlText(std::u16string_view text);

// An attribute value with the characters escaped that must be (as the element output writes
// it): '&', '<', '>', '"', and tab, LF and CR as character references.
std::u16string XmlEscapeAttributeValue(std::u16string_view value);

// The class id of this DOM, as its registration text ("{8-4-4-4-12}").
inline constexpr const WCHAR *kXmlDomClassIdText = u"{5A0E6C1D-3B72-4F19-8D44-7E2B91C0A6F3}";

class XmlNodeList;

class XmlNode {
public:
  XmlNode() noexcept = default;
  XmlNode(const XmlNode &other) noexcept;
  XmlNode(XmlNode &&other) noexcept;
  XmlNode &operator=(const XmlNode &other) noexcept;
  XmlNode &operator=(XmlNode &&other) noexcept;
  ~XmlNode();

  // A const reference still allows the node to be changed (as a const pointer does); only
  // the reference itself is fixed.
  explicit operator bool() const noexcept { return m_node != nullptr; }
  bool IsNull() const noexcept { return m_node == nullptr; }
  // Same node (two null references are equal).
  friend bool operator==(const XmlNode &a, const XmlNode &b) noexcept { return a.m_node == b.m_node; }

  XmlNodeType Type() const;
  // Element or attribute name (with its prefix), processing-instruction target, "#text",
  // "#comment", "#document"; empty for null.
  std::u16string Name() const;
  // The text of a text, comment, processing-instruction or attribute node; empty otherwise.
  std::u16string Value() const;
  // Changes that text (not for elements and documents).
  XmlStatus SetValue(std::u16string_view value) const;
  // The concatenated text of the node and everything below it.
  std::u16string Text() const;
  // The node written as XML text with its content (see the top of this file).
  std::u16string Xml() const;

  // Tree walk, in document order; null at the end.
  XmlNode Parent() const;
  XmlNode FirstChild() const;
  XmlNode LastChild() const;
  XmlNode NextSibling() const;
  XmlNode PreviousSibling() const;
  bool HasChildNodes() const;

  // Attaches `child` as the last child (moving it from where it was).
  XmlStatus AppendChild(const XmlNode &child) const;
  // Puts `newChild` where `oldChild` is; `oldChild` is detached.
  XmlStatus ReplaceChild(const XmlNode &newChild, const XmlNode &oldChild) const;
  // Detaches `child` from this node.
  XmlStatus RemoveChild(const XmlNode &child) const;
  // A detached copy (with attributes, and with everything below it when `deep`).
  XmlNode CloneNode(bool deep) const;

  // The index-th child element (from 0) whose name equals `name` exactly; null when none.
  XmlNode ChildElement(std::u16string_view name, int index = 0) const;

  // Attributes of an element, in document order, namespace declarations ("xmlns",
  // "xmlns:p") first.
  int AttributeCount() const;
  bool GetAttributeAt(int index, std::u16string *name, std::u16string *value) const;
  // The attribute node of that name (namespace declarations are not nodes); null when none.
  XmlNode Attribute(std::u16string_view name) const;
  // False when the element has no such attribute.
  bool GetAttribute(std::u16string_view name, std::u16string *value) const;
  // Adds the attribute or replaces its value.
  XmlStatus SetAttribute(std::u16string_view name, std::u16string_view value) const;

  // XPath 1.0, evaluated with this node as the context node. An expression that does not
  // compile or evaluate (or takes too long) selects nothing. Results in document order.
  XmlNode SelectSingleNode(std::u16string_view expression) const;
  XmlNodeList SelectNodes(std::u16string_view expression) const;

  // New, detached nodes of this node's document; null when a name or text breaks the rules.
  XmlNode CreateElement(std::u16string_view name) const;
  XmlNode CreateTextNode(std::u16string_view text) const;
  XmlNode CreateComment(std::u16string_view text) const;
  // The target "xml" makes an XML declaration; its data must then be a declaration's
  // pseudo-attributes (version, then optionally encoding and standalone).
  XmlNode CreateProcessingInstruction(std::u16string_view target, std::u16string_view data) const;

private:
  friend class XmlDocument;
  friend struct xmldom_detail::DocState;
  XmlNode(std::shared_ptr<xmldom_detail::DocState> doc, void *node) noexcept;
  void Release() noexcept;

  std::shared_ptr<xmldom_detail::DocState> m_doc;
  void *m_node = nullptr; // xmlNode (or xmlAttr, xmlDoc) of m_doc
};

// The result of a selection: a fixed list of references.
class XmlNodeList {
public:
  XmlNodeList() = default;
  explicit XmlNodeList(std::vector<XmlNode> nodes) : m_nodes(std::move(nodes)) {}
  int Length() const { return static_cast<int>(m_nodes.size()); }
  // Null when the index is out of range.
  XmlNode Item(int index) const;
  // The next node of the list from the start, null after the last.
  XmlNode NextNode();
  void Reset() { m_next = 0; }

private:
  std::vector<XmlNode> m_nodes;
  size_t m_next = 0;
};

// A DOM document object. Copies refer to the same document: a load through one is seen
// through all of them.
class XmlDocument {
public:
  XmlDocument() = default; // no document object
  // A new document object with empty content; a null object when memory runs out.
  static XmlDocument Create();
  explicit operator bool() const noexcept { return m_holder != nullptr; }

  // Replace the content; false (content unchanged) when the input is missing or is not a
  // well-formed document, or holds too much entity expansion.
  bool LoadFile(std::u16string_view path);
  // A document given as text: any encoding it declares is ignored.
  bool LoadXml(std::u16string_view text);
  // A document given as the bytes of a file: the encoding comes from its byte-order mark or
  // its declaration (UTF-8 when neither says otherwise).
  bool LoadBytes(std::string_view bytes);
  // Why the last load failed, when the reason is known (an element with more attributes than
  // XmlAttributeLimit allows); empty otherwise.
  std::u16string LoadError() const;

  // The document node (type Document): its children are the top-level nodes.
  XmlNode Node() const;
  // The root element; null when there is none.
  XmlNode DocumentElement() const;
  std::u16string Xml() const { return Node().Xml(); }

  XmlNode CreateElement(std::u16string_view name) const { return Node().CreateElement(name); }
  XmlNode CreateTextNode(std::u16string_view text) const { return Node().CreateTextNode(text); }
  XmlNode CreateComment(std::u16string_view text) const { return Node().CreateComment(text); }
  XmlNode CreateProcessingInstruction(std::u16string_view target, std::u16string_view data) const {
    return Node().CreateProcessingInstruction(target, data);
  }

private:
  bool Replace(std::shared_ptr<xmldom_detail::DocState> state);
  std::shared_ptr<xmldom_detail::Holder> m_holder;
};

} // namespace platform
