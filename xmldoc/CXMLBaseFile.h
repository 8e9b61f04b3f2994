// One XML document held in the DOM of platform/XmlDom.h: the base of the machine and site
// configuration documents. It loads a document from a file or from text, starts a new one,
// turns it into UTF-16 or UTF-8 text (as the DOM writes it, or indented by its own pretty
// printer) and writes it to a file; its protected element operations read and write the typed
// values of every record (their text forms are in XMLValueText.h).
//
// No operation throws: each returns a bool (or a text) and leaves the reason of a failure in
// the last-error text, which begins with a context naming the operation. The text is only
// overwritten, never cleared by a success, so a caller reads LastError right after a false
// result; every failure sets a text of its own.
//
// Copies share one DOM document: an edit through one is seen through the other. A document
// object is used by one thread at a time.
//
// Formatted output, as WriteToStringUtf8(true) gives it for a machine document:
//
//   <?xml version="1.0" encoding="UTF-8" standalone="no"?>CR LF
//   <VarnelMachinery>CR LF
//       <Machine name="Default">CR LF
//           <Type>DefaultMachine</Type>CR LF
//           ...
//       </Machine>CR LF
//   </VarnelMachinery>CR LF
//
// An element whose first child is an element or a comment is written as a block, its children
// indented by 4 more blanks; any other node is written on one line in the DOM's own form.
//
// Writing a file replaces it only when the whole text was written: the text goes to a new file
// beside the target first, so a failed write leaves the previous document intact.
#pragma once

#include <cstdint>

#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "platform/XmlDom.h"

// A counted reference to a DOM node, possibly null.
using IXMLDOMNodePtr = platform::XmlNode;

// A class id, as the platform numbers them.
struct XMLClassId {
  DWORD Data1 = 0;
  WORD Data2 = 0;
  WORD Data3 = 0;
  BYTE Data4[8] = {};
  bool IsZero() const;
};

class CXMLBaseFile {
public:
  CXMLBaseFile();
  // A view of another document object: shares its DOM document and root element, copies its
  // flags and file name; the last error starts empty and the class id is looked up again
  // only when this object has to create a DOM object of its own. A null `other` gives an
  // empty object.
  explicit CXMLBaseFile(CXMLBaseFile *other);
  CXMLBaseFile(const CXMLBaseFile &other) = default;
  CXMLBaseFile &operator=(const CXMLBaseFile &other) = default;
  virtual ~CXMLBaseFile();

  // Loads a document. The path is stored as the file name even when the load fails; after a
  // failed load, WriteToFile with an empty path refuses until a load or a new document
  // succeeds, so that a file that could not be read is not overwritten by the document that
  // happened to be open before.
  bool ReadFromFile(CString path);
  // Loads a document from text; any encoding the text declares is ignored.
  bool ReadFromString(CString xml);
  // Replaces the content by an empty document: its declaration and the root "VarnelXML".
  bool NewDocument();
  // Writes the document as UTF-8 to `path` (empty: the stored file name).
  bool WriteToFile(CString path, bool formatted);
  // The document as text; without an open document the result is the error text and the
  // last error is not changed.
  CString WriteToStringW(bool formatted);
  CStringA WriteToStringUtf8(bool formatted);

  CString LastError() const { return m_lastError; }
  bool Changed() const { return m_modified; }
  CString FilePath() const { return m_fileName; }

protected:
  bool Initialise();
  bool RetrieveXMLDocumentCLSID();
  // Parses a class id text of exactly 38 characters, "{8-4-4-4-12}" in hexadecimal with the
  // dashes at 9, 14, 19 and 24; false (and `id` unchanged) for any other text.
  static bool ParseClassIdText(const CString &text, XMLClassId &id);

  // The pretty printer: appends the node (and everything below it) at `indent` blanks.
  void WriteNodeW(CString &out, IXMLDOMNodePtr node, int indent);

  bool DocNotOpenError(const CString &context);
  bool NodeNotFoundError(const CString &context, const CString &node, int index);
  bool SetError(const CString &text);

  // Replaces the content by the declaration processing instruction with `declarationData`
  // and an empty root element `rootName` (the derived documents' NewDocument); the modified
  // flag is not touched. `context` starts the error texts.
  bool NewDocumentWith(const WCHAR *declarationData, const WCHAR *rootName);

  // ---- Typed element access ----
  // The element of a name with index n is the n-th child element of that name under the
  // parent, counted from 0 in document order; names are compared, never evaluated. Readers
  // write their output only on success, so a caller's defaults survive a missing element.
  // Appends and changes set the modified flag; removals do not.

  // Appends an empty element `name` under `parent`; `element` receives it.
  bool AppendXMLElement(IXMLDOMNodePtr parent, const CString &name, IXMLDOMNodePtr &element, const CString &context);
  bool AppendXMLStringElement(IXMLDOMNodePtr parent, const CString &name, const CString &value);
  bool AppendXMLIntElement(IXMLDOMNodePtr parent, const CString &name, int32_t value);
  bool AppendXMLDWORDElement(IXMLDOMNodePtr parent, const CString &name, DWORD value);
  bool AppendXMLDoubleElement(IXMLDOMNodePtr parent, const CString &name, double value);
  bool AppendXMLboolElement(IXMLDOMNodePtr parent, const CString &name, bool value);

  // Finds the index-th element `name` under `parent`.
  bool ExtractXMLElement(IXMLDOMNodePtr parent, const CString &name, IXMLDOMNodePtr &element, const CString &context,
                         int index);
  bool ExtractXMLStringElement(IXMLDOMNodePtr parent, const CString &name, CString &value, int index = 0);
  bool ExtractXMLIntElement(IXMLDOMNodePtr parent, const CString &name, int32_t &value, int index = 0);
  bool ExtractXMLDWORDElement(IXMLDOMNodePtr parent, const CString &name, DWORD &value, int index = 0);
  bool ExtractXMLDoubleElement(IXMLDOMNodePtr parent, const CString &name, double &value, int index = 0);
  bool ExtractXMLboolElement(IXMLDOMNodePtr parent, const CString &name, bool &value, int index = 0);

  // Rewrites the text of the index-th element `name`; when there is none, appends a new
  // element at the end of the parent (whatever the index was).
  bool ModifyXMLStringElement(IXMLDOMNodePtr parent, const CString &name, const CString &value, int index = 0);
  bool ModifyXMLIntElement(IXMLDOMNodePtr parent, const CString &name, int32_t value, int index = 0);
  bool ModifyXMLDWORDElement(IXMLDOMNodePtr parent, const CString &name, DWORD value, int index = 0);
  bool ModifyXMLDoubleElement(IXMLDOMNodePtr parent, const CString &name, double value, int index = 0);
  bool ModifyXMLboolElement(IXMLDOMNodePtr parent, const CString &name, bool value, int index = 0);

  bool RemoveXMLElement(IXMLDOMNodePtr parent, const CString &name, int index = 0);

  platform::XmlDocument m_pDoc; // the DOM document object; null until Initialise
  IXMLDOMNodePtr m_pRoot;       // the document element
  bool m_initialised = false;
  bool m_open = false;
  bool m_modified = false;
  CString m_lastError;
  CString m_fileName;
  XMLClassId m_clsid;
  // The stored file name is the path of a load that failed (WriteToFile("") refuses).
  bool m_fileNameFailedToLoad = false;

private:
  // After a successful load: the root taken, the document open and unchanged.
  bool Loaded();
  // The load of the operation named by `context` failed: the error text, with the reason when known.
  bool LoadFailed(const CString &context);
  // The first text child of an element (null when it has none).
  static IXMLDOMNodePtr FirstTextChild(const IXMLDOMNodePtr &element);
  // The text of a typed reader's element: false (with an error text) when the element is
  // missing or has no text; an element without children gives "" when `emptyIsText`.
  bool ReadElementText(IXMLDOMNodePtr parent, const CString &name, int index, const WCHAR *typeName,
                       bool emptyIsText, CString &text);
  // Appends `name` with the text under `parent` (the typed writers).
  bool AppendTextElement(IXMLDOMNodePtr parent, const CString &name, const CString &text);
  // The typed modifiers' common part; `differs` compares the old text with the new value.
  template <class Differs>
  bool ModifyText(IXMLDOMNodePtr parent, const CString &name, int index, const WCHAR *typeName, const CString &text,
                  Differs differs);
};
