// The header of a Machine element: its "name" attribute and header children.
#include "machinexml/CXMLMachineFile.h"

using xmldoc::FieldDef;
using xmldoc::FieldRead;
using xmldoc::FieldWrite;

namespace {

constexpr const WCHAR *kMachine = u"Machine";
// The name sits in an attribute of the Machine element and not in a child, so no field table below
// holds it; the operations that select, create or rename a Machine read and write it themselves.
constexpr const WCHAR *kNameAttribute = u"name";

CString NotFoundByName(const WCHAR *context) {
  return CString(context) + u": Could not find a <Machine> tag with matching \"name\" attribute";
}

// "BuildVersion": the user-interface module's version, written by create; not a field.
const xmldoc::FieldPart<XMLMachine> kBuildVersion{
    [](xmldoc::RecordIO &io, const XMLMachine &, const IXMLDOMNodePtr &e) {
      // The record argument is ignored: the text comes from the class, so a caller cannot supply a
      // version through XMLMachine, and an extract does not hand one back.
      return io.AppendString(e, u"BuildVersion", CXMLMachineFile::DllVersion());
    },
    nullptr, nullptr};

// Shorthand for the tables below. In kHeader it marks the children that a document may lack
// without failing the read; "Type" goes without it and so decides whether a header counts as read.
constexpr auto Optional = FieldRead::Optional;

// The header children in the order CreateHeader writes them; "IsVirtual" is read but not
// written by it. Older documents hold "POIImplement" and "PrimaryPOI" for the elevation and
// steering implement and point of interest; the current elements win over them.
const FieldDef<XMLMachine> kHeader[] = {
    {u"CreatedBy", &XMLMachine::CreatedBy, Optional},                                       // 0
    {u"BuildVersion", &kBuildVersion, FieldRead::Skip},                                     // 1
    {u"Type", &XMLMachine::Type},                                                           // 2
    {u"ElevationImplement", &XMLMachine::ElevationImplement, Optional, {}, u"POIImplement"}, // 3
    {u"ElevationPOI", &XMLMachine::ElevationPOI, Optional, {}, u"PrimaryPOI"},
    {u"SteeringImplement", &XMLMachine::SteeringImplement, Optional, {}, u"POIImplement"},
    {u"SteeringPOI", &XMLMachine::SteeringPOI, Optional, {}, u"PrimaryPOI"},
    {u"TopoImplement", &XMLMachine::TopoImplement, Optional},
    {u"TopoPOI", &XMLMachine::TopoPOI, Optional},
    {u"PositionCheckImplement", &XMLMachine::PositionCheckImplement, Optional},
    {u"PositionCheckPOI", &XMLMachine::PositionCheckPOI, Optional},
    {u"CurrentSensorType", &XMLMachine::CurrentSensorType, Optional},
    {u"CurrentMountPoint", &XMLMachine::CurrentMountPoint, Optional},
    {u"CurrentPositionInput", &XMLMachine::CurrentPositionInput, Optional},
    {u"CurrentControlType", &XMLMachine::CurrentControlType, Optional},
    {u"CurrentSensorInput", &XMLMachine::CurrentSensorInput, Optional},
    {u"Last2D3DButtonCombo", &XMLMachine::Last2D3DButtonCombo, Optional},
    {u"SetPointIndex", &XMLMachine::SetPointIndex, Optional},
    {u"SectionViewTextLeft", &XMLMachine::SectionViewTextLeft, Optional},
    {u"SectionViewTextMid", &XMLMachine::SectionViewTextMid, Optional},
    {u"SectionViewTextRight", &XMLMachine::SectionViewTextRight, Optional},
    {u"ProfileViewTextLeft", &XMLMachine::ProfileViewTextLeft, Optional},
    {u"ProfileViewTextMid", &XMLMachine::ProfileViewTextMid, Optional},
    {u"ProfileViewTextRight", &XMLMachine::ProfileViewTextRight, Optional},
    {u"PlanViewTextLeft", &XMLMachine::PlanViewTextLeft, Optional},
    {u"PlanViewTextMid", &XMLMachine::PlanViewTextMid, Optional},
    {u"PlanViewTextRight", &XMLMachine::PlanViewTextRight, Optional},
    {u"TextViewTextLeft", &XMLMachine::TextViewTextLeft, Optional},
    {u"CrossHairVisible", &XMLMachine::CrossHairVisible, Optional},
    {u"IsVirtual", &XMLMachine::IsVirtual, Optional, FieldWrite::Required, nullptr, false}, // 29
};
// "Type" first: its read alone is the result.
const int kHeaderReadOrder[] = {2,  0,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};

// Modified in place or, when the stored element cannot be rewritten, replaced.
const FieldDef<XMLMachine> kReplacedOnFailure[] = {
    {u"CreatedBy", &XMLMachine::CreatedBy, Optional, FieldWrite::ReplaceAllOnFailure},
};
// Written last by ModifyMachineParameters. "IsVirtual" is in this table although CreateHeader
// leaves it out, so a Machine made by CreateHeader first gets that child when its header is
// modified.
const FieldDef<XMLMachine> kViewSettings[] = {
    {u"SetPointIndex", &XMLMachine::SetPointIndex, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"SectionViewTextLeft", &XMLMachine::SectionViewTextLeft, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"SectionViewTextMid", &XMLMachine::SectionViewTextMid, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"SectionViewTextRight", &XMLMachine::SectionViewTextRight, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"ProfileViewTextLeft", &XMLMachine::ProfileViewTextLeft, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"ProfileViewTextMid", &XMLMachine::ProfileViewTextMid, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"ProfileViewTextRight", &XMLMachine::ProfileViewTextRight, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"PlanViewTextLeft", &XMLMachine::PlanViewTextLeft, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"PlanViewTextMid", &XMLMachine::PlanViewTextMid, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"PlanViewTextRight", &XMLMachine::PlanViewTextRight, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"TextViewTextLeft", &XMLMachine::TextViewTextLeft, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"CrossHairVisible", &XMLMachine::CrossHairVisible, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"IsVirtual", &XMLMachine::IsVirtual, Optional, FieldWrite::ReplaceAllOnFailure},
};
// Kept apart from kViewSettings so that ModifyMachineParameters can write "Last2D3DButtonCombo"
// between the two; children that have to be appended then follow the order of kHeader.
const FieldDef<XMLMachine> kInputs[] = {
    {u"CurrentPositionInput", &XMLMachine::CurrentPositionInput, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"CurrentControlType", &XMLMachine::CurrentControlType, Optional, FieldWrite::ReplaceAllOnFailure},
    {u"CurrentSensorInput", &XMLMachine::CurrentSensorInput, Optional, FieldWrite::ReplaceAllOnFailure},
};
// Pairs written together: when either cannot be rewritten, both are written anew.
struct Pair {
  // The element names, each with the record member that supplies its text. On a rewrite `first` is
  // appended before `second`, so the order within a pair is also the order in the document.
  const WCHAR *first, *second;
  CString XMLMachine::*firstMember, XMLMachine::*secondMember;
};
const Pair kPairs[] = {
    {u"ElevationImplement", u"ElevationPOI", &XMLMachine::ElevationImplement, &XMLMachine::ElevationPOI},
    {u"SteeringImplement", u"SteeringPOI", &XMLMachine::SteeringImplement, &XMLMachine::SteeringPOI},
    {u"TopoImplement", u"TopoPOI", &XMLMachine::TopoImplement, &XMLMachine::TopoPOI},
    {u"PositionCheckImplement", u"PositionCheckPOI", &XMLMachine::PositionCheckImplement,
     &XMLMachine::PositionCheckPOI},
    {u"CurrentSensorType", u"CurrentMountPoint", &XMLMachine::CurrentSensorType, &XMLMachine::CurrentMountPoint},
};

} // namespace

// Writes the children only; the caller sets the "name" attribute. CreateHeader calls it on an
// element that is not yet in the document, so a failure halfway leaves no partial Machine there.
bool CXMLMachineFile::WriteHeaderChildren(const IXMLDOMNodePtr &machine, const XMLMachine &header) {
  return AppendFields(machine, xmldoc::BindFields(header, kHeader));
}

bool CXMLMachineFile::CreateHeader(const XMLMachine &machine) {
  if (!m_open) return DocNotOpenError(u"CreateHeader");
  if (!m_pRoot) return NodeNotFoundError(u"CreateHeader", u"VarnelMachinery", 0);
  // The new Machine is built before the old ones go.
  IXMLDOMNodePtr element = m_pRoot.CreateElement(kMachine);
  if (!element) return SetError(CString(kMachine) + u": Could not create element");
  if (platform::XmlStatus s = element.SetAttribute(kNameAttribute, machine.Name.view()); s != platform::XmlStatus::Ok)
    return SetError(CString(u"CreateHeader: ") + CString(platform::XmlStatusMessage(s)));
  // Filling the detached element can raise the modified flag although the document itself has not
  // changed yet. The old value is kept so that a failed build can put it back.
  const bool wasModified = m_modified;
  if (!WriteHeaderChildren(element, machine)) {
    m_modified = wasModified;
    return false;
  }
  // Every Machine goes, by position: also one without a name or without a readable header.
  for (IXMLDOMNodePtr old; ExtractXMLElement(m_pRoot, kMachine, old, u"CreateHeader", 0);)
    if (m_pRoot.RemoveChild(old) != platform::XmlStatus::Ok) break;
  // The new element may go in only now: the loop above takes the Machine at index 0 again and
  // again, as each removal moves the next one to that place, and would remove the new one too. It
  // ends when the lookup finds none, which leaves a "not found" text in LastError even when the
  // creation succeeds, or at a removal that fails, since the same element would otherwise come up
  // forever.
  if (platform::XmlStatus s = m_pRoot.AppendChild(element); s != platform::XmlStatus::Ok) {
    m_modified = wasModified;
    return SetError(CString(u"CreateHeader: ") + CString(platform::XmlStatusMessage(s)));
  }
  m_pMachine = element;
  m_modified = true;
  return true;
}

// Walks the Machine elements in document order and stops at the first match, so of two with the
// same name only the earlier can be reached by name. The comparison is exact, including case and
// blanks, and a Machine without the attribute is passed over. `machine` is assigned only on
// success.
bool CXMLMachineFile::FindMachineByName(const CString &name, const WCHAR *context, IXMLDOMNodePtr &machine) {
  for (int k = 0;; ++k) {
    IXMLDOMNodePtr candidate;
    // Running past the last Machine is how the search ends. The lookup's own error, which speaks
    // of an index, is replaced here by one about the name.
    if (!ExtractXMLElement(m_pRoot, kMachine, candidate, context, k)) return SetError(NotFoundByName(context));
    std::u16string value;
    if (candidate.GetAttribute(kNameAttribute, &value) && value == name.view()) {
      machine = candidate;
      return true;
    }
  }
}

// An index without a Machine fails before anything is selected, so the former current Machine
// stays.
bool CXMLMachineFile::ExtractHeader(XMLMachine &machine, int index) {
  if (!m_open) return DocNotOpenError(u"Extract Header");
  IXMLDOMNodePtr element;
  if (!ExtractXMLElement(m_pRoot, kMachine, element, u"Extract Header", index)) return false;
  // Selected before the header is read: the Machine stays current even when the read below fails,
  // for example for want of a "Type".
  m_pMachine = element;
  std::u16string name;
  // A Machine without the attribute leaves machine.Name as the caller passed it.
  if (element.GetAttribute(kNameAttribute, &name)) machine.Name = CString(std::move(name));
  return ExtractMachineParameters(machine);
}

bool CXMLMachineFile::ExtractHeader(XMLMachine &machine, bool byName) {
  if (!m_open) return DocNotOpenError(u"Extract Header");
  // Without a name to look for, the first Machine is taken, and machine.Name is then filled from
  // it. In the search by name below it already equals the attribute and is not read again.
  if (!byName || machine.Name.IsEmpty()) return ExtractHeader(machine, 0);
  IXMLDOMNodePtr element;
  if (!FindMachineByName(machine.Name, u"Extract Header", element)) return false;
  m_pMachine = element;
  return ExtractMachineParameters(machine);
}

bool CXMLMachineFile::ExtractMachineParameters(XMLMachine &machine) {
  if (!m_open) return DocNotOpenError(u"Extract Header");
  if (!m_pMachine) return SetError(u"No Machine Element");
  // Reads in the order of kHeaderReadOrder, which starts with entry 2 ("Type") and omits entry 1
  // ("BuildVersion"). The older names fill two members each: a Machine with only
  // <POIImplement>Blade</POIImplement> gives "Blade" for both ElevationImplement and
  // SteeringImplement.
  return ReadFields(m_pMachine, xmldoc::BindFields(machine, kHeader, kHeaderReadOrder));
}

bool CXMLMachineFile::ModifyMachineParameters(const XMLMachine &machine) {
  if (!m_open) return DocNotOpenError(u"Modify Header");
  if (!m_pMachine) return SetError(u"No Machine Element");
  const IXMLDOMNodePtr &m = m_pMachine;
  // This write alone decides the result. The steps below run whatever it gives, so after a false
  // the other children may still have been rewritten.
  const bool result = ModifyXMLStringElement(m, u"Type", machine.Type);
  ModifyFields(m, xmldoc::BindFields(machine, kReplacedOnFailure));
  const CString version = DllVersion();
  // Stamps the present version on each modify, whatever version the document was created with.
  if (!ModifyXMLStringElement(m, u"BuildVersion", version)) {
    RemoveAllChildren(m, u"BuildVersion");
    AppendXMLStringElement(m, u"BuildVersion", version);
  }
  // The older elements can go because the elevation and steering pairs are written from the record
  // just below. A record that was extracted first already carries their values, so an older
  // document is brought to the current names here.
  RemoveAllChildren(m, u"PrimaryPOI");
  RemoveAllChildren(m, u"POIImplement");
  for (const Pair &p : kPairs) {
    // The second is tried only when the first was rewritten. If TopoImplement is there but TopoPOI
    // is missing, the first call succeeds and the second fails; both names are then removed and
    // appended again, side by side at the end of the Machine.
    if (ModifyXMLStringElement(m, p.first, machine.*p.firstMember) &&
        ModifyXMLStringElement(m, p.second, machine.*p.secondMember))
      continue;
    RemoveAllChildren(m, p.first);
    RemoveAllChildren(m, p.second);
    AppendXMLStringElement(m, p.first, machine.*p.firstMember);
    AppendXMLStringElement(m, p.second, machine.*p.secondMember);
  }
  ModifyFields(m, xmldoc::BindFields(machine, kInputs));
  // Only when the combined element cannot be rewritten are the separate 2D and 3D elements removed
  // along with it; after a rewrite in place they stay.
  if (!ModifyXMLDWORDElement(m, u"Last2D3DButtonCombo", machine.Last2D3DButtonCombo)) {
    RemoveAllChildren(m, u"Last2D3DButtonCombo");
    RemoveAllChildren(m, u"Last2DButtonCombo");
    RemoveAllChildren(m, u"Last3DButtonCombo");
    AppendXMLDWORDElement(m, u"Last2D3DButtonCombo", machine.Last2D3DButtonCombo);
  }
  ModifyFields(m, xmldoc::BindFields(machine, kViewSettings));
  return result;
}

bool CXMLMachineFile::ModifyHeader(const XMLMachine &machine, int index) {
  if (!m_open) return DocNotOpenError(u"Modify Header");
  IXMLDOMNodePtr element;
  if (!ExtractXMLElement(m_pRoot, kMachine, element, u"Modify Header", index)) return false;
  // Current from here on, also when the checks below fail.
  m_pMachine = element;
  // A Machine without a "name" attribute is refused rather than given one, and its children are
  // left alone.
  if (!element.Attribute(kNameAttribute))
    return SetError(u"Modify Header: Could not find <Machine> tag with matching \"name\" attribute");
  if (platform::XmlStatus s = element.SetAttribute(kNameAttribute, machine.Name.view()); s != platform::XmlStatus::Ok)
    return SetError(CString(u"Modify Header: ") + CString(platform::XmlStatusMessage(s)));
  return ModifyMachineParameters(machine);
}

bool CXMLMachineFile::ModifyHeader(const XMLMachine &machine, bool byName) {
  if (!m_open) return DocNotOpenError(u"Modify Header");
  // The fallback to the first Machine also writes machine.Name into its attribute, as it stands
  // and even when empty. The search by name below has no need to, since the names already match.
  if (!byName || machine.Name.IsEmpty()) return ModifyHeader(machine, 0);
  IXMLDOMNodePtr element;
  if (!FindMachineByName(machine.Name, u"Modify Header", element)) return false;
  m_pMachine = element;
  return ModifyMachineParameters(machine);
}

// oldName selects the Machine and machine.Name becomes its new name. With Machines "Dozer 1" and
// "Dozer 2", oldName "Dozer 2" and Name "Dozer 3", the search passes index 0, matches at index 1
// and renames that one. An empty oldName means the first Machine.
bool CXMLMachineFile::ModifyHeader(const XMLMachine &machine, CString oldName) {
  if (!m_open) return DocNotOpenError(u"Modify Header");
  if (oldName.IsEmpty()) return ModifyHeader(machine, 0);
  IXMLDOMNodePtr element;
  if (!FindMachineByName(oldName, u"Modify Header", element)) return false;
  m_pMachine = element;
  if (platform::XmlStatus s = element.SetAttribute(kNameAttribute, machine.Name.view()); s != platform::XmlStatus::Ok)
    return SetError(CString(u"Modify Header: ") + CString(platform::XmlStatusMessage(s)));
  return ModifyMachineParameters(machine);
}

// Removes the first match only. Unlike the header operations, an empty name does not fall back to
// the first Machine; it goes through the search like any other.
bool CXMLMachineFile::RemoveMachine(const CString &name) {
  if (!m_open) return SetError(u"Remove Machine: No DOM Document open");
  IXMLDOMNodePtr element;
  if (!FindMachineByName(name, u"Remove Machine", element)) return false;
  if (platform::XmlStatus s = m_pRoot.RemoveChild(element); s != platform::XmlStatus::Ok)
    return SetError(CString(u"Remove Machine: ") + CString(platform::XmlStatusMessage(s)));
  // Cleared whichever Machine was removed, even if another was current. Until one is selected
  // again, operations on the current Machine fail and records go by default under the root
  // element.
  m_pMachine = {};
  return true;
}
