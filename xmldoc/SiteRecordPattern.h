// The record pattern of the site configuration document, as data: which element a record is,
// its texts, and its fields with their element names, types, order and whether each is
// required when read and when modified. CXMLSiteFile runs every record through one set of
// operations over these descriptions (see CXMLSiteFile.h).
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"

namespace xmldoc {

enum class SiteFieldUse : uint8_t {
  Required,         // a failure clears the operation's result
  Optional,         // read or written when it can be; never changes the result
  ReplaceOnFailure, // modify only: when the in-place change fails, the element is removed and
                    // appended anew, and only a failure of that clears the result
};

enum class SiteOperation { Create, Extract, Modify };

// One field bound to a record object: its element and where its value lives.
struct SiteField {
  const WCHAR *element;
  std::variant<CString *, int32_t *, DWORD *, double *, bool *> value;
  SiteFieldUse use = SiteFieldUse::Required;
};

// One field of a record type.
template <class R>
struct SiteFieldDef {
  const WCHAR *element;
  std::variant<CString R::*, int32_t R::*, DWORD R::*, double R::*, bool R::*> member;
  SiteFieldUse extract = SiteFieldUse::Required;
  SiteFieldUse modify = SiteFieldUse::Required;
};

// The fields of `record` for an operation, in the order of `defs` or, when given, in `order`
// (indexes into `defs`). Create and modify only read the values.
template <class R>
std::vector<SiteField> BindSiteFields(R &record, std::span<const SiteFieldDef<std::type_identity_t<R>>> defs,
                                      SiteOperation op, std::span<const int> order = {}) {
  std::vector<SiteField> fields;
  auto add = [&](const SiteFieldDef<R> &d) {
    SiteField f{d.element, {}, SiteFieldUse::Required};
    if (op == SiteOperation::Extract) f.use = d.extract;
    if (op == SiteOperation::Modify) f.use = d.modify;
    std::visit([&](auto member) { f.value = &(record.*member); }, d.member);
    fields.push_back(f);
  };
  if (order.empty()) {
    for (const SiteFieldDef<R> &d : defs) add(d);
  } else {
    for (int i : order) add(defs[static_cast<size_t>(i)]);
  }
  return fields;
}

template <class R>
std::vector<SiteField> BindSiteFields(const R &record, std::span<const SiteFieldDef<std::type_identity_t<R>>> defs,
                                      SiteOperation op, std::span<const int> order = {}) {
  return BindSiteFields(const_cast<R &>(record), defs, op, order);
}

// A record type's element and texts.
struct SiteRecordKind {
  CString element;       // the record's element name
  CString createContext; // "CreateRecord (<element>)"
  CString openContext;   // context of the open test of extract and modify
  CString removeName;    // "Remove <removeName> Record: No DOM Document open"
  bool keyed = false;    // found by its <Name> child when index is 0 and the name is given
};

} // namespace xmldoc
