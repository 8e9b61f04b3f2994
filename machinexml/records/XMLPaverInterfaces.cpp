// The paver and curber control interfaces: one family, told apart by their type texts and the
// names their error texts carry.
#include "machinexml/records/XMLPaverInterfaces.h"

#include "machinexml/records/FixedTypeKey.h"
#include "machinexml/records/XMLControlInterface.h"

using machinexml::RecordType;
using xmldoc::FieldDef;

namespace {

// "Type" text, and the name in the error texts ("CreateRecord (WirtgenSP)" ...).
constexpr WCHAR kWirtgenSP[] = u"Wirtgen SP", kWirtgenSPName[] = u"WirtgenSP";
constexpr WCHAR kWirtgenPLC[] = u"Wirtgen PLC", kWirtgenPLCName[] = u"WirtgenPLC";
constexpr WCHAR kGandZ[] = u"Guntert and Zimmerman", kGandZName[] = u"GandZ";
constexpr WCHAR kMillerFormless[] = u"Miller Formless", kMillerFormlessName[] = u"MillerFormless";
constexpr WCHAR kPowerCurber[] = u"Power Curber", kPowerCurberName[] = u"PowerCurber";
constexpr WCHAR kPowerPaver[] = u"Power Paver", kPowerPaverName[] = u"PowerPaver";
constexpr WCHAR kParkBully[] = u"ParkBully", kParkBullyName[] = u"ParkBully";

// The family's lookup, texts, and modify: a missing interface, or a failed modify at any index,
// makes every one of the type under the parent give way to one new one (with the flag).
template <class R, const WCHAR *Type>
RecordType<R> FamilyType(const WCHAR *name, std::span<const FieldDef<R>> rows, std::span<const int> readOrder) {
  return {
      .kind = machinexml::ControlInterfaceKind(name),
      .fields = rows,
      .extractOrder = readOrder,
      .modifyOrder = readOrder,
      .lookup = machinexml::FixedTypeKey<R, Type>,
      .whenMissing = machinexml::WhenMissing::ReplaceIfFlag,
      .rebuild = machinexml::Rebuild::AtAnyIndex,
  };
}

// The six records of three members: written time-out, half track length, multipliers; read
// and modified half track length first.
template <class R, const WCHAR *Type, const WCHAR *Name>
const RecordType<R> &ThreeMemberType() {
  static const FieldDef<R> rows[] = {
      {u"Type", xmldoc::Constant(Type)},
      {u"NoplexoTimeout", &R::NoplexoTimeout},
      {u"HalfTrackLength", &R::HalfTrackLength},
      {u"Multipliers", machinexml::Nested<&R::Multipliers>()},
  };
  static const int readOrder[] = {2, 1, 3};
  static const RecordType<R> type = FamilyType<R, Type>(Name, rows, readOrder);
  return type;
}

// Wirtgen SP: the chassis-to-mold offset first, then as the others but in one order.
const FieldDef<XMLWirtgenSP> kWirtgenSPRows[] = {
    {u"Type", xmldoc::Constant(kWirtgenSP)},
    {u"XOffsetChassisMold", &XMLWirtgenSP::XOffsetChassisMold},
    {u"NoplexoTimeout", &XMLWirtgenSP::NoplexoTimeout},
    {u"HalfTrackLength", &XMLWirtgenSP::HalfTrackLength},
    {u"Multipliers", machinexml::Nested<&XMLWirtgenSP::Multipliers>()},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLWirtgenSP) {
  static const RecordType<XMLWirtgenSP> type = FamilyType<XMLWirtgenSP, kWirtgenSP>(kWirtgenSPName, kWirtgenSPRows, {});
  return type;
}
MC_MACHINE_RECORD_TYPE(XMLWirtgenPLC) { return ThreeMemberType<XMLWirtgenPLC, kWirtgenPLC, kWirtgenPLCName>(); }
MC_MACHINE_RECORD_TYPE(XMLGandZ) { return ThreeMemberType<XMLGandZ, kGandZ, kGandZName>(); }
MC_MACHINE_RECORD_TYPE(XMLMillerFormless) {
  return ThreeMemberType<XMLMillerFormless, kMillerFormless, kMillerFormlessName>();
}
MC_MACHINE_RECORD_TYPE(XMLPowerCurber) { return ThreeMemberType<XMLPowerCurber, kPowerCurber, kPowerCurberName>(); }
MC_MACHINE_RECORD_TYPE(XMLPowerPaver) { return ThreeMemberType<XMLPowerPaver, kPowerPaver, kPowerPaverName>(); }
MC_MACHINE_RECORD_TYPE(XMLParkBully) { return ThreeMemberType<XMLParkBully, kParkBully, kParkBullyName>(); }
