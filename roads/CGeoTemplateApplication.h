// One template application of a road: the named cross-section template applies from a station
// onward on the left side, the right side or both. Between two applications of a side the road
// iterator interpolates the two templates.
#pragma once

#include <utility>
#include <vector>

#include "foundation/GeoConstants.h"
#include "platform/CString.h"
#include "roads/RoadSide.h"

class CGeoRoad;
class CGeoTemplate;

class CGeoTemplateApplication {
public:
  // Station unset, both sides, no name, index -1, tolerance 0.0001.
  CGeoTemplateApplication() = default;
  CGeoTemplateApplication(double station, geodef_RoadSide side, CString name, int templateIndex, double tolerance)
      : m_station(station), m_side(side), m_name(std::move(name)), m_templateIndex(templateIndex),
        m_tolerance(tolerance) {}

  // The same name (exactly), the same side, and stations closer than this application's tolerance.
  bool operator==(const CGeoTemplateApplication &other) const;
  // By station alone.
  bool operator<(const CGeoTemplateApplication &other) const { return m_station < other.m_station; }

  double Station() const { return m_station; }
  geodef_RoadSide Side() const { return m_side; }
  const CString &TemplateName() const { return m_name; }
  double CalcTolerance() const { return m_tolerance; }
  void SetCalcTolerance(double tolerance) { m_tolerance = tolerance; }
  void SetSide(geodef_RoadSide side) { m_side = side; }
  // The index cached by the last look-up; -1 while none is known.
  int CachedTemplateIndex() const { return m_templateIndex; }
  void ForgetTemplateIndex() { m_templateIndex = -1; }

  // The position of the application's template among the road's templates (the first named so,
  // ignoring case), cached in the application; -1 when the road has none of that name. A cached
  // index is used only while it still names a template of that name, else it is looked up again,
  // so that a change of the road's templates never leaves it pointing elsewhere.
  int TemplateIndex(const CGeoRoad *road);
  // The same in a vector of templates. With force, or while no index is cached, the templates
  // are searched; a failed search keeps the cached value (which is then checked as above).
  int TemplateIndex(const std::vector<CGeoTemplate> &templates, bool force);

private:
  double m_station = geo_null;
  geodef_RoadSide m_side = geodef_BothSides;
  CString m_name;
  int m_templateIndex = -1;
  double m_tolerance = 0.0001;
};
