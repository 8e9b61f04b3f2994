// The record pattern of the XML documents, as data. A record is one element with one child
// element per field; a record type is described by
// - a RecordKind: its element name and the texts its operations report;
// - a table of FieldDef rows: per field its element, the member that holds its value (which
//   also gives the value's form) and how the field takes part in extract and modify;
// - a RecordLookup per call: how the record's element is found among its parent's children
//   (by position, or by the text of key children).
// CXMLRecordFile (CXMLRecordFile.h) runs the operations over these descriptions; the site
// and the machine configuration documents describe their records with them.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "platform/XmlDom.h"

using IXMLDOMNodePtr = platform::XmlNode;

namespace xmldoc {

class RecordIO;

enum class RecordOperation : uint8_t { Create, Extract, Modify, Remove };

// How a field's read counts in extract.
enum class FieldRead : uint8_t {
  Required, // a failed read clears the result (reading goes on)
  Optional, // a failed read changes nothing else
  Skip,     // not read
};

// How a field's in-place change counts in modify, and what follows a failed change. A
// "Counted" fallback clears the result when its append fails; the others never change it.
enum class FieldWrite : uint8_t {
  Required, // a failed change clears the result
  Optional, // a failed change changes nothing else
  Skip,     // not written by modify
  AppendOnFailure,
  AppendOnFailureCounted,         // the value is appended after the stored element
  ReplaceOnFailure,
  ReplaceOnFailureCounted,        // the first element of the name is removed, the value appended
  ReplaceAllOnFailure,
  ReplaceAllOnFailureCounted,     // every element of the name is removed, the value appended
};

// An int member stored as one of a few texts.
struct EnumText {
  int32_t value;
  const WCHAR *text;
};
struct EnumTable {
  // The first entry is the default: a text that is not in the table reads as its value.
  std::span<const EnumText> entries;
  // Written for a value that is not in the table; null: the first entry's text.
  const WCHAR *otherValueText = nullptr;
  // Whether a missing element reads as the default value (else the member keeps its value).
  bool missingReadsDefault = true;
};
const WCHAR *EnumToText(const EnumTable &table, int32_t value);
int32_t EnumFromText(const EnumTable &table, const CString &text);

template <class T>
struct MemberPointerTraits;
template <class C, class M>
struct MemberPointerTraits<M C::*> {
  using Class = C;
  using Type = M;
};

// The member forms besides the plain value members.
template <class R>
struct EnumMember { // an int32_t member, or an enumeration member reached through get and set
  int32_t R::*member = nullptr;
  int32_t (*get)(const R &record) = nullptr;
  void (*set)(R &record, int32_t value) = nullptr;
  const EnumTable *table = nullptr;
};
template <class R>
struct IPv4Member { // a DWORD in network byte order, stored as dotted decimal text
  DWORD R::*member;
};
struct ConstantText { // no member: create writes the text, extract and modify pass it over
  const WCHAR *text;
};

// A step of a record that is more than one value (a nested record, a list, a group): what it
// does in create, extract and modify, on the record's element. A null function takes no part
// in that operation. Its result counts as a field's: by the row's FieldRead and FieldWrite.
template <class R>
struct FieldPart {
  bool (*create)(RecordIO &io, const R &record, const IXMLDOMNodePtr &element) = nullptr;
  bool (*extract)(RecordIO &io, R &record, const IXMLDOMNodePtr &element) = nullptr;
  bool (*modify)(RecordIO &io, const R &record, const IXMLDOMNodePtr &element) = nullptr;
};

template <class R>
using FieldMember = std::variant<CString R::*, int32_t R::*, DWORD R::*, double R::*, bool R::*, uint8_t R::*,
                                 uint16_t R::*, int16_t R::*, float R::*, EnumMember<R>, IPv4Member<R>, ConstantText,
                                 const FieldPart<R> *>;

// Member forms, in the table:
//   CString, int32_t, DWORD, double, bool   the typed element forms ("NULL" for the unset values)
//   uint8_t, uint16_t                       written as the unsigned value; the low bits of the
//                                           integer read are kept ("65536" reads as 0, "-1" as 65535)
//   int16_t                                 written signed; the low 16 bits kept
//   float                                   written and read as a double
//   Text(&R::m, table) or Text<&R::m>(table), IPv4(&R::m), Constant(u"text"), a FieldPart
template <class R>
EnumMember<R> Text(int32_t R::*member, const EnumTable &table) {
  return {member, nullptr, nullptr, &table};
}
// An enumeration member: Text<&R::Member>(table).
template <auto Member>
auto Text(const EnumTable &table) {
  using R = typename MemberPointerTraits<decltype(Member)>::Class;
  using E = typename MemberPointerTraits<decltype(Member)>::Type;
  return EnumMember<R>{nullptr, [](const R &r) { return static_cast<int32_t>(r.*Member); },
                       [](R &r, int32_t v) { r.*Member = static_cast<E>(v); }, &table};
}
template <class R>
IPv4Member<R> IPv4(DWORD R::*member) {
  return {member};
}
inline ConstantText Constant(const WCHAR *text) { return {text}; }

// One row of a record's table.
template <class R>
struct FieldDef {
  const WCHAR *element;
  FieldMember<R> member;
  FieldRead read = FieldRead::Required;
  FieldWrite write = FieldWrite::Required;
  // An older element read into the member before the current one (its result ignored).
  const WCHAR *legacy = nullptr;
  // Whether create writes the field (fields of older documents are read and never written).
  bool created = true;
};

// ---- Rows bound to one record object (what the operations run over) ----

enum class FieldKind : uint8_t { String, Int, DWORD, Double, Bool, UInt8, UInt16, Int16, Float, Enum, IPv4, Constant, Part };

struct Field {
  const WCHAR *element;
  FieldKind kind;
  void *value;       // the member; for a part or an enumeration, the record
  const void *extra; // Enum: the EnumMember; Constant: the text; Part: the FieldPart
  bool (*runPart)(RecordIO &io, const void *part, void *record, const IXMLDOMNodePtr &element, RecordOperation op);
  int32_t (*getEnum)(const void *member, const void *record);
  void (*setEnum)(const void *member, void *record, int32_t value);
  const EnumTable *table; // Enum
  FieldRead read;
  FieldWrite write;
  const WCHAR *legacy;
  bool created;
};

namespace detail {
template <class R>
bool RunPart(RecordIO &io, const void *part, void *record, const IXMLDOMNodePtr &element, RecordOperation op) {
  const FieldPart<R> &p = *static_cast<const FieldPart<R> *>(part);
  R &r = *static_cast<R *>(record);
  switch (op) {
  case RecordOperation::Create: return p.create ? p.create(io, r, element) : true;
  case RecordOperation::Extract: return p.extract ? p.extract(io, r, element) : true;
  case RecordOperation::Modify: return p.modify ? p.modify(io, r, element) : true;
  default: return true;
  }
}

template <class R>
int32_t GetEnum(const void *member, const void *record) {
  const EnumMember<R> &m = *static_cast<const EnumMember<R> *>(member);
  const R &r = *static_cast<const R *>(record);
  return m.member ? r.*m.member : m.get(r);
}

template <class R>
void SetEnum(const void *member, void *record, int32_t value) {
  const EnumMember<R> &m = *static_cast<const EnumMember<R> *>(member);
  R &r = *static_cast<R *>(record);
  if (m.member) r.*m.member = value;
  else m.set(r, value);
}

template <class R>
Field Bind(R &record, const FieldDef<R> &d) {
  Field f{d.element, FieldKind::Constant, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          d.read,    d.write,             d.legacy, d.created};
  std::visit(
      [&](const auto &m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, CString R::*>) f.kind = FieldKind::String, f.value = &(record.*m);
        else if constexpr (std::is_same_v<M, int32_t R::*>) f.kind = FieldKind::Int, f.value = &(record.*m);
        else if constexpr (std::is_same_v<M, DWORD R::*>) f.kind = FieldKind::DWORD, f.value = &(record.*m);
        else if constexpr (std::is_same_v<M, double R::*>) f.kind = FieldKind::Double, f.value = &(record.*m);
        else if constexpr (std::is_same_v<M, bool R::*>) f.kind = FieldKind::Bool, f.value = &(record.*m);
        else if constexpr (std::is_same_v<M, uint8_t R::*>) f.kind = FieldKind::UInt8, f.value = &(record.*m);
        else if constexpr (std::is_same_v<M, uint16_t R::*>) f.kind = FieldKind::UInt16, f.value = &(record.*m);
        else if constexpr (std::is_same_v<M, int16_t R::*>) f.kind = FieldKind::Int16, f.value = &(record.*m);
        else if constexpr (std::is_same_v<M, float R::*>) f.kind = FieldKind::Float, f.value = &(record.*m);
        else if constexpr (std::is_same_v<M, EnumMember<R>>)
          f.kind = FieldKind::Enum, f.value = &record, f.extra = &m, f.table = m.table, f.getEnum = &GetEnum<R>,
          f.setEnum = &SetEnum<R>;
        else if constexpr (std::is_same_v<M, IPv4Member<R>>) f.kind = FieldKind::IPv4, f.value = &(record.*m.member);
        else if constexpr (std::is_same_v<M, ConstantText>) f.kind = FieldKind::Constant, f.extra = m.text;
        else f.kind = FieldKind::Part, f.value = &record, f.extra = m, f.runPart = &RunPart<R>;
      },
      d.member);
  return f;
}
} // namespace detail

// The rows of `record` for one operation, in the order of `defs` or, when given, in `order`
// (indexes into `defs`). Create and modify only read the values.
template <class R>
std::vector<Field> BindFields(R &record, std::span<const FieldDef<std::type_identity_t<R>>> defs,
                              std::span<const int> order = {}) {
  std::vector<Field> fields;
  if (order.empty()) {
    fields.reserve(defs.size());
    for (const FieldDef<R> &d : defs) fields.push_back(detail::Bind(record, d));
  } else {
    fields.reserve(order.size());
    for (int i : order) fields.push_back(detail::Bind(record, defs[static_cast<size_t>(i)]));
  }
  return fields;
}

template <class R>
std::vector<Field> BindFields(const R &record, std::span<const FieldDef<std::type_identity_t<R>>> defs,
                              std::span<const int> order = {}) {
  return BindFields(const_cast<R &>(record), defs, order);
}

// ---- Record kinds and lookups ----

// A record type's element and the texts its operations report.
struct RecordKind {
  CString element;
  CString createContext;  // create without a document: "<createContext>: No DOM Document open"
  CString appendContext;  // the element's append; empty: createContext
  CString extractContext; // extract without a document
  CString modifyContext;  // modify without a document
  CString removeText;     // remove without a document: the whole last error
  CString extractLookup = u"Extract Record"; // contexts of the not-found texts
  CString modifyLookup = u"Modify Record";
  CString removeLookup = u"Remove Record";

  // The regular texts: "CreateRecord (X)", "X", "X", "Remove X Record: No DOM Document open".
  static RecordKind Standard(const WCHAR *element);
  RecordKind WithCreateContext(const WCHAR *text) const;
  RecordKind WithAppendContext(const WCHAR *text) const;
  RecordKind WithOpenContext(const WCHAR *text) const; // extract and modify
  RecordKind WithExtractContext(const WCHAR *text) const;
  RecordKind WithModifyContext(const WCHAR *text) const;
  RecordKind WithRemoveText(const WCHAR *text) const;
  RecordKind WithLookups(const WCHAR *extract, const WCHAR *modify, const WCHAR *remove) const;

  const CString &AppendContext() const { return appendContext.IsEmpty() ? createContext : appendContext; }
};

// A key child: a candidate matches when the text of its first child `child` equals one of
// `texts` exactly. A candidate without that child never matches.
struct KeyTest {
  const WCHAR *child;
  std::vector<CString> texts;
};

struct RecordLookup {
  enum class Mode : uint8_t {
    Index,    // the index-th element of the record's name
    Walk,     // the first element from position `start` on whose key children all match
    NthMatch, // the start-th (from 0) of the elements whose key children all match
    Refused,  // none: the keys cannot find a record; the lookup fails with `refusal`
  };
  Mode mode = Mode::Index;
  int start = 0;
  std::vector<KeyTest> keys;
  // An index lookup standing in for a keyed record whose key is empty: a rebuild then
  // replaces only the element found, not every record the removal would find.
  bool keyWasEmpty = false;
  // Refused: the whole last-error text. A refused modify never creates.
  CString refusal;

  static RecordLookup ByIndex() { return {}; }
  static RecordLookup Walk(int start, std::vector<KeyTest> keys) { return {Mode::Walk, start, std::move(keys), false, {}}; }
  static RecordLookup NthMatch(int n, std::vector<KeyTest> keys) {
    return {Mode::NthMatch, n, std::move(keys), false, {}};
  }
  static RecordLookup Refuse(const CString &text) { return {Mode::Refused, 0, {}, false, text}; }
  // The common keys: `child` equal to `key` when the index is 0 and the key is given (else
  // the index-th element); or whenever the key is given, the index then ignored.
  static RecordLookup KeyAtIndexZero(const WCHAR *child, const CString &key, int index);
  static RecordLookup KeyFirst(const WCHAR *child, const CString &key);
};

} // namespace xmldoc
