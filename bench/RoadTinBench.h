// The corridor's roads as the conversion builds them, and the TIN made from them.
//
// A road of `sections` cross sections a side 3.048 m apart, due north on a profile that rises
// and falls gently, each section a step at the centre line, then a distance to each point,
// named by its code: a lane (ETW), a shoulder (Hinge) and a slope to the daylight point, in
// three kinds:
//   - Planar: every section alike, so that each strip between two sections is a plane;
//   - Paired: the lane's width and the daylight's height vary from section to section, the
//     points pair section for section (the strips are warped);
//   - Changing: as Paired, with a ditch (two points more between the hinge and the daylight) in
//     every other section, which the sections between do not have: the ditch grows and goes;
//   - SteepEnds: beyond the lane one cell, 0.3 m wide and 1 m down at every other section and
//     12 m wide and 1.5 m up between (a steep narrow end, where the TIN's judging adds points);
//   - Disagreeing: another road (DisagreeingCurve), sections whose heights disagree along a
//     tight curve;
//   - DisagreeingThroughout: the same road, its sections disagreeing along the lines too (where
//     the judging buys its tolerance).
// The alignment (Plan) is one line, the same line cut in two, or a road of many elements as
// users' roads run: a line of 39.6 m, a clothoid of 30.5 m into an arc of R 500 m and 39.6 m and
// a clothoid out of it, the curves turning right and left in turn (85 elements over the 3 km of
// 1,000 sections, 17 over the 607 m of 200). The curves are wide enough that a section every
// 3.048 m holds them to 1 cm (half the chord of 1 cm is 3.16 m), and the elements are whole
// numbers of sections long: the TIN has the one-line road's sections and one more just after
// each element's end (7 % more points where the sections pair, 1 % where they change, 0.1 % with
// steep narrow cells).
//
// TinTable times CGeoRoadIterator::GenerateTin (1 cm) on each kind, and
// GenerateTinFixedInterval (1 m) on the first two, against AddPoints + Triangulate(0x42) of the
// TIN's own points (bench/BenchRatios.h: alternate runs, memory returned before each), and
// prints the TIN's points with the time and points a kilometre; ElementsTable times the TIN of
// the road on two lines and on many elements against the same road on one line. The file uses
// only what the library has long had, so that the same tables can be built against an older
// commit's library to set its figures beside.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchRatios.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoLine.h"
#include "geometry/CGeoPoint.h"
#include "geometry/CGeoSpiral.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"
#include "surfaces/CGeoTIN.h"

namespace corridorroad {

constexpr double kSpacing = 3.048; // 10 ft

inline double Profile(double station) { return 100 + 5 * std::sin(station / 500); }

struct SectionPoint {
  double offset, height; // height above the profile
  const char *code;
};

enum class Kind { Planar, Paired, Changing, SteepEnds, Disagreeing, DisagreeingThroughout };

inline const char *KindName(Kind kind) {
  return kind == Kind::Planar      ? "sections alike"
         : kind == Kind::Paired    ? "sections pair"
         : kind == Kind::Changing  ? "sections change"
         : kind == Kind::SteepEnds ? "steep narrow cells"
         : kind == Kind::Disagreeing ? "sections disagree on a tight curve"
                                     : "sections disagree on a curve and lines";
}

enum class Plan { OneLine, TwoLines, ManyElements };

inline const char *PlanName(Plan plan) {
  return plan == Plan::OneLine ? "one line" : plan == Plan::TwoLines ? "two collinear lines" : "many elements";
}

// The road's alignment of `length` metres from (N 1000, E 2000), heading north.
inline void LayAlignment(CGeoRoad &road, double length, Plan plan) {
  const CGeoPoint start(1000, 2000, 0);
  if (plan != Plan::ManyElements) {
    const double first = plan == Plan::TwoLines ? length / 2 : length;
    CGeoLine line(start, 0.0, first, 0.0);
    road.AddHorizontal(georoad_Line, &line);
    if (first < length) {
      line.Set(road.EndPtHorizontal(), 0.0, length - first, 0.0);
      road.AddHorizontal(georoad_Line, &line);
    }
    return;
  }
  constexpr double kLine = 13 * kSpacing, kSpiral = 10 * kSpacing, kArc = 13 * kSpacing, kRadius = 500;
  const auto end = [&] { return road.NumberHorizontalElements() ? road.EndAzimuthHorizontal() : 0.0; };
  const auto at = [&] { return road.NumberHorizontalElements() ? road.EndPtHorizontal() : start; };
  geodef_Direction turn = geodef_Right;
  double laid = 0;
  while (length - laid > kLine + 2 * kSpiral + kArc) {
    CGeoLine line(at(), end(), kLine, 0.0);
    road.AddHorizontal(georoad_Line, &line);
    CGeoEntrySpiral in(at(), end(), turn, kRadius, kSpiral, geo_straight_radius);
    road.AddHorizontal(georoad_EntrySpiral, &in);
    CGeoArc arc(at(), end(), kRadius, kArc, turn, 0.0);
    road.AddHorizontal(georoad_Arc, &arc);
    CGeoExitSpiral out(at(), end(), turn, kRadius, kSpiral, geo_straight_radius);
    road.AddHorizontal(georoad_ExitSpiral, &out);
    laid += kLine + 2 * kSpiral + kArc;
    turn = turn == geodef_Right ? geodef_Left : geodef_Right;
  }
  CGeoLine line(at(), end(), length - laid, 0.0);
  road.AddHorizontal(georoad_Line, &line);
}

// Sections whose heights disagree along a tight curve, as a bridge's road gives them: a line of
// 5 m, an arc of R 15 m and 12 m turning left and a line of 5 m, with a section every 1.5 m
// given twice, the second 2.5 cm after the first (five tolerances of a 5 mm TIN at the centre
// line; inside the curve the two draw together, 2 cm apart 3 m in and 0.7 cm 11 m in), whose
// heights disagree by up to 30 cm on the inside of the curve beyond 4 m (on the lines, the
// lane, the right side and the inside up to 4 m they agree). Where the two sections lie closer
// than four tolerances the road's change between them cannot be followed: the TIN draws it as
// a strip, and its judging has nothing to buy. With `throughout` they disagree on the lines as
// well, where the two sections lie five tolerances apart and the judging follows the change.
inline void DisagreeingCurve(CGeoRoad &road, bool throughout = false) {
  const CGeoPoint start(1000, 2000, 0);
  CGeoLine line(start, 0.0, 5, 0.0);
  road.AddHorizontal(georoad_Line, &line);
  CGeoArc arc(road.EndPtHorizontal(), road.EndAzimuthHorizontal(), 15, 12, geodef_Left, 0.0);
  road.AddHorizontal(georoad_Arc, &arc);
  line.Set(road.EndPtHorizontal(), road.EndAzimuthHorizontal(), 5, 0.0);
  road.AddHorizontal(georoad_Line, &line);
  const double length = 22;
  road.AddVertical(georoad_VertPoint, 0, 100, 0, nullptr);
  road.AddVertical(georoad_VertPoint, length, 100.3, 0, nullptr);
  std::vector<CGeoTemplateApplication> applications;
  int k = 0;
  for (double s = 0; s <= length + 1e-9; s += 1.5, ++k)
    for (int twin = 0; twin < 2; ++twin) {
      const double station = std::min(s + twin * 0.025, length);
      for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
        CGeoTemplate t;
        char name[32];
        std::snprintf(name, sizeof name, "%s%d", side == geodef_LeftSide ? "L" : "R", 2 * k + twin);
        t.SetName(CString::FromUtf8(name));
        rwxdef_TemplateElement e;
        e.type = geotemp_HorzVert;
        double h = 0, v = 0;
        const std::vector<double> offsets =
            side == geodef_LeftSide ? std::vector<double>{3.5, 5.0, 6.5, 8.0, 9.5, 11.0} : std::vector<double>{3.5, 5.0};
        for (const double o : offsets) {
          double z = -0.02 * o;
          if (side == geodef_LeftSide && o > 4 && (throughout || (s > 5 && s < 17)))
            z += (twin ? 0.25 : -0.05) * ((k + static_cast<int>(o)) % 3 - 1);
          e.value1 = o - h;
          e.value2 = z - v;
          e.SetName(CString::FromUtf8(std::to_string(static_cast<int>(o * 10))).view());
          t.AddElement(e);
          h = o;
          v = z;
        }
        road.AddTemplate(&t);
        applications.emplace_back(station, side, t.Name().GetString(), -1, 0.0001);
      }
    }
  road.AddTemplateApplications(applications);
}

inline void Build(CGeoRoad &road, int sections, Kind kind, Plan plan = Plan::OneLine) {
  if (kind == Kind::Disagreeing || kind == Kind::DisagreeingThroughout) {
    DisagreeingCurve(road, kind == Kind::DisagreeingThroughout);
    return;
  }
  const double length = kSpacing * (sections - 1);
  LayAlignment(road, length, plan);
  road.AddVertical(georoad_VertPoint, 0, Profile(0), 0, nullptr);
  road.AddVertical(georoad_VertPoint, length, Profile(length), 0, nullptr);
  std::vector<CGeoTemplateApplication> applications;
  for (int k = 0; k < sections; ++k) {
    std::vector<SectionPoint> points;
    if (kind == Kind::SteepEnds) {
      // Beyond a lane of 3.5 m, an outer cell 0.3 m wide and 1 m down at even sections, 12 m
      // wide and 1.5 m up at odd ones: a steep narrow end (73 degrees) at every other section.
      const bool even = k % 2 == 0;
      const double w = even ? 0.3 : 12.0, v = even ? -1.0 : 1.5;
      points = {{3.5, -0.07, "Lane"}, {3.5 + w, -0.07 + v, "Outer"}};
    } else {
      const bool varies = kind != Kind::Planar;
      const double w = varies ? 3.5 + 0.5 * std::sin(k / 7.0) : 3.5,
                   d = varies ? -0.2 + 0.3 * std::sin(k / 5.0) : -0.2;
      points = {{w, -0.02 * w, "ETW"}, {w + 1.5, -0.1, "Hinge"}};
      if (kind == Kind::Changing && k % 2 == 0) {
        points.push_back({w + 2.5, -0.9, "Ditch"});
        points.push_back({w + 3, -0.9, "DitchOut"});
      }
      points.push_back({w + 5, d, "Daylight"});
    }
    for (const geodef_RoadSide side : {geodef_LeftSide, geodef_RightSide}) {
      CGeoTemplate t;
      char name[32];
      std::snprintf(name, sizeof name, "%s%.3f", side == geodef_LeftSide ? "L" : "R", k * kSpacing);
      t.SetName(CString::FromUtf8(name));
      rwxdef_TemplateElement e;
      e.type = geotemp_Step;
      e.SetName(u"CL");
      t.AddElement(e);
      double h = 0, v = 0;
      for (const SectionPoint &p : points) {
        e.type = geotemp_HorzVert;
        e.value1 = p.offset - h;
        e.value2 = p.height - v;
        e.SetName(CString::FromUtf8(p.code).view());
        t.AddElement(e);
        h = p.offset;
        v = p.height;
      }
      road.AddTemplate(&t);
      applications.emplace_back(k * kSpacing, side, t.Name().GetString(), -1, 0.0001);
    }
  }
  road.AddTemplateApplications(applications);
}

// The TIN of a road by one of the two builders.
struct TinRun {
  bool fixed;   // GenerateTinFixedInterval at `value` metres, else GenerateTin at `value`
  double value;
  void Make(CGeoRoad &road, CGeoTIN &tin) const {
    CGeoRoadIterator it(&road);
    if (fixed) it.GenerateTinFixedInterval(&tin, value, nullptr, nullptr);
    else it.GenerateTin(&tin, geo_null, geo_null, value, nullptr, nullptr);
  }
};

inline void TinTable(int sections) {
  const double km = kSpacing * (sections - 1) / 1000;
  bench::RatioTable table("The TIN from a road (" + std::to_string(sections) +
                          " sections a side) / AddPoints + Triangulate(0x42) of its points:");
  struct Row {
    Kind kind;
    TinRun run;
  };
  const Row rows[] = {{Kind::Planar, {false, 0.01}},
                      {Kind::Paired, {false, 0.01}},
                      {Kind::Changing, {false, 0.01}},
                      {Kind::SteepEnds, {false, 0.01}},
                      {Kind::Planar, {true, 1.0}},
                      {Kind::Paired, {true, 1.0}},
                      {Kind::Disagreeing, {false, 0.005}},
                      {Kind::DisagreeingThroughout, {false, 0.005}}};
  std::vector<std::string> notes;
  bench::ForEachThreadCount([&](int column) {
    for (const Row &r : rows) {
      CGeoRoad road;
      Build(road, sections, r.kind);
      std::vector<geo_nee> points;
      {
        CGeoTIN once;
        r.run.Make(road, once);
        for (uint32_t p = 0; p < once.NumberOfPoints(); ++p) {
          const geotin_Point *q = once.NthPoint(p);
          points.push_back(geo_nee{q->northing, q->easting, q->elevation});
        }
      }
      const std::string name = std::string(KindName(r.kind)) + (r.run.fixed           ? ", fixed interval 1 m"
                                                                : r.run.value < 0.01 ? ", 5 mm"
                                                                                     : ", 1 cm");
      const bool curve = r.kind == Kind::Disagreeing || r.kind == Kind::DisagreeingThroughout;
      const double rowKm = curve ? 0.022 : km;
      const bench::PairTimes times = bench::Alternate(
          {.runs = r.kind == Kind::SteepEnds ? 3 : r.kind == Kind::Changing ? 5 : 9,
           .calls = curve ? 10 : 1},
          [&] {
            CGeoTIN tin;
            r.run.Make(road, tin);
            benchmark::DoNotOptimize(tin.NumberOfTriangles());
          },
          [&] {
            CGeoTIN tin;
            geotin_Error error = geotin_ErrorNone;
            tin.AddPoints(static_cast<uint32_t>(points.size()), points.data(), &error, geotin_PointInUse);
            tin.Triangulate(0x42, 0, 0, &error);
            benchmark::DoNotOptimize(tin.NumberOfTriangles());
          },
          bench::ReturnMemory);
      table.Add(name, column, times);
      if (column == 0) {
        char text[200];
        std::snprintf(text, sizeof text, "  %-46s %9zu points, %8.0f a km, %s a km (1 thread)", name.c_str(),
                      points.size(), static_cast<double>(points.size()) / rowKm,
                      bench::FormatSeconds(times.lib / rowKm).c_str());
        notes.push_back(text);
      }
    }
  });
  table.Print();
  for (const std::string &n : notes) std::printf("%s\n", n.c_str());
}

// The TIN (1 cm) of the road on two lines and on many elements against the same road on one line,
// where the sections pair and where they change (`sections` a side), and with steep narrow cells
// (200 a side, 63,288 points on one line), where the judging asks the road most: what the road's
// elements cost beyond its points.
inline void ElementsTable(int sections) {
  bench::RatioTable table("The TIN from a road (1 cm) on more elements / the same road on one line:");
  struct Row {
    Kind kind;
    int sections, runs;
  };
  const Row rows[] = {{Kind::Paired, sections, 9}, {Kind::Changing, sections, 5}, {Kind::SteepEnds, 200, 5}};
  std::vector<std::string> notes;
  bench::ForEachThreadCount([&](int column) {
    for (const Row &r : rows) {
      CGeoRoad line;
      Build(line, r.sections, r.kind);
      for (const Plan plan : {Plan::TwoLines, Plan::ManyElements}) {
        CGeoRoad road;
        Build(road, r.sections, r.kind, plan);
        const TinRun run{false, 0.01};
        const bench::PairTimes times = bench::Alternate(
            {.runs = r.runs, .calls = 1},
            [&] {
              CGeoTIN tin;
              run.Make(road, tin);
              benchmark::DoNotOptimize(tin.NumberOfTriangles());
            },
            [&] {
              CGeoTIN tin;
              run.Make(line, tin);
              benchmark::DoNotOptimize(tin.NumberOfTriangles());
            },
            bench::ReturnMemory);
        const std::string name = std::string(KindName(r.kind)) + " (" + std::to_string(r.sections) + "), " +
                                 PlanName(plan) + " (" + std::to_string(road.NumberHorizontalElements()) + ")";
        table.Add(name, column, times);
        if (column == 0) {
          CGeoTIN a, b;
          run.Make(road, a);
          run.Make(line, b);
          char text[200];
          std::snprintf(text, sizeof text, "  %-48s %9u points, one line %9u", name.c_str(), a.NumberOfPoints(),
                        b.NumberOfPoints());
          notes.push_back(text);
        }
      }
    }
  });
  table.Print();
  for (const std::string &n : notes) std::printf("%s\n", n.c_str());
}

} // namespace corridorroad
