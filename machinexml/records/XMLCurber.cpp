// The curber and its molds.
#include "machinexml/records/XMLCurber.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordKind;
using C = XMLCurber;

namespace {

// Width is the one member a read may miss. A new XMLMold read from a <Mold> without <Width> still
// holds geo_null, so compare against that before using the value in arithmetic.
const FieldDef<XMLMold> kMold[] = {
    {u"Name", &XMLMold::Name},
    {u"Ahead", &XMLMold::Ahead},
    {u"Right", &XMLMold::Right},
    {u"Above", &XMLMold::Above},
    {u"Length", &XMLMold::Length},
    {u"Width", &XMLMold::Width, Optional, ReplaceOnFailureCounted},
};

// The Mold row takes each map key from XMLMold::Name, so two stored molds of one name cannot both
// be held in Molds. Its Optional lets a curber without molds or transition errors still read
// successfully.
const FieldDef<C> kCurber[] = {
    {u"CurrentMold", &C::CurrentMold},
    {u"PrimaryLPSName", &C::PrimaryLPSName, Optional, ReplaceAllOnFailure},
    {u"SecondaryLPSName", &C::SecondaryLPSName, Optional, ReplaceAllOnFailure},
    {u"FrontElevationOffset", &C::FrontElevationOffset, Optional, ReplaceAllOnFailure},
    {u"LeftTransitionRate", &C::LeftTransitionRate, Optional, ReplaceAllOnFailure},
    {u"RightTransitionRate", &C::RightTransitionRate, Optional, ReplaceAllOnFailure},
    {u"Mold", machinexml::MapOf<&C::Molds, &XMLMold::Name>(), Optional, WriteRequired},
    {u"TransitionError", machinexml::ListOf<&C::TransitionErrors>(), Optional, WriteRequired},
};

} // namespace

MC_MACHINE_RECORD_TYPE(XMLMold) {
  // Built once, on the first call, and kept for the life of the program.
  static const RecordType<XMLMold> type{.kind = RecordKind::Standard(u"Mold"), .fields = kMold};
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLCurber) {
  static const RecordType<XMLCurber> type{.kind = RecordKind::Standard(u"Curber"), .fields = kCurber};
  return type;
}
