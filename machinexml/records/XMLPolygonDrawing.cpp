// The machine body drawing: colours, polygons and drawings.
#include "machinexml/records/XMLPolygonDrawing.h"

#include "xmldoc/XMLValueText.h"

using namespace machinexml::rows;
using machinexml::Operation;
using machinexml::RecordType;
using xmldoc::FieldDef;
using xmldoc::RecordKind;
using xmldoc::RecordLookup;

namespace {

const FieldDef<XMLColor> kColor[] = {
    {u"Red", &XMLColor::Red},
    {u"Green", &XMLColor::Green},
    {u"Blue", &XMLColor::Blue},
    {u"Transparent", &XMLColor::Transparent, Optional, WriteOptional},
};

// The vertices: an <X> and a <Y> per point, in order; read in pairs of the k-th of each name.
const xmldoc::FieldPart<XMLPolygon2D> kVertices{
    [](xmldoc::RecordIO &io, const XMLPolygon2D &r, const IXMLDOMNodePtr &e) {
      for (const XMLPoint2D &p : r.Points)
        if (!io.AppendDouble(e, u"X", p.X) || !io.AppendDouble(e, u"Y", p.Y)) return false;
      return true;
    },
    [](xmldoc::RecordIO &io, XMLPolygon2D &r, const IXMLDOMNodePtr &e) {
      for (int k = 0;; ++k) {
        XMLPoint2D p;
        const bool x = io.ExtractDouble(e, u"X", p.X, k);
        const bool y = io.ExtractDouble(e, u"Y", p.Y, k);
        if (!x || !y) return true;
        r.Points.push_back(p);
      }
    },
    nullptr,
};

const FieldDef<XMLPolygon2D> kPolygon[] = {
    {u"BodyColor", machinexml::Nested<&XMLPolygon2D::BodyColor>()},
    {u"X", &kVertices, Optional},
};

const FieldDef<XMLPolygonDrawing> kDrawing[] = {
    {u"View", &XMLPolygonDrawing::View},
    {u"Polygon2D", machinexml::ListOf<&XMLPolygonDrawing::Polygons>(), Optional},
};

using PolygonEngine = machinexml::RecordEngine<XMLPolygon2D>;
using DrawingEngine = machinexml::RecordEngine<XMLPolygonDrawing>;

// The vertices go also when the polygon is not found.
bool ExtractPolygon(CXMLMachineFile &doc, XMLPolygon2D &r, int index, IXMLDOMNodePtr parent) {
  if (PolygonEngine::NotOpen(doc, Operation::Extract)) return false;
  r.Points.clear();
  return PolygonEngine::ExtractPattern(doc, r, index, parent);
}

// Extract and modify: the first drawing whose <View> is the record's as written; remove: by
// position.
RecordLookup DrawingLookup(const XMLPolygonDrawing &r, Operation op, int) {
  if (op == Operation::Remove) return RecordLookup::ByIndex();
  return RecordLookup::Walk(0, {{u"View", {xmldoc::XMLIntText(r.View)}}});
}

// The drawing of the record's view written anew at the end of the parent, then the old one
// removed: when the new one cannot be written, the old one stays.
bool ModifyDrawing(CXMLMachineFile &doc, const XMLPolygonDrawing &r, bool, int index, IXMLDOMNodePtr parent) {
  IXMLDOMNodePtr old;
  if (!DrawingEngine::Find(doc, r, Operation::Modify, index, parent, old)) return false;
  if (!DrawingEngine::CreatePattern(doc, r, parent)) return false;
  if (platform::XmlStatus s = parent.RemoveChild(old); s != platform::XmlStatus::Ok) {
    parent.RemoveChild(parent.LastChild()); // the new drawing: the document as it was
    xmldoc::RecordIO io(doc);
    return io.SetError(CString(u"Modify Record: ") + CString(platform::XmlStatusMessage(s)));
  }
  return true;
}

} // namespace

MC_MACHINE_RECORD_TYPE(XMLColor) {
  static const RecordType<XMLColor> type{
      .kind = RecordKind::Standard(u"BodyColor")
                  .WithCreateContext(u"CreateRecord (Color)")
                  .WithRemoveText(u"Remove Color Record: No DOM Document open"),
      .fields = kColor,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLPolygon2D) {
  static const RecordType<XMLPolygon2D> type{
      .kind = RecordKind::Standard(u"Polygon2D"),
      .fields = kPolygon,
      .extract = ExtractPolygon,
  };
  return type;
}

MC_MACHINE_RECORD_TYPE(XMLPolygonDrawing) {
  static const RecordType<XMLPolygonDrawing> type{
      .kind = RecordKind::Standard(u"PolygonDrawing"),
      .fields = kDrawing,
      .lookup = DrawingLookup,
      .whenMissing = machinexml::WhenMissing::Fail,
      .rebuild = machinexml::Rebuild::Never,
      .modify = ModifyDrawing,
  };
  return type;
}
