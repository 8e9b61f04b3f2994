// A document of records: the operations that every record of the site and the machine
// configuration documents goes through, over the descriptions of RecordPattern.h.
//
// 1. Open test: without an open document an operation fails with the record's text (see
//    RecordKind) and touches nothing.
// 2. Parent: a null parent means the document's default parent (DefaultParent).
// 3. Lookup (extract, modify, remove): the element by position or by key children
//    (RecordLookup); not found gives "<lookup context>: Could not find DOM Node <element>",
//    with " offset n" for a position n other than 0 (for a key walk, the position after the
//    last element). Names and key texts are compared, never evaluated.
// 4. Create writes the rows in order and stops at the first that fails. The element is built
//    aside and attached at the end of the parent only when complete: a failed create changes
//    nothing.
// 5. Extract reads every row it can; a required row that fails clears the result, and a
//    missing element leaves the member as the caller passed it.
// 6. Modify rewrites the rows in place (a missing child is appended at the end of the record)
//    and goes on after a failed row with the result cleared. The changes are made on a copy
//    whose children replace the record's when the rewrite ran to its end (the record's element
//    itself stays, so a caller may keep it as the parent of nested records; its children are
//    new nodes); a rewrite that changed nothing leaves the record and the modified flag as
//    they were. A plan says what happens when the record is missing (fail, create it, or replace every record the removal finds by one
//    new one) and whether a failed modify rebuilds the record (the same replacement). A
//    replacement is built first: when it cannot be built, nothing changes.
// 7. Remove takes the element out; it does not set the modified flag.
#pragma once

#include <functional>
#include <span>

#include "xmldoc/CXMLBaseFile.h"
#include "xmldoc/RecordPattern.h"

class CXMLRecordFile : public CXMLBaseFile {
public:
  CXMLRecordFile() = default;
  explicit CXMLRecordFile(CXMLBaseFile *other) : CXMLBaseFile(other) {}
  CXMLRecordFile(const CXMLRecordFile &) = default;
  CXMLRecordFile &operator=(const CXMLRecordFile &) = default;
  ~CXMLRecordFile() override = default;

protected:
  friend class xmldoc::RecordIO;
  using Fields = std::span<const xmldoc::Field>;
  // Builds a record's content under a new, detached element.
  using FillFn = std::function<bool(const IXMLDOMNodePtr &element)>;
  using ReadFn = std::function<bool(const IXMLDOMNodePtr &element)>;
  // Rewrites a record (a copy of it); sets `stop` when it had to stop half-way (nothing is
  // then changed and the result is false).
  using RewriteFn = std::function<bool(const IXMLDOMNodePtr &element, bool &stop)>;

  // What a modify does besides rewriting the record in place.
  struct ModifyPlan {
    enum class WhenMissing : uint8_t {
      Fail,    // false with the lookup's text
      Create,  // the record is created
      Replace, // every record `removeOne` finds gives way to one new record
    };
    WhenMissing whenMissing = WhenMissing::Fail;
    // A rewrite that ended false replaces the record (as WhenMissing::Replace; when the
    // lookup was by position for want of a key, only the element found is replaced).
    bool rebuild = false;
    // What create writes (for Create, Replace and the rebuild).
    FillFn fill;
    // Removes one record of the kind under the parent, as the record's remove with index 0
    // does; false when none is left. Null: the element at position 0.
    std::function<bool()> removeOne;
  };
  enum class ModifyOutcome : uint8_t { Failed, NotFound, Modified, Created, Replaced };

  // The parent a null parent stands for (the root element here).
  virtual IXMLDOMNodePtr DefaultParent() const { return m_pRoot; }
  IXMLDOMNodePtr ResolveParent(const IXMLDOMNodePtr &parent) const { return parent ? parent : DefaultParent(); }

  // `created`, when given, receives the new element.
  bool CreateRecordWith(const xmldoc::RecordKind &kind, IXMLDOMNodePtr parent, const FillFn &fill,
                        IXMLDOMNodePtr *created = nullptr);
  bool FindRecord(const xmldoc::RecordKind &kind, const xmldoc::RecordLookup &lookup, int index,
                  const IXMLDOMNodePtr &parent, const CString &context, IXMLDOMNodePtr &element);
  bool ExtractRecordWith(const xmldoc::RecordKind &kind, const xmldoc::RecordLookup &lookup, int index,
                         IXMLDOMNodePtr parent, const ReadFn &read);
  bool ModifyRecordWith(const xmldoc::RecordKind &kind, const xmldoc::RecordLookup &lookup, int index,
                        IXMLDOMNodePtr parent, const RewriteFn &rewrite, const ModifyPlan &plan,
                        ModifyOutcome *outcome = nullptr);
  bool RemoveRecordWith(const xmldoc::RecordKind &kind, const xmldoc::RecordLookup &lookup, int index,
                        IXMLDOMNodePtr parent);

  // Rows: appended in order until one fails; read or modified with the result cleared by
  // every row that counts and fails.
  bool AppendFields(const IXMLDOMNodePtr &element, Fields fields);
  bool ReadFields(const IXMLDOMNodePtr &element, Fields fields);
  bool ModifyFields(const IXMLDOMNodePtr &element, Fields fields);
  bool AppendField(const IXMLDOMNodePtr &element, const xmldoc::Field &field);
  bool ReadField(const IXMLDOMNodePtr &element, const xmldoc::Field &field);
  bool ModifyField(const IXMLDOMNodePtr &element, const xmldoc::Field &field);
  // Removes every child `name` of the element.
  void RemoveAllChildren(const IXMLDOMNodePtr &element, const WCHAR *name);

private:
  // Builds a new record aside, removes the records it replaces and attaches it at the end.
  bool ReplaceRecords(const xmldoc::RecordKind &kind, const IXMLDOMNodePtr &parent, const ModifyPlan &plan,
                      const IXMLDOMNodePtr &only);
  bool ReadValue(const IXMLDOMNodePtr &element, const WCHAR *name, const xmldoc::Field &field);
  static platform::XmlStatus TakeContent(const IXMLDOMNodePtr &element, const IXMLDOMNodePtr &draft);
};

namespace xmldoc {

// What the bespoke steps of a record (FieldPart and the like) work with: the typed element
// operations of its document, its rows, and its last-error text.
class RecordIO {
public:
  explicit RecordIO(CXMLRecordFile &document) : m_doc(document) {}
  CXMLRecordFile &Document() const { return m_doc; }

  bool AppendElement(const IXMLDOMNodePtr &parent, const CString &name, IXMLDOMNodePtr &element,
                     const CString &context) {
    return m_doc.AppendXMLElement(parent, name, element, context);
  }
  bool AppendString(const IXMLDOMNodePtr &p, const CString &name, const CString &v) { return m_doc.AppendXMLStringElement(p, name, v); }
  bool AppendInt(const IXMLDOMNodePtr &p, const CString &name, int32_t v) { return m_doc.AppendXMLIntElement(p, name, v); }
  bool AppendDWORD(const IXMLDOMNodePtr &p, const CString &name, DWORD v) { return m_doc.AppendXMLDWORDElement(p, name, v); }
  bool AppendDouble(const IXMLDOMNodePtr &p, const CString &name, double v) { return m_doc.AppendXMLDoubleElement(p, name, v); }
  bool Appendbool(const IXMLDOMNodePtr &p, const CString &name, bool v) { return m_doc.AppendXMLboolElement(p, name, v); }

  bool FindElement(const IXMLDOMNodePtr &parent, const CString &name, IXMLDOMNodePtr &element,
                   const CString &context, int index) {
    return m_doc.ExtractXMLElement(parent, name, element, context, index);
  }
  bool ExtractString(const IXMLDOMNodePtr &p, const CString &name, CString &v, int index = 0) { return m_doc.ExtractXMLStringElement(p, name, v, index); }
  bool ExtractInt(const IXMLDOMNodePtr &p, const CString &name, int32_t &v, int index = 0) { return m_doc.ExtractXMLIntElement(p, name, v, index); }
  bool ExtractDWORD(const IXMLDOMNodePtr &p, const CString &name, DWORD &v, int index = 0) { return m_doc.ExtractXMLDWORDElement(p, name, v, index); }
  bool ExtractDouble(const IXMLDOMNodePtr &p, const CString &name, double &v, int index = 0) { return m_doc.ExtractXMLDoubleElement(p, name, v, index); }
  bool Extractbool(const IXMLDOMNodePtr &p, const CString &name, bool &v, int index = 0) { return m_doc.ExtractXMLboolElement(p, name, v, index); }

  bool ModifyString(const IXMLDOMNodePtr &p, const CString &name, const CString &v, int index = 0) { return m_doc.ModifyXMLStringElement(p, name, v, index); }
  bool ModifyInt(const IXMLDOMNodePtr &p, const CString &name, int32_t v, int index = 0) { return m_doc.ModifyXMLIntElement(p, name, v, index); }
  bool ModifyDWORD(const IXMLDOMNodePtr &p, const CString &name, DWORD v, int index = 0) { return m_doc.ModifyXMLDWORDElement(p, name, v, index); }
  bool ModifyDouble(const IXMLDOMNodePtr &p, const CString &name, double v, int index = 0) { return m_doc.ModifyXMLDoubleElement(p, name, v, index); }
  bool Modifybool(const IXMLDOMNodePtr &p, const CString &name, bool v, int index = 0) { return m_doc.ModifyXMLboolElement(p, name, v, index); }

  // Removes the index-th child `name`; every child `name`.
  bool RemoveElement(const IXMLDOMNodePtr &parent, const CString &name, int index = 0) {
    return m_doc.RemoveXMLElement(parent, name, index);
  }
  void RemoveAll(const IXMLDOMNodePtr &parent, const WCHAR *name) { m_doc.RemoveAllChildren(parent, name); }
  // The number of child elements `name`.
  static int CountChildren(const IXMLDOMNodePtr &parent, const CString &name);

  bool AppendFields(const IXMLDOMNodePtr &element, std::span<const Field> f) { return m_doc.AppendFields(element, f); }
  bool ReadFields(const IXMLDOMNodePtr &element, std::span<const Field> f) { return m_doc.ReadFields(element, f); }
  bool ModifyFields(const IXMLDOMNodePtr &element, std::span<const Field> f) { return m_doc.ModifyFields(element, f); }

  bool SetError(const CString &text) { return m_doc.SetError(text); }
  CString LastError() const { return m_doc.LastError(); }

private:
  CXMLRecordFile &m_doc;
};

} // namespace xmldoc
