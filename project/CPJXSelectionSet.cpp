/*
 * Edits a selection's parallel lists so that the entries at one position keep describing one
 * member: a removal strikes the same position from every list of the kind, and an addition appends
 * to each of them. Bulk removal and renumbering go through KeepMembers, single removals through
 * RemoveFirst, which takes one match and leaves later duplicates. A renumbering table is applied
 * to indices that are still in the old numbering, so each table may be applied only once.
 */
#include "project/CPJXSelectionSet.h"

#include <utility>

namespace {

// As a layer argument this matches every member, so ClearLayer empties the lists outright instead
// of comparing layers.
constexpr uint16_t kAllLayers = 0xFFFE;

// Keeps the members at the positions for which keep(i) holds, in their order, in every list.
template <class Keep, class First, class... Lists>
void KeepMembers(Keep keep, First &first, Lists &...lists) {
  const INT_PTR n = first.GetSize(); // the lists of a kind have the same length
  // The verdicts are all taken before anything moves, because keep reads, and when renumbering
  // also writes, the lists that compact then shifts. Layers {1, 2, 1} with layer 1 cleared give
  // {false, true, false}, and one entry is left in each list.
  std::vector<bool> kept(static_cast<size_t>(n));
  for (INT_PTR i = 0; i < n; ++i) kept[static_cast<size_t>(i)] = keep(i);
  auto compact = [&](auto &list) {
    auto &v = list.vec();
    size_t out = 0;
    for (size_t i = 0; i < v.size(); ++i)
      if (kept[i]) v[out++] = v[i];
    v.resize(out);
  };
  compact(first);
  (compact(lists), ...);
}

template <class... Lists>
void ClearLayer(uint16_t layer, CWordArray &layers, Lists &...lists) {
  if (layer == kAllLayers) {
    layers.RemoveAll();
    (lists.RemoveAll(), ...);
    return;
  }
  KeepMembers([&](INT_PTR i) { return layers[i] != layer; }, layers, lists...);
}

// Removes the first position at which every list holds its value.
template <class First, class... Pairs>
bool RemoveFirst(First first, Pairs... pairs) {
  for (INT_PTR i = 0; i < first.first->GetSize(); ++i) {
    if ((*first.first)[i] == first.second && (((*pairs.first)[i] == pairs.second) && ...)) {
      first.first->RemoveAt(i);
      (pairs.first->RemoveAt(i), ...);
      return true;
    }
  }
  return false;
}

// False means that the member has to go, and leaves the index as it was. With the table {0,
// 0xFFFF, 1}, index 2 becomes 1, while 1 (marked none) and 3 (past the end) are dropped.
template <class Index, class Map>
bool Remap(Index &index, const Map &newIndex, typename Map::value_type none) {
  if (index >= newIndex.size() || newIndex[index] == none) return false;
  index = newIndex[index];
  return true;
}

} // namespace

void CPJXSelectionSet::clear() {
  // Control points carry no layer, so the clearing by layer does not reach them.
  m_controlPoints.RemoveAll();
  clear(kAllLayers);
}

void CPJXSelectionSet::clear(uint16_t layer) {
  clearpoints(layer);
  clearplines(layer);
  clearlabels(layer);
  clearvertices(layer);
}

void CPJXSelectionSet::clearpoints(uint16_t layer) { ClearLayer(layer, m_pointLayers, m_pointIndices); }
void CPJXSelectionSet::clearplines(uint16_t layer) { ClearLayer(layer, m_plineLayers, m_plineIndices); }
void CPJXSelectionSet::clearvertices(uint16_t layer) {
  ClearLayer(layer, m_vertexLayers, m_vertexPlines, m_vertexIndices);
}
void CPJXSelectionSet::clearlabels(uint16_t layer) { ClearLayer(layer, m_labelLayers, m_labelIndices); }

void CPJXSelectionSet::AddPoint(uint16_t layer, uint32_t point) {
  m_pointLayers.Add(layer);
  m_pointIndices.Add(point);
}

void CPJXSelectionSet::AddPLine(uint16_t layer, uint16_t pline) {
  m_plineLayers.Add(layer);
  m_plineIndices.Add(pline);
}

void CPJXSelectionSet::AddVertex(uint16_t layer, uint16_t pline, uint16_t vertex) {
  m_vertexLayers.Add(layer);
  m_vertexPlines.Add(pline);
  m_vertexIndices.Add(vertex);
}

void CPJXSelectionSet::AddLabel(uint16_t layer, uint16_t label) {
  m_labelLayers.Add(layer);
  m_labelIndices.Add(label);
}

bool CPJXSelectionSet::RemovePoint(uint16_t layer, uint32_t point) {
  return RemoveFirst(std::pair{&m_pointLayers, layer}, std::pair{&m_pointIndices, point});
}

bool CPJXSelectionSet::RemovePLine(uint16_t layer, uint16_t pline) {
  return RemoveFirst(std::pair{&m_plineLayers, layer}, std::pair{&m_plineIndices, pline});
}

bool CPJXSelectionSet::RemoveVertex(uint16_t layer, uint16_t pline, uint16_t vertex) {
  return RemoveFirst(std::pair{&m_vertexLayers, layer}, std::pair{&m_vertexPlines, pline},
                     std::pair{&m_vertexIndices, vertex});
}

bool CPJXSelectionSet::RemoveLabel(uint16_t layer, uint16_t label) {
  return RemoveFirst(std::pair{&m_labelLayers, layer}, std::pair{&m_labelIndices, label});
}

bool CPJXSelectionSet::RemoveControlPoint(uint16_t index) { return RemoveFirst(std::pair{&m_controlPoints, index}); }

void CPJXSelectionSet::RemoveLayer(uint16_t layer) {
  // Clearing has to come before the shift, or members moved down from the next layer would be
  // taken for those of the deleted one. Removing layer 3 from {2, 3, 4} leaves {2, 3}.
  clear(layer);
  for (CWordArray *layers : {&m_pointLayers, &m_plineLayers, &m_vertexLayers, &m_labelLayers})
    for (uint16_t &l : *layers)
      if (l > layer && l != kAllLayers) --l;
}

void CPJXSelectionSet::RenumberPoints(uint16_t layer, const std::vector<uint32_t> &newIndex) {
  KeepMembers(
      [&](INT_PTR i) {
        // Members of other layers pass untouched. For the rest Remap rewrites the index during the
        // test, so KeepMembers must ask once per position, or an index would be mapped twice.
        return m_pointLayers[i] != layer || Remap(m_pointIndices[i], newIndex, 0xFFFFFFFFu);
      },
      m_pointLayers, m_pointIndices);
}

void CPJXSelectionSet::RenumberPLines(uint16_t layer, const std::vector<uint16_t> &newIndex) {
  KeepMembers([&](INT_PTR i) { return m_plineLayers[i] != layer || Remap(m_plineIndices[i], newIndex, 0xFFFF); },
              m_plineLayers, m_plineIndices);
  // Here a vertex member changes its polyline number but not its vertex index, and it goes when
  // its polyline does.
  KeepMembers([&](INT_PTR i) { return m_vertexLayers[i] != layer || Remap(m_vertexPlines[i], newIndex, 0xFFFF); },
              m_vertexLayers, m_vertexPlines, m_vertexIndices);
}

void CPJXSelectionSet::RenumberLabels(uint16_t layer, const std::vector<uint16_t> &newIndex) {
  KeepMembers([&](INT_PTR i) { return m_labelLayers[i] != layer || Remap(m_labelIndices[i], newIndex, 0xFFFF); },
              m_labelLayers, m_labelIndices);
}

void CPJXSelectionSet::RenumberVertices(uint16_t layer, uint16_t pline, const std::vector<uint16_t> &newIndex) {
  KeepMembers(
      [&](INT_PTR i) {
        // The polyline is matched by the number the set holds now, so after RenumberPLines the
        // caller has to pass the new number.
        return m_vertexLayers[i] != layer || m_vertexPlines[i] != pline || Remap(m_vertexIndices[i], newIndex, 0xFFFF);
      },
      m_vertexLayers, m_vertexPlines, m_vertexIndices);
}
