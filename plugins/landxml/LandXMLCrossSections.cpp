// Cross sections: an Alignment's CrossSects.
//     CrossSects/CrossSect/DesignCrossSectSurf (CrossSectPnt "offset elevation")
//     CrossSects/CrossSect/CrossSectSurf (PntList2D "offset elevation ..."), proposed, or
//                                      without a state where the alignment's cross sections
//                                      hold no DesignCrossSectSurf (existing ground is passed
//                                      over)
//                                      cross-section sets "Surface(Alignment)": per station a
//                                      left and a right side, each running outward from the
//                                      centre line                                (7)
//
// Cross sections, as design packages write them:
// - A surface's points at a station go to the side its `side` attribute names ("left",
//   "right"); without one (or "both") by the sign of their offsets, a point on the centre line
//   to both sides, and a line that crosses the centre line between two points gets a point
//   there (at the line's height, without a code) on both sides. The surfaces of one name at one
//   station (a left and a right one) make one section of the set; where it has points on one
//   side only and one of them on the centre line, the other side gets that point alone.
// - Points whose offsets go back and forth (the centre, the right edge, the left edge) are no
//   line but a set of offsets, taken in order of offset: with a point of their own on the
//   centre line they get no crossing point. A point that repeats the one before it (the same
//   offset and height, without a code of its own) is left out.
// - A closed area (closedArea="true", or a last point that repeats the first) outlines a layer:
//   its top and its bottom between its outermost points on either side. Only the top is taken:
//   the higher of the two chains (the one with the larger area under it), wherever the outline
//   starts and whichever way it runs.
// - A corridor export writes each layer of a section as a closed area per side and then each
//   link again as an open surface of two points: named after the layer where the link has a
//   code (the link under a layer runs along its bottom), without a name where it has none. So,
//   per station, surface name and side: where a closed area of the name is there, the side is
//   its top and the open surfaces of the name there (the layer's edges) are passed over. A link
//   of the name from the centre line out to one side gives its point on the centre line to the
//   other side only where neither side has a closed area of the name. The
//   parts taken (the tops of several closed areas of the name, or its open surfaces) join in
//   order of offset, each keeping its own points; a part that lies over one before it in offset
//   is passed over, for one line never holds the points of two parts at one offset. Surfaces
//   without a name beside named ones are passed over; a section of surfaces without a name only
//   gives them a road as any other name. Texts name, per surface, the stations where parts were
//   joined and the parts passed over, and count the surfaces without a name passed over.
// - Points given as slope and distance (dataFormat="Slope Distance" on a CrossSectPnt or a
//   PntList2D) are not read: such a surface is left out at every station, and a text names it.
//   Points in a form not read in the surface's kind (a PntList3D or CrossSectPnt in a
//   CrossSectSurf, a PntList2D or PntList3D in a DesignCrossSectSurf) are passed over, and a
//   text names the surface and the form.
// - Heights: some packages write absolute elevations, others the height above the profile at
//   the section's station. Which one is decided per alignment, from the point of each cross
//   section nearest the centre line (height h) and the alignment's first profile there (p,
//   along the straight grades between its intersection points):
//     1. A section where the profile is more than twice a layer depth (1 m) from 0 reads as
//        relative when h is nearer 0 than the profile (|h| < |h - p|), else as absolute: a
//        relative height lies at most a layer depth below 0, an absolute one at most a layer
//        depth below the profile. The alignment takes the reading most of these sections show.
//     2. Where the profile is nearer 0 at every section (or the sections are evenly split),
//        the alignment takes the reading whose centre-line value varies less along the road:
//        a relative one stays constant, an absolute one follows the profile. Equal variation
//        reads absolute.
//     3. An alignment without a profile reads absolute.
//   A relative set is marked so (CIECrossSectionSet::IsRelativeToProfile); its points keep
//   the design's values.
// - Which surfaces are design: every DesignCrossSectSurf, every CrossSectSurf of state
//   "proposed", and a CrossSectSurf without a state only where no cross section of the
//   alignment holds a DesignCrossSectSurf. Some exporters write their design sections only as
//   CrossSectSurf (proposed or without a state); others write the existing ground and the soil
//   layers as state-less CrossSectSurf beside the DesignCrossSectSurf of the carriageway.
// - Cross sections of an alignment that hold no design surface give no template; a text of the
//   data object says how many there were. Another names, per alignment, the sets taken from
//   CrossSectSurf without a state (each becomes a road), so that a user can tell them apart, or
//   those passed over beside DesignCrossSectSurf. A surface passed over is not read: where its
//   points cannot be read, that text says why, and the alignment is converted (a CrossSectSurf
//   without a state that is design refuses its alignment for it, as any design surface does).

#include "LandXMLParse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace landxml {

namespace {

// The forms of points that a kind of cross-section surface may hold and the reader does not read
// in it: its points are read from CrossSectPnt in a DesignCrossSectSurf and from PntList2D in a
// CrossSectSurf.
struct UnreadSectionForm {
  std::string_view surface, form;
};
constexpr UnreadSectionForm kUnreadSectionForms[] = {
    {"CrossSectSurf", "CrossSectPnt"},
    {"CrossSectSurf", "PntList3D"},
    {"DesignCrossSectSurf", "PntList2D"},
    {"DesignCrossSectSurf", "PntList3D"},
};
// The number of the child element's form in the kind of surface (its index in kUnreadSectionForms
// + 1), 0 where it is none of them.
uint8_t UnreadSectionFormOf(bool design, std::string_view form) {
  const std::string_view surface = design ? "DesignCrossSectSurf" : "CrossSectSurf";
  for (size_t k = 0; k < std::size(kUnreadSectionForms); ++k)
    if (kUnreadSectionForms[k].surface == surface && kUnreadSectionForms[k].form == form)
      return static_cast<uint8_t>(k + 1);
  return 0;
}

// A depth that no layer of a design reaches below its finished grade.
constexpr double kLayerDepthMetres = 1.0;

// The profile's elevation at the station along its straight grades between the intersection
// points (held level beyond its ends), its vertical curves left out.
double GradeLineElevation(const RawProfile &profile, double station) {
  const std::vector<RawVertical> &e = profile.elements;
  if (station <= e.front().station) return e.front().elevation;
  for (size_t i = 1; i < e.size(); ++i) {
    if (station > e[i].station) continue;
    const double run = e[i].station - e[i - 1].station;
    return run > 0 ? e[i - 1].elevation + (station - e[i - 1].station) / run * (e[i].elevation - e[i - 1].elevation)
                   : e[i].elevation;
  }
  return e.back().elevation;
}

bool SamePoint(const RawCrossSectPoint &a, const RawCrossSectPoint &b) {
  return a.offset == b.offset && a.elevation == b.elevation;
}

// The top of a layer's closed outline (its points in order, the closing repeat left out), as
// exports write a corridor's layers: of the two chains of the outline between its outermost
// points on the left and on the right (at a vertical edge there, the higher of its points), the
// higher one, from the left to the right; it is the one whose area under it is the larger. The
// outline may start anywhere and run either way round. An outline of a single offset is its
// highest point.
std::vector<RawCrossSectPoint> OutlineTop(std::vector<RawCrossSectPoint> ring) {
  const size_t n = ring.size();
  if (n < 3) return ring;
  const auto outer = [&](auto beyond) {
    size_t at = 0;
    for (size_t i = 1; i < n; ++i)
      if (beyond(ring[i].offset, ring[at].offset) ||
          (ring[i].offset == ring[at].offset && ring[i].elevation > ring[at].elevation))
        at = i;
    return at;
  };
  const size_t left = outer(std::less<double>()), right = outer(std::greater<double>());
  if (ring[left].offset == ring[right].offset) return {ring[left]};
  const auto chain = [&](size_t step, double *area) {
    std::vector<RawCrossSectPoint> c{ring[left]};
    *area = 0;
    for (size_t i = left; i != right;) {
      const size_t next = (i + step) % n;
      *area += (ring[next].offset - ring[i].offset) * (ring[next].elevation + ring[i].elevation) / 2;
      c.push_back(ring[next]);
      i = next;
    }
    return c;
  };
  double forwardArea = 0, backwardArea = 0;
  std::vector<RawCrossSectPoint> forward = chain(1, &forwardArea), backward = chain(n - 1, &backwardArea);
  return forwardArea >= backwardArea ? forward : backward;
}

// The line with a point of its own where it crosses the centre line between two of its points,
// at the height of the straight line between them there (without a code).
std::vector<RawCrossSectPoint> WithCentreLineCrossings(std::vector<RawCrossSectPoint> points) {
  std::vector<RawCrossSectPoint> out;
  out.reserve(points.size() + 1);
  for (size_t i = 0; i < points.size(); ++i) {
    if (i > 0) {
      const RawCrossSectPoint &a = points[i - 1], &b = points[i];
      if ((a.offset < 0 && b.offset > 0) || (a.offset > 0 && b.offset < 0)) {
        RawCrossSectPoint centre;
        centre.elevation = a.elevation + (b.elevation - a.elevation) * (0 - a.offset) / (b.offset - a.offset);
        out.push_back(std::move(centre));
      }
    }
    out.push_back(std::move(points[i]));
  }
  return out;
}

// Whether the line crosses the centre line between two of its points.
bool CrossesCentreLine(const std::vector<RawCrossSectPoint> &points) {
  for (size_t i = 1; i < points.size(); ++i) {
    const double a = points[i - 1].offset, b = points[i].offset;
    if ((a < 0 && b > 0) || (a > 0 && b < 0)) return true;
  }
  return false;
}

// Whether the points' offsets run one way, never back, as those of a line across the road do
// (from the left to the right or from the right to the left, a vertical face included). Points
// listed otherwise (the centre, then the right edge, then the left one) are a set of offsets.
bool OffsetsRunOneWay(const std::vector<RawCrossSectPoint> &points) {
  bool rising = false, falling = false;
  for (size_t i = 1; i < points.size(); ++i) {
    rising = rising || points[i].offset > points[i - 1].offset;
    falling = falling || points[i].offset < points[i - 1].offset;
  }
  return !(rising && falling);
}

// A point that repeats the one before it (the same offset and height), as a design that lists
// each point twice has it, is one point with it: it would give the side an element of no width
// that pairs by order with another section's next point. Where one of the two has a code, the
// point keeps it; two points with codes of their own that differ stay both.
void MergeRepeatedPoints(std::vector<RawCrossSectPoint> &points) {
  size_t kept = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (kept > 0) {
      RawCrossSectPoint &before = points[kept - 1];
      const int32_t code = points[i].code;
      if (SamePoint(before, points[i]) && (code == kNoCode || before.code == kNoCode || code == before.code)) {
        if (before.code == kNoCode) before.code = code;
        continue;
      }
    }
    points[kept++] = points[i];
  }
  points.resize(kept);
}

// Whether two parts of a side lie over each other in the distances from the centre line they
// span: more than at an end of each, or, where one is at a single distance (a vertical edge),
// anywhere over the other.
bool SpansOverlap(double inner1, double outer1, double inner2, double outer2) {
  if (inner1 == outer1 || inner2 == outer2) return inner1 <= outer2 && inner2 <= outer1;
  return std::max(inner1, inner2) < std::min(outer1, outer2);
}

} // namespace

// Reads the cross sections into a->sectionsRead: every surface that may be design.
bool Parse::ReadCrossSects(RawAlignment *a) {
  return Children([&](std::string_view name) {
    if (name != "CrossSect") return Child::Skip;
    m_sectionStation.assign(AttributeView("sta", {}, &m_attributeCopy));
    std::optional<double> sta;
    if (!LengthAttr("sta", &sta)) return Child::Fail;
    if (!sta) return Step(Malformed("a cross section without its station"));
    RawSectionRead section;
    section.station = *sta;
    section.first = static_cast<uint32_t>(a->readSurfaces.size());
    bool ok = Children([&](std::string_view part) {
      const bool listed = part == "DesignCrossSectSurf";
      if (!listed && part != "CrossSectSurf") return Child::Skip;
      RawSectionSurface surface;
      if (listed) {
        a->designSurfaces = true;
      } else {
        // A surface of another state than proposed (existing ground) is not the design.
        const std::string_view state = EnumeratedView("state", &m_attributeCopy);
        if (!state.empty() && state != "proposed") return Child::Skip;
        surface.stateless = state.empty();
      }
      const std::string_view surfaceName = AttributeView("name", {}, &m_attributeCopy);
      m_sectionSurface.assign(surfaceName);
      surface.surface = SurfaceId(surfaceName);
      const std::string_view side = EnumeratedView("side", &m_attributeCopy);
      surface.side = side == "left" ? RawSide::Left : side == "right" ? RawSide::Right : RawSide::BySign;
      const std::string_view closed = EnumeratedView("closedArea", &m_attributeCopy);
      surface.closed = closed == "true" || closed == "1";
      // LandXML 2.0 lets a design surface name a shared template of the document's
      // DesignCrossSectionTemplateTable in place of points of its own.
      const bool byTemplate =
          listed && !EnumeratedView("DesignCrossSectionTemplateTableIndex", &m_attributeCopy).empty();
      surface.first = static_cast<uint32_t>(a->readPoints.size());
      m_unreadForm = 0;
      if (surface.stateless) {
        // It may be passed over beside a DesignCrossSectSurf further on: what is wrong in its
        // points is kept (ReadAlignment) and its points are left out.
        std::optional<Failure> fault;
        if (!Part([&] { return ReadPointList2D(&a->readPoints, &surface.slopeDistance); }, &fault))
          return Child::Fail;
        if (fault) {
          a->readPoints.resize(surface.first);
          // Among the texts of several surfaces, each says where it is.
          if (const std::string where = SurfaceWhere(); fault->text.find(where) == std::string::npos)
            fault->text = where + ": " + fault->text;
          if (std::none_of(a->statelessFaults.begin(), a->statelessFaults.end(),
                           [&](const auto &f) { return f.first == surface.surface; }))
            a->statelessFaults.emplace_back(surface.surface, std::move(*fault));
        }
      } else if (!(listed ? ReadCrossSectPoints(&a->readPoints, &surface.slopeDistance)
                          : ReadPointList2D(&a->readPoints, &surface.slopeDistance))) {
        return Child::Fail;
      }
      surface.unreadForm = m_unreadForm;
      surface.count = static_cast<uint32_t>(a->readPoints.size() - surface.first);
      if (byTemplate && surface.count == 0)
        return Step(Fail(eIEUnsupportedVersion, SurfaceWhere() +
                                                    " takes its points from a template of the "
                                                    "DesignCrossSectionTemplateTable, a form of LandXML 2.0 that is "
                                                    "not read: export the design as LandXML 1.2"));
      a->readSurfaces.push_back(surface);
      return Child::Done;
    });
    if (!ok) return Child::Fail;
    section.count = static_cast<uint32_t>(a->readSurfaces.size() - section.first);
    a->sectionsRead.push_back(section);
    return Child::Done;
  });
}

// Where a cross section's point is wrong, the text names the surface and the station (those of
// the surface being read).
std::string Parse::SurfaceWhere() const {
  return "cross-section surface \"" + Excerpt(m_sectionSurface) + "\" at station " + Excerpt(m_sectionStation);
}

// The number of the cross-section surface's name (m_surfaceNames), given once.
int32_t Parse::SurfaceId(std::string_view name) {
  const auto it = m_surfaceIds.find(name);
  if (it != m_surfaceIds.end()) return it->second;
  const auto id = static_cast<int32_t>(m_surfaceNames.size());
  m_surfaceNames.emplace_back(name);
  m_surfaceIds.emplace(m_surfaceNames.back(), id);
  return id;
}

// The number of a cross-section point's code (m_codes), given once; kNoCode for none.
int32_t Parse::CodeId(std::string_view code) {
  if (code.empty()) return kNoCode;
  const auto it = m_codeIds.find(code);
  if (it != m_codeIds.end()) return it->second;
  const auto id = static_cast<int32_t>(m_codes.size());
  m_codes.emplace_back(code);
  m_codeIds.emplace(m_codes.back(), id);
  return id;
}

// Takes the cross sections read into the alignment's design sections. A CrossSectSurf without
// a state is design only where no cross section of the alignment holds a DesignCrossSectSurf:
// some exporters write their design sections only so, others write the existing ground and
// the soil layers so beside their DesignCrossSectSurf. Those passed over are named for the
// alignment's texts, and so are the surfaces whose points a cross section gives as slope and
// distance: such a surface is left out at every station.
void Parse::TakeCrossSections(RawAlignment *a) {
  const auto once = [](auto &names, const auto &name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  // Counts the station for each of the names found at it.
  const auto tally = [](const auto &atStation, auto &counts) {
    for (const auto &name : atStation) {
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto &entry) { return entry.first == name; });
      if (it == counts.end()) counts.emplace_back(name, 1);
      else ++it->second;
    }
  };
  std::vector<int32_t> slopeDistance;                 // at one station
  std::vector<std::pair<int32_t, uint8_t>> unreadForms; // at one station
  for (const RawSectionRead &section : a->sectionsRead) {
    slopeDistance.clear();
    unreadForms.clear();
    for (uint32_t k = section.first; k < section.first + section.count; ++k) {
      const RawSectionSurface &s = a->readSurfaces[k];
      if (s.stateless && a->designSurfaces) once(a->statelessPassedOver, s.surface);
      else if (s.slopeDistance) once(slopeDistance, s.surface);
      else if (s.unreadForm != 0) once(unreadForms, std::pair{s.surface, s.unreadForm});
    }
    tally(slopeDistance, a->slopeDistance);
    tally(unreadForms, a->unreadForms);
  }
  const auto refused = [&](int32_t name) {
    return std::any_of(a->slopeDistance.begin(), a->slopeDistance.end(),
                       [&](const auto &entry) { return entry.first == name; });
  };
  a->crossSects.reserve(a->readSurfaces.size());
  a->sidePoints.reserve(a->readPoints.size() + a->readPoints.size() / 8);
  const auto design = [&](const RawSectionSurface &s) {
    return !(s.stateless && a->designSurfaces) && !refused(s.surface);
  };
  const auto unnamed = [&](const RawSectionSurface &s) {
    return m_surfaceNames[static_cast<size_t>(s.surface)].empty();
  };
  for (const RawSectionRead &section : a->sectionsRead) {
    // The station's surfaces, each made one line from the parts of its name. Surfaces without a
    // name (the links of a corridor that have no code) are passed over beside named ones.
    m_stationSurfaces = 0;
    m_partPoints.clear();
    const auto surfaces = std::span(a->readSurfaces.begin() + section.first, section.count);
    const bool named = std::any_of(surfaces.begin(), surfaces.end(), [&](const RawSectionSurface &s) {
      return design(s) && !unnamed(s) && s.count > 0;
    });
    int passedOver = 0;
    for (const RawSectionSurface &s : surfaces) {
      if (!design(s)) continue;
      if (named && unnamed(s)) ++passedOver;
      else TakeCrossSectSurface(*a, s);
    }
    a->unnamedPassedOver += passedOver;
    a->unnamedStations += passedOver > 0;
    const std::span<StationSurface> station(m_station.data(), m_stationSurfaces);
    for (StationSurface &x : station) {
      JoinParts(x, section.station, a);
      GiveEmptySideTheCentre(x);
    }
    NoteSectionCentre(section.station, a);
    if (station.empty()) continue;
    // The station as the templates' names give it ("%.3f"), once for all its surfaces.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, section.station, std::chars_format::fixed, 3);
    const size_t length = written.ec == std::errc() ? static_cast<size_t>(written.ptr - text)
                                                     : static_cast<size_t>(std::max(0, std::min<int>(
                                                           snprintf(text, sizeof text, "%.3f", section.station),
                                                           static_cast<int>(sizeof text) - 1)));
    const auto stationText = static_cast<uint32_t>(a->stationTexts.size());
    a->stationTexts.append(text, length);
    for (const StationSurface &x : station) {
      RawCrossSect c;
      c.station = section.station;
      c.surface = x.surface;
      c.stateless = x.stateless;
      c.stationText = stationText;
      c.stationTextLength = static_cast<uint32_t>(length);
      c.left = static_cast<uint32_t>(a->sidePoints.size());
      c.leftCount = static_cast<uint32_t>(x.left.size());
      a->sidePoints.insert(a->sidePoints.end(), x.left.begin(), x.left.end());
      c.right = static_cast<uint32_t>(a->sidePoints.size());
      c.rightCount = static_cast<uint32_t>(x.right.size());
      a->sidePoints.insert(a->sidePoints.end(), x.right.begin(), x.right.end());
      a->crossSects.push_back(c);
    }
  }
  decltype(a->sectionsRead)().swap(a->sectionsRead);
  decltype(a->readSurfaces)().swap(a->readSurfaces);
  decltype(a->readPoints)().swap(a->readPoints);
}

// Whether the current CrossSectPnt or PntList2D gives its numbers as slope and distance rather
// than as offset and elevation (its dataFormat).
bool Parse::SlopeDistanceFormat() { return EnumeratedView("dataFormat", &m_attributeCopy) == "Slope Distance"; }

// Notes a child of the cross-section surface being read that gives points in a form not read
// in its kind (the first such: m_unreadForm); it is passed over.
Parse::Child Parse::UnreadForm(bool design, std::string_view form) {
  if (m_unreadForm == 0) m_unreadForm = UnreadSectionFormOf(design, form);
  return Child::Skip;
}

// The two numbers "offset elevation" of a CrossSectPnt's text, in the job's units.
bool Parse::ReadOffsetElevation(RawCrossSectPoint *p) {
  std::vector<std::string_view> &tokens = m_tokens;
  Tokens(m_crossSectText, &tokens);
  if (tokens.size() != 2) return Malformed("wrong count of numbers in a point of " + SurfaceWhere());
  double v[2];
  for (size_t k = 0; k < 2; ++k)
    if (!ParseLandXMLNumber(tokens[k], &v[k]))
      return Malformed("wrong number in a point of " + SurfaceWhere() + ": \"" + Excerpt(tokens[k]) +
                       "\"");
  p->offset = v[0] * m_lengthFactor;
  p->elevation = v[1] * m_lengthFactor;
  return true;
}

// The CrossSectPnt "offset elevation" of a DesignCrossSectSurf, each with its code, appended
// to `points`. *slopeDistance is set where a point gives slope and distance instead.
bool Parse::ReadCrossSectPoints(platform::LargeVector<RawCrossSectPoint> *points, bool *slopeDistance) {
  return Children([&](std::string_view pnt) {
    if (pnt != "CrossSectPnt") return UnreadForm(true, pnt);
    *slopeDistance = *slopeDistance || SlopeDistanceFormat();
    RawCrossSectPoint p;
    p.code = CodeId(AttributeView("code", {}, &m_attributeCopy));
    if (!Text(&m_crossSectText) || !ReadOffsetElevation(&p)) return Child::Fail;
    points->push_back(p);
    return Child::Done;
  });
}

// The PntList2D "offset elevation offset elevation ..." of a CrossSectSurf, appended to
// `points`. *slopeDistance is set where a list gives slopes and distances instead.
bool Parse::ReadPointList2D(platform::LargeVector<RawCrossSectPoint> *points, bool *slopeDistance) {
  return Children([&](std::string_view list) {
    if (list != "PntList2D") return UnreadForm(false, list);
    *slopeDistance = *slopeDistance || SlopeDistanceFormat();
    if (!Text(&m_crossSectText)) return Child::Fail;
    std::vector<std::string_view> &tokens = m_tokens;
    Tokens(m_crossSectText, &tokens);
    if (tokens.size() % 2 != 0)
      return Step(Malformed("an odd count of numbers in the point list of " + SurfaceWhere()));
    for (size_t k = 0; k < tokens.size(); k += 2) {
      RawCrossSectPoint p;
      for (auto [token, value] : {std::pair{tokens[k], &p.offset}, std::pair{tokens[k + 1], &p.elevation}})
        if (!ParseLandXMLNumber(token, value))
          return Step(Malformed("wrong number in the point list of " + SurfaceWhere() + ": \"" +
                                Excerpt(token) + "\""));
      p.offset *= m_lengthFactor;
      p.elevation *= m_lengthFactor;
      points->push_back(p);
    }
    m_unitsUsed = true;
    return Child::Done;
  });
}

// Takes one design surface's points at a station into the station's surfaces (m_station) as a
// part on each side it reaches: of a closed area only its top, each point on its side (by the
// sign of its offset where the surface names no side: a point on the centre line goes to both).
// A line that crosses the centre line between two points gets its own point there, on both
// sides. Points that are no line (their offsets go back and forth) are taken in order of offset,
// and a point that repeats the one before it is left out. The parts of one surface name on a
// side become one line once the station is read (JoinParts).
void Parse::TakeCrossSectSurface(const RawAlignment &a, const RawSectionSurface &read) {
  std::vector<RawCrossSectPoint> &points = m_surfacePoints;
  points.assign(a.readPoints.begin() + read.first, a.readPoints.begin() + read.first + read.count);
  const bool repeats = points.size() >= 3 && SamePoint(points.front(), points.back());
  const bool closed = read.closed || repeats;
  if (closed) {
    if (repeats) points.pop_back();
    points = OutlineTop(std::move(points));
  } else if (!OffsetsRunOneWay(points)) {
    // A set of offsets, no line: taken in order of offset (so that a surface with its own
    // point on the centre line gets no crossing point, and one without gets it between its
    // innermost points on either side).
    std::stable_sort(points.begin(), points.end(),
                     [](const RawCrossSectPoint &l, const RawCrossSectPoint &r) { return l.offset < r.offset; });
  }
  MergeRepeatedPoints(points);
  if (points.empty()) return;
  const bool bySign = read.side == RawSide::BySign;
  if (bySign && CrossesCentreLine(points)) points = WithCentreLineCrossings(std::move(points));
  const auto end = m_station.begin() + static_cast<std::ptrdiff_t>(m_stationSurfaces);
  auto it = std::find_if(m_station.begin(), end, [&](const StationSurface &x) { return x.surface == read.surface; });
  if (it == end) {
    // Entries are kept with their room from one station to the next.
    if (m_stationSurfaces == m_station.size()) m_station.emplace_back();
    it = m_station.begin() + static_cast<std::ptrdiff_t>(m_stationSurfaces++);
    it->surface = read.surface;
    it->stateless = false;
    for (auto &side : it->parts) side.clear();
  }
  it->stateless = it->stateless || read.stateless;
  const bool offCentre =
      std::any_of(points.begin(), points.end(), [](const RawCrossSectPoint &p) { return p.offset != 0; });
  for (int right = 0; right < 2; ++right) {
    SidePart part;
    part.first = static_cast<uint32_t>(m_partPoints.size());
    part.closed = closed;
    for (const auto &p : points)
      if (read.side == (right ? RawSide::Right : RawSide::Left) || (bySign && (right ? p.offset >= 0 : p.offset <= 0)))
        m_partPoints.push_back(p);
    part.count = static_cast<uint32_t>(m_partPoints.size() - part.first);
    if (part.count == 0) continue;
    // Outward from the centre line.
    const auto from = m_partPoints.begin() + part.first;
    if (std::fabs(from->offset) > std::fabs(m_partPoints.back().offset)) std::reverse(from, m_partPoints.end());
    part.inner = part.outer = std::fabs(from->offset);
    for (auto p = from; p != m_partPoints.end(); ++p) {
      part.inner = std::min(part.inner, std::fabs(p->offset));
      part.outer = std::max(part.outer, std::fabs(p->offset));
    }
    part.touch = bySign && part.outer == 0 && offCentre;
    it->parts[right].push_back(part);
  }
  if (std::find(m_layerNames.begin(), m_layerNames.end(), read.surface) == m_layerNames.end())
    m_layerNames.push_back(read.surface);
}

// Makes each side of a design surface at a station one line from its parts. Where a closed area
// of the name is on the side, the line is its top, and the open parts there (the edges of its
// layer) are passed over. The parts taken join in order of offset, each keeping its own points:
// a part that lies over one taken before it in offset is passed over, for no line holds the
// points of two parts at one offset. A part that only touches the side with its point on the
// centre line gives that point where the side has none there and neither side has a closed area
// of the name: a link of the layer's code from the centre line to a closed area is one of that
// area's edges, and no part of the layer on either side (on the side of its area the layer's top
// begins where its area does, and a side without the layer takes nothing from it). What was
// joined or passed over is counted for the surface's text (NotePartsJoined).
void Parse::JoinParts(StationSurface &x, double station, RawAlignment *a) {
  auto note = std::find_if(a->partsJoined.begin(), a->partsJoined.end(),
                           [&](const RawPartsJoined &n) { return n.surface == x.surface; });
  if (note == a->partsJoined.end()) {
    note = a->partsJoined.insert(a->partsJoined.end(), RawPartsJoined{});
    note->surface = x.surface;
  }
  bool joined = false, edges = false;
  const auto hasArea = [](const std::vector<SidePart> &parts) {
    return std::any_of(parts.begin(), parts.end(), [](const SidePart &p) { return p.closed; });
  };
  const bool anyArea = hasArea(x.parts[0]) || hasArea(x.parts[1]);
  for (int right = 0; right < 2; ++right) {
    const std::vector<SidePart> &parts = x.parts[right];
    std::vector<RawCrossSectPoint> &line = right ? x.right : x.left;
    line.clear();
    const bool areas = hasArea(parts);
    // The parts taken, by the distances they span: they lie over none of each other, so only
    // the one before a part's inner distance and those from it up to its outer one may lie over
    // it.
    std::set<std::tuple<double, double, uint32_t>> kept;
    const auto overlaps = [&](const SidePart &part) {
      const auto over = [&](const auto &entry) {
        return SpansOverlap(std::get<0>(entry), std::get<1>(entry), part.inner, part.outer);
      };
      auto it = kept.lower_bound({part.inner, -INFINITY, 0});
      if (it != kept.begin() && over(*std::prev(it))) return true;
      for (; it != kept.end() && std::get<0>(*it) <= part.outer; ++it)
        if (over(*it)) return true;
      return false;
    };
    for (uint32_t k = 0; k < parts.size(); ++k) {
      const SidePart &part = parts[k];
      if (part.touch) continue;
      if (areas && !part.closed) {
        ++note->edges;
        edges = true;
        continue;
      }
      if (overlaps(part)) {
        if (note->overlapping++ == 0) {
          note->overlapStation = station;
          note->overlapRight = right == 1;
          note->overlapFrom = part.inner;
          note->overlapTo = part.outer;
        }
        continue;
      }
      kept.emplace(part.inner, part.outer, k);
    }
    joined = joined || kept.size() > 1;
    for (const auto &[inner, outer, k] : kept)
      line.insert(line.end(), m_partPoints.begin() + parts[k].first,
                  m_partPoints.begin() + parts[k].first + parts[k].count);
    const auto touch = std::find_if(parts.begin(), parts.end(), [](const SidePart &p) { return p.touch; });
    if (touch != parts.end() && !anyArea && (line.empty() || line.front().offset != 0))
      line.insert(line.begin(), m_partPoints[touch->first]);
    MergeRepeatedPoints(line);
  }
  note->joinedStations += joined;
  note->edgeStations += edges;
}

// A surface on one side only that reaches the centre line (its last point there) gives the other
// side that point alone, so that the road has the surface's height on the centre line: the
// road takes it from the right side there.
void Parse::GiveEmptySideTheCentre(StationSurface &x) {
  for (auto [from, to] : {std::pair{&x.left, &x.right}, std::pair{&x.right, &x.left}}) {
    if (!to->empty()) continue;
    const auto centre = std::find_if(from->begin(), from->end(), [](const RawCrossSectPoint &p) { return p.offset == 0; });
    if (centre != from->end()) to->push_back(*centre);
  }
}

// Notes the height of the station's design point nearest the centre line (of two as near, the
// higher), or that the cross section holds no design surface.
void Parse::NoteSectionCentre(double station, RawAlignment *a) const {
  const RawCrossSectPoint *nearest = nullptr;
  for (size_t k = 0; k < m_stationSurfaces; ++k)
    for (const auto *side : {&m_station[k].left, &m_station[k].right})
      for (const RawCrossSectPoint &p : *side)
        if (!nearest || std::fabs(p.offset) < std::fabs(nearest->offset) ||
            (std::fabs(p.offset) == std::fabs(nearest->offset) && p.elevation > nearest->elevation))
          nearest = &p;
  if (nearest) a->centres.push_back({station, nearest->elevation});
  else ++a->sectionsWithoutDesign;
}

// Whether the alignment's cross sections give their heights above its profile rather than
// absolute heights (the rule at the top of this file).
bool Parse::HeightsAboveProfile(const RawAlignment &a) const {
  if (a.centres.empty() || a.profiles.empty() || a.profiles.front().elements.empty()) return false;
  const double clear = 2 * kLayerDepthMetres / m_jobMetres;
  int relative = 0, absolute = 0;
  double hLow = INFINITY, hHigh = -INFINITY, dLow = INFINITY, dHigh = -INFINITY;
  for (const RawSectionCentre &c : a.centres) {
    const double h = c.height, p = GradeLineElevation(a.profiles.front(), c.station);
    if (std::fabs(p) > clear) ++(std::fabs(h) < std::fabs(h - p) ? relative : absolute);
    hLow = std::min(hLow, h), hHigh = std::max(hHigh, h);
    dLow = std::min(dLow, h - p), dHigh = std::max(dHigh, h - p);
  }
  if (relative != absolute) return relative > absolute;
  return hHigh - hLow < dHigh - dLow;
}

void Parse::BuildCrossSectionSets(const RawAlignment &a, std::vector<std::unique_ptr<CIEAlignmentPart>> *parts) {
  if (a.sectionsWithoutDesign > 0) {
    char text[160];
    snprintf(text, sizeof text, "%d of the %d cross sections of alignment \"", a.sectionsWithoutDesign,
             a.sectionsWithoutDesign + static_cast<int>(a.centres.size()));
    m_messages.push_back(text + a.name +
                         (a.sectionsWithoutDesign == 1 ? "\" holds no design surface and gives no template"
                                                       : "\" hold no design surface and give no template"));
  }
  const bool relative = HeightsAboveProfile(a);
  // One set per design surface, in the order the surfaces first occur.
  std::vector<int32_t> surfaces;
  for (const auto &x : a.crossSects)
    if (std::find(surfaces.begin(), surfaces.end(), x.surface) == surfaces.end()) surfaces.push_back(x.surface);
  std::vector<int32_t> stateless; // the sets of surfaces without a state
  std::vector<const RawCrossSect *> stations;
  std::vector<CIECrossSectionPoint> side;
  std::vector<int32_t> codeTexts; // the set's text of each of the design's codes, once used
  constexpr int32_t kUnused = kIENoText - 1;
  std::u16string templateName;
  for (const int32_t surface : surfaces) {
    const std::string &surfaceName = m_surfaceNames[static_cast<size_t>(surface)];
    auto set = std::make_unique<CIECrossSectionSet>();
    set->SetName(Wide(WithoutRoundBrackets(surfaceName) + "(" + a.name + ")"));
    set->SetRelativeToProfile(relative);
    stations.clear();
    size_t points = 0, units = 0;
    for (const auto &x : a.crossSects)
      if (x.surface == surface) {
        stations.push_back(&x);
        points += x.leftCount + x.rightCount;
        units += 2 * (x.stationTextLength + 1);
      }
    if (std::any_of(stations.begin(), stations.end(), [](const RawCrossSect *x) { return x->stateless; }))
      stateless.push_back(surface);
    const auto byStation = [](auto *l, auto *r) { return l->station < r->station; };
    if (!std::is_sorted(stations.begin(), stations.end(), byStation))
      std::stable_sort(stations.begin(), stations.end(), byStation);
    set->Reserve(2 * stations.size(), points, units + surfaceName.size());
    const int32_t name = set->AddText(Wide(surfaceName).view());
    codeTexts.assign(m_codes.size(), kUnused);
    const auto codeText = [&](int32_t code) {
      if (code == kNoCode) return kIENoText;
      int32_t &text = codeTexts[static_cast<size_t>(code)];
      if (text == kUnused) text = set->AddText(Wide(m_codes[static_cast<size_t>(code)]).view());
      return text;
    };
    for (const RawCrossSect *x : stations) {
      for (int right = 0; right < 2; ++right) {
        const uint32_t first = right ? x->right : x->left, count = right ? x->rightCount : x->leftCount;
        if (count == 0) continue;
        // The side's points outward from the centre line (those at one distance in their
        // order).
        side.clear();
        for (uint32_t k = first; k < first + count; ++k) {
          const RawCrossSectPoint &p = a.sidePoints[k];
          side.push_back({std::fabs(p.offset), p.elevation, codeText(p.code)});
        }
        StableSortByOffset(side);
        // "L" or "R" and the station to three decimals (of at most 47 characters).
        templateName.assign(1, right ? u'R' : u'L');
        const std::string_view station(a.stationTexts.data() + x->stationText, x->stationTextLength);
        templateName.append(station.begin(), station.end());
        if (templateName.size() > 47) templateName.resize(47);
        set->AddCrossSection(x->station, right == 1, name, set->AddText(templateName), side);
      }
    }
    parts->push_back(std::move(set));
  }
  NoteStatelessSets(a, stateless);
  NoteSlopeDistanceSurfaces(a);
  NoteUnreadForms(a);
  NotePartsJoined(a);
}

// Sorts a side's points by their offsets, keeping the order of points at one offset.
void Parse::StableSortByOffset(std::vector<CIECrossSectionPoint> &points) {
  const auto nearer = [](const CIECrossSectionPoint &l, const CIECrossSectionPoint &r) { return l.offset < r.offset; };
  if (points.size() > 32) {
    std::stable_sort(points.begin(), points.end(), nearer);
    return;
  }
  // A few points (as a section has): moved into place one by one.
  for (size_t i = 1; i < points.size(); ++i)
    for (size_t k = i; k > 0 && nearer(points[k], points[k - 1]); --k) std::swap(points[k], points[k - 1]);
}

// The text that names the alignment's cross-section surfaces without a state (the design
// sections of some exporters, the ground and soil layers of others): the sets taken from them,
// each of which becomes a road, so that a user can tell them apart; or, beside design surfaces,
// those passed over.
void Parse::NoteStatelessSets(const RawAlignment &a, const std::vector<int32_t> &surfaces) {
  const bool taken = !surfaces.empty();
  const std::vector<int32_t> &named = taken ? surfaces : a.statelessPassedOver;
  if (named.empty()) return;
  const bool one = named.size() == 1;
  std::string text = "alignment \"" + a.name + "\": " +
                     (one ? "the cross-section surface " : "the " + std::to_string(named.size()) + " cross-section surfaces ") +
                     QuotedList(named) + (one ? " has" : " have") + " no state (proposed or existing) and ";
  if (taken)
    text += one ? "is taken as a design surface, a road of its own" : "are taken as design surfaces, a road each";
  else
    text += std::string(one ? "is" : "are") + " passed over beside the design surfaces (DesignCrossSectSurf)";
  // Those passed over are not read: what is wrong in their points is said here.
  std::string faults;
  for (const auto &[surface, fault] : a.statelessFaults) faults += (faults.empty() ? "" : "; ") + fault.text;
  if (!faults.empty()) text += (one ? "; its points cannot be read (" : "; points cannot be read (") + faults + ")";
  m_messages.push_back(std::move(text));
}

// One text per surface of the alignment and form of its points that is not read in the
// surface's kind (a PntList3D in a CrossSectSurf): those points are passed over, and a station
// whose design surfaces give no others holds no design surface.
void Parse::NoteUnreadForms(const RawAlignment &a) {
  for (const auto &[key, sections] : a.unreadForms) {
    const UnreadSectionForm &form = kUnreadSectionForms[key.second - 1];
    m_messages.push_back("alignment \"" + a.name + "\": the cross-section surface \"" +
                         m_surfaceNames[static_cast<size_t>(key.first)] + "\" gives points as " +
                         std::string(form.form) + " at " +
                         (sections == 1 ? std::string("1 station") : std::to_string(sections) + " stations") +
                         ", a form that is not read in a " + std::string(form.surface) + "; they are passed over");
  }
}

// One text per surface of the alignment whose points a cross section gives as slope and distance
// (dataFormat "Slope Distance"), a form that is not read: no road is made of it.
void Parse::NoteSlopeDistanceSurfaces(const RawAlignment &a) {
  for (const auto &[surface, sections] : a.slopeDistance)
    m_messages.push_back("alignment \"" + a.name + "\": the cross-section surface \"" +
                         m_surfaceNames[static_cast<size_t>(surface)] +
                         "\" gives its points as slope and distance (dataFormat \"Slope Distance\") at " +
                         (sections == 1 ? std::string("1 station") : std::to_string(sections) + " stations") +
                         ", a form that is not read; no road is made of it");
}

// One text per surface of the alignment whose parts on one side of a station were joined or
// passed over, and one for the surfaces without a name passed over beside named ones.
void Parse::NotePartsJoined(const RawAlignment &a) {
  const auto count = [](int n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  for (const RawPartsJoined &n : a.partsJoined) {
    std::string what;
    const auto add = [&](const std::string &item) { what += (what.empty() ? "" : "; ") + item; };
    if (n.joinedStations > 0)
      add("its parts on one side are joined in order of offset, each keeping its own points, at " +
          count(n.joinedStations, "station", "stations"));
    if (n.edges > 0)
      add(count(n.edges, "open part", "open parts") + " beside its closed areas (their edges) passed over at " +
          count(n.edgeStations, "station", "stations"));
    if (n.overlapping > 0)
      add(count(n.overlapping, "part that lies", "parts that lie") +
          " over an earlier one in offset passed over (the first at station " + StationText(n.overlapStation) +
          " on the " + (n.overlapRight ? "right" : "left") + ", from " + LengthText(n.overlapFrom) + " to " +
          LengthText(n.overlapTo) + " out)");
    if (!what.empty())
      m_messages.push_back("alignment \"" + a.name + "\": the cross-section surface \"" +
                           m_surfaceNames[static_cast<size_t>(n.surface)] + "\": " + what);
  }
  if (a.unnamedPassedOver > 0)
    m_messages.push_back("alignment \"" + a.name + "\": " +
                         count(a.unnamedPassedOver, "cross-section surface", "cross-section surfaces") +
                         " without a name beside named ones passed over at " +
                         count(a.unnamedStations, "station", "stations"));
}

std::string Parse::QuotedList(const std::vector<int32_t> &surfaces) const {
  std::string list;
  for (const int32_t surface : surfaces)
    list += (list.empty() ? "\"" : ", \"") + m_surfaceNames[static_cast<size_t>(surface)] + "\"";
  return list;
}

} // namespace landxml
