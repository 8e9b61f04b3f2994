// The project's selection: the current selection and the three stored sets, as membership
// lists (CPJXSelectionSet) and as marks in the records' flag words.
#include "project/CPJXFile.h"

void CPJXFile::SelectPoint(uint16_t layer, uint32_t point, pjxfile_eSelectionSet set) {
  CPJXSelectionSet *members = SelectionSet(set);
  if (!members || !LayerExists(layer) || point >= LayerAt(layer).points.size()) return;
  uint32_t &flags = LayerAt(layer).points[point].flags;
  const uint32_t mark = PointMark(set);
  if (flags & mark) return;
  flags |= mark;
  members->AddPoint(layer, point);
}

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
  auto onLayer = [&](uint16_t l) { return (layer == pjxfile_AllLayers || l == layer) && LayerExists(l); };
  for (INT_PTR i = 0; i < members->m_pointLayers.GetSize(); ++i) {
    const uint16_t l = members->m_pointLayers[i];
    const uint32_t p = members->m_pointIndices[i];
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
  if (layer == pjxfile_AllLayers)
    members->clear();
  else
    members->clear(layer);
}
