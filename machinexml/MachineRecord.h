// The record engine of the machine configuration document: every record type (sensors,
// positioning, control interfaces, machines, implements, guidance) is a plain struct plus a
// description, and CXMLMachineFile::CreateRecord, ExtractRecord, ModifyRecord and RemoveRecord
// run the one record pattern (xmldoc/CXMLRecordFile.h) over that description.
//
// How a record is added
// =====================
// A record lives in its own two files under machinexml/records/ and nothing central is edited
// (but one #include line in machinexml/MachineRecords.h, for hosts that want every record).
//
// 1. The header declares the struct and announces the record with its ModifyRecord form
//    (WithCreateFlag, WithoutCreateFlag or None):
//
//      // records/XMLOffsetRecords.h
//      #include "machinexml/MachineRecord.h"
//      struct XMLOffset3D {                 // stored as <PointOfInterest>
//        CString Name;
//        int32_t StringID = 0;
//        double Above = 0.0, Ahead = 0.0, Right = 0.0;
//      };
//      MC_MACHINE_RECORD(XMLOffset3D, WithoutCreateFlag)
//
// 2. The source file describes it: its element and texts (RecordKind), one row per child in
//    the order create writes them (element, member, how extract counts it, how modify counts
//    it), other orders for extract and modify where they differ, its key, and what modify does
//    when the record is missing or a row failed:
//
//      // records/XMLOffsetRecords.cpp
//      #include "machinexml/records/XMLOffsetRecords.h"
//      using namespace machinexml::rows;        // Required, Optional, Skip, ... (below)
//      namespace {
//      const xmldoc::FieldDef<XMLOffset3D> kOffset3D[] = {
//          {u"Name", &XMLOffset3D::Name},                                            // 0
//          {u"StringID", &XMLOffset3D::StringID, Optional, ReplaceAllOnFailure},     // 1
//          {u"Ahead", &XMLOffset3D::Ahead},                                          // 2
//          {u"Above", &XMLOffset3D::Above},                                          // 3
//          {u"Right", &XMLOffset3D::Right},                                          // 4
//      };
//      const int kOffset3DModifyOrder[] = {0, 2, 3, 4, 1};   // StringID last in modify
//      }
//      MC_MACHINE_RECORD_TYPE(XMLOffset3D) {
//        static const machinexml::RecordType<XMLOffset3D> type{
//            .kind = xmldoc::RecordKind::Standard(u"PointOfInterest")
//                        .WithLookups(u"Extract Record", u"Modify Record", u"Extract Record"),
//            .fields = kOffset3D,
//            .modifyOrder = kOffset3DModifyOrder,
//            .lookup = machinexml::NameKeyAtIndexZero<XMLOffset3D>,  // <Name> at index 0
//        };
//        return type;
//      }
//
//    That is the whole record: create, extract, modify and remove now work for XMLOffset3D,
//    and the record is registered (RegisteredRecords(): the fuzz target and the tests that run
//    over every record pick it up). Designated initializers name only what differs from the
//    defaults of RecordType (below), in the order of its members.
//
// 3. The tests (tests/machinexml/): a golden file typed in from the layout the record's Part
//    gives, data/<Record>.xml, checked with ExpectGoldenRecords (MachineTestSupport.h: written
//    under the fixture Machine byte for byte, read back equal, modified with its own values
//    without a change); tests of what the record does beyond its table; the registry test then
//    writes and reads every row of the record with distinct values on its own.
//
// The parts of a description
// --------------------------
// - RecordKind (xmldoc/RecordPattern.h): Standard(u"X") gives "CreateRecord (X)", "X", "X",
//   "Remove X Record: No DOM Document open" and the lookup contexts "Extract Record",
//   "Modify Record", "Remove Record"; the With... calls set the irregular texts as they stand.
// - Rows (xmldoc::FieldDef): the member's type gives the form (CString, int32_t, DWORD,
//   double, bool, uint8_t, uint16_t, int16_t, float); Text(&R::m, table) or
//   Text<&R::m>(table) for an enumeration stored as text, IPv4(&R::m) for an address,
//   Constant(u"...") for a child without a member (a control interface's "Type"). Then the
//   read use (Required, Optional, Skip), the modify use (Required, Optional, Skip, and the
//   fallbacks AppendOnFailure, ReplaceOnFailure, ReplaceAllOnFailure, each also ...Counted
//   when a failed append clears the result), a legacy element read before the current one,
//   and created = false for a row create does not write.
// - Orders: createOrder, extractOrder, modifyOrder (indexes into the rows); empty: row order.
// - Key (lookup): null for the index key; NameKeyAtIndexZero<R>, NameKeyFirst<R>, or a
//   lambda returning xmldoc::RecordLookup (KeyAtIndexZero(u"MountedOn", r.MountedOn, index),
//   machinexml::TypeKey({u"Roadtec"}, index) for a control interface, a walk on several key
//   children for the position sensors, RecordLookup::NthMatch(index, keys) for the index-th
//   of those that match, RecordLookup::Refuse(text) for keys that cannot find anything). The
//   lookup may differ per operation (it is given the operation). A key child missing from a
//   candidate never matches.
// - inParent: a record without an element of its own (communication settings, gains), whose
//   rows are children of the parent given to the operations. MC_RECORD_IN_SENSOR(R, u"Type")
//   in the header: a record kept inside a <PositionSensor> of that type, which then also has
//   the document's operations by sensor name.
// - whenMissing and rebuild: what modify does when the record is not found (Fail,
//   CreateIfFlag, CreateAlways, ReplaceIfFlag: remove every record the remove finds, then
//   create; ReplaceAlways: the same whatever the flag) and when a required row failed (Never,
//   AtIndexZero, AtAnyIndex; with the create flag set). The replacing record is built before the old ones are removed.
// - Nested records, lists and groups are rows too, in their place in the order:
//   Nested<&R::m>() (one record, written by its own operations with this element as
//   parent), ListOf<&R::list>() (the list read and the list rewrite; ListOf<&R::list,
//   ItemRead::StopAtFirstUnread>() for a list that ends at the first item that cannot be
//   read), ListInPlaceOf (the list rule: items modified in place when the counts agree),
//   OrElse<&R::m, kElement, Fallback>() (a value whose missing element gives the member
//   Fallback(record) without failing the read), MapOf<&R::map, &Item::Name>() (a
//   keyed set, written in the map's order), GroupOf<&R::list, kGroupName>() (a list inside a
//   grouping element). Anything else is a FieldPart of your own: three functions (create,
//   extract, modify) on the record's element, given a RecordIO with the typed element
//   operations (Machine(io) is the document, for nested records' operations).
// - Records that keep items beside their element (under the same parent) use createBeside,
//   extractBeside and modifyBeside; modifyBeside runs once, after the record was modified,
//   created or replaced. BesideList<&R::list> gives the three for a list of records. afterExtract runs after a read (derived values, unset to 0).
// - Whole operations in place of the pattern: create, extract, modify, remove. From them the
//   pattern stays at hand: RecordEngine<R>::CreatePattern, ExtractPattern, ModifyPattern,
//   RemovePattern run the description; ExtractWith and ModifyWith run the open test, the
//   parent, the lookup, the create fallback and the rebuild around a read or rewrite of your
//   own (given the operation's index, which a FieldPart is not); Find gives an operation of
//   your own the open test, the resolved parent and the record's element.
//
// The rules every record follows (Parts of the pattern that are not in a table): the open
// test, the parent (null: the current Machine, else the root), the lookup's not-found texts,
// create built aside and attached complete, extract and modify going on after a failed row,
// modify on a copy that replaces the record, remove by the record's own key. No row ever
// puts a value into an error text.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "machinexml/CXMLMachineFile.h"
#include "xmldoc/RecordPattern.h"

namespace machinexml {

// The row uses, for `using namespace machinexml::rows;` in a record's source file.
namespace rows {
inline constexpr auto Required = xmldoc::FieldRead::Required;
inline constexpr auto Optional = xmldoc::FieldRead::Optional;
inline constexpr auto Skip = xmldoc::FieldRead::Skip;
inline constexpr auto WriteRequired = xmldoc::FieldWrite::Required;
inline constexpr auto WriteOptional = xmldoc::FieldWrite::Optional;
inline constexpr auto WriteSkip = xmldoc::FieldWrite::Skip;
inline constexpr auto AppendOnFailure = xmldoc::FieldWrite::AppendOnFailure;
inline constexpr auto AppendOnFailureCounted = xmldoc::FieldWrite::AppendOnFailureCounted;
inline constexpr auto ReplaceOnFailure = xmldoc::FieldWrite::ReplaceOnFailure;
inline constexpr auto ReplaceOnFailureCounted = xmldoc::FieldWrite::ReplaceOnFailureCounted;
inline constexpr auto ReplaceAllOnFailure = xmldoc::FieldWrite::ReplaceAllOnFailure;
inline constexpr auto ReplaceAllOnFailureCounted = xmldoc::FieldWrite::ReplaceAllOnFailureCounted;
using xmldoc::Constant;
using xmldoc::IPv4;
using xmldoc::Text;
} // namespace rows

// What a list read does with an item that cannot be read.
enum class ItemRead : uint8_t {
  PassOver,          // the next item is read
  StopAtFirstUnread, // the list ends before it
};

// What modify does when the record is not found.
enum class WhenMissing : uint8_t {
  Fail,          // false
  CreateIfFlag,  // created when the create flag is set (the rule)
  CreateAlways,  // created whatever the flag says
  ReplaceIfFlag, // with the flag: every record the remove finds gives way to one new record
  ReplaceAlways, // as ReplaceIfFlag, whatever the flag says
};
// When a modify whose required rows did not all succeed replaces the record (with the flag).
enum class Rebuild : uint8_t { Never, AtIndexZero, AtAnyIndex };

using Operation = xmldoc::RecordOperation;

template <class R>
struct RecordType {
  xmldoc::RecordKind kind;
  std::span<const xmldoc::FieldDef<R>> fields;
  // A record without an element of its own: its rows are children of the parent given to the
  // operations (see "Records kept in their parent" below).
  bool inParent = false;
  std::span<const int> createOrder{};
  std::span<const int> extractOrder{};
  std::span<const int> modifyOrder{};
  xmldoc::RecordLookup (*lookup)(const R &record, Operation op, int index) = nullptr; // null: index key
  WhenMissing whenMissing = WhenMissing::CreateIfFlag;
  Rebuild rebuild = Rebuild::AtIndexZero;
  // Items kept beside the record's element, under the resolved parent.
  bool (*createBeside)(xmldoc::RecordIO &io, const R &record, const IXMLDOMNodePtr &parent) = nullptr;
  bool (*extractBeside)(xmldoc::RecordIO &io, R &record, const IXMLDOMNodePtr &parent) = nullptr;
  bool (*modifyBeside)(xmldoc::RecordIO &io, const R &record, const IXMLDOMNodePtr &parent) = nullptr;
  void (*afterExtract)(R &record) = nullptr;
  // Whole operations in place of the pattern's.
  bool (*create)(CXMLMachineFile &doc, const R &record, IXMLDOMNodePtr parent) = nullptr;
  bool (*extract)(CXMLMachineFile &doc, R &record, int index, IXMLDOMNodePtr parent) = nullptr;
  bool (*modify)(CXMLMachineFile &doc, const R &record, bool createIfMissing, int index, IXMLDOMNodePtr parent) = nullptr;
  bool (*remove)(CXMLMachineFile &doc, const R &record, int index, IXMLDOMNodePtr parent) = nullptr;
};

// The document of a bespoke step.
inline CXMLMachineFile &Machine(xmldoc::RecordIO &io) { return static_cast<CXMLMachineFile &>(io.Document()); }

// ---- Keys ----

template <class R>
xmldoc::RecordLookup NameKeyAtIndexZero(const R &record, Operation, int index) {
  return xmldoc::RecordLookup::KeyAtIndexZero(u"Name", record.Name, index);
}
template <class R>
xmldoc::RecordLookup NameKeyFirst(const R &record, Operation, int) {
  return xmldoc::RecordLookup::KeyFirst(u"Name", record.Name);
}
// A control interface: the first at or after position `index` (counting every control
// interface of the parent) whose "Type" is one of `texts`. No text: none is found.
xmldoc::RecordLookup TypeKey(std::initializer_list<const WCHAR *> texts, int index);

// ---- The pattern ----

template <class R>
struct RecordEngine {
  // A bespoke read or rewrite of the record's element, in place of its rows.
  using ReadFn = std::function<bool(xmldoc::RecordIO &io, const IXMLDOMNodePtr &element)>;
  using RewriteFn = std::function<bool(xmldoc::RecordIO &io, const IXMLDOMNodePtr &element)>;

  static const RecordType<R> &Type() { return MachineRecord<R>::Type(); }

  static xmldoc::RecordLookup LookupOf(const R &record, Operation op, int index) {
    return Type().lookup ? Type().lookup(record, op, index) : xmldoc::RecordLookup::ByIndex();
  }

  // The operations: the record's own where its type gives one, else the pattern's.
  static bool Create(CXMLMachineFile &doc, const R &record, IXMLDOMNodePtr parent) {
    return Type().create ? Type().create(doc, record, parent) : CreatePattern(doc, record, parent);
  }
  static bool Extract(CXMLMachineFile &doc, R &record, int index, IXMLDOMNodePtr parent) {
    return Type().extract ? Type().extract(doc, record, index, parent) : ExtractPattern(doc, record, index, parent);
  }
  static bool Modify(CXMLMachineFile &doc, const R &record, bool createIfMissing, int index, IXMLDOMNodePtr parent) {
    return Type().modify ? Type().modify(doc, record, createIfMissing, index, parent)
                         : ModifyPattern(doc, record, createIfMissing, index, parent);
  }
  static bool Remove(CXMLMachineFile &doc, const R &record, int index, IXMLDOMNodePtr parent) {
    return Type().remove ? Type().remove(doc, record, index, parent) : RemovePattern(doc, record, index, parent);
  }

  // ---- The pattern over the record's description ----

  // `beside` false leaves out the items kept beside the record.
  static bool CreatePattern(CXMLMachineFile &doc, const R &record, IXMLDOMNodePtr parent, bool beside = true) {
    const RecordType<R> &t = Type();
    if (t.inParent) return CreateInParent(doc, record, std::move(parent));
    const IXMLDOMNodePtr resolved = doc.ResolveParent(parent);
    if (!doc.CreateRecordWith(t.kind, resolved, Fill(doc, record))) return false;
    if (!beside || !t.createBeside) return true;
    xmldoc::RecordIO io(doc);
    return t.createBeside(io, record, resolved);
  }

  static bool ExtractPattern(CXMLMachineFile &doc, R &record, int index, IXMLDOMNodePtr parent) {
    const RecordType<R> &t = Type();
    const IXMLDOMNodePtr resolved = doc.ResolveParent(parent);
    return ExtractWith(doc, record, index, resolved, [&](xmldoc::RecordIO &io, const IXMLDOMNodePtr &e) {
      bool ok = io.ReadFields(e, xmldoc::BindFields(record, t.fields, t.extractOrder));
      if (t.extractBeside && !t.extractBeside(io, record, resolved)) ok = false;
      if (t.afterExtract) t.afterExtract(record);
      return ok;
    });
  }

  static bool ModifyPattern(CXMLMachineFile &doc, const R &record, bool createIfMissing, int index,
                            IXMLDOMNodePtr parent) {
    const RecordType<R> &t = Type();
    return ModifyWith(doc, record, createIfMissing, index, parent, [&](xmldoc::RecordIO &io, const IXMLDOMNodePtr &e) {
      return io.ModifyFields(e, xmldoc::BindFields(record, t.fields, t.modifyOrder));
    });
  }

  static bool RemovePattern(CXMLMachineFile &doc, const R &record, int index, IXMLDOMNodePtr parent) {
    if (Type().inParent) {
      return RemoveInParentWith(doc, std::move(parent), [&](xmldoc::RecordIO &io, const IXMLDOMNodePtr &p) {
        bool all = true;
        for (const xmldoc::Field &f : xmldoc::BindFields(record, Type().fields))
          if (f.created && f.kind != xmldoc::FieldKind::Part && !RemoveChild(io, p, f.element, index)) all = false;
        return all;
      });
    }
    return doc.RemoveRecordWith(Type().kind, LookupOf(record, Operation::Remove, index), index, parent);
  }

  // ---- The pattern with a bespoke read or rewrite ----

  // The open test, the parent, the lookup, then `read` on the record's element (a record kept
  // in its parent: on the parent).
  static bool ExtractWith(CXMLMachineFile &doc, const R &record, int index, IXMLDOMNodePtr parent, const ReadFn &read) {
    xmldoc::RecordIO io(doc);
    if (Type().inParent) {
      if (!doc.m_open) return doc.DocNotOpenError(Type().kind.extractContext);
      return read(io, doc.ResolveParent(parent));
    }
    return doc.ExtractRecordWith(Type().kind, LookupOf(record, Operation::Extract, index), index, parent,
                                 [&](const IXMLDOMNodePtr &e) { return read(io, e); });
  }

  // The open test, the parent, the lookup, `rewrite` on a copy of the record's element, the
  // record's create fallback and rebuild, and its items beside it.
  static bool ModifyWith(CXMLMachineFile &doc, const R &record, bool createIfMissing, int index, IXMLDOMNodePtr parent,
                         const RewriteFn &rewrite) {
    const RecordType<R> &t = Type();
    if (t.inParent) { // rewritten in place: the parent's other children stay as they are
      if (!doc.m_open) return doc.DocNotOpenError(t.kind.modifyContext);
      xmldoc::RecordIO io(doc);
      return rewrite(io, doc.ResolveParent(parent));
    }
    const IXMLDOMNodePtr resolved = doc.ResolveParent(parent);
    using Plan = CXMLMachineFile::ModifyPlan;
    Plan plan;
    const bool always = t.whenMissing == WhenMissing::CreateAlways || t.whenMissing == WhenMissing::ReplaceAlways;
    const bool replaces = t.whenMissing == WhenMissing::ReplaceIfFlag || t.whenMissing == WhenMissing::ReplaceAlways;
    const bool creates = always || (createIfMissing && t.whenMissing != WhenMissing::Fail);
    plan.whenMissing = !creates ? Plan::WhenMissing::Fail : replaces ? Plan::WhenMissing::Replace : Plan::WhenMissing::Create;
    plan.rebuild = createIfMissing &&
                   (t.rebuild == Rebuild::AtAnyIndex || (t.rebuild == Rebuild::AtIndexZero && index == 0));
    plan.fill = Fill(doc, record);
    plan.removeOne = [&] { return Remove(doc, record, 0, resolved); };
    xmldoc::RecordIO io(doc);
    CXMLMachineFile::ModifyOutcome outcome;
    bool ok = doc.ModifyRecordWith(
        t.kind, LookupOf(record, Operation::Modify, index), index, resolved,
        [&](const IXMLDOMNodePtr &e, bool &) { return rewrite(io, e); }, plan, &outcome);
    if (t.modifyBeside && (outcome == CXMLMachineFile::ModifyOutcome::Modified ||
                           outcome == CXMLMachineFile::ModifyOutcome::Created ||
                           outcome == CXMLMachineFile::ModifyOutcome::Replaced)) {
      if (!t.modifyBeside(io, record, resolved)) ok = false;
    }
    return ok;
  }

  // A record without an element of its own, its values children of the parent it is given:
  // the open test with the operation's text (from the record's kind), the parent, then
  // `step` on the resolved parent.
  static bool InParent(CXMLMachineFile &doc, Operation op, IXMLDOMNodePtr parent, const ReadFn &step) {
    if (NotOpen(doc, op)) return false;
    xmldoc::RecordIO io(doc);
    return step(io, doc.ResolveParent(parent));
  }

  // Runs `step`, which changes only `parent`'s children; when the parent's content is then as
  // it was (a list written anew with the same items), the modified flag is as it was too.
  static bool KeepingUnchanged(CXMLMachineFile &doc, const IXMLDOMNodePtr &parent, const std::function<bool()> &step) {
    const bool wasModified = doc.m_modified;
    const std::u16string before = parent.Xml();
    const bool ok = step();
    if (parent.Xml() == before) doc.m_modified = wasModified;
    return ok;
  }

  // True, with the operation's text as the last error, when no document is open.
  static bool NotOpen(CXMLMachineFile &doc, Operation op) {
    if (doc.m_open) return false;
    const xmldoc::RecordKind &k = Type().kind;
    switch (op) {
    case Operation::Create: doc.DocNotOpenError(k.createContext); break;
    case Operation::Extract: doc.DocNotOpenError(k.extractContext); break;
    case Operation::Modify: doc.DocNotOpenError(k.modifyContext); break;
    case Operation::Remove: doc.SetError(k.removeText); break;
    }
    return true;
  }

  // The parent a null parent stands for (the current Machine, else the root).
  static IXMLDOMNodePtr ParentOf(CXMLMachineFile &doc, const IXMLDOMNodePtr &parent) {
    return doc.ResolveParent(parent);
  }

  // For an operation of its own on the record's element: the open test (the operation's
  // text), the parent (replaced by the resolved one) and the record's lookup for the
  // operation (its not-found text with the operation's lookup context).
  static bool Find(CXMLMachineFile &doc, const R &record, Operation op, int index, IXMLDOMNodePtr &parent,
                   IXMLDOMNodePtr &element) {
    if (NotOpen(doc, op)) return false;
    parent = doc.ResolveParent(parent);
    const xmldoc::RecordKind &k = Type().kind;
    const CString &context = op == Operation::Extract  ? k.extractLookup
                             : op == Operation::Modify ? k.modifyLookup
                                                       : k.removeLookup;
    return doc.FindRecord(k, LookupOf(record, op, index), index, parent, context, element);
  }

  // What create writes under the new element: the rows in create order.
  static CXMLMachineFile::FillFn Fill(CXMLMachineFile &doc, const R &record) {
    return [&doc, &record](const IXMLDOMNodePtr &e) {
      return doc.AppendFields(e, xmldoc::BindFields(record, Type().fields, Type().createOrder));
    };
  }

  // ---- Records kept in their parent (RecordType::inParent) ----
  // Create writes the rows aside and appends them to the parent only when all were written (a
  // failed create changes nothing); extract and modify work on the parent itself (in place:
  // the parent's other children stay the same nodes), the index unused; the pattern's remove
  // takes the index-th child of each row's element that create writes and succeeds when it
  // found every one. No lookup, create flag or rebuild applies.

  using RemoveFn = std::function<bool(xmldoc::RecordIO &io, const IXMLDOMNodePtr &parent)>;

  static bool CreateInParent(CXMLMachineFile &doc, const R &record, IXMLDOMNodePtr parent) {
    const xmldoc::RecordKind &kind = Type().kind;
    if (!doc.m_open) return doc.DocNotOpenError(kind.createContext);
    parent = doc.ResolveParent(parent);
    if (!parent) return doc.SetError(kind.AppendContext() + u": Could not find parent node for create");
    IXMLDOMNodePtr aside = parent.CreateElement(kind.element.view());
    if (!aside) return doc.SetError(kind.element + u": Could not create element");
    const bool wasModified = doc.m_modified;
    if (!Fill(doc, record)(aside)) {
      doc.m_modified = wasModified;
      return false;
    }
    std::vector<IXMLDOMNodePtr> moved;
    for (IXMLDOMNodePtr c = aside.FirstChild(); c; c = aside.FirstChild()) {
      if (platform::XmlStatus s = parent.AppendChild(c); s != platform::XmlStatus::Ok) {
        for (const IXMLDOMNodePtr &m : moved) parent.RemoveChild(m);
        doc.m_modified = wasModified;
        return doc.SetError(kind.AppendContext() + u": " + CString(platform::XmlStatusMessage(s)));
      }
      moved.push_back(c);
    }
    doc.m_modified = true;
    return true;
  }

  // Removes the index-th child `name` of the parent (its search reports the record's remove
  // lookup context); false when there is none.
  static bool RemoveChild(xmldoc::RecordIO &io, const IXMLDOMNodePtr &parent, const CString &name, int index) {
    IXMLDOMNodePtr child;
    if (!io.FindElement(parent, name, child, Type().kind.removeLookup, index)) return false;
    if (platform::XmlStatus s = parent.RemoveChild(child); s != platform::XmlStatus::Ok)
      return io.SetError(Type().kind.removeLookup + u": " + CString(platform::XmlStatusMessage(s)));
    return true;
  }

  // The open test (the record's remove text) and the parent, then `remove` on the parent.
  static bool RemoveInParentWith(CXMLMachineFile &doc, IXMLDOMNodePtr parent, const RemoveFn &remove) {
    if (!doc.m_open) return doc.SetError(Type().kind.removeText);
    xmldoc::RecordIO io(doc);
    return remove(io, doc.ResolveParent(parent));
  }

  // ---- Records kept inside a sensor (KeptInSensor) ----
  // Member templates, so that the engine's explicit instantiation leaves them to the records
  // that have a sensor type.
  // The sensor: with index 0 and a name, the first <PositionSensor> with that <Name> and the
  // record's sensor type; else the index-th of that type, counting only those. Its search
  // reports "Extract Record"; without a document the record's extract context.

  static xmldoc::RecordKind SensorKind() {
    xmldoc::RecordKind kind = Type().kind;
    kind.element = u"PositionSensor";
    kind.modifyContext = kind.extractContext;
    kind.extractLookup = kind.modifyLookup = kind.removeLookup = u"Extract Record";
    return kind;
  }

  template <class S = R>
  static xmldoc::RecordLookup SensorLookup(const CString &sensorName, int index) {
    const CString type = KeptInSensor<S>::kSensorType;
    if (index != 0 || sensorName.IsEmpty()) return xmldoc::RecordLookup::NthMatch(index, {{u"Type", {type}}});
    return xmldoc::RecordLookup::Walk(0, {{u"Name", {sensorName}}, {u"Type", {type}}});
  }

  template <class S = R>
  static bool ExtractInSensor(CXMLMachineFile &doc, const CString &sensorName, R &record, int index,
                              IXMLDOMNodePtr parent) {
    return doc.ExtractRecordWith(SensorKind(), SensorLookup(sensorName, index), index, parent,
                                 [&](const IXMLDOMNodePtr &sensor) { return Extract(doc, record, index, sensor); });
  }

  template <class S = R>
  static bool RemoveInSensor(CXMLMachineFile &doc, const CString &sensorName, const R &record, int index,
                             IXMLDOMNodePtr parent) {
    return doc.ExtractRecordWith(SensorKind(), SensorLookup(sensorName, index), index, parent,
                                 [&](const IXMLDOMNodePtr &sensor) { return Remove(doc, record, index, sensor); });
  }

  // The record's modify in the sensor; when it fails, every such record of the sensor removed
  // and the record created anew. The work is done on a copy of the sensor, which takes its
  // place only when it succeeded or the record was rewritten: a record that cannot be created
  // leaves the sensor as it was.
  template <class S = R>
  static bool ModifyInSensor(CXMLMachineFile &doc, const CString &sensorName, const R &record, int index,
                             IXMLDOMNodePtr parent) {
    CXMLMachineFile::ModifyPlan plan; // a sensor not found: false
    return doc.ModifyRecordWith(
        SensorKind(), SensorLookup(sensorName, index), index, parent,
        [&](const IXMLDOMNodePtr &sensor, bool &stop) {
          bool modified;
          if constexpr (ModifiedWithCreateFlag<R>) modified = doc.ModifyRecord(record, false, index, sensor);
          else modified = doc.ModifyRecord(record, index, sensor);
          if (modified) return true;
          while (Remove(doc, record, 0, sensor)) {
          }
          if (Create(doc, record, sensor)) return true;
          stop = true;
          return false;
        },
        plan);
  }
};

// Modifies a nested record: with the create flag set where it has one.
template <class Item>
  requires(ModifiedWithCreateFlag<Item> || ModifiedWithoutCreateFlag<Item>)
bool ModifyItem(CXMLMachineFile &doc, const Item &item, bool createIfMissing, int index, const IXMLDOMNodePtr &parent) {
  if constexpr (ModifiedWithCreateFlag<Item>) return doc.ModifyRecord(item, createIfMissing, index, parent);
  else return doc.ModifyRecord(item, index, parent);
}

// ---- Rows for nested records, lists and groups ----

namespace detail {
template <auto Member>
using ClassOf = typename xmldoc::MemberPointerTraits<decltype(Member)>::Class;
template <auto Member>
using TypeOf = typename xmldoc::MemberPointerTraits<decltype(Member)>::Type;
template <auto Member>
using ItemOf = typename TypeOf<Member>::value_type;

// Every item of the list created under `parent`; the first failure ends it.
template <class List>
bool CreateAll(CXMLMachineFile &doc, const List &list, const IXMLDOMNodePtr &parent) {
  for (const auto &item : list)
    if (!doc.CreateRecord(item, parent)) return false;
  return true;
}

// The list read: every item element of `parent`, each into a fresh item; an item that cannot
// be read is passed over and the next one read (or, with ItemRead::StopAtFirstUnread, ends
// the list).
template <class Item, class Add>
void ReadAll(CXMLMachineFile &doc, const IXMLDOMNodePtr &parent, Add add, ItemRead read = ItemRead::PassOver) {
  const int n = xmldoc::RecordIO::CountChildren(parent, MachineRecord<Item>::Type().kind.element);
  for (int k = 0; k < n; ++k) {
    Item item{};
    if (doc.ExtractRecord(item, k, parent)) add(std::move(item));
    else if (read == ItemRead::StopAtFirstUnread) return;
  }
}

// The list rewrite: every stored item removed, every item created; a failed create clears
// the result and the next item is created.
template <class Item, class List>
bool RewriteAll(CXMLMachineFile &doc, const List &list, const IXMLDOMNodePtr &parent) {
  while (doc.RemoveRecord(Item{}, 0, parent)) {
  }
  bool ok = true;
  for (const auto &item : list)
    if (!doc.CreateRecord(item, parent)) ok = false;
  return ok;
}

// Each item modified in place under `parent`: found by its key, or, when it has none, at its
// own position in the list; false at the first that cannot be. Only a list whose items all
// have keys, all different, or none has one is modified in place (false otherwise): two
// items must never land on one element.
template <class Item, class List>
bool ModifyEach(CXMLMachineFile &doc, const List &list, const IXMLDOMNodePtr &parent) {
  std::vector<std::vector<CString>> keys;
  size_t keyless = 0;
  for (const Item &item : list) {
    const xmldoc::RecordLookup lookup = RecordEngine<Item>::LookupOf(item, Operation::Modify, 0);
    if (lookup.mode != xmldoc::RecordLookup::Mode::Walk) {
      ++keyless;
      continue;
    }
    std::vector<CString> texts;
    for (const xmldoc::KeyTest &key : lookup.keys) texts.insert(texts.end(), key.texts.begin(), key.texts.end());
    for (const std::vector<CString> &other : keys)
      if (other == texts) return false;
    keys.push_back(std::move(texts));
  }
  if (keyless != 0 && keyless != list.size()) return false;
  int position = 0;
  for (const Item &item : list)
    if (!ModifyItem(doc, item, false, keyless ? position++ : 0, parent)) return false;
  return true;
}

// The list rule: with as many stored items as the list holds, each item modified in place;
// else, or when one fails, the list rewrite.
template <class Item, class List>
bool ModifyInPlace(CXMLMachineFile &doc, const List &list, const IXMLDOMNodePtr &parent) {
  const int n = xmldoc::RecordIO::CountChildren(parent, MachineRecord<Item>::Type().kind.element);
  if (static_cast<size_t>(n) == list.size() && ModifyEach<Item>(doc, list, parent)) return true;
  return RewriteAll<Item>(doc, list, parent);
}
} // namespace detail

// One nested record, written, read and modified (with the create flag where it has one,
// index 0) by its own operations with the record's element as parent.
template <auto Member>
const xmldoc::FieldPart<detail::ClassOf<Member>> *Nested() {
  using R = detail::ClassOf<Member>;
  static const xmldoc::FieldPart<R> part{
      [](xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) { return Machine(io).CreateRecord(r.*Member, e); },
      [](xmldoc::RecordIO &io, R &r, const IXMLDOMNodePtr &e) { return Machine(io).ExtractRecord(r.*Member, 0, e); },
      [](xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
        return ModifyItem(Machine(io), r.*Member, true, 0, e);
      }};
  return &part;
}

// A value that a read may miss without failing: the member then takes `Fallback(record)`
// (an element added later standing in with an earlier one's value, or a plain zero). Written
// and modified as a row of the member's form; Element is the row's element.
template <auto Member, const WCHAR *Element, auto Fallback>
const xmldoc::FieldPart<detail::ClassOf<Member>> *OrElse() {
  using R = detail::ClassOf<Member>;
  static const xmldoc::FieldDef<R> row[] = {{Element, Member}};
  static const xmldoc::FieldPart<R> part{
      [](xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) { return io.AppendFields(e, xmldoc::BindFields(r, row)); },
      [](xmldoc::RecordIO &io, R &r, const IXMLDOMNodePtr &e) {
        if (!io.ReadFields(e, xmldoc::BindFields(r, row))) r.*Member = Fallback(r);
        return true;
      },
      [](xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) { return io.ModifyFields(e, xmldoc::BindFields(r, row)); }};
  return &part;
}

namespace detail {
template <auto Member, ItemRead Read>
struct ListRows {
  using R = ClassOf<Member>;
  using Item = ItemOf<Member>;
  static bool Create(xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) { return CreateAll(Machine(io), r.*Member, e); }
  static bool Extract(xmldoc::RecordIO &io, R &r, const IXMLDOMNodePtr &e) {
    auto &list = r.*Member;
    list.clear();
    ReadAll<Item>(Machine(io), e, [&](Item &&item) { list.push_back(std::move(item)); }, Read);
    return true;
  }
  static bool Rewrite(xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
    return RewriteAll<Item>(Machine(io), r.*Member, e);
  }
  static bool InPlace(xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
    return ModifyInPlace<Item>(Machine(io), r.*Member, e);
  }
};
} // namespace detail

// A list of records (a std::vector), one element per item inside the record's element:
// created in order; read into fresh items (an item that cannot be read is passed over, or
// with ItemRead::StopAtFirstUnread ends the list); rewritten by modify. Its read never fails.
template <auto Member, ItemRead Read = ItemRead::PassOver>
const xmldoc::FieldPart<detail::ClassOf<Member>> *ListOf() {
  using Rows = detail::ListRows<Member, Read>;
  static const xmldoc::FieldPart<detail::ClassOf<Member>> part{&Rows::Create, &Rows::Extract, &Rows::Rewrite};
  return &part;
}

// As ListOf, but modify keeps the stored items where the counts agree (the list rule).
template <auto Member, ItemRead Read = ItemRead::PassOver>
const xmldoc::FieldPart<detail::ClassOf<Member>> *ListInPlaceOf() {
  using Rows = detail::ListRows<Member, Read>;
  static const xmldoc::FieldPart<detail::ClassOf<Member>> part{&Rows::Create, &Rows::Extract, &Rows::InPlace};
  return &part;
}

// A keyed set (a std::map from the key to the record), one element per entry in the map's
// order (UTF-16 code units), each written with the key as its `Key` member; read into fresh
// items stored under their key (a later one replaces an earlier one); rewritten by modify.
template <auto Member, auto Key>
const xmldoc::FieldPart<detail::ClassOf<Member>> *MapOf() {
  using R = detail::ClassOf<Member>;
  using Item = typename detail::TypeOf<Member>::mapped_type;
  static const xmldoc::FieldPart<R> part{
      [](xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
        for (const auto &[key, value] : r.*Member) {
          Item item = value;
          item.*Key = key;
          if (!Machine(io).CreateRecord(item, e)) return false;
        }
        return true;
      },
      [](xmldoc::RecordIO &io, R &r, const IXMLDOMNodePtr &e) {
        auto &map = r.*Member;
        map.clear();
        detail::ReadAll<Item>(Machine(io), e, [&](Item &&item) { map[item.*Key] = std::move(item); });
        return true;
      },
      [](xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
        CXMLMachineFile &doc = Machine(io);
        while (doc.RemoveRecord(Item{}, 0, e)) {
        }
        bool ok = true;
        for (const auto &[key, value] : r.*Member) {
          Item item = value;
          item.*Key = key;
          if (!doc.CreateRecord(item, e)) ok = false;
        }
        return ok;
      }};
  return &part;
}

// A list inside a grouping element `Group` of the record: written (group and items) only
// when the list is not empty; read only when the group exists (else the list keeps what the
// caller passed); modified by the list rule inside the first group, or rewritten (every group
// removed, a new one written when the list is not empty).
template <auto Member, const WCHAR *Group>
const xmldoc::FieldPart<detail::ClassOf<Member>> *GroupOf() {
  using R = detail::ClassOf<Member>;
  using Item = detail::ItemOf<Member>;
  static const xmldoc::FieldPart<R> part{
      [](xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
        if ((r.*Member).empty()) return true;
        IXMLDOMNodePtr group;
        return io.AppendElement(e, Group, group, MachineRecord<R>::Type().kind.createContext) &&
               detail::CreateAll(Machine(io), r.*Member, group);
      },
      [](xmldoc::RecordIO &io, R &r, const IXMLDOMNodePtr &e) {
        IXMLDOMNodePtr group;
        if (!io.FindElement(e, Group, group, u"Extract Record", 0)) return true;
        auto &list = r.*Member;
        list.clear();
        detail::ReadAll<Item>(Machine(io), group, [&](Item &&item) { list.push_back(std::move(item)); });
        return true;
      },
      [](xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &e) {
        const auto &list = r.*Member;
        IXMLDOMNodePtr group = e.ChildElement(Group);
        const int stored = group ? xmldoc::RecordIO::CountChildren(group, MachineRecord<Item>::Type().kind.element) : 0;
        if (static_cast<size_t>(stored) == list.size() &&
            (!group || detail::ModifyEach<Item>(Machine(io), list, group)))
          return true;
        io.RemoveAll(e, Group);
        if (list.empty()) return true;
        if (!io.AppendElement(e, Group, group, MachineRecord<R>::Type().kind.createContext)) return false;
        bool ok = true;
        for (const Item &item : list)
          if (!Machine(io).CreateRecord(item, group)) ok = false;
        return ok;
      }};
  return &part;
}

// A list of records kept beside the record's element, under the resolved parent (an
// excavator's attachments beside the <Excavator>), for the RecordType's beside hooks:
//   .createBeside = BesideList<&R::Items>::Create, .extractBeside = ...::Extract,
//   .modifyBeside = ...::Modify.
// Created in order after the record (the first failure ends it); read into fresh items (an
// item that cannot be read is passed over), never failing the record's read; rewritten by
// modify (every stored item removed, every item created, a failed create clearing the
// result), which leaves the document and its modified flag as they were when the items are
// the stored ones.
template <auto Member>
struct BesideList {
  using R = detail::ClassOf<Member>;
  using Item = detail::ItemOf<Member>;
  static bool Create(xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &parent) {
    return detail::CreateAll(Machine(io), r.*Member, parent);
  }
  static bool Extract(xmldoc::RecordIO &io, R &r, const IXMLDOMNodePtr &parent) {
    auto &list = r.*Member;
    list.clear();
    detail::ReadAll<Item>(Machine(io), parent, [&](Item &&item) { list.push_back(std::move(item)); });
    return true;
  }
  static bool Modify(xmldoc::RecordIO &io, const R &r, const IXMLDOMNodePtr &parent) {
    CXMLMachineFile &doc = Machine(io);
    return RecordEngine<R>::KeepingUnchanged(doc, parent, [&] { return detail::RewriteAll<Item>(doc, r.*Member, parent); });
  }
};

// ---- The registry of record types ----

// Every record type whose description is linked in, with its operations on type-erased
// records (for the fuzz target and the tests that run over every record).
struct RegisteredRecord {
  const char *name;
  ModifyForm form;
  const xmldoc::RecordKind &(*kind)();
  std::shared_ptr<void> (*make)(); // a value-initialised record
  bool (*create)(CXMLMachineFile &doc, const void *record, IXMLDOMNodePtr parent);
  bool (*extract)(CXMLMachineFile &doc, void *record, int index, IXMLDOMNodePtr parent);
  // The form without the flag ignores it; null for a record without ModifyRecord.
  bool (*modify)(CXMLMachineFile &doc, const void *record, bool createIfMissing, int index, IXMLDOMNodePtr parent);
  bool (*remove)(CXMLMachineFile &doc, const void *record, int index, IXMLDOMNodePtr parent);
  // The rows bound to the record, in create order.
  std::vector<xmldoc::Field> (*fields)(void *record);
  // How the record is looked up.
  xmldoc::RecordLookup (*lookup)(const void *record, Operation op, int index);
};

const std::vector<RegisteredRecord> &RegisteredRecords();
void RegisterRecord(const RegisteredRecord &record);

template <class R>
struct RecordRegistrar {
  explicit RecordRegistrar(const char *name) {
    RegisteredRecord r{name,    MachineRecord<R>::kModifyForm, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr,                        nullptr};
    r.kind = []() -> const xmldoc::RecordKind & { return MachineRecord<R>::Type().kind; };
    r.make = [] { return std::shared_ptr<void>(std::make_shared<R>()); };
    r.create = [](CXMLMachineFile &d, const void *p, IXMLDOMNodePtr parent) {
      return d.CreateRecord(*static_cast<const R *>(p), parent);
    };
    r.extract = [](CXMLMachineFile &d, void *p, int index, IXMLDOMNodePtr parent) {
      return d.ExtractRecord(*static_cast<R *>(p), index, parent);
    };
    if constexpr (ModifiedWithCreateFlag<R>)
      r.modify = [](CXMLMachineFile &d, const void *p, bool create, int index, IXMLDOMNodePtr parent) {
        return d.ModifyRecord(*static_cast<const R *>(p), create, index, parent);
      };
    else if constexpr (ModifiedWithoutCreateFlag<R>)
      r.modify = [](CXMLMachineFile &d, const void *p, bool, int index, IXMLDOMNodePtr parent) {
        return d.ModifyRecord(*static_cast<const R *>(p), index, parent);
      };
    r.remove = [](CXMLMachineFile &d, const void *p, int index, IXMLDOMNodePtr parent) {
      return d.RemoveRecord(*static_cast<const R *>(p), index, parent);
    };
    r.fields = [](void *p) {
      const RecordType<R> &t = MachineRecord<R>::Type();
      return xmldoc::BindFields(*static_cast<R *>(p), t.fields, t.createOrder);
    };
    r.lookup = [](const void *p, Operation op, int index) {
      return RecordEngine<R>::LookupOf(*static_cast<const R *>(p), op, index);
    };
    RegisterRecord(r);
  }
};

} // namespace machinexml

// ---- The record operations of the document ----

template <machinexml::KeptInSensorRecord R>
bool CXMLMachineFile::ExtractRecord(const CString &sensorName, R &record, int index, IXMLDOMNodePtr parent) {
  return machinexml::RecordEngine<R>::ExtractInSensor(*this, sensorName, record, index, std::move(parent));
}
template <machinexml::KeptInSensorRecord R>
bool CXMLMachineFile::ModifyRecord(const CString &sensorName, const R &record, int index, IXMLDOMNodePtr parent) {
  return machinexml::RecordEngine<R>::ModifyInSensor(*this, sensorName, record, index, std::move(parent));
}
template <machinexml::KeptInSensorRecord R>
bool CXMLMachineFile::RemoveRecord(const CString &sensorName, const R &record, int index, IXMLDOMNodePtr parent) {
  return machinexml::RecordEngine<R>::RemoveInSensor(*this, sensorName, record, index, std::move(parent));
}

template <machinexml::MachineRecordType R>
bool CXMLMachineFile::CreateRecord(const R &record, IXMLDOMNodePtr parent) {
  return machinexml::RecordEngine<R>::Create(*this, record, std::move(parent));
}
template <machinexml::MachineRecordType R>
bool CXMLMachineFile::ExtractRecord(R &record, int index, IXMLDOMNodePtr parent) {
  return machinexml::RecordEngine<R>::Extract(*this, record, index, std::move(parent));
}
template <machinexml::ModifiedWithCreateFlag R>
bool CXMLMachineFile::ModifyRecord(const R &record, bool createIfMissing, int index, IXMLDOMNodePtr parent) {
  return machinexml::RecordEngine<R>::Modify(*this, record, createIfMissing, index, std::move(parent));
}
template <machinexml::ModifiedWithoutCreateFlag R>
bool CXMLMachineFile::ModifyRecord(const R &record, int index, IXMLDOMNodePtr parent) {
  return machinexml::RecordEngine<R>::Modify(*this, record, false, index, std::move(parent));
}
template <machinexml::MachineRecordType R>
bool CXMLMachineFile::RemoveRecord(const R &record, int index, IXMLDOMNodePtr parent) {
  return machinexml::RecordEngine<R>::Remove(*this, record, index, std::move(parent));
}

// Announces a record type (in its header): MC_MACHINE_RECORD(XMLFoo, WithCreateFlag). The
// record's engine is instantiated once, in the record's source file (MC_MACHINE_RECORD_TYPE),
// not again in every file that reads or writes the record.
#define MC_MACHINE_RECORD(R, form)                                                                                     \
  namespace machinexml {                                                                                               \
  template <>                                                                                                          \
  struct MachineRecord<R> {                                                                                            \
    static constexpr ModifyForm kModifyForm = ModifyForm::form;                                                        \
    static const RecordType<R> &Type();                                                                                \
  };                                                                                                                   \
  extern template struct RecordEngine<R>;                                                                              \
  }

// Announces that a record is kept inside a <PositionSensor> whose <Type> is `sensorType` (in
// its header, after MC_MACHINE_RECORD): MC_RECORD_IN_SENSOR(XMLPlexo, u"Plexo") gives it the
// operations by sensor name.
#define MC_RECORD_IN_SENSOR(R, sensorType)                                                                             \
  namespace machinexml {                                                                                               \
  template <>                                                                                                          \
  struct KeptInSensor<R> {                                                                                             \
    static constexpr const WCHAR *kSensorType = sensorType;                                                            \
  };                                                                                                                   \
  }

#define MC_MACHINE_CONCAT_(a, b) a##b
#define MC_MACHINE_CONCAT(a, b) MC_MACHINE_CONCAT_(a, b)
// Defines a record type's description and registers it (in its source file):
//   MC_MACHINE_RECORD_TYPE(XMLFoo) { static const machinexml::RecordType<XMLFoo> t{...}; return t; }
#define MC_MACHINE_RECORD_TYPE(R)                                                                                      \
  template struct ::machinexml::RecordEngine<R>;                                                                       \
  static const ::machinexml::RecordRegistrar<R> MC_MACHINE_CONCAT(mcRecordRegistrar_, __LINE__)(#R);                  \
  const ::machinexml::RecordType<R> &machinexml::MachineRecord<R>::Type()
