// What a host needs to draw a road in plan, computed once at a chord tolerance: the centreline,
// the lines that join each template feature from station to station, short section lines at
// the regular stations, the station ticks and the key points of the horizontal and vertical
// alignment, with two segment indexes so that the host draws only what lies in its view. The
// cache draws nothing itself: the host reads the members.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/GeoConstants.h"
#include "roads/CGeoClipPt.h"
#include "roads/CGeoRoad2DLine.h"
#include "roads/CRoadQTree.h"

class CGeoRoad;

// The kind of a station point: the start and end of the horizontal alignment, the junction
// between two elements (named by the element before and after), the points of the vertical
// profile, and the regular station ticks.
enum georoad_2DStationType : int32_t {
  georoad_2DStart = 0,
  georoad_2DLineArc = 1,
  georoad_2DArcLine = 2,
  georoad_2DLineSpiral = 3,
  georoad_2DLineLine = 4,
  georoad_2DSpiralLine = 5,
  georoad_2DSpiralSpiral = 6,
  georoad_2DArcArc = 7,
  georoad_2DSpiralArc = 8,
  georoad_2DArcSpiral = 9,
  georoad_2DEnd = 10,
  georoad_2DVerticalPoint = 11,
  georoad_2DVerticalCurveStart = 12,
  georoad_2DVerticalCurveEnd = 13,
  georoad_2DTick = 14, // also a junction before an element of an unknown type
};

// A symbol's position, its station and kind.
class CGeoRoad2DStationPt {
public:
  CGeoRoad2DStationPt() = default;
  CGeoRoad2DStationPt(const CGeoClipPt &position, double station, georoad_2DStationType kind)
      : m_position(position), m_station(station), m_type(kind) {}

  CGeoClipPt m_position;
  double m_station = geo_null;
  georoad_2DStationType m_type = georoad_2DTick;
};

class CGeoRoad2DDrawingCache {
public:
  CGeoRoad2DDrawingCache() = default;
  // The copy's indexes are rebuilt over its own lines; its selections start out of date.
  CGeoRoad2DDrawingCache(const CGeoRoad2DDrawingCache &other);
  CGeoRoad2DDrawingCache &operator=(const CGeoRoad2DDrawingCache &other);
  virtual ~CGeoRoad2DDrawingCache();

  // For the host's progress display; the cache never calls it.
  virtual bool OnCacheLoadingProgress(double percent);

  // Recomputes everything for the road: `tolerance` (positive) is the chord tolerance and the
  // calculation tolerance; `sections` adds the station ticks and section lines, `features` the
  // feature lines. A null road changes nothing; a tolerance that is not positive leaves the
  // cache empty.
  void Set(CGeoRoad *road, double tolerance, bool sections, bool features);
  // Empties the lines and points and the indexes (the selections go out of date).
  void Reset();

  // Searches the section lines' (or the lines') index with the view and the resolution into the
  // selection, unless the selection is still valid and `force` is false (then false).
  bool UpdateSectionSelection(const yaqt::CRect &view, double resolution, bool force);
  bool UpdateFeatureSelection(const yaqt::CRect &view, double resolution, bool force);

  // The centreline ("CL###", number 0) first, then the feature lines.
  std::vector<CGeoRoad2DLine> m_lines;
  std::vector<CGeoRoad2DLine> m_sectionLines;
  std::vector<CGeoRoad2DStationPt> m_stationTicks;
  std::vector<CGeoRoad2DStationPt> m_horizontalPoints;
  std::vector<CGeoRoad2DStationPt> m_verticalPoints;
  CRoadQTree m_sectionTree;
  yaqt::CSelection<CGeoRoadEdge, 256> m_sectionSelection;
  CRoadQTree m_lineTree;
  yaqt::CSelection<CGeoRoadEdge, 256> m_lineSelection;

private:
  void BuildTrees();
};
