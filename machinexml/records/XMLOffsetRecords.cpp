// The offset and wear-adjustment records.
#include "machinexml/records/XMLOffsetRecords.h"

using namespace machinexml::rows;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordKind;

namespace {

// The family's texts: the removal looks its record up as extract does.
RecordKind OffsetKind(const WCHAR *element) {
  return RecordKind::Standard(element).WithLookups(u"Extract Record", u"Modify Record", u"Extract Record");
}

// The numbers are row indices and kOffset3DModifyOrder refers to them, so a row moved or inserted
// here means changing that list too. The struct declares Above before Ahead, which has no effect
// because each row names its member.
const FieldDef<XMLOffset3D> kOffset3D[] = {
    {u"Name", &XMLOffset3D::Name},                                        // 0
    {u"StringID", &XMLOffset3D::StringID, Optional, ReplaceAllOnFailure}, // 1
    {u"Ahead", &XMLOffset3D::Ahead},                                      // 2
    {u"Above", &XMLOffset3D::Above},                                      // 3
    {u"Right", &XMLOffset3D::Right},                                      // 4
};
// A StringID that cannot be rewritten is written anew after the others.
const int kOffset3DModifyOrder[] = {0, 2, 3, 4, 1};

const FieldDef<XMLOffset2D> kOffset2D[] = {
    {u"Name", &XMLOffset2D::Name},
    {u"Ahead", &XMLOffset2D::Ahead},
    {u"Right", &XMLOffset2D::Right},
};

const FieldDef<XMLTiltOffset> kTiltOffset[] = {
    {u"Name", &XMLTiltOffset::Name},
    {u"Pitch", &XMLTiltOffset::Pitch},
    {u"Roll", &XMLTiltOffset::Roll},
};

// Entry i names the element of Values[i] for create, extract, modify and ValueElement alike.
// Swapping two entries would put their measurements under each other's element, and a changed
// spelling would no longer match the documents.
constexpr const WCHAR *kWearElements[BladeWearAdjustment2D::kValueCount] = {
    u"Above",
    u"Ahead",
    u"CuttingEdgeVeritcalDistanceFromBolts",
    u"CuttingEdgeHorizontalDistanceFromBolts",
    u"ChrodDistanceFromCuttingEdge",
    u"InitialCuttingEdgeSlopeDistanceFromBolts",
    u"CurrentCuttingEdgeSlopeDistanceFromBolts",
};

// Answers true for a refusal, after setting the error, so the callers turn it into a false result.
// Six entries are refused, seven pass, and with nine the loops below use entries 0 to 6 and leave
// the rest unwritten.
bool TooFewValues(xmldoc::RecordIO &io, const BladeWearAdjustment2D &record, const WCHAR *context) {
  if (record.Values.size() >= BladeWearAdjustment2D::kValueCount) return false;
  io.SetError(CString(context) + u": Values holds fewer than 7 entries");
  return true;
}

// The seven measurements: each required when read and when modified.
const xmldoc::FieldPart<BladeWearAdjustment2D> kWearValues{
    [](xmldoc::RecordIO &io, const BladeWearAdjustment2D &r, const IXMLDOMNodePtr &e) {
      // Has to come before the loop, which indexes Values without a bounds test and would read
      // past the end of a short one.
      if (TooFewValues(io, r, u"CreateRecord (TwoDimensionalWearAdjustment)")) return false;
      for (int i = 0; i < BladeWearAdjustment2D::kValueCount; ++i)
        if (!io.AppendDouble(e, kWearElements[i], r.Values[static_cast<size_t>(i)])) return false;
      return true;
    },
    [](xmldoc::RecordIO &io, BladeWearAdjustment2D &r, const IXMLDOMNodePtr &e) {
      // Gives the loop seven slots whatever the caller passed in: a Values of three keeps its
      // three and gains four zeros, one of nine loses its last two.
      r.Values.resize(BladeWearAdjustment2D::kValueCount, 0.0);
      // A failed measurement does not end the loop: the later ones are still read, and the result
      // is false.
      bool ok = true;
      for (int i = 0; i < BladeWearAdjustment2D::kValueCount; ++i)
        if (!io.ExtractDouble(e, kWearElements[i], r.Values[static_cast<size_t>(i)])) ok = false;
      return ok;
    },
    [](xmldoc::RecordIO &io, const BladeWearAdjustment2D &r, const IXMLDOMNodePtr &e) {
      // Relies on Values holding seven entries. The modify of BladeWearAdjustment2D tests that
      // before it binds the rows, and a new caller of this part would have to do the same.
      bool ok = true;
      for (int i = 0; i < BladeWearAdjustment2D::kValueCount; ++i)
        if (!io.ModifyDouble(e, kWearElements[i], r.Values[static_cast<size_t>(i)])) ok = false;
      return ok;
    },
};

const FieldDef<BladeWearAdjustment2D> kWearAdjustment[] = {
    {u"Name", &BladeWearAdjustment2D::Name},
    {u"Values", &kWearValues},
};

} // namespace

const WCHAR *BladeWearAdjustment2D::ValueElement(int i) {
  return i >= 0 && i < kValueCount ? kWearElements[i] : u"";
}

MC_MACHINE_RECORD_TYPE(XMLOffset3D) {
  // Built on the first call and shared by the later ones, which is what allows returning a
  // reference.
  static const RecordType<XMLOffset3D> type{
      .kind = OffsetKind(u"PointOfInterest"),
      .fields = kOffset3D,
      .modifyOrder = kOffset3DModifyOrder,
      .lookup = machinexml::NameKeyAtIndexZero<XMLOffset3D>,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLOffset2D) {
  static const RecordType<XMLOffset2D> type{
      .kind = OffsetKind(u"Offset2D"),
      .fields = kOffset2D,
      .lookup = machinexml::NameKeyAtIndexZero<XMLOffset2D>,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLTiltOffset) {
  static const RecordType<XMLTiltOffset> type{
      .kind = OffsetKind(u"TiltOffset"),
      .fields = kTiltOffset,
      .lookup = machinexml::NameKeyAtIndexZero<XMLTiltOffset>,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(BladeWearAdjustment2D) {
  using Engine = machinexml::RecordEngine<BladeWearAdjustment2D>;
  static const RecordType<BladeWearAdjustment2D> type{
      .kind = OffsetKind(u"TwoDimensionalWearAdjustment")
                  .WithExtractContext(u"ExtractRecord TwoDimensionalWearAdjustment")
                  .WithRemoveText(u"RemoveRecord TwoDimensionalWearAdjustment: No DOM Document open"),
      .fields = kWearAdjustment,
      .lookup = machinexml::NameKeyAtIndexZero<BladeWearAdjustment2D>,
      // A short Values changes nothing.
      .modify = [](CXMLMachineFile &doc, const BladeWearAdjustment2D &r, bool create, int index, IXMLDOMNodePtr parent) {
        return Engine::ModifyWith(doc, r, create, index, parent, [&](xmldoc::RecordIO &io, const IXMLDOMNodePtr &e) {
          // Comes before the rows are written, so with five entries not even Name is changed. A
          // test inside the Values row would come after the Name row.
          if (TooFewValues(io, r, u"TwoDimensionalWearAdjustment")) return false;
          return io.ModifyFields(e, xmldoc::BindFields(r, kWearAdjustment));
        });
      },
  };
  return type;
}
