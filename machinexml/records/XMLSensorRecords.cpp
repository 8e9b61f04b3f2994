// The machine sensor records and the tilt sensor.
#include "machinexml/records/XMLSensorRecords.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::FieldPart;
using xmldoc::RecordIO;
using xmldoc::RecordKind;
using I = XMLInclinometer;
using T = XMLQRVTiltSensor;

namespace {

// The ComPort of a reverse switch: written and modified only when greater than 0 (an element
// already there then stays as it is); its read does not count.
const FieldPart<XMLReverseSwitch> kComPort{
    [](RecordIO &io, const XMLReverseSwitch &r, const IXMLDOMNodePtr &e) {
      // A port of 0 or less counts as success with nothing written, so create does not fail for a
      // switch without a port.
      return r.ComPort <= 0 || io.AppendInt(e, u"ComPort", r.ComPort);
    },
    [](RecordIO &io, XMLReverseSwitch &r, const IXMLDOMNodePtr &e) { return io.ExtractInt(e, u"ComPort", r.ComPort); },
    [](RecordIO &io, const XMLReverseSwitch &r, const IXMLDOMNodePtr &e) {
      // Setting the port to 0 therefore does not clear a stored one: with <ComPort>3</ComPort> in
      // the document and 0 in the record, modify succeeds and the 3 stays.
      return r.ComPort <= 0 || io.ModifyInt(e, u"ComPort", r.ComPort);
    },
};

// Optional makes the failed read of a missing <ComPort> harmless; <Type> has no such mark and is
// required.
const FieldDef<XMLReverseSwitch> kReverseSwitch[] = {
    {u"Type", &XMLReverseSwitch::Type},
    {u"ComPort", &kComPort, Optional},
};

// The configuration items: <Config> holding one <Item> (<Name>, <Value>) per entry, in map
// order. Without <Config> the read leaves the map as it was; otherwise the items replace it,
// a later item replacing an earlier one of the same name. Modify writes <Config> anew.
bool AppendConfig(RecordIO &io, const I &r, const IXMLDOMNodePtr &e, const WCHAR *context, const WCHAR *itemContext) {
  IXMLDOMNodePtr config;
  // <Config> is written even for an empty map. The difference shows on reading: an empty <Config>
  // clears the map, a missing one leaves it alone.
  if (!io.AppendElement(e, u"Config", config, context)) return false;
  for (const auto &[name, value] : r.Config) {
    IXMLDOMNodePtr item;
    // The steps depend on each other: the item must exist before its <Name> and <Value> can go
    // into it, and the first failure ends the whole write.
    if (!io.AppendElement(config, u"Item", item, itemContext) || !io.AppendString(item, u"Name", name) ||
        !io.AppendString(item, u"Value", value))
      return false;
  }
  return true;
}

const FieldPart<I> kConfig{
    [](RecordIO &io, const I &r, const IXMLDOMNodePtr &e) {
      return AppendConfig(io, r, e, u"CreateRecord (Inclinometer::Config)", u"CreateRecord (Inclinometer::Config::Item)");
    },
    [](RecordIO &io, I &r, const IXMLDOMNodePtr &e) {
      IXMLDOMNodePtr config;
      // A missing <Config> is not an error. A record reused for several inclinometers keeps the
      // entries of the previous one in that case, so a caller who wants none must start with an
      // empty map.
      if (!io.FindElement(e, u"Config", config, u"Extract Record", 0)) return true;
      r.Config.clear();
      bool ok = true;
      IXMLDOMNodePtr item;
      // The loop ends at the first position without an <Item>, so an empty <Config> gives an empty
      // map and success.
      for (int i = 0; io.FindElement(config, u"Item", item, u"Extract Record", i); ++i) {
        // Declared inside the loop so that a text missing from one item cannot be filled with that
        // of the item before it.
        CString name, value;
        // An unreadable name or value makes the result false but does not stop the loop; the
        // remaining items are still read.
        if (!io.ExtractString(item, u"Name", name)) ok = false;
        if (!io.ExtractString(item, u"Value", value)) ok = false;
        // The entry is stored even when part of it could not be read. Items A = 1, B = 5, A = 2
        // leave two entries, A = 2 and B = 5.
        r.Config[name] = value;
      }
      return ok;
    },
    [](RecordIO &io, const I &r, const IXMLDOMNodePtr &e) {
      // The old element must go before the new one is appended. The read takes the <Config> at
      // position 0, so one left in front would hide the new items. RemoveAll's result is not
      // tested, so having none to remove is no failure.
      io.RemoveAll(e, u"Config");
      return AppendConfig(io, r, e, u"Modify Record", u"Modify Record");
    },
};

// Given to OrElse as a template argument, hence a named function. It takes the record because
// OrElse expects that form, but the value is the same for each inclinometer.
double Zero(const I &) { return 0.0; }
// These two repeat the element names of their rows in kInclinometer, as arrays because a literal
// cannot be a template argument. Change the array and the row together.
constexpr WCHAR kPitchOffset[] = u"PitchOffset";
constexpr WCHAR kRollOffset[] = u"RollOffset";

// FactoryType alone is marked Optional. <Config> is not, so one item without a <Value> counts
// against the extract, although a missing <Config> does not.
const FieldDef<I> kInclinometer[] = {
    {u"MountedOn", &I::MountedOn},
    {u"Name", &I::Name},
    {u"Type", &I::Type},
    {u"FactoryType", &I::FactoryType, Optional},
    {u"NodeID", &I::NodeID},
    {u"SerialNumber", &I::SerialNumber},
    {u"FilterLevel", &I::FilterLevel},
    {u"Orientation", &I::Orientation},
    {u"Termination", &I::Termination},
    {u"PitchOffset", machinexml::OrElse<&I::PitchOffset, kPitchOffset, Zero>()},
    {u"RollOffset", machinexml::OrElse<&I::RollOffset, kRollOffset, Zero>()},
    {u"Config", &kConfig},
};

const FieldDef<XMLDistanceSensor> kDistance[] = {
    {u"MountedOn", &XMLDistanceSensor::MountedOn},
    {u"Name", &XMLDistanceSensor::Name},
    {u"Type", &XMLDistanceSensor::Type},
    {u"NodeID", &XMLDistanceSensor::NodeID},
    {u"Termination", &XMLDistanceSensor::Termination},
};

// Like the distance sensor's rows but without <Termination>; the two records share no table, so a
// change to one does not reach the other.
const FieldDef<XMLRotationSensor> kRotation[] = {
    {u"MountedOn", &XMLRotationSensor::MountedOn},
    {u"Name", &XMLRotationSensor::Name},
    {u"Type", &XMLRotationSensor::Type},
    {u"NodeID", &XMLRotationSensor::NodeID},
};

const FieldDef<T> kTiltSensor[] = {
    {u"Name", &T::Name},
    {u"Serial", &T::Serial},
    {u"Description", &T::Description},
    {u"FilterLevel", &T::FilterLevel},
    {u"PollTemperature", &T::PollTemperature},
    {u"UpdateConfiguration", &T::UpdateConfiguration},
    {u"Orientation", &T::Orientation},
    {u"Termination", &T::Termination},
    {u"LateralCalibrationOffset", &T::LateralCalibrationOffset},
    {u"LongitudinalCalibrationOffset", &T::LongitudinalCalibrationOffset},
    {u"LatMinValue", &T::LatMinValue},
    {u"LatMaxValue", &T::LatMaxValue},
    {u"LatMaxRate", &T::LatMaxRate},
    {u"LatDeadBand", &T::LatDeadBand},
    {u"LongMinValue", &T::LongMinValue},
    {u"LongMaxValue", &T::LongMaxValue},
    {u"LongMaxRate", &T::LongMaxRate},
    {u"LongDeadBand", &T::LongDeadBand},
    {u"RollingAverage", &T::RollingAverage},
    {u"InvertLatAngle", &T::InvertLatAngle},
    {u"InvertLongAngle", &T::InvertLongAngle},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLReverseSwitch) {
  // Neither a lookup nor order arrays are given: the switch is found by its index, and its rows
  // are handled in table order.
  static const RecordType<XMLReverseSwitch> type{
      .kind = RecordKind::Standard(u"ReverseSwitch"),
      .fields = kReverseSwitch,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLInclinometer) {
  static const RecordType<I> type{
      .kind = RecordKind::Standard(u"Inclinometer"),
      .fields = kInclinometer,
      .lookup = [](const I &r, machinexml::Operation, int index) {
        // The key counts only at index 0: MountedOn "Boom" with index 0 looks for the inclinometer
        // on the boom, with index 1 the second element is taken whatever it is mounted on. The
        // machine bodies rely on this to tell their inclinometers apart.
        return xmldoc::RecordLookup::KeyAtIndexZero(u"MountedOn", r.MountedOn, index);
      },
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLDistanceSensor) {
  // The element name "Distance" differs from the type's name, and the create context spells it in
  // lower case; changing the element name does not change that text.
  static const RecordType<XMLDistanceSensor> type{
      .kind = RecordKind::Standard(u"Distance").WithCreateContext(u"CreateRecord (distance)"),
      .fields = kDistance,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLRotationSensor) {
  static const RecordType<XMLRotationSensor> type{
      .kind = RecordKind::Standard(u"Rotation").WithCreateContext(u"CreateRecord (rotation)"),
      .fields = kRotation,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLQRVTiltSensor) {
  // The one record of this group that sets Fail and Never: a modify that finds no tilt sensor
  // fails and adds nothing. The other four keep the defaults of RecordType.
  static const RecordType<T> type{
      .kind = RecordKind::Standard(u"QRVTiltSensor"),
      .fields = kTiltSensor,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
  };
  return type;
}
