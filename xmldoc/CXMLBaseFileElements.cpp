// The typed element operations of CXMLBaseFile.
#include "xmldoc/CXMLBaseFile.h"

#include "xmldoc/XMLValueText.h"

namespace {

// Context of the lookup errors that the typed readers and modifiers share.
constexpr const WCHAR *kExtractRecord = u"Extract Record";

CString StatusText(platform::XmlStatus status) { return CString(platform::XmlStatusMessage(status)); }

// "<operation> <type> Element (<name>): <what>"
CString ElementError(const WCHAR *operation, const WCHAR *typeName, const CString &name, const WCHAR *what) {
  CString text;
  // For example "Extract Int Element (Count): value out of range".
  text.Format(u"%s %s Element (%s): %s", operation, typeName, name, what);
  return text;
}

} // namespace

IXMLDOMNodePtr CXMLBaseFile::FirstTextChild(const IXMLDOMNodePtr &element) {
  // Walks past comments and elements to the first text node; further text nodes of the same
  // element are not looked at.
  for (IXMLDOMNodePtr c = element.FirstChild(); c; c = c.NextSibling())
    if (c.Type() == platform::XmlNodeType::Text) return c;
  return {};
}

// ---- Find and remove ----

bool CXMLBaseFile::ExtractXMLElement(IXMLDOMNodePtr parent, const CString &name, IXMLDOMNodePtr &element,
                                     const CString &context, int index) {
  if (!parent) return SetError(context + u": No elements in list");
  IXMLDOMNodePtr found = parent.ChildElement(name.view(), index);
  if (!found) return NodeNotFoundError(context, name, index);
  // Assigned only after the lookup succeeded, so the caller's node survives a failure.
  element = found;
  return true;
}

bool CXMLBaseFile::RemoveXMLElement(IXMLDOMNodePtr parent, const CString &name, int index) {
  if (!parent) return SetError(u"Parent not found");
  if (name.IsEmpty()) return SetError(u"Element name empty");
  IXMLDOMNodePtr element;
  // RemoveChild needs the node itself, so it is looked up first; a missing element is reported as
  // an error, not taken as already removed.
  if (!ExtractXMLElement(parent, name, element, u"Remove Element", index)) return false;
  if (platform::XmlStatus s = parent.RemoveChild(element); s != platform::XmlStatus::Ok)
    return SetError(CString(u"Remove Element: ") + StatusText(s));
  return true;
}

// ---- Append ----

bool CXMLBaseFile::AppendXMLElement(IXMLDOMNodePtr parent, const CString &name, IXMLDOMNodePtr &element,
                                    const CString &context) {
  if (!parent) return SetError(context + u": Could not find parent node for create");
  IXMLDOMNodePtr created = parent.CreateElement(name.view());
  if (!created) return SetError(name + u": Could not create element");
  // Handed out before the append: when AppendChild fails, the caller gets false but its `element`
  // already refers to the new node.
  element = created;
  if (platform::XmlStatus s = parent.AppendChild(created); s != platform::XmlStatus::Ok)
    return SetError(context + u": " + StatusText(s));
  m_modified = true;
  return true;
}

bool CXMLBaseFile::AppendTextElement(IXMLDOMNodePtr parent, const CString &name, const CString &text) {
  if (!parent) return SetError(name + u": Could not find parent node for create");
  IXMLDOMNodePtr element = parent.CreateElement(name.view());
  if (!element) return SetError(name + u": Could not create element");
  IXMLDOMNodePtr textNode = parent.CreateTextNode(text.view());
  if (!textNode) return SetError(name + u": Could not create element");
  // The text goes into the element before the element goes into the parent. If the first step
  // fails, the second is skipped and the parent is unchanged; the element never appears there
  // without its text.
  platform::XmlStatus s = element.AppendChild(textNode);
  if (s == platform::XmlStatus::Ok) s = parent.AppendChild(element);
  if (s != platform::XmlStatus::Ok) return SetError(name + u": " + StatusText(s));
  // Reached only when both appends succeeded, so a failed call does not mark the document as
  // changed.
  m_modified = true;
  return true;
}

bool CXMLBaseFile::AppendXMLStringElement(IXMLDOMNodePtr parent, const CString &name, const CString &value) {
  return AppendTextElement(parent, name, value);
}

bool CXMLBaseFile::AppendXMLIntElement(IXMLDOMNodePtr parent, const CString &name, int32_t value) {
  // The typed appenders differ only in the text form they pass on; creating, linking and flagging
  // are left to AppendTextElement.
  return AppendTextElement(parent, name, xmldoc::XMLIntText(value));
}

bool CXMLBaseFile::AppendXMLDWORDElement(IXMLDOMNodePtr parent, const CString &name, DWORD value) {
  return AppendTextElement(parent, name, xmldoc::XMLDWORDText(value));
}

bool CXMLBaseFile::AppendXMLDoubleElement(IXMLDOMNodePtr parent, const CString &name, double value) {
  return AppendTextElement(parent, name, xmldoc::XMLDoubleText(value));
}

bool CXMLBaseFile::AppendXMLboolElement(IXMLDOMNodePtr parent, const CString &name, bool value) {
  return AppendTextElement(parent, name, xmldoc::XMLboolText(value));
}

// ---- Read ----

bool CXMLBaseFile::ReadElementText(IXMLDOMNodePtr parent, const CString &name, int index, const WCHAR *typeName,
                                   bool emptyIsText, CString &text) {
  IXMLDOMNodePtr element;
  // Replaces the text that ExtractXMLElement has just set, so a null parent is also reported here
  // as a node that was not found.
  if (!ExtractXMLElement(parent, name, element, kExtractRecord, index))
    return NodeNotFoundError(kExtractRecord, name, index);
  // An element without children reads as "" for the types that allow it. For the others it falls
  // through, finds no text child and fails with "no text value".
  if (!element.HasChildNodes() && emptyIsText) {
    text.Empty();
    return true;
  }
  // An element that has children but no text among them fails for every type, whatever
  // `emptyIsText` says.
  IXMLDOMNodePtr textNode = FirstTextChild(element);
  if (!textNode) return SetError(ElementError(u"Extract", typeName, name, u"no text value"));
  text = CString(textNode.Value());
  return true;
}

bool CXMLBaseFile::ExtractXMLStringElement(IXMLDOMNodePtr parent, const CString &name, CString &value, int index) {
  CString text;
  if (!ReadElementText(parent, name, index, u"String", true, text)) return false;
  value = text;
  return true;
}

bool CXMLBaseFile::ExtractXMLIntElement(IXMLDOMNodePtr parent, const CString &name, int32_t &value, int index) {
  CString text;
  if (!ReadElementText(parent, name, index, u"Int", false, text)) return false;
  // Text that is present but does not parse as the type is an error of its own, distinct from a
  // missing element or missing text.
  if (!xmldoc::ParseXMLInt(text, value)) return SetError(ElementError(u"Extract", u"Int", name, u"value out of range"));
  return true;
}

bool CXMLBaseFile::ExtractXMLDWORDElement(IXMLDOMNodePtr parent, const CString &name, DWORD &value, int index) {
  CString text;
  if (!ReadElementText(parent, name, index, u"DWORD", false, text)) return false;
  if (!xmldoc::ParseXMLDWORD(text, value))
    return SetError(ElementError(u"Extract", u"DWORD", name, u"value out of range"));
  return true;
}

bool CXMLBaseFile::ExtractXMLDoubleElement(IXMLDOMNodePtr parent, const CString &name, double &value, int index) {
  CString text;
  // Read under the String rules: an empty element is accepted and its "" goes to the parser, and a
  // missing text is reported as a String error.
  if (!ReadElementText(parent, name, index, u"String", true, text)) return false;
  // The parser's result is taken as it comes; unlike the integer readers, this one has no "value
  // out of range" error.
  value = xmldoc::ParseXMLDouble(text);
  return true;
}

bool CXMLBaseFile::ExtractXMLboolElement(IXMLDOMNodePtr parent, const CString &name, bool &value, int index) {
  CString text;
  if (!ReadElementText(parent, name, index, u"bool", false, text)) return false;
  // Once a text was found the read succeeds; there is no error for an unexpected word.
  value = xmldoc::ParseXMLbool(text);
  return true;
}

// ---- Modify ----

// `differs(oldText)` gives 1 when the old text stands for another value than the new one,
// 0 when for the same, -1 when the old text cannot be read as the type.
template <class Differs>
bool CXMLBaseFile::ModifyText(IXMLDOMNodePtr parent, const CString &name, int index, const WCHAR *typeName,
                              const CString &text, Differs differs) {
  IXMLDOMNodePtr element;
  // A failed lookup turns into an append. The lookup's error text then remains even though the
  // call may return true, so the last error means something only after a false result. With a null
  // parent the append fails too and sets its own text.
  if (!ExtractXMLElement(parent, name, element, kExtractRecord, index)) return AppendTextElement(parent, name, text);
  // A childless element has no old value to compare, so it gets a text node and counts as changed,
  // unless the new text is empty as well.
  if (!element.HasChildNodes()) {
    if (text.IsEmpty()) return true; // an empty element holds the empty text already
    IXMLDOMNodePtr textNode = element.CreateTextNode(text.view());
    if (!textNode) return SetError(name + u": Could not create element");
    if (platform::XmlStatus s = element.AppendChild(textNode); s != platform::XmlStatus::Ok)
      return SetError(name + u": " + StatusText(s));
    m_modified = true;
    return true;
  }
  IXMLDOMNodePtr textNode = FirstTextChild(element);
  if (!textNode) return SetError(ElementError(u"Modify", typeName, name, u"no text value"));
  // The old value is compared only while the document still counts as unchanged; after that the
  // new text is written without a comparison.
  if (!m_modified) {
    const int d = differs(CString(textNode.Value()));
    // Returns before SetValue, so the old text stays in place.
    if (d < 0) return SetError(ElementError(u"Modify", typeName, name, u"value out of range"));
    if (d > 0) m_modified = true;
  }
  // Written even when the values were equal, so an old spelling of the same value is replaced by
  // the one the appenders use.
  if (textNode.SetValue(text.view()) != platform::XmlStatus::Ok)
    return SetError(ElementError(u"Modify", u"String", name, u"value out of range"));
  return true;
}

bool CXMLBaseFile::ModifyXMLStringElement(IXMLDOMNodePtr parent, const CString &name, const CString &value, int index) {
  // Strings compare as exact text, so -1 is never returned. Capturing by reference is sound
  // because ModifyText calls the lambda before it returns and does not keep it.
  return ModifyText(parent, name, index, u"String", value, [&](const CString &old) { return old != value ? 1 : 0; });
}

bool CXMLBaseFile::ModifyXMLIntElement(IXMLDOMNodePtr parent, const CString &name, int32_t value, int index) {
  return ModifyText(parent, name, index, u"Int", xmldoc::XMLIntText(value), [&](const CString &old) {
    int32_t v;
    // The old text is parsed and compared as a number, so another spelling of the same number does
    // not mark the document as changed.
    if (!xmldoc::ParseXMLInt(old, v)) return -1;
    return v != value ? 1 : 0;
  });
}

bool CXMLBaseFile::ModifyXMLDWORDElement(IXMLDOMNodePtr parent, const CString &name, DWORD value, int index) {
  return ModifyText(parent, name, index, u"DWORD", xmldoc::XMLDWORDText(value), [&](const CString &old) {
    DWORD v;
    // As for Int, an old text that does not parse gives -1, which ModifyText turns into an error.
    if (!xmldoc::ParseXMLDWORD(old, v)) return -1;
    return v != value ? 1 : 0;
  });
}

bool CXMLBaseFile::ModifyXMLDoubleElement(IXMLDOMNodePtr parent, const CString &name, double value, int index) {
  // Compared as text, not as numbers: an old text that spells the same number differently counts
  // as a change, and one that is no number is simply overwritten.
  return ModifyXMLStringElement(parent, name, xmldoc::XMLDoubleText(value), index);
}

bool CXMLBaseFile::ModifyXMLboolElement(IXMLDOMNodePtr parent, const CString &name, bool value, int index) {
  // Any old text other than "yes" counts as false, so nothing is unreadable here: "no" against
  // true gives 1, "no" against false gives 0.
  return ModifyText(parent, name, index, u"bool", xmldoc::XMLboolText(value),
                    [&](const CString &old) { return (old == u"yes") != value ? 1 : 0; });
}
