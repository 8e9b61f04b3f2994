// The link records: plain records, every child required when read and counted when modified.
#include "machinexml/records/XMLLinkRecords.h"

using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordKind;

namespace {

// The distance is a double but the interval is an int32_t, so a fraction of the interval's unit
// cannot be stored.
const FieldDef<XMLWorknest> kWorknest[] = {
    {u"PosUpdateTriggerDistanceOverride", &XMLWorknest::PosUpdateTriggerDistanceOverride},
    {u"PosUpdateMaxTimeIntervalOverride", &XMLWorknest::PosUpdateMaxTimeIntervalOverride},
};

// Three bool rows and then four double rows stand side by side, so a name tied to its neighbour's
// member would compile and exchange two settings unnoticed.
const FieldDef<XMLPRQ44V> kPRQ44V[] = {
    {u"Use2DMode", &XMLPRQ44V::Use2DMode},
    {u"Use3DMode", &XMLPRQ44V::Use3DMode},
    {u"LaserMountedLeftSide", &XMLPRQ44V::LaserMountedLeftSide},
    {u"LaserSensorRotationOffset", &XMLPRQ44V::LaserSensorRotationOffset},
    {u"LaserOffsetAlongPivotLine", &XMLPRQ44V::LaserOffsetAlongPivotLine},
    {u"LaserOffsetLeftOfPivotLine", &XMLPRQ44V::LaserOffsetLeftOfPivotLine},
    {u"LaserOffsetAbovePivotLine", &XMLPRQ44V::LaserOffsetAbovePivotLine},
    {u"LaserConnectionType", &XMLPRQ44V::LaserConnectionType},
    {u"LastElevation", &XMLPRQ44V::LastElevation},
};

const FieldDef<XMLNX340> kNX340[] = {
    {u"IpAddr", &XMLNX340::IpAddr},
    {u"TcpPort", &XMLNX340::TcpPort},
    {u"UdpPort", &XMLNX340::UdpPort},
};

// Both values are text, which keeps them exactly as entered: a Pin of "0042" does not lose its
// leading zeros, as it would in a number.
const FieldDef<XMLKbx7FarbondLPS> kKbx7FarbondLPS[] = {
    {u"MacAddress", &XMLKbx7FarbondLPS::MacAddress},
    {u"Pin", &XMLKbx7FarbondLPS::Pin},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLWorknest) {
  // Only the name given to Standard becomes the element. The texts after it are set separately and
  // have their own spelling, XMLWorkNest in one and XMLWorknest in the others, so they do not
  // follow a change of the element name.
  static const RecordType<XMLWorknest> type{
      .kind = RecordKind::Standard(u"Worknest")
                  .WithCreateContext(u"CreateRecord (XMLWorkNest)")
                  .WithOpenContext(u"XMLWorknest")
                  .WithRemoveText(u"Remove XMLWorknest Record: No DOM Document open"),
      .fields = kWorknest,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLPRQ44V) {
  static const RecordType<XMLPRQ44V> type{
      .kind = RecordKind::Standard(u"PRQ44V"),
      .fields = kPRQ44V,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLNX340) {
  static const RecordType<XMLNX340> type{
      .kind = RecordKind::Standard(u"NX340"),
      .fields = kNX340,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLKbx7FarbondLPS) {
  // The element name contains hyphens and so cannot match the C++ type name. The remove texts
  // spell it KBx7 and the element KBX7; XML names are case-sensitive, so only the latter finds the
  // record.
  static const RecordType<XMLKbx7FarbondLPS> type{
      .kind = RecordKind::Standard(u"KBX7-FB-LPS")
                  .WithRemoveText(u"RemoveRecord (KBx7-FB-LPS): No DOM Document open")
                  .WithLookups(u"Extract Record KBX7-FB-LPS", u"Modify Record KBX7-FB-LPS", u"Remove Record (KBx7-FB-LPS)"),
      .fields = kKbx7FarbondLPS,
  };
  return type;
}
