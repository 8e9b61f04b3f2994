// The satellite receiver and its antennas.
#include "machinexml/records/XMLGPS.h"

using namespace machinexml::rows;
using machinexml::Operation;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordLookup;

namespace {

// Stores a satellite receiver with its link, radio and antennas, and finds it by name, type or
// position. Most members are table rows; the second antenna and the auxiliary link have code of
// their own, as one shares its element name with the first antenna and the other sits one level
// deeper. For extraction, GPSLookup chooses the element from the name and type the caller put in
// the record, then ExtractGPS reads both from that element and the remaining rows in an order of
// their own.
const FieldDef<XMLGNSSAntenna> kGNSSAntenna[] = {
    {u"Type", &XMLGNSSAntenna::Type},
    {u"Name", &XMLGNSSAntenna::Name},
    {u"KB2OrientationOffset", &XMLGNSSAntenna::KB2OrientationOffset},
    {u"KB2PitchOffset", &XMLGNSSAntenna::KB2PitchOffset},
};

// Removes the antennas of the receiver from position `position` on.
void RemoveAntennasFrom(CXMLMachineFile &doc, const IXMLDOMNodePtr &receiver, int position) {
  // The position stays the same on each pass, as removing an antenna moves the next one into its
  // place; the first removal that returns false ends the loop. The empty antenna only selects the
  // record type. With three antennas and position 1, two passes remove one each and the third
  // stops, leaving the first antenna.
  while (doc.RemoveRecord(XMLGNSSAntenna{}, position, receiver)) {
  }
}

// The second antenna: written and kept only when it has a name; one that cannot be read
// leaves the record without it.
const xmldoc::FieldPart<XMLGPS> kSecondAntenna{
    [](xmldoc::RecordIO &io, const XMLGPS &r, const IXMLDOMNodePtr &e) {
      return r.SecondAntenna.Name.IsEmpty() || machinexml::Machine(io).CreateRecord(r.SecondAntenna, e);
    },
    [](xmldoc::RecordIO &io, XMLGPS &r, const IXMLDOMNodePtr &e) {
      if (machinexml::Machine(io).ExtractRecord(r.SecondAntenna, 1, e)) return true;
      // An empty name is how the record says that there is no second antenna. Without this, a
      // later create or modify could act on a name left from before the call or from half a read.
      r.SecondAntenna.Name.Empty();
      return false;
    },
    [](xmldoc::RecordIO &io, const XMLGPS &r, const IXMLDOMNodePtr &e) {
      CXMLMachineFile &doc = machinexml::Machine(io);
      bool ok = true;
      if (r.SecondAntenna.Name.IsEmpty()) {
        RemoveAntennasFrom(doc, e, 1);
      } else if (!doc.ModifyRecord(r.SecondAntenna, 1, e)) {
        // The antenna that could not be rewritten goes first, with those behind it, so that the
        // new one appended next follows the first antenna and is found at position 1.
        RemoveAntennasFrom(doc, e, 1);
        ok = doc.CreateRecord(r.SecondAntenna, e);
      }
      // Needed after a successful rewrite, which touches position 1 only; the other two paths have
      // already cleared everything from position 1 on.
      RemoveAntennasFrom(doc, e, 2); // at most two antennas
      return ok;
    },
};

// The auxiliary receiver's link, inside <AuxGPS> (the last child); modify adds the element
// where it is missing.
const xmldoc::FieldPart<XMLGPS> kAuxGPS{
    [](xmldoc::RecordIO &io, const XMLGPS &r, const IXMLDOMNodePtr &e) {
      IXMLDOMNodePtr aux;
      return io.AppendElement(e, u"AuxGPS", aux, u"CreateRecord (Aux GPS)") &&
             machinexml::Machine(io).CreateRecord(r.AuxComms, aux);
    },
    [](xmldoc::RecordIO &io, XMLGPS &r, const IXMLDOMNodePtr &e) {
      IXMLDOMNodePtr aux;
      // A document without the element counts as read, and AuxComms then keeps what it held before
      // the call. Only an element whose link cannot be read gives false.
      return !io.FindElement(e, u"AuxGPS", aux, u"Extract Record", 0) ||
             machinexml::Machine(io).ExtractRecord(r.AuxComms, 0, aux);
    },
    [](xmldoc::RecordIO &io, const XMLGPS &r, const IXMLDOMNodePtr &e) {
      IXMLDOMNodePtr aux = e.ChildElement(u"AuxGPS");
      if (aux) return machinexml::Machine(io).ModifyRecord(r.AuxComms, 0, aux);
      return io.AppendElement(e, u"AuxGPS", aux, u"CreateRecord (Aux GPS)") &&
             machinexml::Machine(io).CreateRecord(r.AuxComms, aux);
    },
};

// In create order. <Name> and <Type> are read by ExtractGPS (with the key bits); modify never
// rewrites <Name>.
const FieldDef<XMLGPS> kGPS[] = {
    {u"Type", &XMLGPS::Type, Skip},                                                        // 0
    {u"Name", &XMLGPS::Name, Skip, WriteSkip},                                             // 1
    {u"MountedOn", &XMLGPS::MountedOn},                                                    // 2
    {u"Comms", machinexml::Nested<&XMLGPS::Comms>()},                                      // 3
    {u"GNSSRadio", machinexml::Nested<&XMLGPS::Radio>()},                                  // 4
    {u"GNSSAntenna", machinexml::Nested<&XMLGPS::Antenna>()},                              // 5
    {u"GNSSAntenna", &kSecondAntenna, Optional},                                           // 6
    {u"MaxRovingHRMS", &XMLGPS::MaxRovingHRMS},                                            // 7
    {u"MaxRovingVRMS", &XMLGPS::MaxRovingVRMS},                                            // 8
    {u"MaxStaticHRMS", &XMLGPS::MaxStaticHRMS},                                            // 9
    {u"MaxStaticVRMS", &XMLGPS::MaxStaticVRMS},                                            // 10
    {u"MaxControlHRMS", &XMLGPS::MaxControlHRMS, Optional, WriteOptional},                 // 11
    {u"MaxControlVRMS", &XMLGPS::MaxControlVRMS, Optional, WriteOptional},                 // 12
    {u"AcceptablePrecision", &XMLGPS::AcceptablePrecision, Optional, WriteOptional},       // 13
    {u"ReqStaticMeasurementCount", &XMLGPS::ReqStaticMeasurementCount, Optional, WriteOptional},   // 14
    {u"ReqControlMeasurementCount", &XMLGPS::ReqControlMeasurementCount, Optional, WriteOptional}, // 15
    {u"Flags", &XMLGPS::Flags},                                                            // 16
    {u"ElevationOffset", &XMLGPS::ElevationOffset},                                        // 17
    {u"ElevationMask", &XMLGPS::ElevationMask, Optional, WriteOptional},                   // 18
    {u"KineloMode", &XMLGPS::KineloMode},                                                  // 19
    {u"QH2Port", &XMLGPS::QH2Port, Optional, WriteOptional},                               // 20
    {u"RoverCoopTracking", &XMLGPS::RoverCoopTracking},                                    // 21
    {u"RoverMultipath", &XMLGPS::RoverMultipath},                                          // 22
    {u"RoverGlonass", &XMLGPS::RoverGlonass},                                              // 23
    {u"RoverBeidou", &XMLGPS::RoverBeidou, Optional},                                      // 24
    {u"RoverGalileo", &XMLGPS::RoverGalileo, Optional},                                    // 25
    {u"RoverQZSS", &XMLGPS::RoverQZSS, Optional},                                          // 26
    {u"ReferenceStationManufacturer", &XMLGPS::ReferenceStationManufacturer, Optional, WriteOptional}, // 27
    {u"BTFarbondBasePin", &XMLGPS::BTFarbondBasePin, Optional, WriteOptional},             // 28
    {u"DualSlopeOffset", &XMLGPS::DualSlopeOffset, Optional, AppendOnFailure},             // 29
    {u"AuxGPS", &kAuxGPS, Optional, WriteOptional},                                        // 30
};
// Starts at 2, since ExtractGPS reads rows 0 and 1 itself. Row 15 comes before 14, and 18 after
// 26. The numbers are positions in kGPS and shift with a row inserted there.
const int kGPSExtractOrder[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 14,
                                16, 17, 19, 20, 21, 22, 23, 24, 25, 26, 18, 27, 28, 29, 30};

RecordLookup GPSLookup(const XMLGPS &r, Operation op, int index) {
  const bool name = !r.Name.IsEmpty(), type = !r.Type.IsEmpty();
  // Removal is not refused here: a name at index 0 is looked up together with the type, even an
  // empty one, and everything else goes by position.
  if (op == Operation::Remove)
    return index == 0 && name ? machinexml::SensorNamedOfType(r.Name, r.Type) : RecordLookup::ByIndex();
  // At index 0 a name settles the search, narrowed by the type when there is one. From index 1 on
  // the name is ignored and the type is required, so a record with only a name is accepted at
  // index 0 and refused at index 1.
  if (index == 0 && name) return type ? machinexml::SensorNamedOfType(r.Name, r.Type) : machinexml::SensorNamed(r.Name);
  if (!type)
    return RecordLookup::Refuse(op == Operation::Modify ? u"Modify GPS Record: Name and Type cannot both be empty"
                                                         : u"Extract GPS Record: Name and Type cannot both be empty");
  return machinexml::NthSensorOfType(r.Type, index);
}

bool ExtractGPS(CXMLMachineFile &doc, XMLGPS &r, int index, IXMLDOMNodePtr parent) {
  using Engine = machinexml::RecordEngine<XMLGPS>;
  return Engine::ExtractWith(doc, r, index, parent, [&](xmldoc::RecordIO &io, const IXMLDOMNodePtr &e) {
    // Read first and kept in a variable, so that a failure here still counts but does not stop the
    // other fields from being read. Were keys tested to the left of ReadFields below, the && would
    // skip them.
    const bool keys = machinexml::ReadSensorKeys(io, e, r.Name, r.Type, r.KeyFieldsRead);
    return io.ReadFields(e, xmldoc::BindFields(r, kGPS, kGPSExtractOrder)) && keys;
  });
}

} // namespace

MC_MACHINE_RECORD_TYPE(XMLGNSSAntenna) {
  static const RecordType<XMLGNSSAntenna> type{
      .kind = xmldoc::RecordKind::Standard(u"GNSSAntenna"),
      .fields = kGNSSAntenna,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
  };
  return type;
}

// ExtractGPS names the table and the order itself, so replacing either of them here alone would
// not change what it reads.
MC_MACHINE_RECORD_TYPE(XMLGPS) {
  static const RecordType<XMLGPS> type{
      .kind = machinexml::SensorRecordKind(u"GPS")
                  .WithRemoveText(u"Remove CGPS Record: No DOM Document open")
                  .WithLookups(u"Extract Record", u"Extract Record", u"Remove Record"),
      .fields = kGPS,
      .extractOrder = kGPSExtractOrder,
      .lookup = GPSLookup,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
      .extract = ExtractGPS,
  };
  return type;
}
