// The Volvo and Navitronic control interfaces.
#include "machinexml/records/XMLVolvoNavitronic.h"

#include "machinexml/records/FixedTypeKey.h"
#include "machinexml/records/XMLControlInterface.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;

namespace {

constexpr WCHAR kVolvo[] = u"Volvo";
constexpr WCHAR kNavitronic[] = u"Navitronic";

// In the order create writes them: the multipliers last.
const FieldDef<XMLVolvo> kVolvoRows[] = {
    {u"Type", Constant(kVolvo)},                                                // 0
    {u"NoplexoTimeout", &XMLVolvo::NoplexoTimeout},                             // 1
    {u"HalfTrackLength", &XMLVolvo::HalfTrackLength},                           // 2
    {u"RadiusPositionOffsetAhead", &XMLVolvo::RadiusPositionOffsetAhead},       // 3
    {u"AzimuthPositionOffsetAhead", &XMLVolvo::AzimuthPositionOffsetAhead},     // 4
    {u"RearErrorToFront", &XMLVolvo::RearErrorToFront},                         // 5
    {u"Multipliers", machinexml::Nested<&XMLVolvo::Multipliers>()},             // 6
};
// Extract and modify: the half track length, the time-out, the multipliers, the offsets.
const int kVolvoReadOrder[] = {2, 1, 6, 3, 4, 5};

// The communication settings are children of the <ControlInterface> itself, from
// <ConnectionType> on. A slope offset that cannot be rewritten is appended anew after it.
const FieldDef<XMLNavitronic> kNavitronicRows[] = {
    {u"Type", Constant(kNavitronic)},
    {u"ConnectionType", machinexml::Nested<&XMLNavitronic::Comms>()},
    {u"NoplexoTimeout", &XMLNavitronic::NoplexoTimeout},
    {u"LeftMainSlopeOffset", &XMLNavitronic::LeftMainSlopeOffset, Optional, AppendOnFailureCounted},
    {u"RightMainSlopeOffset", &XMLNavitronic::RightMainSlopeOffset, Optional, AppendOnFailureCounted},
    {u"CrossSlopeOffset", &XMLNavitronic::CrossSlopeOffset, Optional, AppendOnFailureCounted},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLVolvo) {
  static const RecordType<XMLVolvo> type{
      .kind = machinexml::ControlInterfaceKind(u"Volvo"),
      .fields = kVolvoRows,
      .extractOrder = kVolvoReadOrder,
      .modifyOrder = kVolvoReadOrder,
      .lookup = machinexml::FixedTypeKey<XMLVolvo, kVolvo>,
      .whenMissing = machinexml::WhenMissing::ReplaceIfFlag,
      .rebuild = machinexml::Rebuild::AtAnyIndex,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLNavitronic) {
  static const RecordType<XMLNavitronic> type{
      .kind = machinexml::ControlInterfaceKind(u"Navitronic"),
      .fields = kNavitronicRows,
      .lookup = machinexml::FixedTypeKey<XMLNavitronic, kNavitronic>,
      .whenMissing = machinexml::WhenMissing::ReplaceIfFlag,
      .rebuild = machinexml::Rebuild::AtAnyIndex,
  };
  return type;
}
