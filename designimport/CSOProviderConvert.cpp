// The conversion of layers, points, lines and surfaces into the target project.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "designimport/AlignmentConversion.h"
#include "designimport/CSOProvider.h"
#include "designimport/CXMLtoQX7R.h"
#include "designimport/DesignSurfaceMesh.h"
#include "foundation/ColorPalette.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/GeoFunctions.h"
#include "platform/Format.h"
#include "project/CPJXFile.h"
#include "surfaces/CGeoTIN.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kDesignPointFlags = 0x40009;
constexpr uint16_t kNoLayer = 0xFFFF;
constexpr uint16_t kLineFlags = 0x4;
constexpr uint16_t kOwnColourFlag = 0x20;
// A line-work segment that starts further than this from the polyline's last vertex keeps its start
// as a vertex of its own; a spiral is drawn within it of its curve (metres).
constexpr double kVertexTolerance = 0.001;

// The coordinates the library's files hold (as text): a point, a line's vertex or a surface's
// corner beyond them would make the point, line-work, TIN and project files unwritable, so such a
// part is left out of the project with a text.
std::string FarthestCoordinateText() { return platform::MeasureText(geo_max_coordinate); }

// The point symbol of a mark style: the first row it sets and the rows from there.
struct MarkSymbol {
  int style;
  int firstRow;
  std::vector<uint16_t> rows;
};
const MarkSymbol kMarkSymbols[] = {
    {0, 7, {0x0380, 0x0380, 0x0380}},
    {3, 6, {0x0380, 0x07C0, 0x07C0, 0x07C0, 0x0380}},
    {5, 4, {0x1010, 0x0820, 0x0440, 0x0280, 0x0100, 0x0280, 0x0440, 0x0820, 0x1010}},
    {6, 2, {0x0100, 0x0280, 0x0280, 0x0440, 0xFC7E, 0x4004, 0x2008, 0x1010, 0x1010, 0x2108, 0x26C8, 0x5834, 0x600C}},
    {7, 3, {0x07C0, 0x0820, 0x1010, 0x2008, 0x2008, 0x2008, 0x2008, 0x2008, 0x1010, 0x0820, 0x07C0}},
    {8, 3, {0x0100, 0x0280, 0x0280, 0x0440, 0x0440, 0x0820, 0x0820, 0x1010, 0x1010, 0x3FF8}},
    {9, 4, {0x0100, 0x0100, 0x0100, 0x0100, 0x1FF0, 0x0100, 0x0100, 0x0100, 0x0100}},
};

void FillSymbol(int style, uint16_t symbol[16]) {
  for (const auto &m : kMarkSymbols)
    if (m.style == style)
      for (size_t k = 0; k < m.rows.size(); ++k) symbol[m.firstRow + static_cast<int>(k)] = m.rows[k];
}

double DegreesToRadians(double degrees) { return degrees * kPi / 180.0; }

// What the host is told of a surface some of whose faces lie on a side that two faces before
// them share: the first two faces on a side are joined across it, and each later one is not
// (CGeoTIN::SidesLeftUnlinked). The first such side and face by their positions, and how many
// faces are left so.
CString UnlinkedSidesText(const CGeoTIN &tin) {
  const std::vector<CGeoTIN::geotin_TriangleSide> &sides = tin.SidesLeftUnlinked();
  const CGeoTIN::geotin_TriangleSide &first = sides.front();
  const uint32_t *corner = tin.NthTriangle(first.triangle)->vertex;
  const auto at = [&](uint32_t k) {
    const geotin_Point &p = *tin.NthPoint(corner[k % 3]);
    CString text;
    text.Format(u"(N %hs E %hs)", platform::MeasureNumber(p.northing).c_str(),
                platform::MeasureNumber(p.easting).c_str());
    return text;
  };
  CString text;
  text.Format(u"surface \"%s\": the side %s-%s belongs to more than two faces; the face %s %s %s is not joined to "
              u"the first two across it",
              tin.Name().GetString(), at(first.side).GetString(), at(first.side + 1).GetString(), at(0).GetString(),
              at(1).GetString(), at(2).GetString());
  if (sides.size() > 1) text.AppendFormat(u" (%u such sides in all)", static_cast<unsigned>(sides.size()));
  return text;
}

// Whether no triangle of the TIN has a plan area: it has none at all (each face had two corners
// at one plan position), or each has its corners on one line. A slot without corners (a
// triangle found invalid) is passed over.
bool HasNoArea(const CGeoTIN &tin) {
  for (uint32_t t = 0; t < tin.NumberOfTriangles(); ++t) {
    const uint32_t *v = tin.NthTriangle(t)->vertex;
    if (v[0] == geo_no_index) continue;
    if (geo_triangle_area(geotin_Position(*tin.NthPoint(v[0])), geotin_Position(*tin.NthPoint(v[1])),
                          geotin_Position(*tin.NthPoint(v[2]))) > 0)
      return false;
  }
  return true;
}

// The elevations of a composite line segment's start and end (its elevations position): each
// end its own, and an end without one (or a segment without elevations) the unset value.
struct EndElevations {
  double start = geo_null, end = geo_null;
};
EndElevations SegmentElevations(const CIESegment &segment, int position) {
  const CIEPosition2D z = segment.GetPosition(position);
  if (!z.IsDefined()) return {};
  const auto own = [](double v) { return v == kIENoElevation ? geo_null : v; };
  return {own(z.north), own(z.east)};
}

// The bulge of an arc of that central angle and radius: tan(L / 4r), L the arc's length.
double Bulge(double angle, double radius) {
  if (radius == 0) return 0;
  return std::tan(geo_arc_angle_to_length(angle, radius) / (4.0 * radius));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Layers

bool CSOProvider::ConvertLayerDrawing(const CIELayer *layer, uint32_t &color, uint16_t &state, uint16_t symbol[16]) {
  if (!layer) return false;
  const CIEDrawProperties *line = layer->GetDrawProperties(eIEDrawLine);
  const auto *point = static_cast<const CIEDrawPointProperties *>(layer->GetDrawProperties(eIEDrawPoint));
  if (layer->IsActive() && layer->IsPlot())
    state |= 1;
  else
    state &= static_cast<uint16_t>(~1u);
  if (line && line->HasColor()) color = line->GetColor();
  if (point) {
    if (point->HasColor()) color = point->GetColor();
    FillSymbol(point->GetMarkStyle(), symbol);
  }
  return true;
}

int CSOProvider::ImportLayers(CIEDrawDictionary *dictionary, int &counter) {
  Send(eMsgStatus, eCodeLayers);
  if (!m_project) return eIENoProject;
  int n = dictionary ? dictionary->GetNumberOfLayers() : 0;
  SendRange(eCodeLayers, n);
  // Not reset per layer: a layer that gives no colour takes the one before it.
  uint32_t color = 0xFFFFFF;
  for (int i = 0; i < n; ++i) {
    const CIELayer *layer = dictionary->GetLayerAt(i);
    if (!layer) continue;
    uint16_t symbol[16] = {};
    uint16_t state = 1;
    ConvertLayerDrawing(layer, color, state, symbol);
    CString name(layer->GetName().c_str());
    if (m_project->NamedLayerIndex(name) != kNoLayer) continue;
    uint16_t index =
        m_project->CreateNewLayer(name, m_project->GetColorPalette().FindClosestColor(color), nullptr, nullptr);
    if (index == kNoLayer) continue;
    m_project->SetLayerState(index, state);
    m_project->SetSymbol(index, symbol);
    if (CheckStop(50, i)) return 0;
    SendPosition(i);
    ++counter;
  }
  SendPosition(n + 1);
  return counter >= 1 ? eIESuccessWithContent : eIENothingFound;
}

uint16_t CSOProvider::ObjectLayer(const CIEObject &object) {
  if (!object.GetLayerName().IsEmpty()) return m_project->NamedLayerIndex(object.GetLayerName().c_str());
  if (m_project->NumberOfLayers() > 0) return 0;
  return m_project->CreateNewLayer(u"Default", ColorPalette::GetWhiteColorIndex(), nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Points

int CSOProvider::ImportPoints(CIEDataset *dataset, CIEDataDictionary *, int &counter) {
  if (!dataset) return eIENoResult;
  int n = dataset->GetNumberOfElements(-1, eIEStateAll, false, false);
  Send(eMsgPhase, eCodePoints, 0, n + 1, 0);
  if (!m_project) return eIENoProject;
  // The design points by the name of their layer (most name the same one, or none), so that each
  // layer gets its room once, when its first point comes.
  struct Group {
    std::u16string_view layer;
    uint32_t points;
    bool reserved;
  };
  std::vector<Group> groups;
  std::unordered_map<std::u16string_view, size_t> byLayer;
  size_t last = 0;
  const auto groupOf = [&](const CIEObject &object) -> Group & {
    const std::u16string_view layer = object.GetLayerName().view();
    if (last < groups.size() && groups[last].layer == layer) return groups[last];
    const auto [at, added] = byLayer.emplace(layer, groups.size());
    if (added) groups.push_back(Group{layer, 0, false});
    last = at->second;
    return groups[last];
  };
  for (int i = 0; i < n; ++i) {
    const CIEObject *object = dataset->GetObjectAt(i);
    if (object && object->IsValid() && object->GetObjectType() == eIEObjDesignPoint) ++groupOf(*object).points;
  }
  // Points beyond the coordinates the files hold, told in one text.
  int far = 0;
  CString firstFar;
  for (int i = 0; i < n; ++i) {
    const CIEObject *object = dataset->GetObjectAt(i);
    if (!object || !object->IsValid()) continue;
    if (object->GetObjectType() == eIEObjDesignPoint) {
      const auto &station = static_cast<const CIEDesignPoint *>(object)->GetStation();
      // A point given in plan only keeps no elevation (the unset value), not one of 0.
      CGeoPoint position(station.GetNorth(), station.GetEast(),
                         station.HasElevation() ? station.GetElevation() : geo_null);
      if (!geo_in_coordinate_range(position.Grid())) {
        if (far++ == 0) firstFar = object->GetName().c_str();
        continue;
      }
      const uint16_t layer = ObjectLayer(*object);
      if (Group &group = groupOf(*object); !group.reserved) {
        group.reserved = true;
        m_project->ReservePoints(layer, m_project->NumberOfPoints(layer, 1) + group.points);
      }
      if (!m_project->AddPoint(object->GetName().c_str(), station.GetNotes().c_str(), position, layer,
                               kDesignPointFlags, 0, ColorPalette::GetWhiteColorIndex(), nullptr, nullptr))
        return eIENoProject;
    } else if (object->GetObjectType() != eIEObjOtherPoint) {
      continue;
    }
    if (CheckStop(100, i)) return 0;
    SendPosition(i);
    ++counter;
  }
  if (far > 0) {
    CString text;
    if (far == 1)
      text.Format(u"point \"%s\" lies beyond the coordinates the files hold (%hs) and is left out",
                  firstFar.GetString(), FarthestCoordinateText().c_str());
    else
      text.Format(u"%d points lie beyond the coordinates the files hold (%hs) and are left out (the first, point "
                  u"\"%s\")",
                  far, FarthestCoordinateText().c_str(), firstFar.GetString());
    SendText(text);
  }
  SendPosition(n + 1);
  return counter >= 1 ? eIESuccessWithContent : eIENothingFound;
}

// ---------------------------------------------------------------------------------------------
// Lines

CString CSOProvider::DesignName() const {
  if (!m_settings) return {};
  CString path(m_settings->m_designPath.c_str());
  int slash = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
  CString name = path.Mid(slash + 1);
  int dot = name.ReverseFind(u'.');
  return dot >= 0 ? name.Left(dot) : name;
}

int CSOProvider::ImportLines(CIEDataset *dataset, CIEDataDictionary *dictionary, int &counter) {
  Send(eMsgStatus, eCodeLines);
  if (!dataset) return eIENoResult;
  if (m_settings && m_settings->m_importType == eImportDesignXML) ImportCompositeLines(dataset, counter);
  return ImportPolyLines(dataset, dictionary, counter);
}

void CSOProvider::LeaveOutFarLine(uint16_t layer, uint16_t pline, const CString &name) {
  if (pline != kNoLayer) m_project->DeletePLine(layer, pline);
  CString text;
  text.Format(u"line \"%s\": a vertex lies beyond the coordinates the files hold (%hs); the line is left out",
              name.GetString(), FarthestCoordinateText().c_str());
  SendText(text);
}

int CSOProvider::ImportCompositeLines(CIEDataset *dataset, int &counter) {
  if (!m_project) return eIENoProject;
  int n = dataset->GetNumberOfCompositeLines();
  SendRange(0, n);
  CString designName = DesignName();
  int result = eIESuccessWithContent;
  // The lines of layers past the most a project holds, told in one text.
  int withoutLayer = 0;
  CString firstWithoutLayer;
  for (int i = 0; i < n; ++i) {
    const CIEHorizontalAlignment *line = dataset->GetCompositeLineAt(i);
    if (!line || !line->IsValid()) continue;
    // A line without a segment is no line: it gets no layer and is not counted.
    if (line->GetNumberOfSegments() == 0) continue;
    // A line without a name takes its layer's name from its description (as a design's line-work
    // without names describes each line), made safe as the names of files are.
    CString layerName = !line->GetName().IsEmpty()        ? CString(line->GetName().c_str())
                        : !line->GetDescription().IsEmpty() ? CXMLtoQX7R::SafeFileNamePart(CString(line->GetDescription().c_str()))
                        : !designName.IsEmpty()            ? designName
                                                           : CString(u"DEFAULT");
    uint16_t layer = m_project->NamedLayerIndex(layerName);
    if (layer == kNoLayer)
      layer = m_project->CreateNewLayer(layerName, ColorPalette::GetWhiteColorIndex(), nullptr, nullptr);
    if (layer == kNoLayer) {
      if (withoutLayer++ == 0) firstWithoutLayer = layerName;
      continue;
    }
    uint8_t colour = m_project->LayerColorIdx(layer);
    uint16_t flags = kLineFlags;
    if (const CIEDrawProperties *draw = line->GetDrawProperties(); draw && draw->HasColor()) {
      flags |= kOwnColourFlag;
      colour = m_project->GetColorPalette().FindClosestColor(draw->GetColor());
    }
    uint16_t pline = m_project->CreateNewPLine(layer, 0, flags, colour);
    if (pline == kNoLayer) continue;
    bool ok = true, far = false;
    auto add = [&](double n_, double e, double z, double bulge) {
      far = far || !geo_in_coordinate_range(geo_nee{n_, e, z});
      ok = ok && !far && m_project->AddPLineVertex(layer, pline, geo_nee{n_, e, z}, bulge) != 0;
    };
    // The polyline goes on from its last vertex; a segment that starts elsewhere (a gap between
    // segments) keeps its start as a vertex of its own.
    const auto last = [&] {
      return m_project->PLineNEZ(layer, pline, static_cast<uint16_t>(m_project->PLineVCount(layer, pline) - 1));
    };
    const auto startsApart = [&](const CIEPosition2D &p) {
      if (m_project->PLineVCount(layer, pline) == 0) return true;
      const geo_nee at = last();
      return p.IsDefined() && std::hypot(p.north - at.northing, p.east - at.easting) > kVertexTolerance;
    };
    for (int s = 0; s < line->GetNumberOfSegments() && ok; ++s) {
      const CIESegment *segment = line->GetSegmentAt(s);
      if (!segment) continue;
      if (segment->GetKind() == eIESegmentLine) {
        const CIEPosition2D a = segment->GetPosition(CIELine2D::eStart), b = segment->GetPosition(CIELine2D::eEnd);
        const EndElevations z = SegmentElevations(*segment, CIELine2D::eElevations);
        if (startsApart(a)) add(a.north, a.east, z.start, 0);
        add(b.north, b.east, z.end, 0);
      } else if (segment->GetKind() == eIESegmentCurve) {
        const CIEPosition2D a = segment->GetPosition(CIECurve::eStart), c = segment->GetPosition(CIECurve::eCentre),
                            b = segment->GetPosition(CIECurve::eEnd);
        const EndElevations z = SegmentElevations(*segment, CIECurve::eElevations);
        double radius = segment->GetDataValue(1);
        geodef_Direction direction = radius > 0 ? geodef_Right : geodef_Left;
        geo_nee start{a.north, a.east, 0}, centre{c.north, c.east, 0}, end{b.north, b.east, 0};
        double angle = geo_grid_divergence(geo_grid_bearing(centre, start), geo_grid_bearing(centre, end));
        CGeoArc arc(CGeoPoint(start), CGeoPoint(end), std::fabs(radius), angle, direction);
        double bulge = Bulge(geo_normalised_bearing(arc.Angle()), arc.Radius());
        if (arc.Direction() != geodef_Left) bulge = -bulge;
        if (!startsApart(a)) {
          const uint16_t count = m_project->PLineVCount(layer, pline);
          const geo_nee at = last();
          m_project->DeletePLineVertex(layer, pline, static_cast<uint16_t>(count - 1));
          add(at.northing, at.easting, at.elevation, bulge);
        } else {
          add(start.northing, start.easting, z.start, bulge);
        }
        add(end.northing, end.easting, z.end, 0);
      } else if (segment->GetKind() == eIESegmentSpiral) {
        const CIEPosition2D a = segment->GetPosition(CIESpiral::eStart), b = segment->GetPosition(CIESpiral::eEnd);
        const EndElevations z = SegmentElevations(*segment, CIESpiral::eElevations);
        // From its own start, else from where the polyline stands.
        CIEPosition2D from = a;
        if (!from.IsDefined() && m_project->PLineVCount(layer, pline) > 0) {
          const geo_nee at = last();
          from = CIEPosition2D(at.northing, at.easting);
        }
        // It ends at its own End, else where the next segment starts.
        const CIESegment *next = s + 1 < line->GetNumberOfSegments() ? line->GetSegmentAt(s + 1) : nullptr;
        const CIEPosition2D to = b.IsDefined() || !next ? b : next->GetPosition(0);
        std::vector<geo_nee> points = SpiralPoints(*segment, from, kVertexTolerance, to);
        // A spiral that cannot be laid out runs straight from its start to its end, and says so.
        if (points.size() < 2) {
          const double r1 = std::fabs(segment->GetDataValue(CIESpiral::eStartRadius)),
                       r2 = std::fabs(segment->GetDataValue(CIESpiral::eEndRadius));
          CString text;
          text.Format(u"line \"%s\": a spiral that cannot be laid out (%hs long, to radius %hs) is drawn "
                      u"straight from its start to its end",
                      layerName.GetString(),
                      platform::MeasureText(std::fabs(segment->GetDataValue(CIESpiral::eLength))).c_str(),
                      platform::MeasureText(r1 == 0 ? r2 : r2 == 0 ? r1 : std::min(r1, r2)).c_str());
          SendText(text);
          points.clear();
          if (from.IsDefined()) points.push_back(geo_nee{from.north, from.east, 0});
        }
        if (points.size() == 1 && to.IsDefined()) points.push_back(geo_nee{to.north, to.east, 0});
        if (points.size() < 2) continue;
        // Heights run linearly along the spiral's length between its two ends, where both have one.
        const bool heights = !geo_is_null(z.start) && !geo_is_null(z.end);
        double length = 0;
        std::vector<double> along(points.size(), 0);
        for (size_t k = 1; k < points.size(); ++k)
          along[k] = length +=
              std::hypot(points[k].northing - points[k - 1].northing, points[k].easting - points[k - 1].easting);
        for (size_t k = 0; k < points.size(); ++k) {
          const double elevation = !heights ? k == 0 ? z.start : k + 1 == points.size() ? z.end : geo_null
                                   : length > 0 ? z.start + (z.end - z.start) * along[k] / length
                                                : z.start;
          if (k == 0 && !startsApart(CIEPosition2D(points[0].northing, points[0].easting))) continue;
          add(points[k].northing, points[k].easting, elevation, 0);
        }
      } else {
        // A kind the conversion has no shape for: the polyline goes on from its last vertex.
        const CIEPosition2D a = segment->GetPosition(0);
        CString text;
        text.Format(u"line \"%s\": element %d, of a kind the conversion has no shape for (%d), is left out",
                    layerName.GetString(), s + 1, segment->GetKind());
        if (a.IsDefined())
          text.AppendFormat(u" (it starts at N %hs E %hs)", platform::MeasureNumber(a.north).c_str(),
                            platform::MeasureNumber(a.east).c_str());
        SendText(text);
      }
    }
    if (far) {
      LeaveOutFarLine(layer, pline, layerName);
      continue;
    }
    if (!ok) {
      result = 4;
      continue;
    }
    if (CheckStop(100, i)) return 0;
    SendPosition(i);
    ++counter;
  }
  if (withoutLayer > 0) {
    CString text;
    text.Format(u"%d lines are not converted: they would need more than the %d layers a project holds (the first, "
                u"line \"%s\")",
                withoutLayer, static_cast<int>(pjxfile_MaxLayers), firstWithoutLayer.GetString());
    SendText(text);
  }
  SendPosition(n + 1);
  if (result == eIESuccessWithContent && counter == 0) result = eIENothingFound;
  return result;
}

int CSOProvider::ImportPolyLines(CIEDataset *dataset, CIEDataDictionary *, int &counter) {
  if (!m_project) return eIENoProject;
  int n = dataset->GetNumberOfElements(-1, eIEStateAll, false, false);
  SendRange(0, n);
  bool lines = Requested(eIEDataLines);
  for (int i = 0; i < n; ++i) {
    const CIEObject *object = dataset->GetObjectAt(i);
    if (!object || !object->IsValid()) continue;
    int type = object->GetObjectType();
    if (type != eIEObjPolyLine3D && !lines) continue;
    if (type != eIEObjPolyLine && type != eIEObjPolyLine3D && type != eIEObjArc) continue;
    uint16_t layer = ObjectLayer(*object);
    if (layer == kNoLayer) continue;
    bool ok = true, far = false;
    uint16_t pline = kNoLayer;
    auto add = [&](const geo_nee &p, double bulge) {
      far = far || !geo_in_coordinate_range(p);
      ok = ok && !far && m_project->AddPLineVertex(layer, pline, p, bulge) != 0;
    };
    if (type == eIEObjArc) {
      const auto *arc = static_cast<const CIEArc *>(object);
      uint8_t colour = m_project->LayerColorIdx(layer);
      uint16_t flags = kLineFlags;
      if (const CIEDrawProperties *draw = arc->GetDrawProperties(); draw && draw->HasColor()) {
        flags |= kOwnColourFlag;
        colour = m_project->GetColorPalette().FindClosestColor(draw->GetColor());
      }
      pline = m_project->CreateNewPLine(layer, 0, flags, colour);
      if (pline == kNoLayer) continue;
      const CIEStation &c = arc->GetStation();
      double radius = arc->GetDataValue(CIEArc::eRadius);
      double bearingA = geo_normalised_bearing(DegreesToRadians(90.0 - arc->GetDataValue(CIEArc::eEndAngle)));
      double bearingB = geo_normalised_bearing(DegreesToRadians(90.0 - arc->GetDataValue(CIEArc::eStartAngle)));
      if (bearingA == bearingB) bearingA += 0.000001;
      geo_nee a{c.GetNorth() + radius * std::cos(bearingA), c.GetEast() + radius * std::sin(bearingA), c.GetElevation()};
      geo_nee b{c.GetNorth() + radius * std::cos(bearingB), c.GetEast() + radius * std::sin(bearingB), c.GetElevation()};
      double angle = geo_normalised_bearing(bearingB - bearingA);
      CGeoLine chord;
      chord.Set(CGeoPoint(b), CGeoPoint(a));
      CGeoPoint centre(c.GetNorth(), c.GetEast(), c.GetElevation());
      double offset = chord.GridOffset(centre);
      double bulge = std::fabs(Bulge(angle, radius));
      if ((offset > 0 && angle < kPi) || (offset < 0 && angle > kPi)) bulge = -bulge;
      add(b, bulge);
      add(a, 0);
    } else {
      const auto *poly = static_cast<const CIEPolyLine *>(object);
      pline = m_project->CreateNewPLine(layer, 0, 0, 0);
      if (pline == kNoLayer) continue;
      int stations = poly->GetNumberOfStations();
      for (int k = 0; k < stations; ++k) {
        const CIEStation *s = poly->GetStation(k);
        add(geo_nee{s->GetNorth(), s->GetEast(), s->GetElevation()}, s->GetBulge());
      }
      if (ok && poly->IsClosed() && stations > 2) {
        const CIEStation *first = poly->GetStation(0);
        if (first->GetBulge() != 0)
          add(geo_nee{first->GetNorth(), first->GetEast(), first->GetElevation()}, first->GetBulge());
        else
          m_project->ClosePLine(layer, pline);
      }
    }
    if (far) {
      LeaveOutFarLine(layer, pline, CString(m_project->LayerName(layer)));
      continue;
    }
    if (!ok) continue;
    if (CheckStop(100, i)) return 0;
    SendPosition(i);
    ++counter;
  }
  SendPosition(n + 1);
  return counter >= 1 ? eIESuccessWithContent : eIENothingFound;
}

// ---------------------------------------------------------------------------------------------
// Surfaces

int CSOProvider::ImportSurfaces(CIEDataset *dataset, int &counter) {
  if (!dataset) return eIENoResult;
  if (!m_project) return eIENoProject;
  for (int i = 0; i < dataset->GetNumberOfSurfaces(); ++i) {
    CIESurface *surface = dataset->GetSurfaceAt(i);
    if (!surface || surface->GetNumberOfTriangles() < 1) continue;
    int t = surface->GetNumberOfTriangles();
    Send(eMsgPhase, eCodeSurfaces, 0, t + 1, 0);
    // A position a triangle, as the triangles are taken one by one.
    for (int k = 0; k < t; ++k) SendPosition(k + 1);
    if (CheckStop(100, t)) return 0;
    auto tin = std::make_unique<CGeoTIN>();
    tin->SetName(surface->GetName().IsEmpty() ? CString(u"IE_SURFACE") : CString(surface->GetName().c_str()));
    // The TIN made from the surface's positions and triangles as they are: the same TIN as from
    // the list of the triangles' corner positions (corner 1, corner 0, corner 2) with tolerance
    // 0. The surface's arrays are let go once the TIN has taken them (the data object is
    // deleted after the conversion). A surface whose triangles make no mesh is not handed on;
    // nor is one whose faces have no plan area (their corners at one position, or on one line),
    // which would be a TIN no position lies on: the host is told so.
    const DesignSurfaceMesh mesh(*surface, surface);
    geotin_Error error = geotin_ErrorNone;
    if (!tin->CreateIndexedTriangles(mesh, &error)) {
      // A surface that does not fit in memory is not one without a mesh: the design does not.
      if (error == geotin_ErrorNoMemory) return eIEOutOfMemory;
      continue;
    }
    if (!tin->PointsInUsePlaceable()) {
      SendText(u"surface \"" + tin->Name() + u"\": a corner of its faces lies beyond the coordinates the files hold (" +
               CString::FromUtf8(FarthestCoordinateText()) + u"); no TIN is written for it");
      continue;
    }
    if (HasNoArea(*tin)) {
      SendText(u"surface \"" + tin->Name() + u"\": its faces have no area; no TIN is written for it");
      continue;
    }
    if (!tin->SidesLeftUnlinked().empty()) SendText(UnlinkedSidesText(*tin));
    if (!m_project->AddTin(tin.get(), 0xFFFF, 0x100, 0, 0, nullptr)) continue;
    tin.release();
    ++counter;
  }
  return counter >= 1 ? eIESuccessWithContent : eIENothingFound;
}
