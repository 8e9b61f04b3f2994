// The tilt-rotator control interface.
#include "machinexml/records/XMLTiltRotatorControl.h"

#include "machinexml/records/FixedTypeKey.h"
#include "machinexml/records/XMLControlInterface.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using R = XMLTiltRotatorControl;

namespace {

// Describes the tilt-rotator control interface as a table tying element names to members, which
// the shared record code walks to create, extract and modify it. The same type text is written by
// row 0 and used as the lookup key, so an interface is found by the text it was created with. The
// read order holds positions in that table, so moving or inserting a row means renumbering it; 0
// is left out because <Type> is fixed and has no member to fill.
constexpr WCHAR kType[] = u"KB-x8 Engcon";

// In the order create writes them.
const FieldDef<R> kTiltRotator[] = {
    {u"Type", Constant(kType)},                                    // 0
    {u"TiltDeadband", &R::TiltDeadband},                           // 1
    {u"RotationDeadband", &R::RotationDeadband},                   // 2
    {u"TiltGain", &R::TiltGain},                                   // 3
    {u"RotationGain", &R::RotationGain},                           // 4
    {u"WorkingWindowElevation", &R::WorkingWindowElevation},       // 5
    {u"InvertTiltControl", &R::InvertTiltControl},                 // 6
    {u"InvertRotationControl", &R::InvertRotationControl},         // 7
    {u"EnableElevation", &R::EnableElevation},                     // 8
    {u"NeutralControlPos", &R::NeutralControlPos},                 // 9
    {u"HeadingMode", &R::HeadingMode},                             // 10
};
// Extract and modify: HeadingMode, the switches, the doubles.
const int kReadOrder[] = {10, 6, 7, 8, 9, 1, 2, 3, 4, 5};

} // namespace

// The static is built on the first call and reused afterwards. One order array serves both extract
// and modify, so changing it alters both.
MC_MACHINE_RECORD_TYPE(XMLTiltRotatorControl) {
  static const RecordType<R> type{
      .kind = machinexml::ControlInterfaceKind(u"TiltRotatorControl"),
      .fields = kTiltRotator,
      .extractOrder = kReadOrder,
      .modifyOrder = kReadOrder,
      .lookup = machinexml::FixedTypeKey<R, kType>,
      .whenMissing = machinexml::WhenMissing::ReplaceIfFlag,
      .rebuild = machinexml::Rebuild::AtIndexZero,
  };
  return type;
}
