// The slope sensor, compass and tilt-sensor group records.
#include "machinexml/records/XMLOrientationSensorRecords.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordKind;
using xmldoc::RecordLookup;
using S = XMLSlopeSensor;
using C = XMLZqlCompass;

namespace {

// <Offset>: read into Offset, with OffsetValid telling whether it was there; never written.
const xmldoc::FieldPart<S> kOffset{
    nullptr,
    [](xmldoc::RecordIO &io, S &r, const IXMLDOMNodePtr &e) {
      // The outcome goes into OffsetValid instead of the return value, so a sensor without an
      // Offset element does not fail here. The flag is assigned either way, so a true from an
      // earlier read into the same record does not linger.
      r.OffsetValid = io.ExtractDouble(e, u"Offset", r.Offset);
      return true;
    },
    nullptr,
};

// Name, Type and Axis count; the others are appended anew when they cannot be rewritten.
const FieldDef<S> kSlopeSensor[] = {
    {u"Name", &S::Name},
    {u"Type", &S::Type},
    {u"Axis", &S::Axis},
    {u"MountPoint", &S::MountPoint, Optional, AppendOnFailure},
    {u"Locked", &S::Locked, Optional, AppendOnFailure},
    {u"LockedSlope", &S::LockedSlope, Optional, AppendOnFailure},
    {u"Offset", &kOffset, Optional, WriteSkip, nullptr, false},
};

// The operation parameter is left unnamed and unused: the choice rests on the index and the
// record's keys, so extract, modify and remove cannot drift apart.
RecordLookup SlopeSensorLookup(const S &r, machinexml::Operation, int index) {
  if (index != 0) return RecordLookup::ByIndex();
  const bool axis = !r.Axis.IsEmpty();
  const bool mountPoint = !r.MountPoint.IsEmpty() && r.MountPoint != u"Any";
  std::vector<xmldoc::KeyTest> keys;
  if (!r.Name.IsEmpty()) keys.push_back({u"Name", {r.Name}});
  if (axis) keys.push_back({u"Axis", {r.Axis}});
  // The mount point becomes a key only together with an axis. Name "A" with mount point "Blade"
  // and no axis searches by name alone, and a mount point by itself leaves the keys empty.
  if (axis && mountPoint) keys.push_back({u"MountPoint", {r.MountPoint}});
  if (keys.empty()) return RecordLookup::ByIndex(); // the first slope sensor
  return RecordLookup::Walk(0, std::move(keys));
}

const FieldDef<C> kCompass[] = {
    {u"HardIronOffsetX", &C::HardIronOffsetX},
    {u"HardIronOffsetY", &C::HardIronOffsetY},
    {u"HardIronOffsetZ", &C::HardIronOffsetZ},
    {u"SoftIronXX", &C::SoftIronXX},
    {u"SoftIronXY", &C::SoftIronXY},
    {u"SoftIronXZ", &C::SoftIronXZ},
    {u"SoftIronYX", &C::SoftIronYX},
    {u"SoftIronYY", &C::SoftIronYY},
    {u"SoftIronYZ", &C::SoftIronYZ},
    {u"SoftIronZX", &C::SoftIronZX},
    {u"SoftIronZY", &C::SoftIronZY},
    {u"SoftIronZZ", &C::SoftIronZZ},
    {u"MagGain", &C::MagGain},
    {u"Type", &C::Type},
    {u"ComPortNum", &C::ComPortNum},
    {u"InUse", &C::InUse},
    {u"Enabled", &C::Enabled, Optional, WriteOptional},
};

// Of three sensors whose second cannot be read, the first is kept and the third is not tried.
const FieldDef<XMLQRVSensors> kTiltGroup[] = {
    {u"QRVTiltSensor", machinexml::ListOf<&XMLQRVSensors::TiltSensors, machinexml::ItemRead::StopAtFirstUnread>()},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLSlopeSensor) {
  // With these settings a modify whose keys match no sensor fails rather than adding one, so a
  // mistyped name does not leave an extra sensor behind.
  static const RecordType<S> type{
      .kind = RecordKind::Standard(u"SlopeSensor"),
      .fields = kSlopeSensor,
      .lookup = SlopeSensorLookup,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLZqlCompass) {
  // No lookup is given, so the record's own values play no part in finding the compass; the index
  // decides.
  static const RecordType<C> type{
      .kind = RecordKind::Standard(u"ZqlCompass"),
      .fields = kCompass,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLQRVSensors) {
  static const RecordType<XMLQRVSensors> type{
      .kind = RecordKind::Standard(u"QRVSensors"),
      .fields = kTiltGroup,
  };
  return type;
}
