// Where the project's content lies (extents) and moving all of it, or the selection, by a
// seven-parameter transformation.
#include <algorithm>
#include <cmath>

#include "geometry/CGeo7PTrans.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoPolyLine.h"
#include "platform/Progress.h"
#include "project/CPJXFile.h"
#include "project/CPolyLineQTree.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoZGrid.h"

namespace {

// A coordinate that says where something is: not unset, not one of the empty extents' seeds.
bool IsExtent(double v) { return !geo_is_null(v) && std::isfinite(v) && std::fabs(v) < 1e100; }

// The four extremes of a layer, a surface and a quadtree, by kind of query.
struct Extreme {
  bool maximum;
  double (CGeoSurface::*surface)() const;
  double (CGeoDeferredQuadTree::*tree)() const;
  double CPJXFile::pjxfile_Layer::*plines;
};

constexpr Extreme kMinEasting{false, &CGeoSurface::MinEasting, &CGeoDeferredQuadTree::MinEasting,
                              &CPJXFile::pjxfile_Layer::minE};
constexpr Extreme kMaxEasting{true, &CGeoSurface::MaxEasting, &CGeoDeferredQuadTree::MaxEasting,
                              &CPJXFile::pjxfile_Layer::maxE};
constexpr Extreme kMinNorthing{false, &CGeoSurface::MinNorthing, &CGeoDeferredQuadTree::MinNorthing,
                               &CPJXFile::pjxfile_Layer::minN};
constexpr Extreme kMaxNorthing{true, &CGeoSurface::MaxNorthing, &CGeoDeferredQuadTree::MaxNorthing,
                               &CPJXFile::pjxfile_Layer::maxN};

double Better(const Extreme &x, double a, double b) { return x.maximum ? std::max(a, b) : std::min(a, b); }

// Widens the record by the box (maxima then minima), ignoring values that are no positions.
void Grow(SPlaneExtents &e, double maxN, double maxE, double minN, double minE) {
  if (IsExtent(maxN)) e.maxNorthing = std::max(e.maxNorthing, maxN);
  if (IsExtent(maxE)) e.maxEasting = std::max(e.maxEasting, maxE);
  if (IsExtent(minN)) e.minNorthing = std::min(e.minNorthing, minN);
  if (IsExtent(minE)) e.minEasting = std::min(e.minEasting, minE);
}

void GrowByPoints(SPlaneExtents &e, CGeoPointArray &points) {
  Grow(e, points.MaxNorthing(), points.MaxEasting(), points.MinNorthing(), points.MinEasting());
}

// The extreme of the layer's polylines, points and surfaces (of every layer and surface for
// 0xFFFE).
double LayerExtreme(const std::vector<std::unique_ptr<CPJXFile::pjxfile_Layer>> &layers,
                    const std::vector<CPJXSurface *> &surfaces, uint16_t layer, const Extreme &x) {
  double value = x.maximum ? -1e308 : 1e308;
  auto take = [&](double v) {
    if (IsExtent(v)) value = Better(x, value, v);
  };
  for (size_t i = 0; i < layers.size(); ++i) {
    if (layer != pjxfile_AllLayers && i != layer) continue;
    const CPJXFile::pjxfile_Layer &l = *layers[i];
    take(l.*x.plines);
    if (l.pointIndex.Exists() && !l.points.empty()) take((l.pointIndex.*x.tree)());
  }
  for (const CPJXSurface *record : surfaces)
    if (layer == pjxfile_AllLayers || record->m_layer == layer) take((record->*x.surface)());
  return value;
}

// Moves a grid position when all three coordinates are known.
void TransformGrid(geo_nee &position, CGeo7PTrans &transformation) {
  CGeoPoint at;
  at.SetGrid(position);
  at.GridTransform(transformation);
  at.GetGrid(position);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Extents.

double CPJXFile::MinEasting(uint16_t layer) { return LayerExtreme(m_layers, m_surfaces, layer, kMinEasting); }
double CPJXFile::MaxEasting(uint16_t layer) { return LayerExtreme(m_layers, m_surfaces, layer, kMaxEasting); }
double CPJXFile::MinNorthing(uint16_t layer) { return LayerExtreme(m_layers, m_surfaces, layer, kMinNorthing); }
double CPJXFile::MaxNorthing(uint16_t layer) { return LayerExtreme(m_layers, m_surfaces, layer, kMaxNorthing); }

void CPJXFile::MinMaxNE(double &minNorthing, double &maxNorthing, double &minEasting, double &maxEasting) {
  constexpr double kLargest = 1.7976931348623157e308;
  minNorthing = minEasting = kLargest;
  maxNorthing = maxEasting = -1e308;
  for (uint16_t i = 0; i < NumberOfLayers(); ++i) {
    minNorthing = std::min(minNorthing, MinNorthing(i));
    minEasting = std::min(minEasting, MinEasting(i));
    maxNorthing = std::max(maxNorthing, MaxNorthing(i));
    maxEasting = std::max(maxEasting, MaxEasting(i));
  }
  if (minNorthing == kLargest) minNorthing = maxNorthing = minEasting = maxEasting = geo_null;
}

void CPJXFile::GetVisibleExtents(SPlaneExtents &extents, uint32_t kinds) {
  if ((kinds & 0x01) && m_transformation.NumberOfPoints() > 0)
    Grow(extents, m_transformation.MaxNorthing(), m_transformation.MaxEasting(), m_transformation.MinNorthing(),
         m_transformation.MinEasting());
  if (kinds & 0x20)
    for (const auto &l : m_layers)
      if ((l->state & pjxfile_LayerVisible) && l->pointIndex.Exists() && !l->points.empty())
        Grow(extents, l->pointIndex.MaxNorthing(), l->pointIndex.MaxEasting(), l->pointIndex.MinNorthing(),
             l->pointIndex.MinEasting());
  if (kinds & 0x40)
    for (const auto &l : m_layers)
      if ((l->state & pjxfile_LayerVisible) &&
          std::any_of(l->plines.begin(), l->plines.end(), [](const pjxfile_PLine &p) { return !(p.flags & pjxfile_PLineDeleted); }))
        Grow(extents, l->maxN, l->maxE, l->minN, l->minE);
  if (kinds & 0x80)
    for (const CPJXRegion &region : m_regions) {
      if (region.Layer != pjxfile_None && !LayerIsVisible(region.Layer)) continue;
      CGeoPolyLine outline;
      if (RegionToGeoPolyline(region, outline)) GrowByPoints(extents, outline);
    }
  auto record = [&](geosurf_SurfaceType type, uint16_t i) { return Surface(ChildSurfaceIndex(type, i)); };
  if (kinds & 0x08)
    for (uint16_t i = 0; i < NumberOfAlignments(); ++i)
      if (const CPJXSurface *r = record(geosurf_Road, i); r && r->isSurfaceVisible())
        Grow(extents, r->MaxNorthing(), r->MaxEasting(), r->MinNorthing(), r->MinEasting());
  if (kinds & 0x04)
    for (uint16_t i = 0; i < NumberOfTins(); ++i)
      if (const CPJXSurface *r = record(geosurf_TIN, i); r && r->IsAUsefulSurface() && r->isSurfaceVisible())
        Grow(extents, Tin(i)->MaxNorthing(), Tin(i)->MaxEasting(), Tin(i)->MinNorthing(), Tin(i)->MinEasting());
  if (kinds & 0x02)
    for (uint16_t i = 0; i < NumberOfPlanes(); ++i)
      if (const CPJXSurface *r = record(geosurf_Plane, i);
          r && r->IsAUsefulSurface() && r->isSurfaceVisible() && Plane(i)->Perimeter().GetSize() > 0)
        GrowByPoints(extents, Plane(i)->Perimeter());
  if (kinds & 0x10)
    if (CGeoZGrid *grid = CurrentGrid()) {
      const CPJXSurface *r = record(geosurf_ZGrid, CurrentGridIndex());
      if (r && r->isSurfaceVisible()) Grow(extents, grid->MaxNorthing(), grid->MaxEasting(), grid->MinNorthing(), grid->MinEasting());
    }
}

// ---------------------------------------------------------------------------------------------
// Transformation.

void CPJXFile::TransformLabel(pjxfile_Label &label, CGeo7PTrans &transformation) {
  // The rotation follows the text's direction: a point one metre along it goes with the label.
  const geo_nee from = label.position;
  geo_nee ahead{from.northing + std::sin(label.rotation), from.easting + std::cos(label.rotation), from.elevation};
  transformation.Transform(label.position);
  transformation.Transform(ahead);
  if (!geo_is_null(from.northing) && !geo_is_null(from.easting) && !geo_is_null(from.elevation))
    label.rotation = static_cast<float>(
        std::atan2(ahead.northing - label.position.northing, ahead.easting - label.position.easting));
  for (textlabel_Segment &s : label.strokes) {
    geo_nee p{s.y, s.x, 0};
    transformation.Transform(p);
    s.x = p.easting;
    s.y = p.northing;
  }
}

void CPJXFile::TransformCalibrationPoint(int index, CGeo7PTrans &transformation) {
  geotrans_CalibrationPoint point{};
  if (!m_transformation.GetNthPoint(index, &point)) return;
  CGeoPoint local(point.local);
  if (local.Ok3DGrid()) {
    local.GridTransform(transformation);
    local.GetGrid(point.local);
  }
  geotrans_Error error{};
  m_transformation.SetNthPoint(index, &point, &error);
}

void CPJXFile::RebuildLayerIndexes(uint16_t layer) {
  pjxfile_Layer &l = LayerAt(layer);
  RebuildPointIndex(l);
  l.labelIndex = std::make_unique<CGeoQuadTree>(64, LabelPosition, &l, nullptr);
  if (!l.labels.empty()) l.labelIndex->AddPoints(0, static_cast<uint32_t>(l.labels.size()));
  RecomputePLineExtents(layer);
}

void CPJXFile::Transform(CGeo7PTrans &transformation, CProgressCtrl *progress) {
  Guard guard(m_lock);
  if (progress) progress->SetPos(0);
  const uint32_t points = NumberOfPoints(pjxfile_AllLayers, 1);
  const uint32_t plines = NumberOfPLines(pjxfile_AllLayers, 0);
  const uint32_t labels = NumberOfLabels(pjxfile_AllLayers);
  auto report = [&](uint32_t done, uint32_t total) { ReportProgress(progress, done, total); };
  for (uint16_t layer = 0; layer < NumberOfLayers(); ++layer) {
    pjxfile_Layer &l = LayerAt(layer);
    for (size_t i = 0; i < l.points.size(); ++i) {
      TransformGrid(l.points[i].position, transformation);
      report(static_cast<uint32_t>(i), points);
    }
    for (size_t i = 0; i < l.plines.size(); ++i) {
      for (pjxfile_PLVertex &v : l.plines[i].vertices) TransformGrid(v.position, transformation);
      report(static_cast<uint32_t>(i), plines);
    }
    for (size_t i = 0; i < l.labels.size(); ++i) {
      TransformLabel(l.labels[i], transformation);
      report(static_cast<uint32_t>(i), labels);
    }
    RebuildLayerIndexes(layer);
  }
  m_edgeIndex->Reset();
  BuildPolyLineQuadTree();
  for (int i = 0; i < m_transformation.NumberOfPoints(); ++i) TransformCalibrationPoint(i, transformation);
  for (geosurf_SurfaceType type : {geosurf_TIN, geosurf_Road, geosurf_Plane, geosurf_ZGrid}) {
    const std::vector<CGeoSurfaceImpl *> &list = m_kinds[type];
    for (size_t i = 0; i < list.size(); ++i) {
      list[i]->GridTransform(transformation);
      report(static_cast<uint32_t>(i), static_cast<uint32_t>(list.size()));
    }
  }
  // The points and the surfaces moved together: the cuts are computed anew against the moved
  // surfaces.
  RecalcPointSurfaceCuts(nullptr);
  m_modified = 1;
}

void CPJXFile::TransformSelected(CGeo7PTrans &transformation, CProgressCtrl *progress) {
  Guard guard(m_lock);
  if (progress) progress->SetPos(0);
  auto report = [&](INT_PTR done, INT_PTR total) {
    ReportProgress(progress, static_cast<double>(done), static_cast<double>(total));
  };
  const CPJXSelectionSet &s = m_selection;
  for (INT_PTR i = 0; i < s.m_pointLayers.GetSize(); ++i) {
    const uint16_t l = s.m_pointLayers[i];
    const uint32_t p = s.m_pointIndices[i];
    if (LayerExists(l) && p < LayerAt(l).points.size()) {
      pjxfile_Point &point = LayerAt(l).points[p];
      const double before = point.position.elevation;
      TransformGrid(point.position, transformation);
      // The surfaces stay: the cut changes with the point's elevation.
      if ((LayerAt(l).state & (pjxfile_LayerCutTin | pjxfile_LayerCutAlignment | pjxfile_LayerCutPlane)) &&
          !geo_is_null(point.surfaceCut) && !geo_is_null(before) && !geo_is_null(point.position.elevation))
        point.surfaceCut += point.position.elevation - before;
    }
    report(i, s.m_pointLayers.GetSize());
  }
  for (INT_PTR i = 0; i < s.m_plineLayers.GetSize(); ++i) {
    const uint16_t l = s.m_plineLayers[i];
    const uint16_t k = s.m_plineIndices[i];
    if (PLineExists(l, k) && (PLineAt(l, k).flags & pjxfile_PLineSelected)) {
      pjxfile_PLine &p = PLineAt(l, k);
      for (pjxfile_PLVertex &v : p.vertices) TransformGrid(v.position, transformation);
      m_edgeIndex->DeletePolyline(l, k);
      if (!(p.flags & pjxfile_PLineDeleted)) m_edgeIndex->InsertPolyline(l, k);
    }
    report(i, s.m_plineLayers.GetSize());
  }
  for (INT_PTR i = 0; i < s.m_labelLayers.GetSize(); ++i) {
    const uint16_t l = s.m_labelLayers[i];
    const uint16_t k = s.m_labelIndices[i];
    if (LayerExists(l) && k < LayerAt(l).labels.size() && (LayerAt(l).labels[k].flags & pjxfile_LabelSelected))
      TransformLabel(LayerAt(l).labels[k], transformation);
    report(i, s.m_labelLayers.GetSize());
  }
  for (uint16_t layer = 0; layer < NumberOfLayers(); ++layer) RebuildLayerIndexes(layer);
  for (uint16_t index : s.m_controlPoints) TransformCalibrationPoint(index, transformation);
  m_modified = 1;
}
