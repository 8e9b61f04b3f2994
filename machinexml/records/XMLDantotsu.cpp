// The dozer undercarriage and blade geometry.
#include "machinexml/records/XMLDantotsu.h"

using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordKind;
using D = XMLDantotsu;

namespace {

// A member without a row here is neither stored nor read, yet the defaulted operator== still
// compares it. HostData is such a member: a record with a nonzero HostData differs from a fresh
// one read back from its own element.
const FieldDef<D> kDantotsu[] = {
    {u"IdlerLeftXPos", &D::IdlerLeftXPos},
    {u"IdlerLeftYPos", &D::IdlerLeftYPos},
    {u"IdlerLeftZPos", &D::IdlerLeftZPos},
    {u"IdlerRightXPos", &D::IdlerRightXPos},
    {u"IdlerRightYPos", &D::IdlerRightYPos},
    {u"IdlerRightZPos", &D::IdlerRightZPos},
    {u"SprocketLeftXPos", &D::SprocketLeftXPos},
    {u"SprocketLeftYPos", &D::SprocketLeftYPos},
    {u"SprocketLeftZPos", &D::SprocketLeftZPos},
    {u"SprocketRightXPos", &D::SprocketRightXPos},
    {u"SprocketRightYPos", &D::SprocketRightYPos},
    {u"SprocketRightZPos", &D::SprocketRightZPos},
    {u"IdlerToGroundLeftZ", &D::IdlerToGroundLeftZ},
    {u"IdlerToGroundRightZ", &D::IdlerToGroundRightZ},
    {u"SprocketToGroundLeftZ", &D::SprocketToGroundLeftZ},
    {u"SprocketToGroundRightZ", &D::SprocketToGroundRightZ},
    {u"CuttingEdgeLengthDefault", &D::CuttingEdgeLengthDefault},
    {u"CuttingEdgeLength", &D::CuttingEdgeLength},
    {u"TrackRollerLinkageHeightDefault", &D::TrackRollerLinkageHeightDefault},
    {u"TrackRollerLinkageHeight", &D::TrackRollerLinkageHeight},
    {u"PitchingRodLengthDefault", &D::PitchingRodLengthDefault},
    {u"PitchingRodLength", &D::PitchingRodLength},
    {u"TrackShoeWidth", &D::TrackShoeWidth},
    {u"BladeType", &D::BladeType},
    {u"BladeLoad", &D::BladeLoad},
    {u"CuttingMode", &D::CuttingMode},
    {u"DiggingMode", &D::DiggingMode},
};

using Engine = machinexml::RecordEngine<D>;

// The index-th <KomatsuAdvanced>; when it was removed, the index-th <Dantotsu> of the same
// parent too, if there is one.
bool RemoveDantotsu(CXMLMachineFile &doc, const D &r, int index, IXMLDOMNodePtr parent) {
  // A failure here returns before the older name is looked at, so a parent that holds just a
  // <Dantotsu> keeps it and the caller gets false.
  if (!Engine::RemovePattern(doc, r, index, parent)) return false;
  const IXMLDOMNodePtr resolved = Engine::ParentOf(doc, parent);
  xmldoc::RecordIO io(doc);
  IXMLDOMNodePtr older;
  // The index counts <Dantotsu> elements on their own. With two <KomatsuAdvanced> and one
  // <Dantotsu>, index 1 removes the second <KomatsuAdvanced> and no <Dantotsu>. Finding none is no
  // failure, as the result was settled by the first removal.
  if (resolved && io.FindElement(resolved, u"Dantotsu", older, u"Remove Record", index)) resolved.RemoveChild(older);
  return true;
}

} // namespace

MC_MACHINE_RECORD_TYPE(XMLDantotsu) {
  // The remove hook is what brings in the older name; reading and modifying work from the kind and
  // the rows, which name <KomatsuAdvanced> alone.
  static const RecordType<D> type{
      .kind = RecordKind::Standard(u"KomatsuAdvanced"),
      .fields = kDantotsu,
      .rebuild = machinexml::Rebuild::AtAnyIndex,
      .remove = RemoveDantotsu,
  };
  return type;
}
