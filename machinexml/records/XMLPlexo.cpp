// The gain record of the millimetre-accuracy system.
#include "machinexml/records/XMLPlexo.h"

#include <iterator>

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;

namespace {

using Engine = machinexml::RecordEngine<XMLPlexo>;

// The <GainVariable> row must stay first: RemovePlexo excuses a failed removal by position 0, not
// by name.
const FieldDef<XMLPlexo> kPlexo[] = {
    {u"GainVariable", &XMLPlexo::GainVariable, Required, AppendOnFailureCounted},
    {u"GainAtZeroVelocity", &XMLPlexo::GainAtZeroVelocity},
    {u"GainStep", &XMLPlexo::GainStep},
    {u"VelocityStep", &XMLPlexo::VelocityStep},
    {u"LastPlexoTransmitterPort", &XMLPlexo::LastPlexoTransmitterPort},
};

// The index-th element of each name; a missing <GainVariable> does not count.
bool RemovePlexo(CXMLMachineFile &doc, const XMLPlexo &, int index, IXMLDOMNodePtr parent) {
  return Engine::RemoveInParentWith(doc, parent, [index](xmldoc::RecordIO &io, const IXMLDOMNodePtr &p) {
    bool result = true;
    // RemoveChild is called before i is tested, so <GainVariable> is removed too when it is there.
    // A failure does not end the loop: with <GainStep> missing, <VelocityStep> and
    // <LastPlexoTransmitterPort> are still removed and the result is false.
    for (size_t i = 0; i < std::size(kPlexo); ++i)
      if (!Engine::RemoveChild(io, p, kPlexo[i].element, index) && i != 0) result = false;
    return result;
  });
}

} // namespace

MC_MACHINE_RECORD_TYPE(XMLPlexo) {
  static const RecordType<XMLPlexo> type{
      .kind = xmldoc::RecordKind::Standard(u"Plexo"),
      .fields = kPlexo,
      .inParent = true,
      .remove = RemovePlexo,
  };
  return type;
}
