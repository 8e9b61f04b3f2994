// The project's selection: the current selection and the three stored sets, as membership
// lists (CPJXSelectionSet) and as marks in the records' flag words.
#include <algorithm>

#include "project/CPJXFile.h"
#include "project/CPolyLineQTree.h"

// Each selected item is recorded twice: as a mark in the record's own flags and as an entry in a
// CPJXSelectionSet list. The mark answers quickly whether an item is selected and keeps a second
// select from adding a duplicate entry, while the lists tell the clearing methods which marks to
// take off. So marks are cleared first and the lists emptied after, and both must change together.
// Calibration points follow the same scheme, with their marks held by m_transformation and their
// indices in the current selection. Deleting only flags points and polylines, which keeps stored
// indices valid, whereas calibration points are really removed and their indices shift.
void CPJXFile::SelectPoint(uint16_t layer, uint32_t point, pjxfile_eSelectionSet set) {
  CPJXSelectionSet *members = SelectionSet(set);
  if (!members || !LayerExists(layer) || point >= LayerAt(layer).points.size()) return;
  uint32_t &flags = LayerAt(layer).points[point].flags;
  const uint32_t mark = PointMark(set);
  if (flags & mark) return;
  flags |= mark;
  members->AddPoint(layer, point);
}

// The list entry is removed even when the layer or point no longer exists; only the mark is
// skipped then, so an entry left over from a vanished record can still be dropped.
void CPJXFile::DeselectPoint(uint16_t layer, uint32_t point, pjxfile_eSelectionSet set) {
  Guard guard(m_lock);
  CPJXSelectionSet *members = SelectionSet(set);
  if (!members) return;
  if (LayerExists(layer) && point < LayerAt(layer).points.size()) LayerAt(layer).points[point].flags &= ~PointMark(set);
  members->RemovePoint(layer, point);
}

void CPJXFile::ClearSelection(uint16_t layer, pjxfile_eSelectionSet set) {
  Guard guard(m_lock);
  CPJXSelectionSet *members = SelectionSet(set);
  if (!members) return;
  const uint32_t mark = PointMark(set);
  // An entry counts when its layer is the one asked for, or any layer under pjxfile_AllLayers, and
  // that layer still exists. LayerExists must hold before LayerAt is called, and the loops below
  // rely on this test coming first in their conditions.
  auto onLayer = [&](uint16_t l) { return (layer == pjxfile_AllLayers || l == layer) && LayerExists(l); };
  for (INT_PTR i = 0; i < members->m_pointLayers.GetSize(); ++i) {
    const uint16_t l = members->m_pointLayers[i];
    const uint32_t p = members->m_pointIndices[i];
    // Stored indices are checked against the present sizes, so an entry that names no record is
    // passed over here and leaves with the list at the end.
    if (onLayer(l) && p < LayerAt(l).points.size()) LayerAt(l).points[p].flags &= ~mark;
  }
  for (INT_PTR i = 0; i < members->m_plineLayers.GetSize(); ++i) {
    const uint16_t l = members->m_plineLayers[i];
    const uint16_t p = members->m_plineIndices[i];
    if (onLayer(l) && p < LayerAt(l).plines.size()) LayerAt(l).plines[p].flags &= ~pjxfile_PLineSelected;
  }
  for (INT_PTR i = 0; i < members->m_vertexLayers.GetSize(); ++i) {
    const uint16_t l = members->m_vertexLayers[i];
    const uint16_t p = members->m_vertexPlines[i];
    const uint16_t v = members->m_vertexIndices[i];
    if (onLayer(l) && p < LayerAt(l).plines.size() && v < LayerAt(l).plines[p].vertices.size())
      LayerAt(l).plines[p].vertices[v].flags &= ~(pjxfile_VertexSelected | pjxfile_VertexSegmentSelected);
  }
  for (INT_PTR i = 0; i < members->m_labelLayers.GetSize(); ++i) {
    const uint16_t l = members->m_labelLayers[i];
    const uint16_t p = members->m_labelIndices[i];
    if (onLayer(l) && p < LayerAt(l).labels.size()) LayerAt(l).labels[p].flags &= ~pjxfile_LabelSelected;
  }
  for (CPJXSurface *record : m_surfaces)
    if (layer == pjxfile_AllLayers || record->m_layer == layer) record->ClearSelection();
  m_transformation.ClearSelection();
  // The lists go last because the loops above read them to find the marks. Emptied earlier, they
  // would leave marked records that no list names, and the select methods would then refuse those
  // records as already selected.
  if (layer == pjxfile_AllLayers)
    members->clear();
  else
    members->clear(layer);
}

// ---------------------------------------------------------------------------------------------
// Polylines and vertices.

void CPJXFile::SelectPLine(uint16_t layer, uint16_t pline) {
  if (!PLineExists(layer, pline)) return;
  uint16_t &flags = PLineAt(layer, pline).flags;
  // A polyline already marked is already listed, so returning here keeps the list free of
  // duplicates. This also lets SelectPLineVertex call in without checking first.
  if (flags & pjxfile_PLineSelected) return;
  flags |= pjxfile_PLineSelected;
  m_selection.AddPLine(layer, pline);
}

// Takes the marks off every vertex but the last: with 5 vertices, 0 to 3 are cleared. Writing i +
// 1 < size() instead of i < size() - 1 matters for an empty polyline, where the unsigned
// subtraction would wrap to a huge bound.
void CPJXFile::DeselectVertexMarks(pjxfile_PLine &pline) {
  for (size_t i = 0; i + 1 < pline.vertices.size(); ++i)
    pline.vertices[i].flags &= static_cast<uint16_t>(~(pjxfile_VertexSelected | pjxfile_VertexSegmentSelected));
}

void CPJXFile::DeselectPLine(uint16_t layer, uint16_t pline) {
  // PLineExists has to stand first: the short circuit keeps PLineAt from being called with a layer
  // or index that does not exist.
  if (!PLineExists(layer, pline) || !(PLineAt(layer, pline).flags & pjxfile_PLineSelected)) return;
  Guard guard(m_lock);
  pjxfile_PLine &p = PLineAt(layer, pline);
  p.flags &= static_cast<uint16_t>(~pjxfile_PLineSelected);
  DeselectVertexMarks(p);
  m_selection.RemovePLine(layer, pline);
}

// Selects one vertex of the current selection and, once all vertices but the last are marked, the
// polyline as well. With 4 vertices of which 0 and 1 are marked, selecting 2 completes the set and
// SelectPLine is called; vertex 3 plays no part in the test.
void CPJXFile::SelectPLineVertex(uint16_t layer, uint16_t pline, uint16_t vertex, bool segment) {
  if (!PLineExists(layer, pline) || vertex >= PLineAt(layer, pline).vertices.size()) return;
  pjxfile_PLine &p = PLineAt(layer, pline);
  uint16_t &flags = p.vertices[vertex].flags;
  // A marked vertex ends the call before segment is looked at, so the segment mark is given only
  // by the call that newly selects the vertex.
  if (flags & pjxfile_VertexSelected) return;
  flags |= pjxfile_VertexSelected;
  if (segment) flags |= pjxfile_VertexSegmentSelected;
  m_selection.AddVertex(layer, pline, vertex);
  // Taking end() - 1 is valid because the range check above proves at least one vertex. With
  // exactly one, the tested range is empty, all_of yields true and the polyline is selected at
  // once.
  if (std::all_of(p.vertices.begin(), p.vertices.end() - 1,
                  [](const pjxfile_PLVertex &v) { return (v.flags & pjxfile_VertexSelected) != 0; }))
    SelectPLine(layer, pline);
}

void CPJXFile::DeselectPLineVertex(uint16_t layer, uint16_t pline, uint16_t vertex) {
  if (!PLineExists(layer, pline) || vertex >= PLineAt(layer, pline).vertices.size()) return;
  uint16_t &flags = PLineAt(layer, pline).vertices[vertex].flags;
  if (!(flags & pjxfile_VertexSelected)) return;
  Guard guard(m_lock);
  // The segment mark must go along with the selected mark. SelectPLineVertex only adds bits, so a
  // segment mark left here would reappear when the vertex is next selected without its segment.
  flags &= static_cast<uint16_t>(~(pjxfile_VertexSelected | pjxfile_VertexSegmentSelected));
  m_selection.RemoveVertex(layer, pline, vertex);
}

void CPJXFile::SetPLineVertexFlag(uint16_t layer, uint16_t pline, uint16_t vertex, uint16_t flags) {
  // The selected bit may not simply be stored, since the vertex also needs its list entry and the
  // polyline its completeness test. The request is therefore handed over whole, and other bits
  // passed with it are not applied.
  if (flags & pjxfile_VertexSelected) return SelectPLineVertex(layer, pline, vertex, false);
  Guard guard(m_lock);
  if (!PLineExists(layer, pline) || vertex >= PLineAt(layer, pline).vertices.size()) return;
  uint16_t &f = PLineAt(layer, pline).vertices[vertex].flags;
  // The three marks exclude one another, so the two others are taken off before the new one is
  // added. A vertex holding pjxfile_VertexMark8 that is given pjxfile_VertexMark4 ends with Mark4
  // alone. If several are passed at once, the first branch that matches decides what is removed.
  if (flags & pjxfile_VertexMark2)
    f &= static_cast<uint16_t>(~(pjxfile_VertexMark8 | pjxfile_VertexMark4));
  else if (flags & pjxfile_VertexMark4)
    f &= static_cast<uint16_t>(~(pjxfile_VertexMark8 | pjxfile_VertexMark2));
  else if (flags & pjxfile_VertexMark8)
    f &= static_cast<uint16_t>(~(pjxfile_VertexMark2 | pjxfile_VertexMark4));
  // Bits are only added here, so passing 0 leaves the vertex as it was.
  f |= flags;
}

// ---------------------------------------------------------------------------------------------
// Calibration points.

void CPJXFile::SelectControlPoint(int index) {
  if (index < 0 || index >= m_transformation.NumberOfPoints()) return;
  // The mark keeps an index from being listed twice. DeleteSelectedControlPoints depends on that:
  // a repeated index would delete the point that had moved into the freed position.
  if (m_transformation.NthPoint(index)->flags & geotrans_Selected) return;
  m_transformation.SelectPoint(index);
  m_selection.m_controlPoints.Add(static_cast<uint16_t>(index));
}

void CPJXFile::DeselectControlPoint(int index) {
  if (index < 0 || index >= m_transformation.NumberOfPoints()) return;
  if (!(m_transformation.NthPoint(index)->flags & geotrans_Selected)) return;
  Guard guard(m_lock);
  // Mark and list entry are dropped under one lock, as the mark alone decides whether a later
  // SelectControlPoint adds the index again.
  m_transformation.DeselectPoint(index);
  m_selection.RemoveControlPoint(static_cast<uint16_t>(index));
}

// ---------------------------------------------------------------------------------------------
// Clearing by kind.

void CPJXFile::ClearPointSelection(uint16_t layer, pjxfile_eSelectionSet set) {
  Guard guard(m_lock);
  CPJXSelectionSet *members = SelectionSet(set);
  if (!members) return;
  // Only the marks of this set are taken off, through PointMark(set). The entries are read before
  // clearpoints drops them, as they are what leads to the marks.
  for (INT_PTR i = 0; i < members->m_pointLayers.GetSize(); ++i) {
    const uint16_t l = members->m_pointLayers[i];
    const uint32_t p = members->m_pointIndices[i];
    if ((layer == pjxfile_AllLayers || l == layer) && LayerExists(l) && p < LayerAt(l).points.size())
      LayerAt(l).points[p].flags &= ~PointMark(set);
  }
  members->clearpoints(layer);
}

void CPJXFile::ClearPolylineSelection(uint16_t layer, pjxfile_eSelectionSet set) {
  Guard guard(m_lock);
  CPJXSelectionSet *members = SelectionSet(set);
  if (!members) return;
  // Only the polylines' own marks go; marks on their vertices and the vertex entries stay, and
  // ClearVertexSelection deals with those.
  for (INT_PTR i = 0; i < members->m_plineLayers.GetSize(); ++i) {
    const uint16_t l = members->m_plineLayers[i];
    const uint16_t p = members->m_plineIndices[i];
    if ((layer == pjxfile_AllLayers || l == layer) && PLineExists(l, p))
      PLineAt(l, p).flags &= static_cast<uint16_t>(~pjxfile_PLineSelected);
  }
  members->clearplines(layer);
}

// Clears the selected and segment marks of the listed vertices. A polyline that became selected
// through its vertices keeps its own mark and entry.
void CPJXFile::ClearVertexSelection(uint16_t layer, pjxfile_eSelectionSet set) {
  Guard guard(m_lock);
  CPJXSelectionSet *members = SelectionSet(set);
  if (!members) return;
  for (INT_PTR i = 0; i < members->m_vertexLayers.GetSize(); ++i) {
    const uint16_t l = members->m_vertexLayers[i];
    const uint16_t p = members->m_vertexPlines[i];
    const uint16_t v = members->m_vertexIndices[i];
    if ((layer == pjxfile_AllLayers || l == layer) && PLineExists(l, p) && v < PLineAt(l, p).vertices.size())
      PLineAt(l, p).vertices[v].flags &= static_cast<uint16_t>(~(pjxfile_VertexSelected | pjxfile_VertexSegmentSelected));
  }
  members->clearvertices(layer);
}

// There is no layer or set to choose, because calibration points are listed in the current
// selection only.
void CPJXFile::ClearControlPointSelection() {
  Guard guard(m_lock);
  m_transformation.ClearSelection();
  m_selection.m_controlPoints.RemoveAll();
}

// ---------------------------------------------------------------------------------------------
// Deleting, hiding, selecting all.

void CPJXFile::DeleteSelectedPoints(pjxfile_eSelectionSet set) {
  Guard guard(m_lock);
  CPJXSelectionSet *members = SelectionSet(set);
  if (!members) return;
  // The walk needs its own copy, since RemovePoint below may shorten the very list being read when
  // set is the current selection. With entries A and B, removing A in place would move B to
  // position 0 while i goes on to 1, and B would be missed.
  const CPJXSelectionSet taken = *members;
  for (INT_PTR i = 0; i < taken.m_pointLayers.GetSize(); ++i) {
    const uint16_t l = taken.m_pointLayers[i];
    const uint32_t p = taken.m_pointIndices[i];
    if (!LayerExists(l) || p >= LayerAt(l).points.size()) continue;
    pjxfile_Point &point = LayerAt(l).points[p];
    // A deleted point leaves the current selection with its mark.
    if (point.flags & pjxfile_PtSelected) m_selection.RemovePoint(l, p);
    // The point stays in its array with the deleted flag, so the indices of the points after it,
    // here and in other lists, remain right.
    point.flags = (point.flags & ~pjxfile_PtSelected) | pjxfile_PtDeleted;
    SortedListRemove(point, l);
  }
  members->clearpoints(pjxfile_AllLayers);
  m_modified = 1;
}

void CPJXFile::DeleteSelectedPLines() {
  Guard guard(m_lock);
  for (INT_PTR i = 0; i < m_selection.m_plineLayers.GetSize(); ++i) {
    const uint16_t l = m_selection.m_plineLayers[i];
    const uint16_t k = m_selection.m_plineIndices[i];
    if (!PLineExists(l, k)) continue;
    pjxfile_PLine &p = PLineAt(l, k);
    // Going backwards makes RemoveAt harmless to the walk: entries that shift down have already
    // been looked at. The test j-- > 0 starts at the last entry and ends after entry 0.
    for (INT_PTR j = m_selection.m_vertexLayers.GetSize(); j-- > 0;) {
      if (m_selection.m_vertexLayers[j] != l || m_selection.m_vertexPlines[j] != k) continue;
      const uint16_t v = m_selection.m_vertexIndices[j];
      if (v < p.vertices.size())
        p.vertices[v].flags &= static_cast<uint16_t>(~(pjxfile_VertexSelected | pjxfile_VertexSegmentSelected));
      // The three arrays are parallel, one entry spread over the same position in each, so all
      // three must lose position j together.
      m_selection.m_vertexLayers.RemoveAt(j);
      m_selection.m_vertexPlines.RemoveAt(j);
      m_selection.m_vertexIndices.RemoveAt(j);
    }
    p.flags = static_cast<uint16_t>((p.flags & ~pjxfile_PLineSelected) | pjxfile_PLineDeleted);
    // As in DeselectVertexMarks, the last vertex is left out: 4 vertices get the mark on 0, 1 and
    // 2.
    for (size_t v = 0; v + 1 < p.vertices.size(); ++v) p.vertices[v].flags |= pjxfile_VertexMark2;
    m_edgeIndex->DeletePolyline(l, k);
  }
  m_selection.clearplines(pjxfile_AllLayers);
  m_modified = 1;
}

void CPJXFile::HideSelectedLayers() {
  Guard guard(m_lock);
  auto hide = [&](uint16_t l) {
    if (LayerExists(l)) LayerAt(l).state &= static_cast<uint16_t>(~pjxfile_LayerVisible);
  };
  // The layers are read from the lists, so this has to come before ClearSelection empties them.
  // Only points and polylines count; a layer where just labels or vertices are selected stays
  // visible. A layer met many times is no problem, as clearing its bit again changes nothing.
  for (uint16_t l : m_selection.m_pointLayers) hide(l);
  for (uint16_t l : m_selection.m_plineLayers) hide(l);
  // ClearSelection takes m_lock while it is already held here, so the lock must allow the same
  // thread to enter again.
  ClearSelection(pjxfile_AllLayers, pjxfile_CurrentSelection);
  // The sorted point list is rebuilt after the layers' states have changed, so that the rebuild
  // sees the new visibility.
  RebuildSortedPointList(1);
  m_modified = 1;
}

void CPJXFile::HideDeselectedLayers() {
  Guard guard(m_lock);
  // Everything is hidden first and the selected layers are shown again afterwards. With no points
  // or polylines selected, this leaves every layer hidden. The selection itself is kept.
  for (auto &layer : m_layers) layer->state &= static_cast<uint16_t>(~pjxfile_LayerVisible);
  auto show = [&](uint16_t l) {
    if (LayerExists(l)) LayerAt(l).state |= pjxfile_LayerVisible;
  };
  for (uint16_t l : m_selection.m_pointLayers) show(l);
  for (uint16_t l : m_selection.m_plineLayers) show(l);
  RebuildSortedPointList(1);
  m_modified = 1;
}

void CPJXFile::DeleteSelectedControlPoints() {
  Guard guard(m_lock);
  CWordArray &list = m_selection.m_controlPoints;
  while (!list.IsEmpty()) {
    // Taking the largest index first keeps the rest valid: {2, 5, 3} is deleted as 5, 3, 2.
    // Starting with 2 would leave 5 naming the point that used to be 6.
    const auto largest = std::max_element(list.begin(), list.end());
    const int index = *largest;
    // The entry leaves the list before the deletion and whatever its result, so the loop ends even
    // if DeleteNthPoint reports an error.
    list.RemoveAt(largest - list.begin());
    // The points above it moved down with it; the list's other entries stand below it.
    geotrans_Error error{};
    m_transformation.DeleteNthPoint(index, &error);
  }
  m_modified = 1;
}

int CPJXFile::CopySelectedControlPoints(CPJXFile &source, CProgressCtrl *) {
  Guard guard(m_lock);
  // A copy of the list and, below, of each point keeps the loop independent of changes made by
  // AddPoint, which matters when source is this same project.
  const CWordArray list = source.m_selection.m_controlPoints;
  for (uint16_t index : list) {
    const geotrans_CalibrationPoint *point = source.m_transformation.NthPoint(index);
    if (!point) continue;
    const geotrans_CalibrationPoint copy = *point;
    geotrans_Error error{};
    m_transformation.AddPoint(&copy, &error);
  }
  m_modified = 1;
  return 1;
}

void CPJXFile::SelectAllVisiblePoints(CProgressCtrl *) {
  // This clears every kind of item on all layers, not just points. The loop can therefore add each
  // point without testing for an existing mark.
  ClearSelection(pjxfile_AllLayers, pjxfile_CurrentSelection);
  for (uint16_t l = 0; l < NumberOfLayers(); ++l) {
    if (!(LayerAt(l).state & pjxfile_LayerVisible)) continue;
    auto &points = LayerAt(l).points;
    for (size_t i = 0; i < points.size(); ++i) {
      if (points[i].flags & pjxfile_PtDeleted) continue;
      points[i].flags |= pjxfile_PtSelected;
      m_selection.AddPoint(l, static_cast<uint32_t>(i));
    }
  }
}

void CPJXFile::SelectAllVisiblePLines(CProgressCtrl *) {
  // Points, labels and calibration points are deselected too, so afterwards only polylines are
  // selected.
  ClearSelection(pjxfile_AllLayers, pjxfile_CurrentSelection);
  for (uint16_t l = 0; l < NumberOfLayers(); ++l) {
    if (!(LayerAt(l).state & pjxfile_LayerVisible)) continue;
    std::vector<pjxfile_PLine> &plines = LayerAt(l).plines;
    for (size_t i = 0; i < plines.size(); ++i) {
      if (plines[i].flags & (pjxfile_PLineDeleted | pjxfile_PLineSelected)) continue;
      plines[i].flags |= pjxfile_PLineSelected;
      m_selection.AddPLine(l, static_cast<uint16_t>(i));
    }
  }
}

void CPJXFile::SelectAllVisible(CProgressCtrl *progress) {
  // This call comes first because it clears the whole selection. For the same reason the polylines
  // are handled by a loop here: calling SelectAllVisiblePLines would drop the points just
  // selected.
  SelectAllVisiblePoints(progress);
  for (uint16_t l = 0; l < NumberOfLayers(); ++l) {
    if (!(LayerAt(l).state & pjxfile_LayerVisible)) continue;
    std::vector<pjxfile_PLine> &plines = LayerAt(l).plines;
    for (size_t i = 0; i < plines.size(); ++i) {
      if (plines[i].flags & (pjxfile_PLineDeleted | pjxfile_PLineSelected)) continue;
      plines[i].flags |= pjxfile_PLineSelected;
      m_selection.AddPLine(l, static_cast<uint16_t>(i));
    }
    std::vector<pjxfile_Label> &labels = LayerAt(l).labels;
    for (size_t i = 0; i < labels.size(); ++i) {
      if (labels[i].flags & (pjxfile_LabelDeleted | pjxfile_LabelSelected)) continue;
      labels[i].flags |= pjxfile_LabelSelected;
      m_selection.AddLabel(l, static_cast<uint16_t>(i));
    }
  }
  for (int i = 0; i < m_transformation.NumberOfPoints(); ++i) {
    const geotrans_CalibrationPoint *point = m_transformation.NthPoint(i);
    // Calibration points have no layer to test; those lacking a local northing or easting are left
    // out instead.
    if (geo_is_null(point->local.northing) || geo_is_null(point->local.easting)) continue;
    SelectControlPoint(i);
  }
}
