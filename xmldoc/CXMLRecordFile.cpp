// CXMLRecordFile: the operations of the record pattern and the rows' forms.
#include "xmldoc/CXMLRecordFile.h"

#include <vector>

#include "xmldoc/XMLValueText.h"

using xmldoc::Field;
using xmldoc::FieldKind;
using xmldoc::FieldRead;
using xmldoc::FieldWrite;
using xmldoc::RecordKind;
using xmldoc::RecordLookup;
using xmldoc::RecordOperation;

namespace xmldoc {

// The scan stops at the first entry with the value, so where two entries share a value the earlier
// text is the one written. A value outside the table still yields a text, never null.
const WCHAR *EnumToText(const EnumTable &table, int32_t value) {
  for (const EnumText &e : table.entries)
    if (e.value == value) return e.text;
  // The table's own fallback text goes before the first entry; an empty table without one gives
  // empty text.
  if (table.otherValueText) return table.otherValueText;
  return table.entries.empty() ? u"" : table.entries.front().text;
}

// Unknown text reads as the first entry's value, so the order of the entries matters.
// otherValueText is not consulted here: a value written through it comes back as the first entry's
// value unless that text is itself an entry.
int32_t EnumFromText(const EnumTable &table, const CString &text) {
  for (const EnumText &e : table.entries)
    if (text == e.text) return e.value;
  return table.entries.empty() ? 0 : table.entries.front().value;
}

// Derives the texts from the element name. For an element "Port" the create context is
// "CreateRecord (Port)" and the remove text "Remove Port Record: No DOM Document open". The three
// lookup contexts and the append context keep their defaults until a With call sets them.
RecordKind RecordKind::Standard(const WCHAR *element) {
  RecordKind k;
  k.element = element;
  k.createContext = CString(u"CreateRecord (") + element + u")";
  k.extractContext = element;
  k.modifyContext = element;
  k.removeText = CString(u"Remove ") + element + u" Record: No DOM Document open";
  return k;
}

// Like the other With methods, this changes a copy and leaves the receiver alone, so calls can be
// chained from a shared kind. The result must be used, or the change is lost.
RecordKind RecordKind::WithCreateContext(const WCHAR *text) const {
  RecordKind k = *this;
  k.createContext = text;
  return k;
}
RecordKind RecordKind::WithAppendContext(const WCHAR *text) const {
  RecordKind k = *this;
  k.appendContext = text;
  return k;
}
// Sets the extract and the modify text together, so in a chain it must come before
// WithExtractContext or WithModifyContext; after them it would overwrite their text.
RecordKind RecordKind::WithOpenContext(const WCHAR *text) const {
  RecordKind k = *this;
  k.extractContext = text;
  k.modifyContext = text;
  return k;
}
RecordKind RecordKind::WithExtractContext(const WCHAR *text) const {
  RecordKind k = *this;
  k.extractContext = text;
  return k;
}
RecordKind RecordKind::WithModifyContext(const WCHAR *text) const {
  RecordKind k = *this;
  k.modifyContext = text;
  return k;
}
RecordKind RecordKind::WithRemoveText(const WCHAR *text) const {
  RecordKind k = *this;
  k.removeText = text;
  return k;
}
// These go to FindRecord as the context of its lookup errors. The modify text also heads the
// errors of a failed copy or content exchange in ModifyRecordWith, and the remove text that of a
// refused removal.
RecordKind RecordKind::WithLookups(const WCHAR *extract, const WCHAR *modify, const WCHAR *remove) const {
  RecordKind k = *this;
  k.extractLookup = extract;
  k.modifyLookup = modify;
  k.removeLookup = remove;
  return k;
}

// The key counts only at index 0: index 0 with key "A" walks to the first element whose child
// reads "A", while index 3 with the same key takes the element at position 3.
RecordLookup RecordLookup::KeyAtIndexZero(const WCHAR *child, const CString &key, int index) {
  if (index != 0 || key.IsEmpty()) {
    RecordLookup l;
    // Remembered because a rebuild in ModifyRecordWith then replaces only the element found;
    // without a key there is nothing to tell it from the other records of its kind.
    l.keyWasEmpty = key.IsEmpty();
    return l;
  }
  return Walk(0, {{child, {key}}});
}

// Unlike KeyAtIndexZero, a key that is not empty wins whatever index the caller passes, since
// FindRecord uses the index only for a lookup by position.
RecordLookup RecordLookup::KeyFirst(const WCHAR *child, const CString &key) {
  if (key.IsEmpty()) {
    RecordLookup l;
    l.keyWasEmpty = true;
    return l;
  }
  return Walk(0, {{child, {key}}});
}

// Looks at direct children only. The type test keeps text and comment nodes out of the count.
int RecordIO::CountChildren(const IXMLDOMNodePtr &parent, const CString &name) {
  int n = 0;
  for (IXMLDOMNodePtr c = parent.FirstChild(); c; c = c.NextSibling())
    if (c.Type() == platform::XmlNodeType::Element && c.Name() == name.view()) ++n;
  return n;
}

} // namespace xmldoc

namespace {

CString StatusText(platform::XmlStatus status) { return CString(platform::XmlStatusMessage(status)); }

// The cast is unchecked: the row's kind must name the exact type of the member behind `value`. The
// row is const but the member is not, which is how the read path writes through it.
template <class T>
T &As(const Field &f) {
  return *static_cast<T *>(f.value);
}

// Needs a row with both a table and a getEnum; neither is tested here.
const WCHAR *EnumText(const Field &f) { return xmldoc::EnumToText(*f.table, f.getEnum(f.extra, f.value)); }

} // namespace

// ---- Rows ----

bool CXMLRecordFile::AppendField(const IXMLDOMNodePtr &e, const Field &f) {
  // The narrow integers widen to int32_t and float to double without loss, so they share the Int
  // and Double element forms.
  switch (f.kind) {
  case FieldKind::String: return AppendXMLStringElement(e, f.element, As<CString>(f));
  case FieldKind::Int: return AppendXMLIntElement(e, f.element, As<int32_t>(f));
  case FieldKind::DWORD: return AppendXMLDWORDElement(e, f.element, As<DWORD>(f));
  case FieldKind::Double: return AppendXMLDoubleElement(e, f.element, As<double>(f));
  case FieldKind::Bool: return AppendXMLboolElement(e, f.element, As<bool>(f));
  case FieldKind::UInt8: return AppendXMLIntElement(e, f.element, As<uint8_t>(f));
  case FieldKind::UInt16: return AppendXMLIntElement(e, f.element, As<uint16_t>(f));
  case FieldKind::Int16: return AppendXMLIntElement(e, f.element, As<int16_t>(f));
  case FieldKind::Float: return AppendXMLDoubleElement(e, f.element, As<float>(f));
  case FieldKind::Enum: return AppendXMLStringElement(e, f.element, EnumText(f));
  case FieldKind::IPv4: return AppendXMLStringElement(e, f.element, xmldoc::XMLIPv4Text(As<DWORD>(f)));
  // The text comes from `extra`; no member takes part.
  case FieldKind::Constant: return AppendXMLStringElement(e, f.element, static_cast<const WCHAR *>(f.extra));
  // One callback serves create, extract and modify, told apart by the last argument. The RecordIO
  // lives only for this call, so the callback must not keep a reference to it.
  case FieldKind::Part: {
    xmldoc::RecordIO io(*this);
    return f.runPart(io, f.extra, f.value, e, RecordOperation::Create);
  }
  }
  return false;
}

// Reads the element `name` into the row's member; the member changes only on success (but
// for an enumeration whose missing element reads as its default).
bool CXMLRecordFile::ReadValue(const IXMLDOMNodePtr &e, const WCHAR *name, const Field &f) {
  switch (f.kind) {
  case FieldKind::String: return ExtractXMLStringElement(e, name, As<CString>(f));
  case FieldKind::Int: return ExtractXMLIntElement(e, name, As<int32_t>(f));
  case FieldKind::DWORD: return ExtractXMLDWORDElement(e, name, As<DWORD>(f));
  case FieldKind::Double: return ExtractXMLDoubleElement(e, name, As<double>(f));
  case FieldKind::Bool: return ExtractXMLboolElement(e, name, As<bool>(f));
  case FieldKind::UInt8:
  case FieldKind::UInt16:
  case FieldKind::Int16: {
    // Left unset because it is read only after a successful extract; the member stays untouched on
    // failure.
    int32_t v;
    if (!ExtractXMLIntElement(e, name, v)) return false;
    // Narrowing keeps the low bits and does not check the range: 300 reads into a UInt8 as 44, and
    // 40000 into an Int16 as -25536. Going through unsigned types makes the wrap explicit.
    const auto bits = static_cast<uint32_t>(v);
    if (f.kind == FieldKind::UInt8) As<uint8_t>(f) = static_cast<uint8_t>(bits);
    else if (f.kind == FieldKind::UInt16) As<uint16_t>(f) = static_cast<uint16_t>(bits);
    else As<int16_t>(f) = static_cast<int16_t>(static_cast<uint16_t>(bits));
    return true;
  }
  case FieldKind::Float: {
    double v;
    if (!ExtractXMLDoubleElement(e, name, v)) return false;
    As<float>(f) = static_cast<float>(v);
    return true;
  }
  case FieldKind::Enum: {
    CString text;
    const bool ok = ExtractXMLStringElement(e, name, text);
    // Text that is present but unknown still counts as success and stores the table's first value.
    if (ok) f.setEnum(f.extra, f.value, xmldoc::EnumFromText(*f.table, text));
    else if (f.table->missingReadsDefault) f.setEnum(f.extra, f.value, xmldoc::EnumFromText(*f.table, CString()));
    return ok;
  }
  case FieldKind::IPv4: {
    CString text;
    if (!ExtractXMLStringElement(e, name, text)) return false;
    // The element was found here, so the extract left no error about its content; the text is set
    // at this point to name the element that would not parse.
    if (!xmldoc::ParseXMLIPv4(text, As<DWORD>(f))) {
      CString error;
      error.Format(u"Extract IPv4 Element (%s): value out of range", name);
      return SetError(error);
    }
    return true;
  }
  // Nothing to read. ReadFields skips such rows already; this answers a direct call.
  case FieldKind::Constant: return true;
  case FieldKind::Part: {
    xmldoc::RecordIO io(*this);
    return f.runPart(io, f.extra, f.value, e, RecordOperation::Extract);
  }
  }
  return false;
}

bool CXMLRecordFile::ReadField(const IXMLDOMNodePtr &e, const Field &f) {
  // The older name is read first and its result dropped, so that the current name wins when both
  // are present. The return value speaks for the current name alone.
  if (f.legacy) ReadValue(e, f.legacy, f);
  return ReadValue(e, f.element, f);
}

// A false result is not final: ModifyFields uses it to choose the row's fallback.
bool CXMLRecordFile::ModifyField(const IXMLDOMNodePtr &e, const Field &f) {
  switch (f.kind) {
  case FieldKind::String: return ModifyXMLStringElement(e, f.element, As<CString>(f));
  case FieldKind::Int: return ModifyXMLIntElement(e, f.element, As<int32_t>(f));
  case FieldKind::DWORD: return ModifyXMLDWORDElement(e, f.element, As<DWORD>(f));
  case FieldKind::Double: return ModifyXMLDoubleElement(e, f.element, As<double>(f));
  case FieldKind::Bool: return ModifyXMLboolElement(e, f.element, As<bool>(f));
  case FieldKind::UInt8: return ModifyXMLIntElement(e, f.element, As<uint8_t>(f));
  case FieldKind::UInt16: return ModifyXMLIntElement(e, f.element, As<uint16_t>(f));
  case FieldKind::Int16: return ModifyXMLIntElement(e, f.element, As<int16_t>(f));
  case FieldKind::Float: return ModifyXMLDoubleElement(e, f.element, As<float>(f));
  case FieldKind::Enum: return ModifyXMLStringElement(e, f.element, EnumText(f));
  case FieldKind::IPv4: return ModifyXMLStringElement(e, f.element, xmldoc::XMLIPv4Text(As<DWORD>(f)));
  // The text written at creation is left as it is.
  case FieldKind::Constant: return true;
  case FieldKind::Part: {
    xmldoc::RecordIO io(*this);
    return f.runPart(io, f.extra, f.value, e, RecordOperation::Modify);
  }
  }
  return false;
}

// Rows not marked `created` are passed over without failing. A failure leaves the element partly
// filled, which suits an element still detached that the caller then drops.
bool CXMLRecordFile::AppendFields(const IXMLDOMNodePtr &element, Fields fields) {
  for (const Field &f : fields)
    if (f.created && !AppendField(element, f)) return false;
  return true;
}

bool CXMLRecordFile::ReadFields(const IXMLDOMNodePtr &element, Fields fields) {
  bool result = true;
  for (const Field &f : fields) {
    if (f.read == FieldRead::Skip || f.kind == FieldKind::Constant) continue;
    // The read must stay the left operand: it has to run for optional rows too, whose failure is
    // then ignored.
    if (!ReadField(element, f) && f.read == FieldRead::Required) result = false;
  }
  return result;
}

bool CXMLRecordFile::ModifyFields(const IXMLDOMNodePtr &element, Fields fields) {
  bool result = true;
  for (const Field &f : fields) {
    if (f.write == FieldWrite::Skip || f.kind == FieldKind::Constant) continue;
    // The fallbacks below run only when the rewrite in place failed.
    if (ModifyField(element, f)) continue;
    // Tells whether a failed append clears the result. The failed rewrite that led to it does not
    // count by itself.
    bool counted = false;
    switch (f.write) {
    // `continue` goes on to the next row, while `break` leaves the switch and reaches the append
    // below.
    case FieldWrite::Required: result = false; continue;
    case FieldWrite::Optional:
    case FieldWrite::Skip: continue;
    case FieldWrite::AppendOnFailureCounted: counted = true; [[fallthrough]];
    case FieldWrite::AppendOnFailure: break;
    case FieldWrite::ReplaceOnFailureCounted: counted = true; [[fallthrough]];
    // Takes out only the first child of that name. The new one is appended at the end, so its
    // place among the children can change.
    case FieldWrite::ReplaceOnFailure: RemoveXMLElement(element, f.element, 0); break;
    case FieldWrite::ReplaceAllOnFailureCounted: counted = true; [[fallthrough]];
    case FieldWrite::ReplaceAllOnFailure: RemoveAllChildren(element, f.element); break;
    }
    // The append comes first in the condition so that it also runs for rows that are not counted.
    if (!AppendField(element, f) && counted) result = false;
  }
  return result;
}

void CXMLRecordFile::RemoveAllChildren(const IXMLDOMNodePtr &element, const WCHAR *name) {
  // The index stays 0 because each removal moves the next child of that name to the front. A
  // refused removal must end the loop, or the same child would be found forever.
  for (IXMLDOMNodePtr child; ExtractXMLElement(element, name, child, u"Modify Record", 0);)
    if (element.RemoveChild(child) != platform::XmlStatus::Ok) return;
}

// ---- The operations ----

bool CXMLRecordFile::CreateRecordWith(const RecordKind &kind, IXMLDOMNodePtr parent, const FillFn &fill,
                                      IXMLDOMNodePtr *created) {
  if (!m_open) return DocNotOpenError(kind.createContext);
  parent = ResolveParent(parent);
  if (!parent) return SetError(kind.AppendContext() + u": Could not find parent node for create");
  // The record is built aside and attached only when complete.
  IXMLDOMNodePtr element = parent.CreateElement(kind.element.view());
  if (!element) return SetError(kind.element + u": Could not create element");
  // Filling may set the flag through the element operations, although the document itself has not
  // changed yet; each failure path puts the old value back.
  const bool wasModified = m_modified;
  if (!fill(element)) {
    m_modified = wasModified;
    return false;
  }
  if (platform::XmlStatus s = parent.AppendChild(element); s != platform::XmlStatus::Ok) {
    m_modified = wasModified;
    return SetError(kind.AppendContext() + u": " + StatusText(s));
  }
  m_modified = true;
  if (created) *created = element;
  return true;
}

// On success `element` is set; on failure it is not assigned by the key walk. `index` matters only
// in Index mode, the walks take their position from lookup.start.
bool CXMLRecordFile::FindRecord(const RecordKind &kind, const RecordLookup &lookup, int index,
                                const IXMLDOMNodePtr &parent, const CString &context, IXMLDOMNodePtr &element) {
  if (lookup.mode == RecordLookup::Mode::Index) return ExtractXMLElement(parent, kind.element, element, context, index);
  if (lookup.mode == RecordLookup::Mode::Refused) return SetError(lookup.refusal);
  // The first element from `start` on whose key children all match (NthMatch: the start-th
  // match, counting from the first element); the texts are read afresh for every candidate,
  // and a candidate without a key child does not match.
  const bool nth = lookup.mode == RecordLookup::Mode::NthMatch;
  // With start 2, NthMatch passes over two matching elements and returns the third, whereas a
  // plain walk begins at element 2 and returns the first match from there.
  int skip = nth ? lookup.start : 0;
  for (int k = nth || lookup.start < 0 ? 0 : lookup.start;; ++k) {
    IXMLDOMNodePtr candidate;
    // The only way out without a match: the extract fails once k is past the last element, and its
    // error text remains.
    if (!ExtractXMLElement(parent, kind.element, candidate, context, k)) return false;
    bool match = true;
    // All keys must match, each through any one of its texts. An empty key list accepts every
    // candidate.
    for (const xmldoc::KeyTest &key : lookup.keys) {
      CString text;
      bool found = false;
      if (ExtractXMLStringElement(candidate, key.child, text, 0))
        for (const CString &t : key.texts) found = found || t == text;
      if (!found) {
        match = false;
        break;
      }
    }
    // The counter goes down only for a match, because && does not evaluate it otherwise.
    if (match && skip-- == 0) {
      element = candidate;
      return true;
    }
  }
}

// The result is that of `read`, so it can be false although the record was found and partly read.
bool CXMLRecordFile::ExtractRecordWith(const RecordKind &kind, const RecordLookup &lookup, int index,
                                       IXMLDOMNodePtr parent, const ReadFn &read) {
  if (!m_open) return DocNotOpenError(kind.extractContext);
  parent = ResolveParent(parent);
  IXMLDOMNodePtr element;
  if (!FindRecord(kind, lookup, index, parent, kind.extractLookup, element)) return false;
  return read(element);
}

// Expects an open document and a resolved parent, both settled by ModifyRecordWith. With `only`
// set just that element goes; otherwise the removal runs until no old record is left.
bool CXMLRecordFile::ReplaceRecords(const RecordKind &kind, const IXMLDOMNodePtr &parent, const ModifyPlan &plan,
                                    const IXMLDOMNodePtr &only) {
  const bool wasModified = m_modified;
  IXMLDOMNodePtr fresh = parent.CreateElement(kind.element.view());
  if (!fresh) return SetError(kind.element + u": Could not create element");
  // An empty fill counts as a failed build, as calling an empty std::function would throw.
  if (!plan.fill || !plan.fill(fresh)) {
    m_modified = wasModified;
    return false;
  }
  // The new record is attached before the old ones go, so a refused attachment removes nothing.
  if (platform::XmlStatus s = parent.AppendChild(fresh); s != platform::XmlStatus::Ok) {
    m_modified = wasModified;
    return SetError(kind.AppendContext() + u": " + StatusText(s));
  }
  if (only) {
    parent.RemoveChild(only);
  } else {
    const xmldoc::RecordLookup first;
    auto removeOne = [&] {
      return plan.removeOne ? plan.removeOne() : RemoveRecordWith(kind, first, 0, parent);
    };
    // The old records come before the new one; once the first record found is the new one,
    // every old one is gone and the new one is put back.
    while (removeOne()) {
      // With old records A and B and new record N, the calls remove A, then B, then N; N has then
      // lost its parent and is appended again. A removeOne that does not find N returns false
      // after B and ends the loop. It must therefore remove in document order.
      if (fresh.Parent() != parent) {
        parent.AppendChild(fresh);
        break;
      }
    }
  }
  m_modified = true;
  return true;
}

bool CXMLRecordFile::ModifyRecordWith(const RecordKind &kind, const RecordLookup &lookup, int index,
                                      IXMLDOMNodePtr parent, const RewriteFn &rewrite, const ModifyPlan &plan,
                                      ModifyOutcome *outcome) {
  ModifyOutcome ignored;
  ModifyOutcome &out = outcome ? *outcome : ignored;
  // Set before the first test so that every early return reports it.
  out = ModifyOutcome::Failed;
  if (!m_open) return DocNotOpenError(kind.modifyContext);
  parent = ResolveParent(parent);
  IXMLDOMNodePtr element;
  if (!FindRecord(kind, lookup, index, parent, kind.modifyLookup, element)) {
    out = ModifyOutcome::NotFound;
    // A refused lookup never creates or replaces anything, whatever the plan says.
    if (lookup.mode == RecordLookup::Mode::Refused) return false;
    switch (plan.whenMissing) {
    case ModifyPlan::WhenMissing::Fail: return false;
    case ModifyPlan::WhenMissing::Create:
      // CreateRecordWith calls the fill without testing it, so a plan with Create must supply one.
      // If the creation fails, the outcome stays NotFound.
      if (!CreateRecordWith(kind, parent, plan.fill)) return false;
      out = ModifyOutcome::Created;
      return true;
    case ModifyPlan::WhenMissing::Replace:
      // No single element is named, so every record the plan's removal finds goes, even though
      // this lookup matched none.
      if (!ReplaceRecords(kind, parent, plan, {})) return false;
      out = ModifyOutcome::Created;
      return true;
    }
  }
  const bool wasModified = m_modified;
  // The changes go to a copy, which takes the record's place when the rewrite ran to its end.
  IXMLDOMNodePtr draft = element.CloneNode(true);
  if (!draft) return SetError(kind.modifyLookup + u": " + StatusText(platform::XmlStatus::OutOfMemory));
  bool stop = false;
  const bool result = rewrite(draft, stop);
  // The draft is simply dropped, and the outcome stays Failed. This comes before the rebuild test,
  // so a stopped rewrite never leads to a replacement.
  if (stop) {
    m_modified = wasModified;
    return false;
  }
  // The draft is given up here as well. A successful rebuild returns true although the rewrite
  // returned false.
  if (!result && plan.rebuild) {
    m_modified = wasModified;
    if (!ReplaceRecords(kind, parent, plan, lookup.keyWasEmpty ? element : IXMLDOMNodePtr())) return false;
    out = ModifyOutcome::Replaced;
    return true;
  }
  // A rewrite that changed nothing (a list written anew with the same items) leaves the
  // record, and the modified flag, as they were.
  if (draft.Xml() == element.Xml()) {
    m_modified = wasModified;
    out = ModifyOutcome::Modified;
    return result;
  }
  if (platform::XmlStatus s = TakeContent(element, draft); s != platform::XmlStatus::Ok) {
    m_modified = wasModified;
    return SetError(kind.modifyLookup + u": " + StatusText(s));
  }
  // The outcome can be Modified with a false result: a required row failed, but the changes of the
  // other rows are kept. The modified flag stays as the rewrite left it.
  out = ModifyOutcome::Modified;
  return result;
}

// The record keeps its element (a caller may hold it as the parent of nested records): the
// draft's children take the place of its own.
platform::XmlStatus CXMLRecordFile::TakeContent(const IXMLDOMNodePtr &element, const IXMLDOMNodePtr &draft) {
  // Listed before anything is appended, since afterwards old and new children could not be told
  // apart.
  std::vector<IXMLDOMNodePtr> old;
  for (IXMLDOMNodePtr c = element.FirstChild(); c; c = c.NextSibling()) old.push_back(c);
  std::vector<IXMLDOMNodePtr> moved;
  // Appending moves the node out of the draft, so the next one is again the draft's first child;
  // following NextSibling from the moved node would lose the rest.
  for (IXMLDOMNodePtr c = draft.FirstChild(); c; c = draft.FirstChild()) {
    if (platform::XmlStatus s = element.AppendChild(c); s != platform::XmlStatus::Ok) {
      for (const IXMLDOMNodePtr &m : moved) element.RemoveChild(m); // the record as it was
      return s;
    }
    moved.push_back(c);
  }
  // The old children go only once all new ones are in: [a, b] with draft [c, d] becomes [a, b, c,
  // d], then [c, d].
  for (const IXMLDOMNodePtr &c : old) element.RemoveChild(c);
  return platform::XmlStatus::Ok;
}

bool CXMLRecordFile::RemoveRecordWith(const RecordKind &kind, const RecordLookup &lookup, int index,
                                      IXMLDOMNodePtr parent) {
  // removeText is a whole message and is set as it stands, unlike the contexts passed to
  // DocNotOpenError.
  if (!m_open) return SetError(kind.removeText);
  parent = ResolveParent(parent);
  IXMLDOMNodePtr element;
  // The false returned when nothing is found is also what ends the removal loop of ReplaceRecords.
  if (!FindRecord(kind, lookup, index, parent, kind.removeLookup, element)) return false;
  if (platform::XmlStatus s = parent.RemoveChild(element); s != platform::XmlStatus::Ok)
    return SetError(kind.removeLookup + u": " + StatusText(s));
  return true;
}
