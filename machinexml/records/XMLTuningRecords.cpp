// The controller tuning records.
#include "machinexml/records/XMLTuningRecords.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordKind;
using xmldoc::RecordLookup;
using Valve = XMLKbx7Plus1::ValveParameters;

namespace {

// The types below set no order of their own, so this one table order serves create, extract and
// modify. A new row belongs at its place in the written document, not just at the end.
const FieldDef<XMLMultipliers> kMultipliers[] = {
    {u"SteeringFront", &XMLMultipliers::SteeringFront},
    {u"SteeringRear", &XMLMultipliers::SteeringRear},
    {u"CrossTrackFront", &XMLMultipliers::CrossTrackFront},
    {u"CrossTrackRear", &XMLMultipliers::CrossTrackRear},
    {u"ElevationFront", &XMLMultipliers::ElevationFront},
    {u"ElevationRear", &XMLMultipliers::ElevationRear},
    {u"SteeringGainFront", &XMLMultipliers::SteeringGainFront, Optional, AppendOnFailureCounted},
    {u"SteeringGainRear", &XMLMultipliers::SteeringGainRear, Optional, AppendOnFailureCounted},
    {u"CrossTrackGainFront", &XMLMultipliers::CrossTrackGainFront, Optional, AppendOnFailureCounted},
    {u"CrossTrackGainRear", &XMLMultipliers::CrossTrackGainRear, Optional, AppendOnFailureCounted},
    {u"InRadiusCrossTrackGainFront", &XMLMultipliers::InRadiusCrossTrackGainFront, Optional, AppendOnFailureCounted},
    {u"InRadiusCrossTrackGainRear", &XMLMultipliers::InRadiusCrossTrackGainRear, Optional, AppendOnFailureCounted},
    {u"ElevationGainFront", &XMLMultipliers::ElevationGainFront, Optional, AppendOnFailureCounted},
    {u"ElevationGainRear", &XMLMultipliers::ElevationGainRear, Optional, AppendOnFailureCounted},
};

const FieldDef<XMLKbx7PID> kKbx7PID[] = {
    {u"kP", &XMLKbx7PID::kP},
    {u"kI", &XMLKbx7PID::kI},
    {u"kD", &XMLKbx7PID::kD},
    {u"hysteresis", &XMLKbx7PID::hysteresis},
};

// Unused has no row, so extract leaves whatever the caller's item holds there, while operator==
// still compares it. A valve with Unused = 5 that is written and then read into a fresh item comes
// back with 0 and no longer compares equal.
const FieldDef<Valve> kValve[] = {
    {u"Mode", &Valve::Mode},
    {u"PwmFreq", &Valve::PwmFreq},
    {u"DitherFreq", &Valve::DitherFreq},
    {u"DitherAmp", &Valve::DitherAmp},
    {u"MaxCurrent", &Valve::MaxCurrent},
    {u"ValveOffset", &Valve::ValveOffset},
};

const FieldDef<XMLKbx7Plus1> kKbx7Plus1[] = {
    {u"VALVE", machinexml::ListOf<&XMLKbx7Plus1::Valves>()},
};

const FieldDef<XMLJDID> kJDID[] = {
    {u"Model", &XMLJDID::Model},
};

// The KBx7 records' texts: "CreateRecord (X)", "ExtractRecord (X)" and "Extract Record (X)",
// "ModifyRecord (X)" and "Modify Record (X)", "Remove Record (X)" for both of remove.
RecordKind Kbx7Kind(const WCHAR *element) {
  // A CString, because two plain character pointers cannot be joined with +.
  const CString e(element);
  // Starting from the standard kind keeps the standard text wherever nothing is assigned below.
  // For VALVE the extract context becomes "ExtractRecord (VALVE)" and the extract lookup "Extract
  // Record (VALVE)"; they differ only by a space, so keep the two spellings apart.
  RecordKind kind = RecordKind::Standard(element);
  kind.extractContext = u"ExtractRecord (" + e + u")";
  kind.modifyContext = u"ModifyRecord (" + e + u")";
  kind.removeText = u"Remove Record (" + e + u"): No DOM Document open";
  kind.extractLookup = u"Extract Record (" + e + u")";
  kind.modifyLookup = u"Modify Record (" + e + u")";
  kind.removeLookup = u"Remove Record (" + e + u")";
  return kind;
}

// The first element of the name for remove (whatever the index); by position otherwise.
template <class R>
RecordLookup FirstForRemove(const R &, machinexml::Operation op, int) {
  // Walk starts at position 0 with an empty key list, so the first element matches. Given index 2,
  // remove still takes the front element, while extract and modify go to position 2.
  return op == machinexml::Operation::Remove ? RecordLookup::Walk(0, {}) : RecordLookup::ByIndex();
}

// The first <KBx7-PLUS1> for extract and modify; by position for remove.
RecordLookup Kbx7Plus1Lookup(const XMLKbx7Plus1 &, machinexml::Operation op, int) {
  // For extract and modify the index does not choose the element: the two functions below pass it
  // down as the position of the first VALVE. Remove handles no valves, so there the index is free
  // to choose the <KBx7-PLUS1> itself.
  return op == machinexml::Operation::Remove ? RecordLookup::ByIndex() : RecordLookup::Walk(0, {});
}

using Kbx7Plus1Engine = machinexml::RecordEngine<XMLKbx7Plus1>;

// Item k from the VALVE at position index + k; a failed item clears the result.
bool ExtractKbx7Plus1(CXMLMachineFile &doc, XMLKbx7Plus1 &r, int index, IXMLDOMNodePtr parent) {
  // The engine finds the element and hands it to the lambda as e, which then serves as the parent
  // of the valves.
  return Kbx7Plus1Engine::ExtractWith(doc, r, index, parent, [&](xmldoc::RecordIO &io, const IXMLDOMNodePtr &e) {
    bool ok = true;
    int k = 0;
    // The caller's vector sets how many valves are read, so it must be sized beforehand; an empty
    // one reads nothing and succeeds. With index 1 and three items, positions 1, 2 and 3 are read.
    // k advances on failure too, so later items keep their own positions and are still tried.
    for (Valve &valve : r.Valves)
      if (!machinexml::Machine(io).ExtractRecord(valve, index + k++, e)) ok = false;
    return ok;
  });
}

// Item k on the VALVE at position index + k, with the caller's create flag.
bool ModifyKbx7Plus1(CXMLMachineFile &doc, const XMLKbx7Plus1 &r, bool create, int index, IXMLDOMNodePtr parent) {
  return Kbx7Plus1Engine::ModifyWith(doc, r, create, index, parent, [&](xmldoc::RecordIO &io, const IXMLDOMNodePtr &e) {
    bool ok = true;
    int k = 0;
    // Valves in the document outside the range index to index + size - 1 are left alone. A failure
    // does not stop the loop, so a false result can come with some valves already rewritten.
    for (const Valve &valve : r.Valves)
      if (!machinexml::Machine(io).ModifyRecord(valve, create, index + k++, e)) ok = false;
    return ok;
  });
}

} // namespace

// The static is built on the first call and kept; C++ guarantees a single initialisation even when
// threads race to it.
MC_MACHINE_RECORD_TYPE(XMLMultipliers) {
  static const RecordType<XMLMultipliers> type{
      .kind = RecordKind::Standard(u"Multipliers"),
      .fields = kMultipliers,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLKbx7PID) {
  static const RecordType<XMLKbx7PID> type{
      .kind = Kbx7Kind(u"KBx7-PID"),
      .fields = kKbx7PID,
      .lookup = FirstForRemove<XMLKbx7PID>,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLKbx7Plus1::ValveParameters) {
  static const RecordType<Valve> type{
      .kind = Kbx7Kind(u"VALVE"),
      .fields = kValve,
      .lookup = FirstForRemove<Valve>,
  };
  return type;
}

// The custom extract and modify are what carry the caller's index down to the valves; they must
// stay paired with Kbx7Plus1Lookup, which ignores that index for the same two operations.
MC_MACHINE_RECORD_TYPE(XMLKbx7Plus1) {
  static const RecordType<XMLKbx7Plus1> type{
      .kind = Kbx7Kind(u"KBx7-PLUS1"),
      .fields = kKbx7Plus1,
      .lookup = Kbx7Plus1Lookup,
      .rebuild = machinexml::Rebuild::Never,
      .extract = ExtractKbx7Plus1,
      .modify = ModifyKbx7Plus1,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLJDID) {
  static const RecordType<XMLJDID> type{
      .kind = RecordKind::Standard(u"JDID"),
      .fields = kJDID,
  };
  return type;
}
