// The point index list: an ordered list of (layer, point index) pairs that a point owner (the
// project, the point file) keeps over its points. The list holds no point data: it reads each
// point's name, description, layer name, type, creation time, position and extended codes
// from its owner through callbacks, and tells the owner at once whenever a pair's position in
// the list changes, so that the positions the owner keeps always equal the list's.
//
// Pairs stay in the order in which they were added: the sort methods are named and kept, but
// nothing sorts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/GeoTypes.h"
#include "platform/LargeBlocks.h"
#include "platform/Parallel.h"
#include "platform/WinTypes.h"

class CProgressCtrl;

enum ptlist_SortMethod : int32_t {
  ptlist_SortNone = 0,
  ptlist_SortName = 1,
  ptlist_SortDescription = 2,
  ptlist_SortLayer = 3,
  ptlist_SortAddition = 4, // the order in which the points were added
};

// A list position that means "not in the list".
inline constexpr int32_t ptlist_NoPosition = 0x7FFFFFFF;

// The callbacks, each given the point's layer, its index within the layer and the owner's
// user pointer.
using ptlist_TextCallback = const WCHAR *(*)(uint16_t layer, uint32_t point, void *user);
using ptlist_TypeCallback = uint32_t (*)(uint16_t layer, uint32_t point, void *user);
using ptlist_TimeCallback = FILETIME (*)(uint16_t layer, uint32_t point, void *user);
using ptlist_PositionCallback = const geo_nee *(*)(uint16_t layer, uint32_t point, void *user);
// Tells the owner the pair's position in the list, or ptlist_NoPosition when it left the list.
using ptlist_SetPositionCallback = void (*)(uint16_t layer, uint32_t point, int32_t position, void *user);
using ptlist_ExtCodeCallback = const WCHAR *(*)(uint16_t layer, uint32_t point, uint16_t code, void *user);

class CPointList {
public:
  // Any callback may be null; a reader whose callback is null answers an empty text, type 0,
  // time 0 or an unset position.
  CPointList(ptlist_TextCallback name, ptlist_TextCallback description, ptlist_TextCallback layerName,
             ptlist_TypeCallback type, ptlist_TimeCallback time, ptlist_PositionCallback position,
             ptlist_SetPositionCallback setListPosition, ptlist_ExtCodeCallback extendedCode, void *user,
             ptlist_SortMethod method);
  // Copies the callbacks, the user pointer, the sort method and the pairs.
  CPointList(const CPointList &other) = default;
  CPointList &operator=(const CPointList &other) = default;
  virtual ~CPointList() = default;

  // Appends the pair, tells the owner its position and returns it. Room grows by 1000 pairs
  // whenever the count reaches a multiple of 1000.
  int AddPoint(uint16_t layer, uint32_t point);
  // Removes the pair at the position: the owner is told ptlist_NoPosition for it, then the new
  // position of every later pair, in order. Nothing for a position outside the list.
  void Remove(int position);
  // Empties the list without telling the owner (who rebuilds the list right after).
  void RemoveAll();
  // Refills the list as RemoveAll and AddPoint for each point in turn would: the points of layers
  // 0 .. layers - 1 (count(layer) each) that listed(layer, point) accepts, layer by layer in index
  // order. The owner is told each point's position through position(layer, point, value),
  // ptlist_NoPosition for the points not listed, instead of the callback; the points are taken a
  // chunk at a time side by side (the calls for different points may come at once).
  template <class Count, class Listed, class Position>
  void Rebuild(uint16_t layers, Count count, Listed listed, Position position);
  // The pairs' arrays: large blocks (platform/LargeBlocks.h), as a list of a million points
  // is made at once.
  using ListLayers = platform::LargeVector<uint16_t>;
  using ListPoints = platform::LargeVector<uint32_t>;
  // Replaces the pairs by these (the same number of each), in this order, without telling the
  // owner: for an owner that lists its points itself, as Rebuild would, and has set its own list
  // positions to match.
  void Assign(ListLayers layers, ListPoints points) {
    m_layers = std::move(layers);
    m_points = std::move(points);
  }
  // Does nothing: the list keeps the order of addition.
  void Sort(ptlist_SortMethod method, CProgressCtrl *progress);

  int GetSize() const { return static_cast<int>(m_layers.size()); }
  // Room for pairs before the arrays grow.
  size_t Capacity() const { return m_layers.capacity(); }
  ptlist_SortMethod SortMethod() const { return m_method; }

  // Readers at a position of the list (0 <= i < GetSize(); not checked).
  uint16_t CallerLayer(int i) const { return m_layers[static_cast<size_t>(i)]; }
  uint32_t CallerPointIndex(int i) const { return m_points[static_cast<size_t>(i)]; }
  const WCHAR *Name(int i) const;
  const WCHAR *Desc(int i) const;
  const WCHAR *Layer(int i) const;
  uint32_t Type(int i) const;
  FILETIME Time(int i) const;
  const geo_nee &NEZ(int i) const;
  double Northing(int i) const { return NEZ(i).northing; }
  double Easting(int i) const { return NEZ(i).easting; }
  double Elevation(int i) const { return NEZ(i).elevation; }
  // The point's extended code; the empty text when the owner gave no extended-code callback.
  const WCHAR *ExtCode(int i, uint16_t code) const;

private:
  // Where a new pair goes: always the end (nothing sorts).
  int FindInsertionIndex(uint16_t layer, uint32_t point) const;
  void Tell(size_t i, int32_t position) const;

  ptlist_TextCallback m_name;
  ptlist_TextCallback m_description;
  ptlist_TextCallback m_layerName;
  ptlist_TypeCallback m_type;
  ptlist_TimeCallback m_time;
  ptlist_PositionCallback m_position;
  ptlist_SetPositionCallback m_setListPosition;
  ptlist_ExtCodeCallback m_extendedCode;
  void *m_user;
  ptlist_SortMethod m_method;
  ListPoints m_points;
  ListLayers m_layers;
};

template <class Count, class Listed, class Position>
void CPointList::Rebuild(uint16_t layers, Count count, Listed listed, Position position) {
  // The runs of a layer's points that are counted and listed side by side.
  constexpr uint32_t kRun = 65536;
  struct Run {
    uint16_t layer;
    uint32_t begin, end;
    size_t listed; // counted, then the list position of the run's first listed point
  };
  std::vector<Run> runs;
  for (uint16_t l = 0; l < layers; ++l)
    for (uint32_t begin = 0, n = count(l); begin < n; begin += std::min(kRun, n - begin))
      runs.push_back(Run{l, begin, begin + std::min(kRun, n - begin), 0});
  platform::ParallelChunks(runs.size(), 1, [&](size_t i, size_t) {
    Run &r = runs[i];
    for (uint32_t p = r.begin; p < r.end; ++p) r.listed += listed(r.layer, p) ? 1 : 0;
  });
  size_t total = 0;
  for (Run &r : runs) total += std::exchange(r.listed, total);
  ListLayers().swap(m_layers);
  ListPoints().swap(m_points);
  m_layers.resize(total);
  m_points.resize(total);
  platform::ParallelChunks(runs.size(), 1, [&](size_t i, size_t) {
    const Run &r = runs[i];
    size_t at = r.listed;
    for (uint32_t p = r.begin; p < r.end; ++p) {
      if (!listed(r.layer, p)) {
        position(r.layer, p, ptlist_NoPosition);
        continue;
      }
      m_layers[at] = r.layer;
      m_points[at] = p;
      position(r.layer, p, static_cast<int32_t>(at++));
    }
  });
}
