// Copying points and polylines into the project from another project, a point file or a
// line-work file, and importing whole documents and surfaces under flag bits.
#include <algorithm>
#include <mutex>

#include "anysurface/SurfaceKinds.h"
#include "project/CPJXFile.h"
#include "project/CPolyLineQTree.h"
#include "project/ProjectTimes.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoZGrid.h"

namespace {

// Gives 0 when the conversion writes nothing.
uint64_t Milliseconds(const FILETIME &time) {
  uint64_t ms = 0;
  pjxfile_Milliseconds(time, ms);
  return ms;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Points.

uint32_t CPJXFile::StoreCopiedPoint(uint16_t layer, pjxfile_Point &point, const CString &name,
                                    const WCHAR *description, uint64_t descriptionTime, const WCHAR *format,
                                    const std::vector<CString> &codes) {
  // Common last step of the point copies. The caller supplies position, flags, colour and time,
  // and the texts come separately because they must be entered in this project's own tables.
  pjxfile_Layer &l = LayerAt(layer);
  point.name.Empty();
  // These are indices into tables of the project the point came from and would point at unrelated
  // entries here. They are filled again below from the texts.
  point.descIdx = point.formatIdx = pjxfile_None;
  point.codes.clear();
  // The cut and the list position belonged to the point's old surroundings. The callers rebuild
  // the sorted list once they have stored their points.
  point.surfaceCut = geo_null;
  point.listPosition = ptlist_NoPosition;
  if (!name.IsEmpty()) {
    point.name = name;
    point.flags |= pjxfile_PtAttributes;
    // The layer is told of each name used, but not of points without a name.
    TakeName(l, name);
  }
  if (description && *description) {
    point.flags |= pjxfile_PtAttributes;
    point.descIdx = AddPointDescription(description, descriptionTime);
  }
  if (format && *format) {
    point.flags |= pjxfile_PtExtendedFormat;
    point.formatIdx = AddPointExtendedCodeFormat(format, 0);
    // The depth found in the format text is added to the layer's running total, so it has to be
    // counted once for each stored point.
    l.drilledDepth += ExtractDrilledDepthData(format, &codes, layer);
  }
  if (!codes.empty()) point.flags |= pjxfile_PtExtendedCodes;
  // The codes are entered under numbers starting at 2: codes[0] goes in with 2 and codes[1] with
  // 3.
  for (size_t k = 0; k < codes.size(); ++k)
    point.codes.push_back(AddPointExtendedCode(static_cast<uint16_t>(k + 2), codes[k], 0));
  // The point is moved away here, so everything has to be filled in before this and the caller's
  // record is not to be used afterwards.
  return StorePoint(layer, std::move(point));
}

int CPJXFile::CopySelectedPoints(CPJXFile &source, CProgressCtrl *) {
  Guard guard(m_lock);
  // A copy of the selection is walked, because SelectPoint below adds to this project's selection,
  // and source may be this same project.
  const CPJXSelectionSet members = source.m_selection;
  for (INT_PTR i = 0; i < members.m_pointLayers.GetSize(); ++i) {
    const uint16_t sl = members.m_pointLayers[i];
    const uint32_t sp = members.m_pointIndices[i];
    if (!source.LayerExists(sl) || sp >= source.LayerAt(sl).points.size()) continue;
    // Taken by value: storing the new point can move the array a reference would point into, when
    // source is this project.
    const pjxfile_Point from = source.LayerAt(sl).points[sp];
    if (from.flags & pjxfile_PtDeleted) continue;
    const uint16_t layers = NumberOfLayers();
    const uint16_t layer = LayerByName(source.LayerAt(sl).name, source.LayerAt(sl).colorIdx, nullptr);
    if (layer == pjxfile_None) continue;
    // A change in the number of layers shows that LayerByName has just created this one. Only then
    // is the symbol taken over; an existing layer keeps its own.
    if (NumberOfLayers() != layers) SetSymbol(layer, source.LayerAt(sl).symbol);
    pjxfile_Point point = from;
    // The flag is cleared so that SelectPoint below starts from an unselected point and makes it a
    // proper member of the selection.
    point.flags &= ~pjxfile_PtSelected;
    const CString description = source.PointDescription(sl, sp);
    const CString format = source.PointExtendedCodeFormat(sl, sp);
    const std::vector<CString> codes = source.CodeTexts(from);
    const uint32_t index =
        StoreCopiedPoint(layer, point, from.name, description, Milliseconds(from.creationTime), format, codes);
    SelectPoint(layer, index, pjxfile_CurrentSelection);
  }
  // Once for the whole copy rather than after each point.
  RebuildSortedPointList(1);
  m_modified = 1;
  return 1;
}

// A point of a point file as a new record of the layer.
static CPJXFile::pjxfile_Point PointFromFile(CPJXPointFileSource &file, uint16_t l, uint32_t p) {
  // Only position, time and colour are taken into the record; the callers fetch the name and
  // description and pass them to StoreCopiedPoint.
  CPJXFile::pjxfile_Point point;
  point.position = file.PointNEZ(l, p);
  point.flags = pjxfile_PtGrid;
  point.creationTime = file.PointCreationTime(l, p);
  // The colour index is read only when the file marks it as set; otherwise the record keeps its
  // default and no colour flag.
  if (file.PointIsColorSet(l, p)) {
    point.colorIdx = file.PointColorIdx(l, p);
    point.flags |= pjxfile_PtColorSet;
  }
  return point;
}

static CString NameFromFile(CPJXPointFileSource &file, uint16_t l, uint32_t p) {
  CString name;
  const int32_t number = file.PointNumber(l, p);
  // The value 0x7FFFFFFF leaves the name empty, so the point is stored without one. The number 12
  // becomes the name "12".
  if (number != 0x7FFFFFFF) name.Format(u"%d", number);
  return name;
}

int CPJXFile::CopySelectedPoints(CPJXPointFileSource &source, CProgressCtrl *) {
  // The counterpart for a point file. It passes neither an extended format nor codes, so the
  // copied points have none.
  Guard guard(m_lock);
  for (uint32_t i = 0; i < source.TotalNumberSelectedPoints(); ++i) {
    uint16_t sl = 0;
    uint32_t sp = 0;
    source.GetSelectedPoint(i, sl, sp);
    // The layer is checked first, since the point count is asked for that layer.
    if (sl >= source.NumberOfLayers() || sp >= source.NumberOfPoints(sl, 1)) continue;
    if (source.PointFlags(sl, sp) & pjxfile_PtDeleted) continue;
    const uint16_t layers = NumberOfLayers();
    const uint16_t layer = LayerByName(source.LayerName(sl), source.LayerColorIdx(sl), nullptr);
    if (layer == pjxfile_None) continue;
    // As in the copy from a project, only a layer just created takes over the symbol.
    if (NumberOfLayers() != layers) source.GetSymbol(sl, LayerAt(layer).symbol);
    pjxfile_Point point = PointFromFile(source, sl, sp);
    const uint32_t index = StoreCopiedPoint(layer, point, NameFromFile(source, sl, sp), source.PointDescription(sl, sp),
                                            Milliseconds(point.creationTime), nullptr, {});
    SelectPoint(layer, index, pjxfile_CurrentSelection);
  }
  RebuildSortedPointList(1);
  m_modified = 1;
  return 1;
}

// Copies the whole file regardless of its selection, and leaves the copies unselected, unlike
// CopySelectedPoints.
int CPJXFile::CopyPNXPoints(CPJXPointFileSource &source, CProgressCtrl *progress) {
  Guard guard(m_lock);
  const uint32_t total = source.TotalNumberOfPoints();
  uint32_t done = 0;
  for (uint16_t sl = 0; sl < source.NumberOfLayers(); ++sl) {
    const uint32_t count = source.NumberOfPoints(sl, 1);
    // A layer without points is not created in the project.
    if (!count) continue;
    const uint16_t layers = NumberOfLayers();
    const uint16_t layer = LayerByName(source.LayerName(sl), source.LayerColorIdx(sl), nullptr);
    if (layer == pjxfile_None) continue;
    if (NumberOfLayers() != layers) source.GetSymbol(sl, LayerAt(layer).symbol);
    for (uint32_t sp = 0; sp < count; ++sp) {
      if (source.PointFlags(sl, sp) & pjxfile_PtDeleted) continue;
      pjxfile_Point point = PointFromFile(source, sl, sp);
      StoreCopiedPoint(layer, point, NameFromFile(source, sl, sp), source.PointDescription(sl, sp),
                       Milliseconds(point.creationTime), nullptr, {});
      // The count is reported before it is raised: with 100 points copied the values run from 0 to
      // 99.
      ReportProgress(progress, done++, total);
    }
  }
  RebuildSortedPointList(1);
  m_modified = 1;
  return 1;
}

int CPJXFile::CopyPoints(CPJXFile &source, CProgressCtrl *progress, uint16_t destLayer, int renumber,
                         uint16_t sourceLayer) {
  Guard guard(m_lock);
  // A given target layer must already exist. pjxfile_AllLayers as target means that each source
  // layer goes to the layer of the same name.
  if (destLayer != pjxfile_AllLayers && !LayerExists(destLayer)) return 0;
  const uint32_t total = source.NumberOfPoints(pjxfile_AllLayers, 1);
  uint32_t done = 0;
  // The source as it was when the copy began (it may be this project).
  const uint16_t sourceLayers = source.NumberOfLayers();
  for (uint16_t sl = 0; sl < sourceLayers; ++sl) {
    if (sourceLayer != pjxfile_AllLayers && sl != sourceLayer) continue;
    // The number of points is fixed before copying. When a layer is copied into itself the array
    // grows with each point: 10 points become 20, and the loop still ends after the first 10.
    const size_t count = source.LayerAt(sl).points.size();
    if (!count) continue;
    uint16_t layer = destLayer;
    if (destLayer == pjxfile_AllLayers) {
      const pjxfile_Layer &from = source.LayerAt(sl);
      // A layer found by name keeps its settings; one created here takes over the state, symbol
      // and point naming of the source layer.
      layer = NamedLayerIndex(from.name);
      if (layer == pjxfile_None) {
        layer = CreateNewLayer(from.name, from.colorIdx, nullptr, nullptr);
        if (layer == pjxfile_None) continue; // the project holds all the layers it can
        pjxfile_Layer &created = LayerAt(layer);
        created.state = from.state;
        created.lastPtName = from.lastPtName;
        created.nextPtName = from.nextPtName;
        std::copy(std::begin(from.symbol), std::end(from.symbol), created.symbol);
      }
    }
    for (size_t sp = 0; sp < count; ++sp) {
      const pjxfile_Point from = source.LayerAt(sl).points[sp];
      // Points with the flag bit 0x10 are left out as well as deleted ones.
      if (from.flags & (pjxfile_PtDeleted | 0x10)) continue;
      pjxfile_Point point;
      point.position = from.position;
      // The record is built anew, so of the source's flags only the colour is carried over;
      // StoreCopiedPoint adds those for names, descriptions and codes.
      point.flags = pjxfile_PtGrid;
      if (from.flags & pjxfile_PtColorSet) {
        point.flags |= pjxfile_PtColorSet;
        point.colorIdx = from.colorIdx;
      }
      CString name = from.name;
      // Renumbering gives each point the target layer's next name and the present time, even if
      // the original had no name. Otherwise name and time stay as they were.
      if (renumber) {
        point.creationTime = pjxfile_FileTime(pjxfile_TimeOrNow(0));
        name = LayerAt(layer).nextPtName;
      } else {
        point.creationTime = from.creationTime;
      }
      // The texts are read from the source before storing, because the record's own indices are
      // valid only there.
      const CString description = source.PointDescription(sl, static_cast<uint32_t>(sp));
      const CString format = source.PointExtendedCodeFormat(sl, static_cast<uint32_t>(sp));
      StoreCopiedPoint(layer, point, name, description, Milliseconds(point.creationTime), format, source.CodeTexts(from));
      ReportProgress(progress, done++, total);
    }
  }
  RebuildSortedPointList(1);
  m_modified = 1;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Polylines.

int CPJXFile::CopyLIXLinework(CPJXLineworkSource &source, CProgressCtrl *progress) {
  // Builds each polyline anew from the file's values. Of its flags only closed and colour are
  // carried, so a selection in the file does not reach the project.
  Guard guard(m_lock);
  const uint32_t total = source.TotalNumberOfPLines();
  uint32_t done = 0;
  for (uint16_t sl = 0; sl < source.NumberOfLayers(); ++sl) {
    // Layers without polylines are not created.
    if (!source.NumberOfPLines(sl)) continue;
    const uint16_t layer = LayerByName(source.LayerName(sl), source.LayerColorIdx(sl), u"1");
    if (layer == pjxfile_None) continue;
    for (uint16_t k = 0; k < source.NumberOfPLines(sl); ++k) {
      const uint16_t flags = source.PLineFlags(sl, k);
      if (flags & pjxfile_PLineDeleted) continue;
      pjxfile_PLine pline;
      if (flags & pjxfile_PLineClosed) pline.flags |= pjxfile_PLineClosed;
      if (source.PLineIsColorSet(sl, k)) {
        pline.flags |= pjxfile_PLineColorSet;
        pline.colorIdx = source.PLineColorIdx(sl, k);
      }
      for (uint16_t v = 0; v < source.PLineVCount(sl, k); ++v)
        pline.vertices.push_back(
            pjxfile_PLVertex{source.PLineNEZ(sl, k, v), source.PLineBulge(sl, k, v), source.PLineBulgeFlags(sl, k, v)});
      // The layer's extents grow only for a polyline that was really added; pjxfile_None means it
      // was refused.
      if (AppendPLine(layer, pline) != pjxfile_None)
        for (const pjxfile_PLVertex &v : pline.vertices) GrowExtents(LayerAt(layer), v.position);
      ReportProgress(progress, done++, total);
    }
  }
  m_modified = 1;
  return 1;
}

// Takes just the polylines selected in the file. The copies get the present time and are not
// selected in the project.
int CPJXFile::CopySelectedPLines(CPJXLineworkSource &source, CProgressCtrl *) {
  Guard guard(m_lock);
  for (uint16_t i = 0; i < source.TotalNumberSelectedPLines(); ++i) {
    uint16_t sl = 0, k = 0;
    source.GetSelectedPLine(i, sl, k);
    // The layer is checked before the polyline count is asked for it.
    if (sl >= source.NumberOfLayers() || k >= source.NumberOfPLines(sl)) continue;
    const uint16_t flags = source.PLineFlags(sl, k);
    if (flags & pjxfile_PLineDeleted) continue;
    const uint16_t layer = LayerByName(source.LayerName(sl), source.LayerColorIdx(sl), nullptr);
    if (layer == pjxfile_None) continue;
    pjxfile_PLine pline;
    pline.creationTime = pjxfile_FileTime(pjxfile_TimeOrNow(0));
    if (source.PLineIsColorSet(sl, k)) {
      pline.flags |= pjxfile_PLineColorSet;
      pline.colorIdx = source.PLineColorIdx(sl, k);
    }
    if (flags & pjxfile_PLineClosed) pline.flags |= pjxfile_PLineClosed;
    // The vertices start with flags of 0, where CopyLIXLinework carries over the file's bulge
    // flags.
    for (uint16_t v = 0; v < source.PLineVCount(sl, k); ++v)
      pline.vertices.push_back(pjxfile_PLVertex{source.PLineNEZ(sl, k, v), source.PLineBulge(sl, k, v), 0});
    if (AppendPLine(layer, pline) != pjxfile_None)
      for (const pjxfile_PLVertex &v : pline.vertices) GrowExtents(LayerAt(layer), v.position);
  }
  m_modified = 1;
  return 1;
}

int CPJXFile::CopySelectedPLines(CPJXFile &source, CProgressCtrl *) {
  Guard guard(m_lock);
  // As with points, the walk goes over a copy of the selection and not over the source's live one.
  const CPJXSelectionSet members = source.m_selection;
  for (INT_PTR i = 0; i < members.m_plineLayers.GetSize(); ++i) {
    const uint16_t sl = members.m_plineLayers[i], k = members.m_plineIndices[i];
    if (!source.PLineExists(sl, k) || (source.PLineAt(sl, k).flags & pjxfile_PLineDeleted)) continue;
    const uint16_t layer = LayerByName(source.LayerAt(sl).name, source.LayerAt(sl).colorIdx, nullptr);
    if (layer == pjxfile_None) continue;
    pjxfile_PLine pline = source.PLineAt(sl, k);
    // Both flags describe the polyline's standing in the source. A selected flag carried over
    // would have no matching entry in this project's selection.
    pline.flags &= static_cast<uint16_t>(~(pjxfile_PLineSelected | pjxfile_PLineInView));
    if (AppendPLine(layer, pline) != pjxfile_None)
      for (const pjxfile_PLVertex &v : pline.vertices) GrowExtents(LayerAt(layer), v.position);
  }
  m_modified = 1;
  return 1;
}

uint16_t CPJXFile::CopyPolylinesOfLayer(CPJXFile &source, uint16_t sl, uint16_t layer, CProgressCtrl *progress,
                                        uint32_t &done, uint32_t total) {
  // The count is fixed first, so copying a layer into itself ends after the original polylines.
  const size_t count = source.LayerAt(sl).plines.size();
  for (size_t k = 0; k < count; ++k) {
    // Taken by value, since appending may move the array when source and target are the same.
    pjxfile_PLine pline = source.LayerAt(sl).plines[k];
    if (pline.flags & pjxfile_PLineDeleted) continue;
    // The copy is no member of this project's selection.
    pline.flags &= static_cast<uint16_t>(~pjxfile_PLineSelected);
    AppendPLine(layer, pline);
    ReportProgress(progress, done++, total);
  }
  // The extents are worked out once for the whole layer, in place of growing them with each
  // polyline.
  RecomputePLineExtents(layer);
  return layer;
}

int CPJXFile::CopyPolylines(CPJXFile &source, CProgressCtrl *progress, uint16_t destLayer, uint16_t sourceLayer) {
  Guard guard(m_lock);
  if (destLayer != pjxfile_AllLayers && !LayerExists(destLayer)) return 0;
  const uint32_t total = source.NumberOfPLines(pjxfile_AllLayers, 0);
  // Passed by reference to the copy of each layer, so that progress runs on from one layer to the
  // next.
  uint32_t done = 0;
  // Fixed in advance, as in CopyPoints.
  const uint16_t sourceLayers = source.NumberOfLayers();
  for (uint16_t sl = 0; sl < sourceLayers; ++sl) {
    if (sourceLayer != pjxfile_AllLayers && sl != sourceLayer) continue;
    if (!source.NumberOfPLines(sl, 0)) continue;
    const uint16_t layer = destLayer == pjxfile_AllLayers
                               ? LayerByName(source.LayerAt(sl).name, source.LayerAt(sl).colorIdx, nullptr)
                               : destLayer;
    // A layer that could not be found or created is left out and the others still go on.
    if (layer != pjxfile_None) CopyPolylinesOfLayer(source, sl, layer, progress, done, total);
  }
  m_modified = 1;
  return 1;
}

int CPJXFile::CopyPolylinesByLayer(CPJXFile &source, uint16_t sourceLayer, CProgressCtrl *progress,
                                   uint16_t destLayer) {
  Guard guard(m_lock);
  if (!source.LayerExists(sourceLayer) || !source.NumberOfPLines(sourceLayer, 0)) return 0;
  // Here pjxfile_None as target means the layer of the same name, where CopyPolylines uses
  // pjxfile_AllLayers for that. Exchanging the two makes the call return 0 or look for a wrong
  // layer.
  if (destLayer != pjxfile_None && !LayerExists(destLayer)) return 0;
  const uint16_t layer =
      destLayer == pjxfile_None
          ? LayerByName(source.LayerAt(sourceLayer).name, source.LayerAt(sourceLayer).colorIdx, nullptr)
          : destLayer;
  // With just one layer to copy, the lack of a target is a failure and not something to pass over.
  if (layer == pjxfile_None) return 0;
  uint32_t done = 0;
  CopyPolylinesOfLayer(source, sourceLayer, layer, progress, done, source.NumberOfPLines(pjxfile_AllLayers, 0));
  m_modified = 1;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Importing.

void CPJXFile::ImportData(CPJXFile *source, uint32_t flags) {
  // A project is not imported into itself; the replacing steps below would delete the very content
  // to be copied.
  if (!source || source == this) return;
  // Both locks are taken together, so two imports in opposite directions cannot block each other.
  // The methods called below take m_lock again, so it has to allow that.
  std::scoped_lock locks(m_lock, source->m_lock);
  if ((flags & pjxfile_ImportCalibration) && (flags & pjxfile_ImportReplaceCalibration))
    m_transformation = source->m_transformation;
  // A source without stations leaves the present ones alone, even when they are to be replaced.
  if ((flags & pjxfile_ImportStations) && !source->m_stations.empty()) {
    if (flags & pjxfile_ImportReplaceAllStations) {
      m_stations = source->m_stations;
    } else {
      // Stations whose names occur in the source go first and then all of the source's are added.
      // With A and B here and B and C there, the result is A, B, C with the source's B; without
      // the flag both Bs stay.
      if (flags & pjxfile_ImportReplaceNamedStations)
        std::erase_if(m_stations, [&](const COvaroTransmitterParams &s) {
          return std::any_of(source->m_stations.begin(), source->m_stations.end(),
                             [&](const COvaroTransmitterParams &t) { return t.Name == s.Name; });
        });
      m_stations.insert(m_stations.end(), source->m_stations.begin(), source->m_stations.end());
    }
  }
  auto sameNamed = [&](uint16_t sl) { return NamedLayerIndex(source->LayerAt(sl).name); };
  // Needs both flags. Only layers whose namesake in the source holds points are emptied. This has
  // to precede the copying below, or the new points would be deleted too.
  if ((flags & pjxfile_ImportPoints) && (flags & pjxfile_ImportReplacePoints))
    for (uint16_t sl = 0; sl < source->NumberOfLayers(); ++sl)
      if (!source->LayerAt(sl).points.empty())
        if (const uint16_t here = sameNamed(sl); here != pjxfile_None) DeletePoints(here, true);
  // Linework covers polylines and labels, but each is replaced for itself: a source layer with
  // labels and no polylines costs its namesake here only the labels.
  if ((flags & pjxfile_ImportLinework) && (flags & pjxfile_ImportReplaceLinework)) {
    for (uint16_t sl = 0; sl < source->NumberOfLayers(); ++sl)
      if (source->NumberOfPLines(sl, 0))
        if (const uint16_t here = sameNamed(sl); here != pjxfile_None) DeletePLines(here, true);
    for (uint16_t sl = 0; sl < source->NumberOfLayers(); ++sl)
      if (!source->LayerAt(sl).labels.empty())
        if (const uint16_t here = sameNamed(sl); here != pjxfile_None) DeleteLabels(here, true);
  }
  // Each layer goes to its namesake, and renumber 0 keeps the points' names and times.
  if (flags & pjxfile_ImportPoints) CopyPoints(*source, nullptr, pjxfile_AllLayers, 0, pjxfile_AllLayers);
  if (flags & pjxfile_ImportLinework) {
    CopyPolylines(*source, nullptr, pjxfile_AllLayers, pjxfile_AllLayers);
    CopyLabels(*source, nullptr);
  }
  if (flags & pjxfile_ImportSurfaces) {
    for (const CPJXSurface *record : source->m_surfaces) {
      const geosurf_SurfaceType type = record->Type();
      // A surface is replaced only by one of the same name and the same type.
      if ((flags & pjxfile_ImportReplaceSurface))
        if (const uint16_t match = FindSurface(record->Name(), type); match != pjxfile_None) RemoveSurface(match);
      const geosurf_Kind *kind = geosurf_FindKind(type);
      if (!IsKind(type) || !kind || !record->Child()) continue;
      // The surface's layer here is the layer of the same name, if there is one.
      const uint16_t layer = source->LayerExists(record->m_layer) ? sameNamed(record->m_layer) : pjxfile_None;
      // The copy belongs to this method until AddSurface accepts it; when refused it has to be
      // deleted here.
      CGeoSurfaceImpl *copy = kind->copy(*record->Child());
      if (!AddSurface(type, copy, layer, record->m_state, record->m_creationTime, record->m_id, nullptr)) {
        delete copy;
        continue;
      }
      // The new surface stands last, hence the index. With several surfaces imported, the last one
      // added ends up current.
      if (flags & pjxfile_ImportMakeCurrent)
        SetCurrentSurfaceIndex(static_cast<uint16_t>(m_surfaces.size() - 1), geosurf_None);
    }
  }
  // The slots and the id they share are taken over together.
  if (flags & pjxfile_ImportConnections) {
    m_connections = source->m_connections;
    m_workNestId = source->m_workNestId;
  }
  m_modified = 1;
}

// Shared by the imports of single surfaces. The caller's surface stays the caller's, because only
// a copy enters the project.
void CPJXFile::ImportSurfaceCopy(CGeoSurfaceImpl *surface, geosurf_SurfaceType type, uint32_t flags) {
  Guard guard(m_lock);
  const geosurf_Kind *kind = IsKind(type) ? geosurf_FindKind(type) : nullptr;
  // The copy is made before a surface of the same name goes, which may be the one imported.
  CGeoSurfaceImpl *copy = kind && surface ? kind->copy(*surface) : nullptr;
  if ((flags & pjxfile_ImportReplaceSurface) && surface)
    if (const uint16_t match = FindSurface(surface->Name(), type); match != pjxfile_None) RemoveSurface(match);
  // Without a known kind there is no copy and nothing is added. A refused copy is deleted here; an
  // accepted one belongs to the project. The surface is added without a layer and shown.
  if (copy && !AddSurface(type, copy, pjxfile_None, pjxfile_StateShown, 0, 0, nullptr)) delete copy;
  m_modified = 1;
}

void CPJXFile::ImportData(CGeoSurface *surface, uint32_t flags) {
  if (!surface) return;
  Guard guard(m_lock);
  const geosurf_SurfaceType type = surface->Type();
  // The surface inside carries the content to be copied, so the work is passed on with the type
  // read from the outer object.
  if (surface->Child()) {
    ImportSurfaceCopy(surface->Child(), type, flags);
    return;
  }
  if (flags & pjxfile_ImportReplaceSurface)
    if (const uint16_t match = FindSurface(surface->Name(), type); match != pjxfile_None) RemoveSurface(match);
  m_modified = 1;
}

// The typed forms differ only in the surface type they pass on; a null pointer does nothing.
void CPJXFile::ImportData(CGeoTIN *tin, uint32_t flags) {
  if (tin) ImportSurfaceCopy(tin, geosurf_TIN, flags);
}
// The type has to match the object's class, since it decides which kind makes the copy.
void CPJXFile::ImportData(CGeoRoad *road, uint32_t flags) {
  if (road) ImportSurfaceCopy(road, geosurf_Road, flags);
}
void CPJXFile::ImportData(CGeoPlane *plane, uint32_t flags) {
  if (plane) ImportSurfaceCopy(plane, geosurf_Plane, flags);
}
void CPJXFile::ImportData(CGeoZGrid *grid, uint32_t flags) {
  if (grid) ImportSurfaceCopy(grid, geosurf_ZGrid, flags);
}

void CPJXFile::ImportData(CPJXPointFileSource *file, uint32_t flags) {
  if (!file) return;
  Guard guard(m_lock);
  // Deleting all points goes before replacing by layer. Replacement empties only layers whose
  // namesake in the file holds points, so a file without points removes nothing.
  if (flags & pjxfile_ImportDeleteAllPoints) {
    DeletePoints(pjxfile_AllLayers, true);
  } else if ((flags & pjxfile_ImportReplacePoints) && file->TotalNumberOfPoints()) {
    for (uint16_t sl = 0; sl < file->NumberOfLayers(); ++sl)
      if (file->NumberOfPoints(sl, 1))
        if (const uint16_t here = NamedLayerIndex(file->LayerName(sl)); here != pjxfile_None) DeletePoints(here, true);
  }
  // The points come in whatever the flags say; the flags only settle what is removed beforehand.
  CopyPNXPoints(*file, nullptr);
  m_modified = 1;
}

void CPJXFile::ImportData(CPJXLineworkSource *file, uint32_t flags) {
  if (!file) return;
  Guard guard(m_lock);
  // Deleting all linework takes the labels too and makes the replacement by layer needless.
  if (flags & pjxfile_ImportDeleteAllLinework) {
    DeletePLines(pjxfile_AllLayers, true);
    DeleteLabels(pjxfile_AllLayers, true);
  } else if (flags & pjxfile_ImportReplaceLinework) {
    // Polylines and labels are checked apart, so a file with polylines but no labels leaves the
    // project's labels in place.
    if (file->TotalNumberOfPLines())
      for (uint16_t sl = 0; sl < file->NumberOfLayers(); ++sl)
        if (file->NumberOfPLines(sl))
          if (const uint16_t here = NamedLayerIndex(file->LayerName(sl)); here != pjxfile_None) DeletePLines(here, true);
    if (file->TotalNumberOfLabels())
      for (uint16_t sl = 0; sl < file->NumberOfLayers(); ++sl)
        if (file->NumberOfLabels(sl))
          if (const uint16_t here = NamedLayerIndex(file->LayerName(sl)); here != pjxfile_None) DeleteLabels(here, true);
  }
  // Follows the deletions, which would otherwise take the new polylines and labels with them.
  CopyLIXLinework(*file, nullptr);
  CopyLIXLabels(*file, nullptr);
  m_modified = 1;
}
