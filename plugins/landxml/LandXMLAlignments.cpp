#include "LandXMLReader.h"

#include <libxml/encoding.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "LandXMLUnits.h"
#include "SafeXmlOptions.h"
#include "SurfaceBoundary.h"
#include "platform/File.h"
#include "platform/LargeBlocks.h"
#include "platform/XmlAttributeLimit.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
// How many nodes are read between two looks at the stop flag.
constexpr unsigned kStopCheckInterval = 1024;
// The namespace of the format, followed by its version ("1.2").
constexpr std::string_view kNamespacePrefix = "http://www.landxml.org/schema/LandXML-";
constexpr std::string_view kVersions[] = {"1.0", "1.1", "1.2"};
// LandXML 2.0, read as 1.2: the elements the reader takes keep 1.2's form in it.
constexpr std::string_view kVersion2 = "2.0";
// The namespaces of InfraModel, a national profile of LandXML 1.2 whose root names its LandXML
// version in its version attribute: release 4.0.3's, and from 4.0.4 on one a release, the
// release's digits after the prefix ("http://buildingsmart.fi/inframodel/404").
constexpr std::string_view kInfraModelNamespace = "http://www.inframodel.fi/inframodel";
constexpr std::string_view kInfraModelReleasePrefix = "http://buildingsmart.fi/inframodel/";
// The longest release part read: a release number's digits.
constexpr size_t kInfraModelReleaseDigits = 8;
// How much of a namespace a text quotes.
constexpr size_t kQuotedNamespace = 100;

// Whether the namespace is one of InfraModel's: 4.0.3's, or a release's (digits alone after the
// prefix; a namespace is compared as the text it is, so no other form names a release).
bool IsInfraModelNamespace(std::string_view ns) {
  if (ns == kInfraModelNamespace) return true;
  if (ns.substr(0, kInfraModelReleasePrefix.size()) != kInfraModelReleasePrefix) return false;
  const std::string_view release = ns.substr(kInfraModelReleasePrefix.size());
  return !release.empty() && release.size() <= kInfraModelReleaseDigits &&
         std::all_of(release.begin(), release.end(), [](char c) { return c >= '0' && c <= '9'; });
}

double Normalised(double a) {
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}
// The smallest difference of two directions, in [0, pi].
double DirectionGap(double a, double b) {
  double d = Normalised(a - b);
  return d > kPi ? kTwoPi - d : d;
}

// A failure of the read: its result and a text. A fatal one (the document is no sound XML, or the
// read was stopped) ends the read of the whole design; any other spoils the part of the design it
// occurs in, which is refused alone where the read is inside a part (Parse::Part).
struct Failure {
  EIEResult result;
  std::string text;
  bool fatal = false;
};

// A point as the design gives it: coordinates (already in the job's units), a reference to a
// CgPoint, or nothing.
struct RawPoint {
  bool given = false;
  double north = 0, east = 0, elevation = 0;
  bool hasElevation = false;
  std::string ref;
};

double Bearing(const RawPoint &from, const RawPoint &to) {
  return Normalised(std::atan2(to.east - from.east, to.north - from.north));
}
double Distance(const RawPoint &a, const RawPoint &b) { return std::hypot(a.north - b.north, a.east - b.east); }

// A Line, Curve or Spiral of a CoordGeom as the design gives it: lengths in the job's units,
// angles in radians, directions in the design's convention.
struct RawSegment {
  int kind = eIESegmentLine;
  RawPoint start, end, centre, pi;
  std::optional<double> dir, dirEnd, length, radius, radiusEnd, delta, chord, theta, staStart;
  bool radiusInfinite = false, radiusEndInfinite = false;
  int rot = 0; // +1 clockwise, -1 counter-clockwise, 0 not given
  int spiralType = CIESpiral::eClothoid;
  bool placedByPI = false; // its start point was worked out from its PI (Parse::PlaceCurveByPI)
  bool placedBack = false; // its start point was worked out back from the element after it
  bool piece = false;      // a straight piece of an IrregularLine or a Chain, between two of its points
  // A curve placed about its PI whose two directions turn it by another angle than its length
  // (or angle) gives: how far apart the two ends lie (the directions are taken).
  double piEndGap = 0;
};

struct RawVertical {
  int type = CIEVerticalElement::ePVI;
  double station = 0, elevation = 0, length = 0, radius = 0, lengthIn = 0, lengthOut = 0;
};
struct RawProfile {
  std::string name;
  std::vector<RawVertical> elements;
};
// A cross section's point as the design gives it (in the job's units), with its code: a code of
// the design (Parse::m_codes), kNoCode where it has none.
constexpr int32_t kNoCode = -1;
struct RawCrossSectPoint {
  double offset = 0, elevation = 0;
  int32_t code = kNoCode;
};
// How a surface of a cross section says on which side its points lie.
enum class RawSide { BySign, Left, Right };
// A surface of a cross section as read, before the alignment's other cross sections tell whether
// it is design: its name (Parse::m_surfaceNames) and its points (in RawAlignment::readPoints).
struct RawSectionSurface {
  int32_t surface = 0;
  RawSide side = RawSide::BySign;
  bool closed = false;
  bool stateless = false;     // a CrossSectSurf without a state
  bool slopeDistance = false; // its points are given as slope and distance, a form not read
  uint8_t unreadForm = 0;     // of points in a form not read in its kind (kUnreadSectionForms), + 1
  uint32_t first = 0, count = 0;
};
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
// The surfaces of one cross section, as read (in RawAlignment::readSurfaces).
struct RawSectionRead {
  double station = 0;
  uint32_t first = 0, count = 0;
};
// One design surface at one station: its points on each side (in RawAlignment::sidePoints), and
// the station as the template names give it (in RawAlignment::stationTexts).
struct RawCrossSect {
  double station = 0;
  int32_t surface = 0;
  bool stateless = false; // taken from a CrossSectSurf without a state
  uint32_t left = 0, leftCount = 0, right = 0, rightCount = 0;
  uint32_t stationText = 0, stationTextLength = 0;
};
// The height of a cross section's design point nearest the centre line.
struct RawSectionCentre {
  double station = 0, height = 0;
};
struct RawAlignment {
  std::string name, desc;
  double staStart = 0;
  bool staStartGiven = false;
  RawPoint start;
  std::vector<RawSegment> segments;
  std::vector<CIEStationEquation> equations;
  std::vector<RawProfile> profiles;
  bool cant = false;              // it gives a cant, which the conversion does not take
  bool superelevation = false;    // it gives a superelevation, which the conversion does not take
  std::optional<Failure> refusal; // why it is not converted, where it is not
  // The cross sections as read, taken into crossSects once the alignment is read (a corridor
  // gives them by the hundred thousand: kept on large pages).
  platform::LargeVector<RawSectionRead> sectionsRead;
  platform::LargeVector<RawSectionSurface> readSurfaces;
  platform::LargeVector<RawCrossSectPoint> readPoints;
  bool designSurfaces = false; // a cross section holds a DesignCrossSectSurf
  platform::LargeVector<RawCrossSect> crossSects;
  platform::LargeVector<RawCrossSectPoint> sidePoints;
  std::string stationTexts;
  // The CrossSectSurf without a state passed over beside the DesignCrossSectSurf, in the order
  // they first occur.
  std::vector<int32_t> statelessPassedOver;
  // The surfaces whose points some cross section gives as slope and distance, in the order they
  // first occur, with the count of such cross sections: none of their points is taken.
  std::vector<std::pair<int32_t, int>> slopeDistance;
  // The surfaces with points in a form not read in their kind, with the form (kUnreadSectionForms
  // + 1), in the order they first occur, and the count of cross sections that give them so.
  std::vector<std::pair<std::pair<int32_t, uint8_t>, int>> unreadForms;
  // The first fault of each CrossSectSurf without a state whose points cannot be read, in the
  // order they occur: it refuses the alignment where the surface is design, and is named in the
  // text of those passed over beside the DesignCrossSectSurf.
  std::vector<std::pair<int32_t, Failure>> statelessFaults;
  std::vector<RawSectionCentre> centres;
  int sectionsWithoutDesign = 0; // cross sections that hold no design surface
};
struct RawPlanFeature {
  std::string name, desc;
  std::vector<RawSegment> segments;
  std::optional<Failure> refusal; // why it is not converted, where it is not
};
// A CgPoint as the design gives it: its position (in the job's units) and where its texts (name,
// desc and code, one after the other) lie in the buffer of all CgPoints' texts.
struct RawCgPoint {
  double north = 0, east = 0, elevation = 0;
  bool hasElevation = false;
  size_t texts = 0;
  uint32_t name = 0, desc = 0, code = 0; // their lengths
};

// How a design writes a direction attribute.
enum class DirConvention { CwFromNorth, CcwFromNorth, CcwFromEast };
constexpr DirConvention kConventions[] = {DirConvention::CwFromNorth, DirConvention::CcwFromNorth,
                                          DirConvention::CcwFromEast};
double ToAzimuth(double dir, DirConvention c) {
  switch (c) {
  case DirConvention::CwFromNorth: return Normalised(dir);
  case DirConvention::CcwFromNorth: return Normalised(-dir);
  default: return Normalised(kPi / 2 - dir);
  }
}

// A depth that no layer of a design reaches below its finished grade.
constexpr double kLayerDepthMetres = 1.0;

// The parts of a design that the conversion does not take, each a top-level element of the
// format, with the elements counted in it for the text that says so.
struct UntakenKind {
  std::string_view element;      // the top-level element
  std::string_view items[2];     // the elements counted (the element's own name: itself)
  const char *one[2], *many[2];  // what the text calls one and more of each
  std::string_view container;    // counted too, for what the items belong to ("" for nothing)
  const char *ofOne, *ofMany;    // what the text says they belong to: one container, more
  std::string_view held = {};    // counted too, for what the items hold ("" for nothing)
  const char *heldOne = "", *heldMany = ""; // what the text calls one and more of those
};
// The counts of a kind: its two kinds of items, their containers and what they hold.
constexpr size_t kUntakenCounts = 4;
constexpr UntakenKind kUntakenKinds[] = {
    {"Parcels", {"Parcel"}, {"parcel"}, {"parcels"}, {}, "", ""},
    {"PipeNetworks", {"Pipe", "Struct"}, {"pipe", "structure"}, {"pipes", "structures"}, "PipeNetwork",
     " of a pipe network", " of pipe networks"},
    {"Roadways", {"Roadway"}, {"roadway"}, {"roadways"}, {}, "", ""},
    // A survey package writes its points inside the survey, and only there.
    {"Survey", {"Survey"}, {"survey"}, {"surveys"}, {}, "", "", "CgPoint", "point", "points"},
    {"GradeModel", {"GradeModel"}, {"grade model"}, {"grade models"}, {}, "", ""},
    {"Monuments", {"Monument"}, {"monument"}, {"monuments"}, {}, "", ""},
};
constexpr size_t kUntakenCount = std::size(kUntakenKinds);

// Elements of the content the reader takes that a design may place directly under the root,
// outside the element they belong in (as a converter's sample does): they are passed over, and
// a text names them.
struct MisplacedKind {
  std::string_view element;
  const char *place; // where the element belongs
};
constexpr MisplacedKind kMisplacedKinds[] = {
    {"CgPoint", "CgPoints"},       {"PlanFeature", "PlanFeatures"}, {"Surface", "Surfaces"},
    {"Alignment", "Alignments"},   {"Profile", "an Alignment"},     {"CrossSects", "an Alignment"},
    {"CrossSect", "CrossSects"},
};
constexpr size_t kMisplacedCount = std::size(kMisplacedKinds);

// The text with every run of XML white space made one blank, without blanks at its ends: how
// the format's enumerated values compare.
std::string CollapsedBlanks(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// A name joined to its alignment's as "name(alignment)": its own brackets become "[" and "]".
std::string WithoutRoundBrackets(std::string name) {
  for (char &c : name) {
    if (c == '(') c = '[';
    else if (c == ')') c = ']';
  }
  return name;
}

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

// Splits a text into its tokens (separated by XML white space), into `out` (emptied first; its
// room is kept from call to call).
void Tokens(std::string_view text, std::vector<std::string_view> *out) {
  out->clear();
  size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    size_t b = i;
    while (i < text.size() && !space(text[i])) ++i;
    if (i > b) out->push_back(text.substr(b, i - b));
  }
}
std::vector<std::string_view> Tokens(std::string_view text) {
  std::vector<std::string_view> out;
  Tokens(text, &out);
  return out;
}

// A point id, a whole number of at most 19 digits (blanks around it allowed, as the format's
// integer types allow them).
bool ParseId(std::string_view t, uint64_t *id) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!t.empty() && blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && blank(t.back())) t.remove_suffix(1);
  if (t.empty() || t.size() > 19) return false;
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *id = v;
  return true;
}

// The positions of a surface by the ids of its points: a table over the ids' range where the
// ids are dense (at most about two slots a point), else a hash table of the ids.
class PointIdIndex {
public:
  // Files ids[i] as the id of position i. False when an id is given twice, with *twice the
  // smallest such id. Throws std::bad_alloc when memory runs out.
  bool Build(const std::vector<uint64_t> &ids, uint64_t *twice) {
    const size_t n = ids.size();
    bool once = true; // no id given twice so far
    const auto givenTwice = [&](uint64_t id) {
      if (once || id < *twice) *twice = id;
      once = false;
    };
    if (n == 0) return true;
    const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
    m_first = *low;
    m_dense = *high - *low < 2 * static_cast<uint64_t>(n) + 64;
    if (m_dense) {
      platform::ReserveLarge(m_slots, static_cast<size_t>(*high - *low) + 1);
      m_slots.assign(static_cast<size_t>(*high - *low) + 1, kNone);
      for (size_t i = 0; i < n; ++i) {
        uint32_t &slot = m_slots[static_cast<size_t>(ids[i] - m_first)];
        if (slot != kNone) givenTwice(ids[i]);
        else slot = static_cast<uint32_t>(i);
      }
      return once;
    }
    size_t size = 16;
    while (size < 2 * n) size *= 2;
    platform::ReserveLarge(m_keys, size);
    platform::ReserveLarge(m_slots, size);
    m_keys.assign(size, kEmpty);
    m_slots.assign(size, kNone);
    for (size_t i = 0; i < n; ++i) {
      const size_t at = Slot(ids[i]);
      if (m_keys[at] == ids[i]) {
        givenTwice(ids[i]);
        continue;
      }
      m_keys[at] = ids[i];
      m_slots[at] = static_cast<uint32_t>(i);
    }
    return once;
  }

  // The position of the point with the id; false when the surface has none.
  bool Find(uint64_t id, uint32_t *index) const {
    if (m_slots.empty()) return false;
    if (m_dense) {
      if (id < m_first || id - m_first >= m_slots.size()) return false;
      *index = m_slots[static_cast<size_t>(id - m_first)];
      return *index != kNone;
    }
    const size_t at = Slot(id);
    if (m_keys[at] != id) return false;
    *index = m_slots[at];
    return true;
  }

private:
  static constexpr uint32_t kNone = UINT32_MAX;
  // An id has at most 19 digits: this is none.
  static constexpr uint64_t kEmpty = UINT64_MAX;

  // The slot of the id in the hash table: where it is, or the free slot where it would go.
  size_t Slot(uint64_t id) const {
    uint64_t x = (id ^ (id >> 31)) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    const size_t mask = m_keys.size() - 1;
    size_t at = static_cast<size_t>(x) & mask;
    while (m_keys[at] != kEmpty && m_keys[at] != id) at = (at + 1) & mask;
    return at;
  }

  uint64_t m_first = 0;
  bool m_dense = true;
  std::vector<uint32_t> m_slots; // by id - m_first (dense), else beside m_keys
  std::vector<uint64_t> m_keys;
};

// The index of a surface's point ids, made again only when points were read since.
struct IndexedIds {
  PointIdIndex ids;
  size_t count = SIZE_MAX; // the ids it was made of (ids are only ever added)
  bool once = true;        // no id given twice
  uint64_t twice = 0;      // the smallest id given twice

  // Made of `all` (unless it is already); false when an id is given twice.
  bool Of(const std::vector<uint64_t> &all) {
    if (count != all.size()) {
      twice = 0;
      once = ids.Build(all, &twice);
      count = all.size();
    }
    return once;
  }
};

// The reading of one document.
class Parse {
public:
  // `inputBytes`: the size of the document (0 when not known), from which the room for a
  // surface's points and faces is estimated.
  Parse(CIEData &data, xmlTextReaderPtr reader, uint64_t inputBytes)
      : m_data(data), m_reader(reader), m_inputBytes(inputBytes) {
    const TIESettings &s = data.GetSettings();
    m_wantPoints = s.HasDataType(eIEDataPoints);
    m_wantLines = s.HasDataType(eIEDataLines);
    m_wantSurfaces = s.HasDataType(eIEDataSurfaces);
    m_wantHorizontal = s.HasDataType(eIEDataHorizontalAlignments);
    m_wantVertical = s.HasDataType(eIEDataVerticalAlignments);
    m_wantCrossSections = s.HasDataType(eIEDataCrossSectionSets);
    TIEJobInfo info = data.GetCopyOfJobInfo();
    m_jobMetres = JobDistanceUnitMetres(info.GetDistUnits());
    m_angleUnits = info.GetAngleUnits();
    m_lengthFactor = 1.0 / m_jobMetres;
    xmlTextReaderSetErrorHandler(reader, &Parse::OnXmlError, this);
  }

  // Reads the document and, when all of it is sound, fills the data object.
  EIEResult Run(const CVrxStringT &datasetName, std::vector<CVrxStringT> *layers, std::string *error) {
    EIEResult r = ReadDocument();
    if (r == eIESuccess) r = Emit(datasetName, layers);
    if (r == eIENothingFound) *error = NothingFoundText();
    else if (r < 0) *error = m_failure ? m_failure->text : "the design cannot be read";
    return r;
  }

  // The byte of the document (in its own encoding) at which the parser found it not to be sound
  // XML; -1 when it did not.
  long XmlErrorAt() const { return m_xmlErrorAt; }

  // What the design was found not to hold: the kinds of content the settings ask for; or, where
  // such content lies directly under the root, where it is passed over, that.
  std::string NothingFoundText() const {
    if (std::string misplaced = MisplacedText(); !misplaced.empty()) return misplaced;
    std::vector<const char *> kinds;
    if (m_wantPoints) kinds.push_back("points");
    if (m_wantLines) kinds.push_back("lines");
    if (m_wantSurfaces) kinds.push_back("surfaces");
    if (m_wantHorizontal) {
      kinds.push_back("alignments");
    } else {
      if (m_wantVertical) kinds.push_back("profiles");
      if (m_wantCrossSections) kinds.push_back("cross sections");
    }
    if (kinds.empty()) return "no content of the design is asked for";
    std::string text = "the design holds no ";
    for (size_t i = 0; i < kinds.size(); ++i)
      text += std::string(i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + kinds[i];
    return text;
  }

private:
  // Whether the settings ask for the content of the element.
  bool Wanted(const MisplacedKind &kind) const {
    const std::string_view e = kind.element;
    if (e == "CgPoint") return m_wantPoints;
    if (e == "PlanFeature") return m_wantLines;
    if (e == "Surface") return m_wantSurfaces;
    if (e == "Alignment") return m_wantHorizontal || m_wantVertical || m_wantCrossSections;
    if (e == "Profile") return m_wantVertical;
    return m_wantCrossSections;
  }

  // The text that names the elements of content passed over because they lie directly under the
  // root ("1 Surface element and 2 Alignment elements lie directly under the root, outside
  // Surfaces and Alignments, and are passed over"); empty when there are none.
  std::string MisplacedText() const {
    std::vector<std::string> counted, places;
    size_t total = 0;
    for (size_t k = 0; k < kMisplacedCount; ++k) {
      const size_t n = m_misplaced[k];
      if (n == 0) continue;
      total += n;
      counted.push_back(std::to_string(n) + " " + std::string(kMisplacedKinds[k].element) +
                        (n == 1 ? " element" : " elements"));
      if (std::find(places.begin(), places.end(), kMisplacedKinds[k].place) == places.end())
        places.push_back(kMisplacedKinds[k].place);
    }
    if (total == 0) return {};
    const auto joined = [](const std::vector<std::string> &items) {
      std::string text;
      for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
      return text;
    };
    return joined(counted) + (total == 1 ? " lies" : " lie") + " directly under the root, outside " + joined(places) +
           (total == 1 ? ", and is passed over" : ", and are passed over");
  }

  // ---- Node access -------------------------------------------------------------------
  static void OnXmlError(void *arg, const char *msg, xmlParserSeverities severity, xmlTextReaderLocatorPtr) {
    auto *self = static_cast<Parse *>(arg);
    if (severity != XML_PARSER_SEVERITY_ERROR && severity != XML_PARSER_SEVERITY_VALIDITY_ERROR) return;
    if (!self->m_xmlError.empty()) return;
    // Where in the document's bytes the parser stopped: at their end for a document cut short.
    self->m_xmlErrorAt = xmlTextReaderByteConsumed(self->m_reader);
    try {
      // The parser's texts end in a line break of their own.
      std::string_view text = msg ? msg : "";
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
      self->m_xmlError = text.empty() ? "error" : text;
    } catch (...) { // called from the parser's C code: nothing may be thrown through it
    }
  }

  bool Fail(EIEResult result, std::string text, bool fatal = false) {
    if (!m_failure) m_failure = Failure{result, std::move(text), fatal};
    return false;
  }
  bool Malformed(std::string text) { return Fail(eIEMalformed, std::move(text)); }
  // A failure of the document itself, which no part can be refused for alone.
  bool Broken(std::string text) { return Fail(eIEMalformed, std::move(text), true); }

  // Moves to the next node (Read) or past the current node's subtree (Next). False at the end
  // of the document, on a parse error, on a stop request, and on a document type declaration
  // or an entity reference, which a design never needs.
  bool Advance(bool skipSubtree) {
    if (++m_nodes % kStopCheckInterval == 0 && CIEData::m_bStopProcess.load()) return Fail(eIEStopped, "stopped", true);
    int rc = skipSubtree ? xmlTextReaderNext(m_reader) : xmlTextReaderRead(m_reader);
    if (rc < 0 || !m_xmlError.empty())
      return Broken(m_xmlError.empty() ? "the document is not well-formed XML" : "XML: " + m_xmlError);
    if (rc == 0) return Broken("the document ends too early");
    // A text node is taken as text, blank or not: the reading treats blanks as text, and the
    // reader's own type of a blank text node looks for xml:space up through its ancestors (at
    // every line break between the elements met by the million).
    const xmlNode *node = xmlTextReaderCurrentNode(m_reader);
    const int type = m_type = node && node->type == XML_TEXT_NODE ? XML_READER_TYPE_TEXT : xmlTextReaderNodeType(m_reader);
    if (type == XML_READER_TYPE_DOCUMENT_TYPE) return Broken("a document type declaration is not accepted");
    if (type == XML_READER_TYPE_ENTITY_REFERENCE || type == XML_READER_TYPE_ENTITY)
      return Broken("entity references are not accepted");
    return true;
  }

  std::string_view LocalName() const {
    const xmlChar *n = xmlTextReaderConstLocalName(m_reader);
    return n ? std::string_view(reinterpret_cast<const char *>(n)) : std::string_view();
  }
  std::string_view NamespaceUri() const {
    const xmlChar *n = xmlTextReaderConstNamespaceUri(m_reader);
    return n ? std::string_view(reinterpret_cast<const char *>(n)) : std::string_view();
  }
  // Whether the current element is of the design's namespace: at once where it has the root
  // element's namespace (the root stays with the reader to the end), else by the namespace's name.
  bool InDesignNamespace() {
    const xmlNode *node = xmlTextReaderCurrentNode(m_reader);
    if (node && node->ns && node->ns == m_rootNamespace) return true;
    return NamespaceUri() == m_namespace;
  }
  // The attribute's value; nullopt when the element does not have it.
  std::optional<std::string> Attribute(const char *name) {
    struct XmlFree {
      void operator()(xmlChar *p) const { xmlFree(p); }
    };
    // Freed however the copy ends: memory may run out making it.
    const std::unique_ptr<xmlChar, XmlFree> v(
        xmlTextReaderGetAttribute(m_reader, reinterpret_cast<const xmlChar *>(name)));
    if (!v) return std::nullopt;
    return std::string(reinterpret_cast<const char *>(v.get()));
  }
  std::string AttributeOr(const char *name, const char *fallback = "") {
    auto v = Attribute(name);
    return v ? *v : std::string(fallback);
  }
  // Attribute for the attributes of the elements met by the million (surface points and
  // faces), without a copy: the value as the element holds it, valid until the reader moves
  // on; `fallback` when the element does not have it. (A value that the element holds in
  // parts is taken through Attribute, into `copy`.)
  std::string_view AttributeView(const char *name, std::string_view fallback, std::string *copy) {
    const xmlNode *node = xmlTextReaderCurrentNode(m_reader);
    if (!node || node->type != XML_ELEMENT_NODE) return (*copy = AttributeOr(name, std::string(fallback).c_str()));
    for (const xmlAttr *a = node->properties; a; a = a->next) {
      if (a->ns || !xmlStrEqual(a->name, reinterpret_cast<const xmlChar *>(name))) continue;
      const xmlNode *text = a->children;
      if (!text) return std::string_view();
      if (text->type != XML_TEXT_NODE || text->next || !text->content)
        return (*copy = AttributeOr(name, std::string(fallback).c_str()));
      return std::string_view(reinterpret_cast<const char *>(text->content));
    }
    return fallback;
  }
  // An attribute of enumerated values, its blanks collapsed.
  std::string Enumerated(const char *name, const char *fallback = "") {
    return CollapsedBlanks(AttributeOr(name, fallback));
  }
  // The same (empty when the element does not have it) without a copy where the value has no
  // blanks to collapse (as nearly every value): valid until the reader moves on or the next
  // use of `copy`, which holds a value that had them.
  std::string_view EnumeratedView(const char *name, std::string *copy) {
    const std::string_view v = AttributeView(name, std::string_view(), copy);
    const bool plain = v.find_first_of("\t\r\n") == std::string_view::npos && v.find("  ") == std::string_view::npos &&
                       (v.empty() || (v.front() != ' ' && v.back() != ' '));
    if (plain) return v;
    *copy = CollapsedBlanks(v);
    return *copy;
  }

  // What a child handler did with the child element it was given.
  enum class Child { Skip, Done, Fail };

  // Visits the child elements of the current element (of the design's namespace; others are
  // passed over), each with the reader on its start tag. A handler that reads the child
  // leaves the reader on the child's end tag (or on its start tag when it is empty); a handler
  // that returns Skip has the child passed over. Ends on the element's end tag.
  template <class Handler> bool Children(Handler &&onChild) {
    if (xmlTextReaderIsEmptyElement(m_reader)) return true;
    const int depth = xmlTextReaderDepth(m_reader);
    if (!Advance(false)) return false;
    for (;;) {
      const int type = m_type;
      if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(m_reader) == depth) return true;
      bool skip = false;
      if (type == XML_READER_TYPE_ELEMENT) {
        if (!InDesignNamespace()) {
          skip = true;
        } else {
          Child c = onChild(LocalName());
          if (c == Child::Fail) return false;
          skip = c == Child::Skip;
        }
      }
      if (!Advance(skip)) return false;
    }
  }

  // The text of the current element (its child elements are not allowed); ends on its end tag.
  bool Text(std::string *out) {
    out->clear();
    if (xmlTextReaderIsEmptyElement(m_reader)) return true;
    const int depth = xmlTextReaderDepth(m_reader);
    for (;;) {
      if (!Advance(false)) return false;
      const int type = m_type;
      if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(m_reader) == depth) return true;
      if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA || type == XML_READER_TYPE_WHITESPACE ||
          type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
        const xmlChar *v = xmlTextReaderConstValue(m_reader);
        if (v) out->append(reinterpret_cast<const char *>(v));
      } else if (type == XML_READER_TYPE_ELEMENT) {
        return Malformed("element <" + std::string(LocalName()) + "> inside a text value");
      }
    }
  }

  // ---- Values ------------------------------------------------------------------------
  bool Number(std::string_view text, const char *what, double *v) {
    if (ParseLandXMLNumber(text, v)) return true;
    return Malformed(std::string("wrong number in ") + what + ": \"" + std::string(text.substr(0, 40)) + "\"");
  }
  // The text of a number attribute, without the blanks that the format's number type allows
  // around it; nullopt when the element does not have it or gives it as "NaN" (not a number): an
  // optional value given so is absent, and a required one is missing.
  std::optional<std::string> NumberText(const char *name) {
    std::optional<std::string> a = Attribute(name);
    if (!a) return a;
    std::string text = CollapsedBlanks(*a);
    if (text == "NaN") return std::nullopt;
    return text;
  }
  // A length attribute in the job's units; nullopt when absent.
  bool LengthAttr(const char *name, std::optional<double> *out) {
    auto a = NumberText(name);
    if (!a) return true;
    if (*a == "INF" || *a == "-INF") return Malformed(std::string(name) + " is not finite: \"" + *a + "\"");
    double v = 0;
    if (!Number(*a, name, &v)) return false;
    *out = v * m_lengthFactor;
    m_unitsUsed = true;
    return true;
  }
  bool AngleAttr(const char *name, LandXMLAngleUnit unit, std::optional<double> *out) {
    auto a = NumberText(name);
    if (!a) return true;
    double v = 0;
    if (!ParseLandXMLAngle(*a, unit, &v)) return Malformed(std::string("wrong angle in ") + name + ": \"" + a->substr(0, 40) + "\"");
    *out = v;
    m_unitsUsed = true;
    return true;
  }
  // A radius attribute, which may be infinite ("INF", "-INF").
  bool RadiusAttr(const char *name, std::optional<double> *out, bool *infinite) {
    auto a = NumberText(name);
    if (!a) return true;
    if (*a == "INF" || *a == "-INF" || *a == "inf" || *a == "Infinity") {
      *infinite = true;
      return true;
    }
    return LengthAttr(name, out);
  }
  // The numbers of a text; `count` of them, or (with `optional` > 0) that many fewer.
  bool Numbers(const std::string &text, const char *what, size_t count, size_t optional, std::vector<double> *out) {
    std::vector<std::string_view> &tokens = m_tokens;
    Tokens(text, &tokens);
    if (tokens.size() > count || tokens.size() + optional < count)
      return Malformed(std::string("wrong count of numbers in ") + what);
    out->clear();
    for (auto t : tokens) {
      double v = 0;
      if (!Number(t, what, &v)) return false;
      out->push_back(v);
    }
    return true;
  }

  // A point element: "N E [Z]" or a pntRef attribute. An elevation given as "NaN" is none.
  bool ReadPoint(RawPoint *p) {
    p->given = true;
    if (auto ref = Attribute("pntRef")) p->ref = *ref;
    std::string &text = m_pointText;
    if (!Text(&text)) return false;
    if (!p->ref.empty() && Tokens(text).empty()) return true;
    const size_t nan = text.rfind("NaN");
    if (nan != std::string::npos && Tokens(text).size() == 3 && Tokens(text).back() == "NaN") text.resize(nan);
    std::vector<double> &v = m_pointNumbers;
    if (!Numbers(text, "a point", 3, 1, &v)) return false;
    p->ref.clear();
    p->north = v[0] * m_lengthFactor;
    p->east = v[1] * m_lengthFactor;
    p->hasElevation = v.size() == 3;
    p->elevation = p->hasElevation ? v[2] * m_lengthFactor : 0;
    m_unitsUsed = true;
    return true;
  }

  // ---- Document ----------------------------------------------------------------------
  EIEResult ReadDocument() {
    // The root element.
    do {
      if (!Advance(false)) return m_failure->result;
    } while (xmlTextReaderNodeType(m_reader) != XML_READER_TYPE_ELEMENT);
    if (LocalName() != "LandXML") {
      Fail(eIEWrongDocument, "the document is not a LandXML design");
      return m_failure->result;
    }
    // The version: the one LandXML's namespace names, else (without a namespace, or in one of
    // InfraModel's) the one the root's version attribute names, when it names one. 2.0 is read
    // as 1.2, and the host is told so.
    std::string_view ns = NamespaceUri();
    const std::string quoted = " (namespace \"" + std::string(ns.substr(0, kQuotedNamespace)) + "\")";
    const bool landXmlNamespace = !ns.empty() && !IsInfraModelNamespace(ns);
    if (landXmlNamespace && ns.substr(0, kNamespacePrefix.size()) != kNamespacePrefix) {
      Fail(eIEWrongDocument, "the document is not a LandXML design" + quoted);
      return m_failure->result;
    }
    const std::optional<std::string> version =
        landXmlNamespace ? std::string(ns.substr(kNamespacePrefix.size())) : Attribute("version");
    const bool read = !version || *version == kVersion2 ||
                      (landXmlNamespace ? std::find(std::begin(kVersions), std::end(kVersions), *version) != std::end(kVersions)
                                        : version->substr(0, 2) == "1.");
    if (!read) {
      Fail(eIEUnsupportedVersion, "LandXML " + version->substr(0, 40) + " is not read" + (ns.empty() ? "" : quoted));
      return m_failure->result;
    }
    if (version == kVersion2) m_messages.push_back("the design is LandXML 2.0 and was read as LandXML 1.2");
    m_namespace = std::string(ns);
    if (const xmlNode *root = xmlTextReaderCurrentNode(m_reader); root && !ns.empty()) m_rootNamespace = root->ns;

    bool ok = Children([&](std::string_view name) {
      if (name == "Units") return Step(ReadUnits());
      if (name == "Application") {
        m_jobApplication = AttributeOr("name");
        m_jobManufacturer = AttributeOr("manufacturer");
        return Child::Skip;
      }
      if (name == "Project") {
        m_jobProject = AttributeOr("name");
        m_jobProjectDesc = AttributeOr("desc");
        return Child::Skip;
      }
      if (name == "CgPoints") return Step(ReadCgPoints());
      if (name == "Surfaces" && m_wantSurfaces) return Step(ReadSurfaces());
      if (name == "PlanFeatures" && m_wantLines) return Step(ReadPlanFeatures());
      if (name == "Alignments" && (m_wantHorizontal || m_wantVertical || m_wantCrossSections))
        return Step(ReadAlignments());
      for (size_t k = 0; k < kUntakenCount; ++k)
        if (name == kUntakenKinds[k].element) return Step(CountUntaken(kUntakenKinds[k], m_untaken[k]));
      for (size_t k = 0; k < kMisplacedCount; ++k)
        if (name == kMisplacedKinds[k].element && Wanted(kMisplacedKinds[k])) ++m_misplaced[k];
      return Child::Skip;
    });
    if (!ok) return m_failure->result;
    // Nothing may follow the root element but comments and processing instructions.
    for (;;) {
      int rc = xmlTextReaderRead(m_reader);
      if (rc < 0 || !m_xmlError.empty()) {
        Broken(m_xmlError.empty() ? "the document is not well-formed XML" : "XML: " + m_xmlError);
        return m_failure->result;
      }
      if (rc == 0) break;
    }
    return eIESuccess;
  }

  Child Step(bool ok) { return ok ? Child::Done : Child::Fail; }

  // Reads one part of the design (a CgPoint, surface, plan feature or alignment: the element the
  // reader is on and what it holds) with `read`. Where a value in it cannot be read, that part
  // alone is refused: the failure is handed to `refused`, and the reader moves on to the part's
  // end tag (or stays on its empty start tag), where a read of it ends. False only for a failure
  // of the whole design.
  template <class Read> bool Part(Read &&read, std::optional<Failure> *refused) {
    const int depth = xmlTextReaderDepth(m_reader);
    if (read()) return true;
    if (!m_failure || m_failure->fatal) return false;
    *refused = std::move(m_failure);
    m_failure.reset();
    for (;;) {
      const int at = xmlTextReaderDepth(m_reader);
      if (at == depth && (m_type == XML_READER_TYPE_END_ELEMENT ||
                          (m_type == XML_READER_TYPE_ELEMENT && xmlTextReaderIsEmptyElement(m_reader))))
        return true;
      if (!Advance(at > depth && m_type == XML_READER_TYPE_ELEMENT)) return false;
    }
  }
  // The failure of a part built from what was read (not a fatal one), taken for its refusal.
  Failure TakeFailure() {
    Failure f = m_failure ? std::move(*m_failure) : Failure{eIEMalformed, "the part cannot be converted"};
    m_failure.reset();
    return f;
  }
  // Notes that a part of the design is not converted, and why: a text for the host, and the
  // reason of the read's failure should the design hold nothing else.
  void Refuse(const std::string &part, const Failure &why) {
    m_refusals.push_back(Failure{why.result, part + " is not converted: " + why.text});
    m_messages.push_back(m_refusals.back().text);
  }

  // Counts the elements of a part the conversion does not take in the current element (of that
  // kind), into `counts` (its two kinds of items, then its containers, then what they hold); ends
  // on its end tag.
  bool CountUntaken(const UntakenKind &kind, size_t counts[kUntakenCounts]) {
    const auto count = [&](std::string_view name) {
      for (int i = 0; i < 2; ++i) counts[i] += !kind.items[i].empty() && name == kind.items[i];
      counts[2] += !kind.container.empty() && name == kind.container;
      counts[3] += !kind.held.empty() && name == kind.held;
    };
    count(kind.element);
    if (xmlTextReaderIsEmptyElement(m_reader)) return true;
    const int depth = xmlTextReaderDepth(m_reader);
    for (;;) {
      if (!Advance(false)) return false;
      if (m_type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(m_reader) == depth) return true;
      if (m_type == XML_READER_TYPE_ELEMENT && InDesignNamespace()) count(LocalName());
    }
  }

  // One text for each kind of part the design holds that the conversion does not take: how many
  // there are ("83 parcels are not converted", "5 pipes and 6 structures of pipe networks are not
  // converted"), and what they hold where that is worth a word ("1 survey is not converted; it
  // holds 12 points").
  void NoteUntaken() {
    for (size_t k = 0; k < kUntakenCount; ++k) {
      const UntakenKind &kind = kUntakenKinds[k];
      const size_t *counts = m_untaken[k];
      std::string text;
      size_t parts = 0;
      for (int i = 0; i < 2; ++i) {
        if (counts[i] == 0) continue;
        text += (parts++ ? " and " : "") + std::to_string(counts[i]) + " " + (counts[i] == 1 ? kind.one[i] : kind.many[i]);
      }
      if (parts == 0) continue;
      if (!kind.container.empty()) text += counts[2] == 1 ? kind.ofOne : kind.ofMany;
      const bool single = parts == 1 && counts[0] + counts[1] == 1;
      text += single ? " is not converted" : " are not converted";
      if (counts[3] > 0)
        text += (single ? "; it holds " : "; they hold ") + std::to_string(counts[3]) + " " +
                (counts[3] == 1 ? kind.heldOne : kind.heldMany);
      m_messages.push_back(std::move(text));
    }
  }

  bool ReadUnits() {
    bool seen = false;
    double metres = 1.0;
    LandXMLAngleUnit angular = LandXMLAngleUnit::Degrees, direction = LandXMLAngleUnit::Degrees;
    bool ok = Children([&](std::string_view name) {
      if (name != "Metric" && name != "Imperial") return Child::Skip;
      seen = true;
      std::string linear = Enumerated("linearUnit", name == "Metric" ? "meter" : "foot");
      if (!LandXMLLinearUnitMetres(linear, &metres)) return Step(Malformed("unknown linear unit \"" + linear + "\""));
      // The format's defaults: radians for angles and directions alike.
      std::string a = Enumerated("angularUnit", "radians");
      std::string d = Enumerated("directionUnit", "radians");
      if (!LandXMLAngleUnitFromName(a, &angular)) return Step(Malformed("unknown angular unit \"" + a + "\""));
      if (!LandXMLAngleUnitFromName(d, &direction)) return Step(Malformed("unknown direction unit \"" + d + "\""));
      return Child::Skip;
    });
    if (!ok || !seen) return ok;
    double factor = metres / m_jobMetres;
    bool changes = factor != m_lengthFactor || angular != m_angular || direction != m_direction;
    if (changes && m_unitsUsed) return Malformed("the units are given after values that depend on them");
    m_lengthFactor = factor;
    m_angular = angular;
    m_direction = direction;
    return true;
  }

  // The fewest bytes a CgPoint takes in a document ("<CgPoint>0 0</CgPoint>"), by which the room
  // for the CgPoints is reserved: no more than the rest of the document can hold.
  static constexpr uint64_t kLeastCgPointBytes = 22;

  // CgPoints are kept as read, without a copy of each text of its own: named ones for the
  // references to them, all of them as design points when points are wanted.
  bool ReadCgPoints() {
    if (m_cgPoints.empty()) {
      const uint64_t room = BytesAhead() / kLeastCgPointBytes;
      if (room < (uint64_t{1} << 31)) platform::ReserveLarge(m_cgPoints, static_cast<size_t>(room));
    }
    std::string copy;
    return Children([&](std::string_view name) {
      if (name == "CgPoints") return Step(ReadCgPoints());
      if (name != "CgPoint") return Child::Skip;
      RawCgPoint p;
      p.texts = m_cgTexts.size();
      const auto take = [&](const char *attribute, uint32_t &length) {
        const std::string_view text = AttributeView(attribute, {}, &copy);
        if (text.size() > UINT32_MAX) throw std::bad_alloc();
        m_cgTexts += text;
        length = static_cast<uint32_t>(text.size());
      };
      take("name", p.name);
      // The texts of a point that is not wanted serve no reference.
      if (m_wantPoints) {
        take("desc", p.desc);
        take("code", p.code);
      }
      RawPoint &point = m_cgPoint;
      point.ref.clear();
      std::optional<Failure> refused;
      if (!Part([&] { return ReadPoint(&point); }, &refused)) return Child::Fail;
      if (refused) {
        // A point whose position cannot be read is left out (when points are asked for, with a
        // word); a reference to it finds no point.
        if (m_wantPoints && m_refusedCgPoints++ == 0) {
          m_firstRefusedCgPoint = *refused;
          m_firstRefusedCgPointName = "point \"" + std::string(CgText(p, 0, p.name)).substr(0, 40) + "\"";
        }
        m_cgTexts.resize(p.texts);
        return Child::Done;
      }
      if (!point.ref.empty() || (!m_wantPoints && p.name == 0)) {
        // A point that only refers to another one, or that nothing can use.
        m_cgTexts.resize(p.texts);
        return Child::Done;
      }
      p.north = point.north;
      p.east = point.east;
      p.elevation = point.elevation;
      p.hasElevation = point.hasElevation;
      m_cgPoints.push_back(p);
      return Child::Done;
    });
  }
  std::string_view CgText(const RawCgPoint &p, size_t offset, uint32_t length) const {
    return std::string_view(m_cgTexts).substr(p.texts + offset, length);
  }

  // ---- Surfaces ----------------------------------------------------------------------
  bool ReadSurfaces() {
    return Children([&](std::string_view name) {
      if (name != "Surface") return Child::Skip;
      const std::string surfaceName = AttributeOr("name");
      std::optional<Failure> refused;
      if (!Part([&] { return ReadSurface(); }, &refused)) return Child::Fail;
      if (refused) Refuse("surface \"" + surfaceName.substr(0, 40) + "\"", *refused);
      return Child::Done;
    });
  }

  bool ReadSurface() {
    const std::string surfaceName = AttributeOr("name");
    auto surface = std::make_unique<CIESurface>(CVrxStringT::FromUtf8(surfaceName));
    surface->SetDescription(CVrxStringT::FromUtf8(AttributeOr("desc")));
    std::vector<uint64_t> ids;     // the id of each position
    std::vector<uint64_t> pending; // three point ids a face, from the first face not taken at once
    IndexedIds index;              // the positions by id, made for the faces
    bool faces = false;            // a visible face was read
    std::vector<SurfaceBoundary> boundaries; // those that trim its faces
    std::vector<std::string> notApplied;     // the texts of those that cannot be applied
    bool ok = Children([&](std::string_view name) {
      if (name == "SourceData") return Step(ReadBoundaries(surfaceName, &boundaries, &notApplied));
      if (name != "Definition") return Child::Skip;
      std::string type = Enumerated("surfType");
      if (!type.empty() && type != "TIN" && type != "grid") return Step(Malformed("unknown surface type \"" + type + "\""));
      return Step(Children([&](std::string_view part) {
        if (part == "Pnts") return Step(ReadSurfacePoints(surface.get(), &ids));
        if (part == "Faces") return Step(ReadFaces(type, ids, surface.get(), &pending, &index, &faces));
        return Child::Skip;
      }));
    });
    if (!ok) return false;
    // Faces refer to point ids: every id once, every face to points the surface has.
    if (!index.Of(ids)) return Malformed("surface point id " + std::to_string(index.twice) + " given twice");
    std::vector<uint64_t>().swap(ids);
    surface->ReserveTriangles(static_cast<size_t>(surface->GetNumberOfTriangles()) + pending.size() / 3);
    for (size_t f = 0; f + 2 < pending.size(); f += 3) {
      uint32_t c[3];
      for (int k = 0; k < 3; ++k)
        if (!index.ids.Find(pending[f + k], &c[k])) return Malformed("a face refers to the missing surface point " + std::to_string(pending[f + k]));
      surface->AddTriangle(c[0], c[1], c[2]); // a face on one point twice has no area and is left out
    }
    const bool trimmed = TrimAtBoundaries(*surface, boundaries) > 0;
    m_messages.insert(m_messages.end(), notApplied.begin(), notApplied.end());
    // A surface without triangles is no surface: the design is read as one without it, and the
    // host is told so.
    if (surface->GetNumberOfTriangles() > 0) {
      m_surfaces.push_back(std::move(surface));
    } else {
      m_messages.push_back("surface \"" + surfaceName +
                           (trimmed  ? "\": no face lies inside its boundaries; no TIN is written for it"
                            : faces ? "\": its faces have no area; no TIN is written for it"
                                    : "\" has no faces; no TIN is written for it"));
    }
    return true;
  }

  // The boundaries of a surface's SourceData that trim its faces (edgeTrim="true": the outer
  // boundaries, voids and islands of SurfaceBoundary.h), into `boundaries`. One that cannot be
  // applied (of an unknown type, or whose outline cannot be read or encloses no area) leaves the
  // surface's faces as they are, with a text in `texts` that names it; the surface is read.
  bool ReadBoundaries(const std::string &surfaceName, std::vector<SurfaceBoundary> *boundaries,
                      std::vector<std::string> *texts) {
    return Children([&](std::string_view name) {
      if (name != "Boundaries") return Child::Skip;
      return Step(Children([&](std::string_view element) {
        if (element != "Boundary") return Child::Skip;
        const std::string trims = Enumerated("edgeTrim");
        if (trims != "true" && trims != "1") return Child::Skip; // it outlines the data, the faces stay
        const std::string boundaryName = AttributeOr("name"), type = Enumerated("bndType");
        std::vector<RawPoint> points;
        std::optional<Failure> fault;
        const bool read = Part([&] {
          return Children([&](std::string_view list) {
            if (list != "PntList2D" && list != "PntList3D") return Child::Skip;
            return Step(ReadPointList(list, "the boundary", &points));
          });
        }, &fault);
        if (!read) return Child::Fail;
        const BoundaryKind kind = type == "void" ? BoundaryKind::Void : type == "island" ? BoundaryKind::Island
                                                                                          : BoundaryKind::Outer;
        std::string why;
        if (fault) why = fault->text;
        else if (type != "outer" && type != "void" && type != "island")
          why = type.empty() ? "it gives no type (bndType)" : "unknown boundary type \"" + type.substr(0, 40) + "\"";
        if (why.empty()) {
          std::vector<SurfaceBoundary::PlanPoint> outline;
          outline.reserve(points.size());
          for (const RawPoint &p : points) outline.push_back({p.north, p.east});
          if (auto boundary = SurfaceBoundary::Make(kind, std::move(outline), &why)) boundaries->push_back(std::move(*boundary));
        }
        if (!why.empty())
          texts->push_back("surface \"" + surfaceName + "\": " +
                           (boundaryName.empty() ? std::string("a boundary without a name")
                                                 : "its boundary \"" + boundaryName.substr(0, 40) + "\"") +
                           " is not applied (" + why + "); the faces it would trim away are kept");
        return Child::Done;
      }));
    });
  }

  // The bytes of the document after those the parser has taken so far.
  uint64_t BytesAhead() const {
    const long consumed = xmlTextReaderByteConsumed(m_reader);
    if (consumed < 0 || static_cast<uint64_t>(consumed) >= m_inputBytes) return 0;
    return m_inputBytes - static_cast<uint64_t>(consumed);
  }

  // The fewest bytes a surface point and a face take in a document ("<P id="1">0 0 0</P>",
  // "<F>1 2 3</F>"), by which the room for a surface's points and faces is reserved: no more
  // than the rest of the document can hold.
  static constexpr uint64_t kLeastPointBytes = 19, kLeastFaceBytes = 12;
  // Triangles a point of a surface has, about: a triangulation of n points has about 2n.
  static constexpr uint64_t kTrianglesPerPoint = 2;

  bool ReadSurfacePoints(CIESurface *surface, std::vector<uint64_t> *ids) {
    // Room for as many points as the rest of the document holds with two faces each (what is
    // reserved beyond the points read is never touched, and takes no memory).
    const uint64_t room = ids->size() + BytesAhead() / (kLeastPointBytes + kTrianglesPerPoint * kLeastFaceBytes);
    if (room < (uint64_t{1} << 31)) {
      surface->ReservePositions(static_cast<size_t>(room));
      platform::ReserveLarge(*ids, static_cast<size_t>(room));
    }
    std::string text, copy;
    std::vector<double> v;
    return Children([&](std::string_view name) {
      if (name != "P") return Child::Skip;
      uint64_t id = 0;
      const std::string_view idText = AttributeView("id", "", &copy);
      if (!ParseId(idText, &id))
        return Step(Malformed("wrong surface point id \"" + std::string(idText.substr(0, 40)) + "\""));
      if (!Text(&text) || !Numbers(text, "a surface point", 3, 0, &v)) return Child::Fail;
      m_unitsUsed = true;
      surface->AddPosition(CIEPosition3D{v[0] * m_lengthFactor, v[1] * m_lengthFactor, v[2] * m_lengthFactor});
      ids->push_back(id);
      return Child::Done;
    });
  }

  // A face whose points are all read already becomes the surface's triangle at once (a
  // surface whose points are given twice is refused once it is read); from the first one that
  // refers to a point not read yet (given later in the surface, or missing), the faces wait in
  // `pending` as their ids, to be taken once the surface is read: in order either way, and what
  // is wrong found in the order of the old reading (the document first, then a point given
  // twice, then the first face on a missing point).
  bool ReadFaces(const std::string &surfType, const std::vector<uint64_t> &ids, CIESurface *surface,
                 std::vector<uint64_t> *pending, IndexedIds *indexed, bool *faces) {
    const PointIdIndex &index = indexed->ids;
    if (pending->empty()) indexed->Of(ids);
    // Room for the triangles of the points read so far, as far as the rest of the document can
    // hold them.
    const uint64_t room = std::min<uint64_t>(kTrianglesPerPoint * ids.size() + 16, BytesAhead() / kLeastFaceBytes);
    if (room < (uint64_t{1} << 31))
      surface->ReserveTriangles(static_cast<size_t>(surface->GetNumberOfTriangles()) + static_cast<size_t>(room));
    const auto take = [&](uint64_t a, uint64_t b, uint64_t c) {
      uint32_t at[3];
      if (pending->empty() && index.Find(a, &at[0]) && index.Find(b, &at[1]) && index.Find(c, &at[2]))
        surface->AddTriangle(at[0], at[1], at[2]); // a face on one point twice has no area and is left out
      else
        pending->insert(pending->end(), {a, b, c});
    };
    std::string text, copy;
    std::vector<std::string_view> &tokens = m_tokens;
    const size_t typeCorners = surfType == "grid" ? 4 : surfType == "TIN" ? 3 : 0; // 0: as many as given
    return Children([&](std::string_view name) {
      if (name != "F") return Child::Skip;
      const std::string_view given = AttributeView("i", "0", &copy);
      const bool invisible = given != "0" && (CollapsedBlanks(given) == "1" || CollapsedBlanks(given) == "true");
      if (!Text(&text)) return Child::Fail;
      if (invisible) return Child::Done;
      Tokens(text, &tokens);
      size_t corners = typeCorners ? typeCorners : tokens.size();
      if (tokens.size() != corners || (corners != 3 && corners != 4)) return Step(Malformed("a face needs three point ids (four on a grid)"));
      uint64_t id[4];
      for (size_t k = 0; k < corners; ++k)
        if (!ParseId(tokens[k], &id[k])) return Step(Malformed("wrong point id in a face: \"" + std::string(tokens[k].substr(0, 40)) + "\""));
      *faces = true;
      take(id[0], id[1], id[2]);
      if (corners == 4) take(id[0], id[2], id[3]);
      return Child::Done;
    });
  }

  // ---- Coordinate geometry -----------------------------------------------------------
  bool ReadCoordGeom(std::vector<RawSegment> *segments) {
    return Children([&](std::string_view name) {
      if (name == "IrregularLine") return Step(ReadIrregularLine(segments));
      if (name == "Chain") return Step(ReadChain(segments));
      RawSegment s;
      if (name == "Line") s.kind = eIESegmentLine;
      else if (name == "Curve") s.kind = eIESegmentCurve;
      else if (name == "Spiral") s.kind = eIESegmentSpiral;
      else return Child::Skip;
      if (!ReadSegment(&s)) return Child::Fail;
      segments->push_back(std::move(s));
      return Child::Done;
    });
  }

  // Straight pieces through the points, in order, as lines given by their two points; the first
  // starts at `station` where the design gives one.
  static void AppendPieces(const std::vector<RawPoint> &points, const std::optional<double> &station,
                           std::vector<RawSegment> *segments) {
    for (size_t k = 0; k + 1 < points.size(); ++k) {
      RawSegment s;
      s.kind = eIESegmentLine;
      s.piece = true;
      s.start = points[k];
      s.end = points[k + 1];
      if (k == 0) s.staStart = station;
      segments->push_back(std::move(s));
    }
  }

  // The points of the current PntList2D ("N E N E ...") or PntList3D ("N E Z ...") element,
  // appended to `points`; `of` names what holds the list in the texts ("an IrregularLine").
  bool ReadPointList(std::string_view name, const std::string &of, std::vector<RawPoint> *points) {
    const size_t dimension = name == "PntList2D" ? 2 : 3;
    const std::string list(name), what = "the point list of " + of;
    std::string text;
    if (!Text(&text)) return false;
    const std::vector<std::string_view> tokens = Tokens(text);
    if (tokens.size() % dimension != 0)
      return Malformed("a count of numbers in the " + list + " of " + of + " that is not a multiple of " +
                       std::to_string(dimension));
    for (size_t k = 0; k < tokens.size(); k += dimension) {
      double v[3] = {0, 0, 0};
      for (size_t j = 0; j < dimension; ++j)
        if (!Number(tokens[k + j], what.c_str(), &v[j])) return false;
      const double f = m_lengthFactor;
      points->push_back(RawPoint{true, v[0] * f, v[1] * f, v[2] * f, dimension == 3, {}});
    }
    m_unitsUsed = true;
    return true;
  }

  // An IrregularLine: its point list (PntList2D "N E N E ...", or PntList3D "N E Z ..."), which
  // the format asks to hold its Start and End too; a Start or End the list does not begin or end
  // with is added to it.
  bool ReadIrregularLine(std::vector<RawSegment> *segments) {
    std::optional<double> station;
    if (!LengthAttr("staStart", &station)) return false;
    RawPoint start, end;
    std::vector<RawPoint> points;
    const bool ok = Children([&](std::string_view name) {
      if (name == "Start") return Step(ReadPoint(&start));
      if (name == "End") return Step(ReadPoint(&end));
      if (name != "PntList2D" && name != "PntList3D") return Child::Skip;
      return Step(ReadPointList(name, "an IrregularLine", &points));
    });
    if (!ok) return false;
    // Where the list does not hold them (a reference to a CgPoint is taken as it is).
    const auto same = [](const RawPoint &p, const RawPoint &q) {
      return p.ref.empty() && q.ref.empty() && p.north == q.north && p.east == q.east;
    };
    if (start.given && (points.empty() || !same(start, points.front()))) points.insert(points.begin(), start);
    if (end.given && (points.empty() || !same(end, points.back()))) points.push_back(end);
    AppendPieces(points, station, segments);
    return true;
  }

  // A Chain: the names of CgPoints, joined in order by straight pieces.
  bool ReadChain(std::vector<RawSegment> *segments) {
    std::string text;
    if (!Text(&text)) return false;
    std::vector<RawPoint> points;
    for (std::string_view name : Tokens(text)) {
      RawPoint p;
      p.given = true;
      p.ref = std::string(name);
      points.push_back(std::move(p));
    }
    AppendPieces(points, std::nullopt, segments);
    return true;
  }

  bool ReadSegment(RawSegment *s) {
    if (!LengthAttr("length", &s->length) || !LengthAttr("staStart", &s->staStart)) return false;
    if (s->kind == eIESegmentLine) {
      if (!AngleAttr("dir", m_direction, &s->dir)) return false;
    } else {
      if (!AngleAttr("dirStart", m_direction, &s->dir) || !AngleAttr("dirEnd", m_direction, &s->dirEnd)) return false;
      std::string rot = Enumerated("rot");
      if (rot == "cw") s->rot = 1;
      else if (rot == "ccw") s->rot = -1;
      else if (!rot.empty()) return Malformed("unknown rotation \"" + rot.substr(0, 40) + "\"");
    }
    if (s->kind == eIESegmentCurve) {
      if (!LengthAttr("radius", &s->radius) || !LengthAttr("chord", &s->chord) ||
          !AngleAttr("delta", m_angular, &s->delta))
        return false;
    }
    if (s->kind == eIESegmentSpiral) {
      if (!RadiusAttr("radiusStart", &s->radius, &s->radiusInfinite) ||
          !RadiusAttr("radiusEnd", &s->radiusEnd, &s->radiusEndInfinite) || !AngleAttr("theta", m_angular, &s->theta))
        return false;
      std::string type = Enumerated("spiType", "clothoid");
      s->spiralType = SpiralType(type);
      if (s->spiralType < 0) return Malformed("unknown spiral type \"" + type.substr(0, 40) + "\"");
    }
    return Children([&](std::string_view name) {
      RawPoint *p = name == "Start" ? &s->start : name == "End" ? &s->end : name == "Center" ? &s->centre : name == "PI" ? &s->pi : nullptr;
      if (!p) return Child::Skip;
      return Step(ReadPoint(p));
    });
  }

  // Every kind of LandXML 1.1 and 1.2's spiralType.
  static int SpiralType(const std::string &name) {
    for (int type = CIESpiral::eClothoid; CIESpiral::KindName(type); ++type)
      if (name == CIESpiral::KindName(type)) return type;
    return -1;
  }

  bool ReadPlanFeatures() {
    return Children([&](std::string_view name) {
      if (name != "PlanFeature") return Child::Skip;
      RawPlanFeature f;
      f.name = AttributeOr("name");
      f.desc = AttributeOr("desc");
      std::optional<Failure> refused;
      bool ok = Part([&] {
        return Children([&](std::string_view part) {
          if (part != "CoordGeom") return Child::Skip;
          return Step(ReadCoordGeom(&f.segments));
        });
      }, &refused);
      if (!ok) return Child::Fail;
      if (refused) {
        f.segments.clear();
        f.refusal = std::move(refused);
      }
      m_planFeatures.push_back(std::move(f));
      return Child::Done;
    });
  }

  // ---- Alignments --------------------------------------------------------------------
  bool ReadAlignments() {
    return Children([&](std::string_view name) {
      if (name != "Alignment") return Child::Skip;
      RawAlignment refusedAlignment;
      refusedAlignment.name = AttributeOr("name");
      if (!Part([&] { return ReadAlignment(); }, &refusedAlignment.refusal)) return Child::Fail;
      // A refused alignment is kept by its name and reason, so that the texts come in the
      // design's order.
      if (refusedAlignment.refusal) m_alignments.push_back(std::move(refusedAlignment));
      return Child::Done;
    });
  }

  bool ReadAlignment() {
    RawAlignment a;
    a.name = AttributeOr("name");
    a.desc = AttributeOr("desc");
    std::optional<double> sta;
    if (!LengthAttr("staStart", &sta)) return false;
    a.staStart = sta.value_or(0);
    a.staStartGiven = sta.has_value();
    bool ok = Children([&](std::string_view name) {
      if (name == "Start") return Step(ReadPoint(&a.start));
      if (name == "CoordGeom") return Step(ReadCoordGeom(&a.segments));
      if (name == "StaEquation") return Step(ReadStationEquation(&a.equations));
      if (name == "Cant" || name == "Superelevation") {
        (name == "Cant" ? a.cant : a.superelevation) = true;
        return Child::Skip;
      }
      // The profile also tells how the cross sections give their heights.
      if (name == "Profile" && (m_wantVertical || m_wantCrossSections)) return Step(ReadProfile(&a.profiles));
      if (name == "CrossSects" && m_wantCrossSections) return Step(ReadCrossSects(&a));
      return Child::Skip;
    });
    if (!ok) return false;
    // A surface without a state is design where no DesignCrossSectSurf is beside it.
    if (!a.designSurfaces && !a.statelessFaults.empty())
      return Fail(a.statelessFaults.front().second.result, a.statelessFaults.front().second.text);
    TakeCrossSections(&a);
    m_alignments.push_back(std::move(a));
    return true;
  }

  bool ReadStationEquation(std::vector<CIEStationEquation> *equations) {
    std::optional<double> internal, ahead, back;
    if (!LengthAttr("staInternal", &internal) || !LengthAttr("staAhead", &ahead) || !LengthAttr("staBack", &back)) return false;
    if (!internal || !ahead) return Malformed("a station equation needs staInternal and staAhead");
    CIEStationEquation e;
    e.internalStation = *internal;
    e.aheadStation = *ahead;
    e.backStation = back.value_or(*internal);
    const std::string increment = Enumerated("staIncrement", "increasing");
    if (increment != "increasing" && increment != "decreasing")
      return Malformed("unknown station increment \"" + increment.substr(0, 40) + "\"");
    e.increasing = increment == "increasing";
    equations->push_back(e);
    return true;
  }

  bool ReadProfile(std::vector<RawProfile> *profiles) {
    std::string profileName = AttributeOr("name");
    return Children([&](std::string_view name) {
      if (name != "ProfAlign") return Child::Skip;
      RawProfile p;
      p.name = AttributeOr("name", profileName.c_str());
      std::string text;
      std::vector<double> v;
      bool ok = Children([&](std::string_view kind) {
        RawVertical e;
        std::optional<double> length, radius, lengthIn, lengthOut;
        if (kind == "PVI") e.type = CIEVerticalElement::ePVI;
        else if (kind == "ParaCurve") e.type = CIEVerticalElement::eParabola;
        else if (kind == "CircCurve") e.type = CIEVerticalElement::eCircular;
        else if (kind == "UnsymParaCurve") e.type = CIEVerticalElement::eUnsymmetricParabola;
        else return Child::Skip;
        if (!LengthAttr("length", &length) || !LengthAttr("radius", &radius) || !LengthAttr("lengthIn", &lengthIn) ||
            !LengthAttr("lengthOut", &lengthOut))
          return Child::Fail;
        if (!Text(&text) || !Numbers(text, "a profile point", 2, 0, &v)) return Child::Fail;
        e.station = v[0] * m_lengthFactor;
        e.elevation = v[1] * m_lengthFactor;
        e.radius = radius.value_or(0);
        e.lengthIn = lengthIn.value_or(0);
        e.lengthOut = lengthOut.value_or(0);
        e.length = e.type == CIEVerticalElement::eUnsymmetricParabola ? e.lengthIn + e.lengthOut : length.value_or(0);
        // A circular curve's radius may carry a sign (negative for a crest); its length makes the
        // curve, and a negative length is none.
        if (e.length < 0 || e.lengthIn < 0 || e.lengthOut < 0) return Step(Malformed("a negative vertical curve length"));
        p.elements.push_back(e);
        return Child::Done;
      });
      if (!ok) return Child::Fail;
      profiles->push_back(std::move(p));
      return Child::Done;
    });
  }

  // Reads the cross sections into a->sectionsRead: every surface that may be design.
  bool ReadCrossSects(RawAlignment *a) {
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
  std::string SurfaceWhere() const {
    return "cross-section surface \"" + m_sectionSurface.substr(0, 40) + "\" at station " + m_sectionStation.substr(0, 40);
  }

  // The number of the cross-section surface's name (m_surfaceNames), given once.
  int32_t SurfaceId(std::string_view name) {
    const auto it = m_surfaceIds.find(name);
    if (it != m_surfaceIds.end()) return it->second;
    const auto id = static_cast<int32_t>(m_surfaceNames.size());
    m_surfaceNames.emplace_back(name);
    m_surfaceIds.emplace(m_surfaceNames.back(), id);
    return id;
  }
  // The number of a cross-section point's code (m_codes), given once; kNoCode for none.
  int32_t CodeId(std::string_view code) {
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
  void TakeCrossSections(RawAlignment *a) {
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
    for (const RawSectionRead &section : a->sectionsRead) {
      // The station's surfaces, each merged from the parts of its name.
      m_stationSurfaces = 0;
      for (uint32_t k = section.first; k < section.first + section.count; ++k) {
        const RawSectionSurface &s = a->readSurfaces[k];
        if (!(s.stateless && a->designSurfaces) && !refused(s.surface)) TakeCrossSectSurface(*a, s);
      }
      const std::span<StationSurface> station(m_station.data(), m_stationSurfaces);
      for (StationSurface &x : station) GiveEmptySideTheCentre(x);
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
  bool SlopeDistanceFormat() { return EnumeratedView("dataFormat", &m_attributeCopy) == "Slope Distance"; }

  // Notes a child of the cross-section surface being read that gives points in a form not read
  // in its kind (the first such: m_unreadForm); it is passed over.
  Child UnreadForm(bool design, std::string_view form) {
    if (m_unreadForm == 0) m_unreadForm = UnreadSectionFormOf(design, form);
    return Child::Skip;
  }

  // The two numbers "offset elevation" of a CrossSectPnt's text, in the job's units.
  bool ReadOffsetElevation(RawCrossSectPoint *p) {
    std::vector<std::string_view> &tokens = m_tokens;
    Tokens(m_crossSectText, &tokens);
    if (tokens.size() != 2) return Malformed("wrong count of numbers in a point of " + SurfaceWhere());
    double v[2];
    for (size_t k = 0; k < 2; ++k)
      if (!ParseLandXMLNumber(tokens[k], &v[k]))
        return Malformed("wrong number in a point of " + SurfaceWhere() + ": \"" + std::string(tokens[k].substr(0, 40)) +
                         "\"");
    p->offset = v[0] * m_lengthFactor;
    p->elevation = v[1] * m_lengthFactor;
    return true;
  }

  // The CrossSectPnt "offset elevation" of a DesignCrossSectSurf, each with its code, appended
  // to `points`. *slopeDistance is set where a point gives slope and distance instead.
  bool ReadCrossSectPoints(platform::LargeVector<RawCrossSectPoint> *points, bool *slopeDistance) {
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
  bool ReadPointList2D(platform::LargeVector<RawCrossSectPoint> *points, bool *slopeDistance) {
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
                                  std::string(token.substr(0, 40)) + "\""));
        p.offset *= m_lengthFactor;
        p.elevation *= m_lengthFactor;
        points->push_back(p);
      }
      m_unitsUsed = true;
      return Child::Done;
    });
  }

  // One design surface at the station being taken (m_station), its points on each side.
  struct StationSurface {
    int32_t surface = 0;
    bool stateless = false;
    std::vector<RawCrossSectPoint> left, right;
  };

  // Takes one design surface's points at a station into the station's surfaces (m_station): of
  // a closed area only its top, each point on its side (by the sign of its offset where the
  // surface names no side: a point on the centre line goes to both); the entries of one surface
  // name at one station are merged. A line that crosses the centre line between two points gets
  // its own point there, on both sides. Points that are no line (their offsets go back and forth)
  // are taken in order of offset, and a point that repeats the one before it is left out.
  void TakeCrossSectSurface(const RawAlignment &a, const RawSectionSurface &read) {
    std::vector<RawCrossSectPoint> &points = m_surfacePoints;
    points.assign(a.readPoints.begin() + read.first, a.readPoints.begin() + read.first + read.count);
    const bool repeats = points.size() >= 3 && SamePoint(points.front(), points.back());
    if (read.closed || repeats) {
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
      it->left.clear();
      it->right.clear();
    }
    it->stateless = it->stateless || read.stateless;
    // A point on the centre line that the side holds already (two parts of the surface, each
    // from the centre line) is not taken twice.
    const auto add = [](std::vector<RawCrossSectPoint> &to, const RawCrossSectPoint &p) {
      if (p.offset == 0 &&
          std::any_of(to.begin(), to.end(), [&](const RawCrossSectPoint &q) { return SamePoint(p, q); }))
        return;
      to.push_back(p);
    };
    for (const auto &p : points) {
      if (read.side == RawSide::Left || (bySign && p.offset <= 0)) add(it->left, p);
      if (read.side == RawSide::Right || (bySign && p.offset >= 0)) add(it->right, p);
    }
    if (std::find(m_layerNames.begin(), m_layerNames.end(), read.surface) == m_layerNames.end())
      m_layerNames.push_back(read.surface);
  }

  // A surface on one side only that reaches the centre line (its last point there) gives the other
  // side that point alone, so that the road has the surface's height on the centre line: the
  // road takes it from the right side there.
  static void GiveEmptySideTheCentre(StationSurface &x) {
    for (auto [from, to] : {std::pair{&x.left, &x.right}, std::pair{&x.right, &x.left}}) {
      if (!to->empty()) continue;
      const auto centre = std::find_if(from->begin(), from->end(), [](const RawCrossSectPoint &p) { return p.offset == 0; });
      if (centre != from->end()) to->push_back(*centre);
    }
  }

  // Notes the height of the station's design point nearest the centre line (of two as near, the
  // higher), or that the cross section holds no design surface.
  void NoteSectionCentre(double station, RawAlignment *a) const {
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

  // ---- Building the data object ------------------------------------------------------
  double Angle(double radians) const { return RadiansToJobAngle(radians, m_angleUnits); }
  static CVrxStringT Wide(const std::string &s) { return CVrxStringT::FromUtf8(s); }
  static CIEPosition2D Position(const RawPoint &p) { return p.given ? CIEPosition2D(p.north, p.east) : CIEPosition2D(); }
  // The elevations of a segment's start and end, each its own point's: an end given in plan
  // only (or a reference to a CgPoint in plan only) has none.
  static CIEPosition2D Elevations(const RawSegment &s) {
    return CIEPosition2D(s.start.hasElevation ? s.start.elevation : kIENoElevation,
                         s.end.hasElevation ? s.end.elevation : kIENoElevation);
  }

  bool Resolve(RawPoint *p) {
    if (!p->given || p->ref.empty()) return true;
    // The CgPoints by name (the first of a name), made when the first reference is resolved.
    if (!m_cgPointsByName) {
      m_cgPointsByName = true;
      for (uint32_t i = 0; i < m_cgPoints.size(); ++i)
        if (m_cgPoints[i].name) m_cgPointByName.emplace(CgText(m_cgPoints[i], 0, m_cgPoints[i].name), i);
    }
    auto it = m_cgPointByName.find(p->ref);
    if (it == m_cgPointByName.end()) return Malformed("a reference to the missing point \"" + p->ref.substr(0, 40) + "\"");
    const RawCgPoint &c = m_cgPoints[it->second];
    *p = RawPoint{true, c.north, c.east, c.elevation, c.hasElevation, {}};
    return true;
  }
  bool ResolveSegments(std::vector<RawSegment> &segments) {
    for (auto &s : segments)
      if (!Resolve(&s.start) || !Resolve(&s.end) || !Resolve(&s.centre) || !Resolve(&s.pi)) return false;
    // A piece of a point list between two points at one place (a point given twice) is none.
    std::erase_if(segments, [](const RawSegment &s) { return s.piece && Distance(s.start, s.end) == 0; });
    return true;
  }

  // The convention of the design's direction attributes, from elements that give both a
  // direction and the points it can be taken from: the convention that most of them agree with.
  // A curve given by its PI (and no start point) is placed by its directions: it agrees with the
  // convention in which its start direction points from the end of the element before it to its
  // PI, and its end direction from the PI to the start of the element after it, and (without its
  // angle) with the conventions in which it turns by less than half a circle, as a curve with a PI
  // does; and a curve that gives both directions and its angle agrees with the conventions in
  // which it turns by that angle (clockwise from north turns the other way from the two
  // counter-clockwise ones).
  void InferConvention() {
    int votes[3] = {0, 0, 0};
    auto vote = [&](double dir, double bearing) {
      for (int c = 0; c < 3; ++c)
        if (DirectionGap(ToAzimuth(dir, kConventions[c]), bearing) < 1e-4) ++votes[c];
    };
    auto visit = [&](const std::vector<RawSegment> &segments) {
      for (size_t k = 0; k < segments.size(); ++k) {
        const RawSegment &s = segments[k];
        if (s.kind == eIESegmentCurve && s.dir && s.dirEnd && s.rot != 0) {
          const double delta = CurveAngle(s);
          for (int c = 0; delta > 0 && c < 3; ++c)
            if (DirectionGap(Normalised(s.rot * (ToAzimuth(*s.dirEnd, kConventions[c]) - ToAzimuth(*s.dir, kConventions[c]))),
                             delta) < 1e-4)
              ++votes[c];
        }
        if (!s.dir) continue;
        if (s.kind == eIESegmentLine && s.start.given && s.end.given && Distance(s.start, s.end) > 0)
          vote(*s.dir, Bearing(s.start, s.end));
        else if (s.kind == eIESegmentCurve && s.start.given && s.centre.given && s.rot != 0 && Distance(s.start, s.centre) > 0)
          vote(*s.dir, Normalised(Bearing(s.centre, s.start) + s.rot * kPi / 2));
        else if (s.kind == eIESegmentSpiral && s.start.given && s.pi.given && Distance(s.start, s.pi) > 0)
          vote(*s.dir, Bearing(s.start, s.pi));
        if (s.kind == eIESegmentCurve && !s.start.given && s.pi.given) {
          // A curve placed by its PI turns by less than half a circle.
          for (int c = 0; s.dir && s.dirEnd && s.rot != 0 && c < 3; ++c) {
            const double turn =
                Normalised(s.rot * (ToAzimuth(*s.dirEnd, kConventions[c]) - ToAzimuth(*s.dir, kConventions[c])));
            votes[c] += turn > 0 && turn < kPi && !(CurveAngle(s) > 0);
          }
          const RawPoint *before = k > 0 ? &segments[k - 1].end : nullptr;
          const RawPoint *after = k + 1 < segments.size() ? &segments[k + 1].start : nullptr;
          if (before && before->given && Distance(*before, s.pi) > 0) vote(*s.dir, Bearing(*before, s.pi));
          if (s.dirEnd && after && after->given && Distance(s.pi, *after) > 0) vote(*s.dirEnd, Bearing(s.pi, *after));
        }
      }
    };
    for (const auto &a : m_alignments)
      if (!a.refusal) visit(a.segments);
    for (const auto &f : m_planFeatures)
      if (!f.refusal) visit(f.segments);
    int best = 1; // the format's own text: counter-clockwise from north
    for (int c = 0; c < 3; ++c)
      if (votes[c] > votes[best]) best = c;
    m_convention = kConventions[best];
  }

  // The central angle of a curve from its delta, else its length and radius; 0 when it gives
  // neither.
  static double CurveAngle(const RawSegment &s) {
    if (s.delta) return std::fabs(*s.delta);
    if (s.length && s.radius && *s.radius > 0) return *s.length / *s.radius;
    return 0;
  }

  // A curve given by its PI and what places it around the PI, where it gives no start point or no
  // centre: the PI's tangents meet the curve at its start and end, the tangent length
  // R tan(delta/2) away from the PI. Two forms are read:
  // - the PI, the radius and the directions, without a start point (as some packages write it,
  //   although the format asks for three of the curve's points): the start lies the tangent
  //   length back from the PI along the start direction, the end as far ahead along the end
  //   direction; a direction not given is the other one turned by the curve's angle;
  // - the start point and the PI, without the centre: the start direction points to the PI, the
  //   end direction from the PI to the end point (else the end direction, else the angle that
  //   the radius and the tangent length give), and the radius, where not given, is the one of
  //   that tangent length.
  // Where both directions are known they give its angle, over a length or angle that gives
  // another (RawSegment::piEndGap). The centre then lies the radius off the start on the side
  // the curve turns to. Left as it is where these do not give its place (no radius, no
  // direction, or a turn of half a circle or more, which has no PI).
  void PlaceCurveByPI(RawSegment *s) const {
    if (s->kind != eIESegmentCurve || !s->pi.given || s->rot == 0 || (s->start.given && s->centre.given)) return;
    double radius = s->radius ? *s->radius : 0;
    if (!(radius > 0) && s->length && s->delta && std::fabs(*s->delta) > 0) radius = *s->length / std::fabs(*s->delta);
    std::optional<double> az0, az1;
    double delta = 0, tangent = 0;
    if (s->start.given) {
      tangent = Distance(s->start, s->pi);
      if (!(tangent > 0)) return;
      az0 = Bearing(s->start, s->pi);
      if (s->end.given && Distance(s->pi, s->end) > 0) az1 = Bearing(s->pi, s->end);
      else if (s->dirEnd) az1 = ToAzimuth(*s->dirEnd, m_convention);
      delta = az1 ? Normalised(s->rot * (*az1 - *az0)) : radius > 0 ? 2 * std::atan(tangent / radius) : CurveAngle(*s);
      if (!(delta > 0) || delta >= kPi) return;
      if (!(radius > 0)) radius = tangent / std::tan(delta / 2);
    } else {
      if (!(radius > 0) || (!s->dir && !s->dirEnd)) return;
      if (s->dir) az0 = ToAzimuth(*s->dir, m_convention);
      if (s->dirEnd) az1 = ToAzimuth(*s->dirEnd, m_convention);
      delta = az0 && az1 ? Normalised(s->rot * (*az1 - *az0)) : CurveAngle(*s);
      if (!(delta > 0) || delta >= kPi) return;
      tangent = radius * std::tan(delta / 2);
    }
    if (az0 && az1) {
      // Both directions turn it by delta; where its length (or angle) turns it by another, the
      // directions are taken (they keep it tangent to the tangents through its PI), and the gap
      // between the two ends it would have is noted.
      std::optional<double> given;
      if (s->length) given = *s->length / radius;
      else if (s->delta) given = std::fabs(*s->delta);
      if (given) s->piEndGap = std::fabs(2 * radius * std::sin((delta - *given) / 2));
    }
    if (!az0) az0 = Normalised(*az1 - s->rot * delta);
    if (!az1) az1 = Normalised(*az0 + s->rot * delta);
    const auto along = [](const RawPoint &from, double azimuth, double distance) {
      // A point worked out in plan has no elevation of its own.
      return RawPoint{true, from.north + distance * std::cos(azimuth), from.east + distance * std::sin(azimuth), 0, false, {}};
    };
    if (!s->start.given) {
      s->start = along(s->pi, *az0, -tangent);
      s->placedByPI = true;
    }
    if (!s->end.given) s->end = along(s->pi, *az1, tangent);
    if (!s->centre.given) s->centre = along(s->start, *az0 + s->rot * kPi / 2, radius);
    s->radius = radius;
    s->delta = delta;
  }

  // The direction in which an element starts and ends, as its points give it, else its
  // directions; none where it gives neither.
  std::optional<double> StartDirection(const RawSegment &s) const {
    const auto apart = [](const RawPoint &p, const RawPoint &q) { return p.given && q.given && Distance(p, q) > 0; };
    if (s.kind == eIESegmentLine && apart(s.start, s.end)) return Bearing(s.start, s.end);
    if (s.kind == eIESegmentCurve && s.rot != 0 && apart(s.centre, s.start))
      return Normalised(Bearing(s.centre, s.start) + s.rot * kPi / 2);
    if (s.kind != eIESegmentLine && apart(s.start, s.pi)) return Bearing(s.start, s.pi);
    if (s.dir) return ToAzimuth(*s.dir, m_convention);
    return std::nullopt;
  }
  std::optional<double> EndDirection(const RawSegment &s) const {
    const auto apart = [](const RawPoint &p, const RawPoint &q) { return p.given && q.given && Distance(p, q) > 0; };
    if (s.kind == eIESegmentLine) return StartDirection(s);
    if (s.kind == eIESegmentCurve && s.rot != 0 && apart(s.centre, s.end))
      return Normalised(Bearing(s.centre, s.end) + s.rot * kPi / 2);
    if (apart(s.pi, s.end)) return Bearing(s.pi, s.end);
    if (s.dirEnd) return ToAzimuth(*s.dirEnd, m_convention);
    if (s.kind == eIESegmentCurve && s.rot != 0 && CurveAngle(s) > 0)
      if (const auto start = StartDirection(s)) return Normalised(*start + s.rot * CurveAngle(s));
    return std::nullopt;
  }
  // The length of an element as the design gives it (what its stations count), where it does.
  static std::optional<double> DesignLength(const RawSegment &s) {
    if (s.length) return std::fabs(*s.length);
    if (s.kind == eIESegmentLine && s.start.given && s.end.given) return Distance(s.start, s.end);
    if (s.kind == eIESegmentCurve && s.delta && s.radius) return std::fabs(*s.delta) * *s.radius;
    return std::nullopt;
  }

  static const char *KindWord(int kind) {
    return kind == eIESegmentLine ? "line" : kind == eIESegmentCurve ? "curve" : "spiral";
  }
  std::string LengthText(double length) const {
    return StationText(length); // the same number and unit
  }
  static std::string PointText(const RawPoint &p) {
    char text[80];
    snprintf(text, sizeof text, "N %.3f E %.3f", p.north, p.east);
    return text;
  }
  // An element as the texts name it: by its station, else by its PI, else by the point where it
  // meets its neighbour (its end where `atEnd`); a curve placed about its PI with its PI.
  std::string ElementName(const RawSegment &s, bool atEnd) const {
    std::string name = std::string("the ") + KindWord(s.kind);
    const bool byPI = s.kind == eIESegmentCurve && s.pi.given;
    if (s.staStart) name += " at station " + StationText(*s.staStart) + (byPI ? " (PI " + PointText(s.pi) + ")" : "");
    else if (byPI) name += " with its PI at " + PointText(s.pi);
    else if (const RawPoint &p = atEnd ? s.end : s.start; p.given)
      name += (atEnd ? " ending at " : " starting at ") + PointText(p);
    return name;
  }

  // Why a line from `from` to `to` cannot stand for the tangent that a design leaves out between
  // two elements: it does not run on in the directions they end and start in (`before`,
  // `after`, each where known), or its length is not the gap their stations leave (`stations`,
  // where both give one) within 1 cm and `slack`. Empty where it can.
  std::string JoinFault(const RawPoint &from, const RawPoint &to, std::optional<double> before,
                        std::optional<double> after, std::optional<double> stations, double slack) const {
    // A direction continues another within this angle, or within this distance aside.
    constexpr double kAngle = 1e-3;
    const double aside = 0.01 / m_jobMetres;
    const double length = Distance(from, to), azimuth = Bearing(from, to);
    double off = 0;
    for (const auto &d : {before, after})
      if (d) off = std::max(off, DirectionGap(azimuth, *d));
    char text[200];
    if (off > kPi / 2) {
      snprintf(text, sizeof text, "a line between them would run %s back against their direction",
               LengthText(length).c_str());
      return text;
    }
    if (off > kAngle && length * std::sin(off) > aside) {
      snprintf(text, sizeof text, "a line between them would turn %.3f degrees off their direction", off * 180 / kPi);
      return text;
    }
    if (stations && std::fabs(length - *stations) > aside + slack) {
      snprintf(text, sizeof text, "a line between them would be %s long where their stations %s %s",
               LengthText(length).c_str(), *stations < 0 ? "run back" : "leave",
               LengthText(std::fabs(*stations)).c_str());
      return text;
    }
    return {};
  }

  // Places the elements that the design gives by their PI, and joins each of them to the
  // element before and after it with a line where the design leaves out the tangent between
  // them (the elements are then apart by more than 1 mm): only where that line runs on in both
  // their directions, and fills the gap their stations leave; where the two elements overlap by
  // less than 1 cm they meet without one. Where the part gives no start point, its first lines
  // take their place back from the first element that has one. Returns why the elements
  // cannot be joined (naming each pair), empty where they can.
  std::string PlaceElements(std::vector<RawSegment> *segments) const {
    for (RawSegment &s : *segments) PlaceCurveByPI(&s);
    const double gap = 0.001 / m_jobMetres, overlap = 0.01 / m_jobMetres;
    std::string faults;
    for (size_t k = 1; k < segments->size(); ++k) {
      const RawSegment &before = (*segments)[k - 1], &s = (*segments)[k];
      if (!(before.placedByPI || s.placedByPI) || !before.end.given || !s.start.given ||
          Distance(before.end, s.start) <= gap)
        continue;
      const std::optional<double> from = EndDirection(before), to = StartDirection(s);
      const double azimuth = Bearing(before.end, s.start);
      if (Distance(before.end, s.start) <= overlap &&
          ((from && DirectionGap(azimuth, *from) > kPi / 2) || (to && DirectionGap(azimuth, *to) > kPi / 2)))
        continue;
      std::optional<double> stations;
      if (before.staStart && s.staStart)
        if (const auto length = DesignLength(before)) stations = *s.staStart - (*before.staStart + *length);
      if (std::string fault = JoinFault(before.end, s.start, from, to, stations, before.piEndGap + s.piEndGap);
          !fault.empty()) {
        faults += (faults.empty() ? "" : "; ") + ("no tangent joins " + ElementName(before, true) + " and " +
                                                  ElementName(s, false) + ": " + fault);
        continue;
      }
      RawSegment line;
      line.kind = eIESegmentLine;
      line.start = before.end;
      line.end = s.start;
      line.length = Distance(line.start, line.end);
      segments->insert(segments->begin() + static_cast<std::ptrdiff_t>(k), std::move(line));
      ++k;
    }
    // Lines before the first element with a start point, each given by its direction and length.
    size_t known = 0;
    while (known < segments->size() && !(*segments)[known].start.given) {
      const RawSegment &s = (*segments)[known];
      if (s.kind != eIESegmentLine || !s.dir || !s.length || s.end.given) return faults;
      ++known;
    }
    if (known == 0 || known == segments->size()) return faults;
    for (size_t k = known; k-- > 0;) {
      RawSegment &s = (*segments)[k];
      s.end = (*segments)[k + 1].start;
      const double azimuth = ToAzimuth(*s.dir, m_convention);
      s.start = RawPoint{true, s.end.north - *s.length * std::cos(azimuth), s.end.east - *s.length * std::sin(azimuth),
                         0, false, {}};
      s.placedBack = true;
    }
    return faults;
  }

  // Where the alignment's first element was placed by its PI (or back from one) and starts after
  // the alignment's start station, the design leaves out the tangent before it: the road keeps
  // the design's stations by laying that tangent, back along the element's start direction by
  // the stations' gap, or from the alignment's Start where it gives one (a line that must run on
  // in the element's direction and fill that gap). An element that starts on the alignment's
  // Start at another station gives the road its own station. An element that gives its own Start
  // is joined to the alignment's Start likewise where that lies elsewhere; without the alignment's
  // Start (or where no tangent joins the two) the road starts at the element's Start, at the
  // element's own station where that is another than the alignment's. Returns why the alignment
  // cannot be joined to its Start, empty where it can; `note` says what was done.
  std::string PlaceAlignmentStart(RawAlignment *a, std::string *note) const {
    if (a->segments.empty()) return {};
    const RawSegment &first = a->segments.front();
    if (!first.start.given) return {};
    const bool ownStart = !first.placedByPI && !first.placedBack;
    const double gap = 0.001 / m_jobMetres;
    std::optional<double> missing;
    if (a->staStartGiven && first.staStart) missing = *first.staStart - a->staStart;
    const bool otherStation = missing && std::fabs(*missing) > gap;
    const std::optional<double> direction = StartDirection(first);
    const std::string what = "its first element, " + ElementName(first, false) + ",";
    RawSegment line;
    line.kind = eIESegmentLine;
    line.end = first.start;
    if (a->staStartGiven) line.staStart = a->staStart;
    if (a->start.given) {
      if (Distance(a->start, first.start) <= gap) {
        if (otherStation) {
          *note = what + " starts on the alignment's Start at another station than the alignment's " +
                  StationText(a->staStart) + ": the road starts at the element's station";
          a->staStart = *first.staStart;
        }
        return {};
      }
      if (std::string fault = JoinFault(a->start, first.start, std::nullopt, direction, missing, 0); !fault.empty()) {
        if (!ownStart) return "no tangent joins the alignment's Start and " + ElementName(first, false) + ": " + fault;
        // The element's own Start places the road, rather than a Start it does not continue.
        *note = what + " starts " + LengthText(Distance(a->start, first.start)) +
                " from the alignment's Start, and no tangent joins them (" + fault + "): the road starts at the " +
                (otherStation ? "element's Start and station" : "element's Start");
        a->start = RawPoint{};
        if (otherStation) a->staStart = *first.staStart;
        return {};
      }
      line.start = a->start;
      line.length = Distance(line.start, line.end);
      *note = what + " starts " + LengthText(*line.length) +
              " from the alignment's Start: the road starts with a line from the Start, the tangent the design leaves "
              "out before it";
    } else if (ownStart) {
      if (!otherStation) return {};
      *note = what + " starts " + LengthText(std::fabs(*missing)) + (*missing > 0 ? " after" : " before") +
              " the alignment's start station " + StationText(a->staStart) +
              ": the road starts at the element's station";
      a->staStart = *first.staStart;
      return {};
    } else {
      if (!missing || !(*missing > gap) || !direction) return {};
      line.start = RawPoint{true, first.start.north - *missing * std::cos(*direction),
                            first.start.east - *missing * std::sin(*direction), 0, false, {}};
      line.length = *missing;
      *note = what + " starts " + LengthText(*missing) + " after the alignment's start station " +
              StationText(a->staStart) +
              ": the road starts with the tangent the design leaves out before it, laid back along the element's start "
              "direction";
    }
    line.placedBack = true;
    a->segments.insert(a->segments.begin(), std::move(line));
    return {};
  }

  // The curves placed about their PI whose two directions end them more than 1 cm from where
  // their length (or angle) does, in one text; empty where there are none.
  std::string PIEndGapText(const std::vector<RawSegment> &segments) const {
    std::string list;
    for (const RawSegment &s : segments)
      if (s.piEndGap > 0.01 / m_jobMetres)
        list += (list.empty() ? "" : ", ") + ElementName(s, false) + " ends " + LengthText(s.piEndGap) +
                " from where its " + (s.length ? "length" : "angle") + " ends it";
    if (list.empty()) return {};
    return "curves given by their PI turn as their two directions give, where their length or angle gives another "
           "turn: " +
           list;
  }

  // Why the alignment's first element has no place: it gives no start point (nor does the
  // alignment), or (asked with `direction`) no start direction; empty where it has its place.
  std::string Unplaced(const RawAlignment &a, bool direction) const {
    if (a.segments.empty()) return {};
    const RawSegment &s = a.segments.front();
    const char *kind = s.kind == eIESegmentLine ? "line" : s.kind == eIESegmentCurve ? "curve" : "spiral";
    std::string what = std::string("its first element, a ") + kind;
    if (s.staStart) what += " at station " + StationText(*s.staStart);
    if (!direction) {
      if (a.start.given || s.start.given) return {};
      return what + ", gives no start point" +
             (s.kind == eIESegmentCurve ? " (nor a PI with its radius and directions)" : "") +
             ", and the alignment no Start";
    }
    const auto apart = [](const RawPoint &p, const RawPoint &q) { return p.given && q.given && Distance(p, q) > 0; };
    const bool known = s.dir || (s.kind == eIESegmentLine && apart(s.start, s.end)) ||
                       (s.kind == eIESegmentCurve && apart(s.start, s.centre)) ||
                       (s.kind == eIESegmentSpiral && (apart(s.start, s.pi) || apart(s.start, s.end)));
    return known ? std::string() : what + ", gives no start direction";
  }

  // A station as a text in the job's units.
  std::string StationText(double station) const {
    char text[48];
    snprintf(text, sizeof text, "%.3f %s", station,
             m_jobMetres == 1.0 ? "m" : m_jobMetres == 0.3048 ? "ft" : "US ft");
    return text;
  }

  // Builds one segment; `station` is the running station, moved to the segment's end.
  bool BuildSegment(const RawSegment &s, bool first, double *station, std::unique_ptr<CIESegment> *out) {
    std::optional<double> az, endAz;
    double length = 0;
    const double start = s.staStart.value_or(*station);
    if (s.kind == eIESegmentLine) {
      auto line = std::make_unique<CIELine2D>();
      bool points = s.start.given && s.end.given && Distance(s.start, s.end) > 0;
      if (points) az = Bearing(s.start, s.end);
      else if (s.dir) az = ToAzimuth(*s.dir, m_convention);
      if (s.length) length = *s.length;
      else if (s.start.given && s.end.given) length = Distance(s.start, s.end);
      else return Malformed("a line without its length or its end points");
      line->SetPosition(CIELine2D::eStart, Position(s.start));
      line->SetPosition(CIELine2D::eEnd, Position(s.end));
      if (s.start.hasElevation || s.end.hasElevation) line->SetPosition(CIELine2D::eElevations, Elevations(s));
      line->SetDataValue(CIELine2D::eAzimuth, Angle(az.value_or(0)));
      line->SetDataValue(CIELine2D::eLength, length);
      line->SetDataValue(CIELine2D::eStartStation, start);
      *out = std::move(line);
    } else if (s.kind == eIESegmentCurve) {
      auto curve = std::make_unique<CIECurve>();
      if (s.rot == 0) return Malformed("a curve without its rotation");
      double radius = 0;
      if (s.radius) radius = *s.radius;
      else if (s.centre.given && s.start.given) radius = Distance(s.centre, s.start);
      if (!(radius > 0)) return Malformed("a curve without a radius above 0");
      double delta = 0;
      if (s.delta) delta = std::fabs(*s.delta);
      else if (s.length) delta = *s.length / radius;
      else if (s.centre.given && s.start.given && s.end.given)
        delta = Normalised(s.rot * (Bearing(s.centre, s.end) - Bearing(s.centre, s.start)));
      else return Malformed("a curve without its length, angle or end points");
      length = s.length ? *s.length : delta * radius;
      if (s.centre.given && s.start.given) az = Normalised(Bearing(s.centre, s.start) + s.rot * kPi / 2);
      else if (s.dir) az = ToAzimuth(*s.dir, m_convention);
      if (az) endAz = Normalised(*az + s.rot * delta);
      else if (s.centre.given && s.end.given) endAz = Normalised(Bearing(s.centre, s.end) + s.rot * kPi / 2);
      else if (s.dirEnd) endAz = ToAzimuth(*s.dirEnd, m_convention);
      curve->SetPosition(CIECurve::eStart, Position(s.start));
      curve->SetPosition(CIECurve::eCentre, Position(s.centre));
      curve->SetPosition(CIECurve::eEnd, Position(s.end));
      curve->SetPosition(CIECurve::eIntersection, Position(s.pi));
      if (s.start.hasElevation || s.end.hasElevation) curve->SetPosition(CIECurve::eElevations, Elevations(s));
      curve->SetDataValue(CIECurve::eLength, length);
      curve->SetDataValue(CIECurve::eRadius, s.rot * radius);
      curve->SetDataValue(CIECurve::eChord, s.chord ? *s.chord : 2 * radius * std::sin(delta / 2));
      curve->SetDataValue(CIECurve::eStartAzimuth, Angle(az.value_or(0)));
      curve->SetDataValue(CIECurve::eStartStation, start);
      curve->SetDataValue(CIECurve::eEndAzimuth, Angle(endAz.value_or(0)));
      curve->SetDataValue(CIECurve::eCentralAngle, Angle(delta));
      *out = std::move(curve);
    } else {
      auto spiral = std::make_unique<CIESpiral>();
      if (!s.length || !(*s.length > 0)) return Malformed("a spiral without a length above 0");
      length = *s.length;
      if ((!s.radius && !s.radiusInfinite) || (!s.radiusEnd && !s.radiusEndInfinite))
        return Malformed("a spiral without its start and end radii");
      if ((s.radius && !(*s.radius > 0)) || (s.radiusEnd && !(*s.radiusEnd > 0))) return Malformed("a spiral radius not above 0");
      bool straight = s.radiusInfinite && s.radiusEndInfinite;
      if (!straight && s.rot == 0) return Malformed("a spiral without its rotation");
      double k1 = s.radius ? 1.0 / *s.radius : 0, k2 = s.radiusEnd ? 1.0 / *s.radiusEnd : 0;
      double theta = s.theta ? std::fabs(*s.theta) : length * (k1 + k2) / 2;
      if (s.start.given && s.pi.given && Distance(s.start, s.pi) > 0) az = Bearing(s.start, s.pi);
      else if (s.dir) az = ToAzimuth(*s.dir, m_convention);
      if (s.pi.given && s.end.given && Distance(s.pi, s.end) > 0) endAz = Bearing(s.pi, s.end);
      else if (s.dirEnd) endAz = ToAzimuth(*s.dirEnd, m_convention);
      else if (az) endAz = Normalised(*az + s.rot * theta);
      spiral->SetPosition(CIESpiral::eStart, Position(s.start));
      spiral->SetPosition(CIESpiral::eEnd, Position(s.end));
      spiral->SetPosition(CIESpiral::eIntersection, Position(s.pi));
      if (s.start.hasElevation || s.end.hasElevation) spiral->SetPosition(CIESpiral::eElevations, Elevations(s));
      spiral->SetDataValue(CIESpiral::eLength, length);
      spiral->SetDataValue(CIESpiral::eStartRadius, s.radius ? s.rot * *s.radius : 0);
      spiral->SetDataValue(CIESpiral::eEndRadius, s.radiusEnd ? s.rot * *s.radiusEnd : 0);
      spiral->SetDataValue(CIESpiral::eTotalAngle, Angle(theta));
      spiral->SetDataValue(CIESpiral::eStartDirectionCCW, az ? Angle(Normalised(kTwoPi - *az)) : 0);
      spiral->SetDataValue(CIESpiral::eStartStation, start);
      spiral->SetDataValue(CIESpiral::eEndAzimuth, Angle(endAz.value_or(0)));
      spiral->SetDataValue(CIESpiral::eSpiralType, straight ? CIESpiral::eStraight : s.spiralType);
      *out = std::move(spiral);
    }
    if (length < 0) return Malformed("a negative length");
    (*out)->SetAzToPrevEl(!first && !az);
    *station = start + length;
    return true;
  }

  bool BuildSegments(const std::vector<RawSegment> &raw, double startStation, CIEHorizontalAlignment *target) {
    double station = startStation;
    for (size_t i = 0; i < raw.size(); ++i) {
      std::unique_ptr<CIESegment> segment;
      if (!BuildSegment(raw[i], i == 0, &station, &segment)) return false;
      target->AddSegment(std::move(segment));
    }
    return true;
  }

  // Whether the alignment's cross sections give their heights above its profile rather than
  // absolute heights (the rule of the header).
  bool HeightsAboveProfile(const RawAlignment &a) const {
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

  void BuildCrossSectionSets(const RawAlignment &a, std::vector<std::unique_ptr<CIEAlignmentPart>> *parts) {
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
  }

  // Sorts a side's points by their offsets, keeping the order of points at one offset.
  static void StableSortByOffset(std::vector<CIECrossSectionPoint> &points) {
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
  void NoteStatelessSets(const RawAlignment &a, const std::vector<int32_t> &surfaces) {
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
  void NoteUnreadForms(const RawAlignment &a) {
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
  void NoteSlopeDistanceSurfaces(const RawAlignment &a) {
    for (const auto &[surface, sections] : a.slopeDistance)
      m_messages.push_back("alignment \"" + a.name + "\": the cross-section surface \"" +
                           m_surfaceNames[static_cast<size_t>(surface)] +
                           "\" gives its points as slope and distance (dataFormat \"Slope Distance\") at " +
                           (sections == 1 ? std::string("1 station") : std::to_string(sections) + " stations") +
                           ", a form that is not read; no road is made of it");
  }

  std::string QuotedList(const std::vector<int32_t> &surfaces) const {
    std::string list;
    for (const int32_t surface : surfaces)
      list += (list.empty() ? "\"" : ", \"") + m_surfaceNames[static_cast<size_t>(surface)] + "\"";
    return list;
  }

  EIEResult Emit(const CVrxStringT &datasetName, std::vector<CVrxStringT> *layers) {
    try {
      // A part whose points refer to a point the design does not have is refused alone.
      for (auto &p : m_planFeatures)
        if (!p.refusal && !ResolveSegments(p.segments)) p.refusal = TakeFailure();
      for (auto &a : m_alignments)
        if (!a.refusal && (!Resolve(&a.start) || !ResolveSegments(a.segments))) a.refusal = TakeFailure();
      InferConvention();

      if (m_refusedCgPoints > 0) {
        const Failure &why = m_firstRefusedCgPoint;
        const std::string text =
            m_refusedCgPoints == 1
                ? m_firstRefusedCgPointName + " is not converted: " + why.text
                : std::to_string(m_refusedCgPoints) + " points are not converted (the first, " + m_firstRefusedCgPointName +
                      ": " + why.text + ")";
        m_refusals.push_back(Failure{why.result, text});
        m_messages.push_back(text);
      }
      auto dataset = std::make_unique<CIEDataset>(datasetName);
      std::vector<std::unique_ptr<CIEAlignmentPart>> parts;
      for (const RawCgPoint &p : m_cgPoints) {
        if (!m_wantPoints) break;
        const std::string_view name = CgText(p, 0, p.name), desc = CgText(p, p.name, p.desc),
                               code = CgText(p, size_t{p.name} + p.desc, p.code);
        CIEStation station(p.north, p.east, p.elevation, p.hasElevation);
        station.SetNotes(CVrxStringT::FromUtf8(desc.empty() ? code : desc));
        auto point = std::make_unique<CIEDesignPoint>(station);
        point->SetName(CVrxStringT::FromUtf8(name));
        point->SetCode(CVrxStringT::FromUtf8(code));
        dataset->AddObject(std::move(point));
      }
      for (auto &f : m_planFeatures) {
        const std::string part = "line \"" + f.name.substr(0, 40) + "\"";
        if (f.refusal) {
          Refuse(part, *f.refusal);
          continue;
        }
        if (const std::string unjoined = PlaceElements(&f.segments); !unjoined.empty()) {
          Refuse(part, Failure{eIEMalformed, unjoined});
          continue;
        }
        auto line = std::make_unique<CIEHorizontalAlignment>();
        line->SetName(Wide(f.name));
        line->SetDescription(Wide(f.desc));
        if (!BuildSegments(f.segments, 0, line.get())) {
          Refuse(part, TakeFailure());
          continue;
        }
        if (const std::string gaps = PIEndGapText(f.segments); !gaps.empty()) m_messages.push_back(part + ": " + gaps);
        dataset->AddCompositeLine(std::move(line));
      }
      for (auto &s : m_surfaces) dataset->AddSurface(std::move(s));
      std::vector<bool> converted(m_surfaceNames.size()); // the cross sections' surfaces of the alignments converted
      for (auto &a : m_alignments) {
        // An alignment that cannot be read, or placed, is refused with its profiles and cross
        // sections; the design's other parts are converted.
        const std::string part = "alignment \"" + a.name.substr(0, 40) + "\"";
        if (a.refusal) {
          Refuse(part, *a.refusal);
          continue;
        }
        const std::string unjoined = PlaceElements(&a.segments);
        if (const std::string unplaced = Unplaced(a, false); !unplaced.empty()) {
          Refuse(part, Failure{eIEMalformed, unplaced});
          continue;
        }
        std::string startNote;
        if (const std::string unjoinedStart = PlaceAlignmentStart(&a, &startNote);
            !unjoined.empty() || !unjoinedStart.empty()) {
          Refuse(part, Failure{eIEMalformed, unjoinedStart + (unjoined.empty() || unjoinedStart.empty() ? "" : "; ") +
                                                 unjoined});
          continue;
        }
        auto h = std::make_unique<CIEHorizontalAlignment>();
        h->SetName(Wide(a.name));
        h->SetDescription(Wide(a.desc));
        h->SetStartStation(a.staStart);
        const RawPoint &start = a.start.given ? a.start : !a.segments.empty() ? a.segments.front().start : a.start;
        if (start.given) {
          auto point = std::make_unique<CIEDesignPoint>(CIEStation(start.north, start.east, start.elevation, start.hasElevation));
          point->SetName(Wide(a.name));
          h->SetStartPoint(std::move(point));
        }
        if (!BuildSegments(a.segments, a.staStart, h.get())) {
          Refuse(part, TakeFailure());
          continue;
        }
        if (const std::string unplaced = Unplaced(a, true); !unplaced.empty()) {
          Refuse(part, Failure{eIEMalformed, unplaced});
          continue;
        }
        if (!startNote.empty()) m_messages.push_back(part + ": " + startNote);
        if (const std::string gaps = PIEndGapText(a.segments); !gaps.empty()) m_messages.push_back(part + ": " + gaps);
        if (a.cant) m_messages.push_back("the cant of " + part + " is not converted");
        if (a.superelevation) m_messages.push_back("the superelevation of " + part + " is not converted");
        for (const RawCrossSect &x : a.crossSects) converted[static_cast<size_t>(x.surface)] = true;
        if (m_wantHorizontal) {
          for (const auto &e : a.equations) h->AddStationEquation(e);
          parts.push_back(std::move(h));
        }
        for (const auto &p : a.profiles) {
          if (!m_wantVertical) break; // read for the cross sections' heights only
          auto v = std::make_unique<CIEVerticalAlignment>();
          v->SetName(Wide(WithoutRoundBrackets(p.name) + "(" + a.name + ")"));
          v->SetOwnName(Wide(p.name));
          for (const auto &e : p.elements) {
            auto element = std::make_unique<CIEVerticalElement>(e.type);
            element->SetDataValue(CIEVerticalElement::eStation, e.station);
            element->SetDataValue(CIEVerticalElement::eElevation, e.elevation);
            element->SetDataValue(CIEVerticalElement::eCurveLength, e.length);
            element->SetDataValue(CIEVerticalElement::eRadius, e.radius);
            element->SetDataValue(CIEVerticalElement::eLengthIn, e.lengthIn);
            element->SetDataValue(CIEVerticalElement::eLengthOut, e.lengthOut);
            v->AddVerticalElement(std::move(element));
          }
          parts.push_back(std::move(v));
        }
        BuildCrossSectionSets(a, &parts);
      }

      NoteUntaken();

      // What is sound is handed over; a design whose every part asked for is refused fails, for
      // the reasons of its parts.
      bool content = dataset->GetNumberOfElements(-1, eIEStateAll, true, true) > 0 || !parts.empty();
      if (!content && !m_refusals.empty()) {
        std::string reasons;
        for (const Failure &f : m_refusals) reasons += (reasons.empty() ? "" : "; ") + f.text;
        Fail(m_refusals.front().result, std::move(reasons));
        return m_failure->result;
      }
      // (A design that gives nothing says so in the text of what it lacks.)
      if (std::string misplaced = MisplacedText(); content && !misplaced.empty()) m_messages.push_back(std::move(misplaced));
      TIEJobInfo info = m_data.GetCopyOfJobInfo();
      info.SetApplication(Wide(m_jobApplication));
      info.SetManufacturer(Wide(m_jobManufacturer));
      info.SetProjectName(Wide(m_jobProject));
      info.SetProjectDescription(Wide(m_jobProjectDesc));
      m_data.SetJobInfo(info);
      m_data.AddDataset(std::move(dataset));
      for (auto &part : parts) m_data.GetAlignmentPartsDictionary()->AddAlignmentPart(std::move(part));
      for (const auto &text : m_messages) m_data.AddMessage(Wide(text));
      layers->clear();
      for (const int32_t n : m_layerNames)
        if (converted[static_cast<size_t>(n)]) layers->push_back(Wide(m_surfaceNames[static_cast<size_t>(n)]));
      return content ? eIESuccessWithContent : eIENothingFound;
    } catch (const std::bad_alloc &) {
      Fail(eIEOutOfMemory, "out of memory");
      return eIEOutOfMemory;
    }
  }

  CIEData &m_data;
  xmlTextReaderPtr m_reader;
  uint64_t m_inputBytes;
  // The tokens of the last text split into numbers or ids (kept for its room).
  std::vector<std::string_view> m_tokens;
  // The last point's text and numbers (kept for their room).
  std::string m_pointText;
  std::vector<double> m_pointNumbers;
  std::string m_namespace;
  const xmlNs *m_rootNamespace = nullptr; // the root element's namespace (m_namespace), if any
  int m_type = 0;                           // the type of the node Advance moved to (blank text as text)
  std::string m_xmlError;
  long m_xmlErrorAt = -1; // see XmlErrorAt
  std::optional<Failure> m_failure;
  unsigned m_nodes = 0;

  bool m_wantPoints, m_wantLines, m_wantSurfaces, m_wantHorizontal, m_wantVertical, m_wantCrossSections;
  double m_jobMetres = 1.0;
  int m_angleUnits = eIEAngleDegrees;
  // Job units per unit of the design; the design's angular and direction units.
  double m_lengthFactor = 1.0;
  LandXMLAngleUnit m_angular = LandXMLAngleUnit::Degrees;
  LandXMLAngleUnit m_direction = LandXMLAngleUnit::Degrees;
  bool m_unitsUsed = false;
  DirConvention m_convention = DirConvention::CcwFromNorth;

  std::string m_jobApplication, m_jobManufacturer, m_jobProject, m_jobProjectDesc;
  std::vector<RawCgPoint> m_cgPoints;
  std::string m_cgTexts;                                      // the texts of m_cgPoints
  RawPoint m_cgPoint;                                         // the point being read (its room kept)
  std::unordered_map<std::string_view, uint32_t> m_cgPointByName; // into m_cgPoints
  bool m_cgPointsByName = false;                                  // m_cgPointByName is made
  std::vector<std::unique_ptr<CIESurface>> m_surfaces;
  std::vector<RawPlanFeature> m_planFeatures;
  std::vector<RawAlignment> m_alignments;
  // The names of the cross sections' surfaces and the codes of their points, each once, by
  // number.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::vector<std::string> m_surfaceNames, m_codes;
  std::unordered_map<std::string, int32_t, TextHash, std::equal_to<>> m_surfaceIds, m_codeIds;
  std::vector<int32_t> m_layerNames; // the design surfaces, in the order they first occur
  // The cross section and the surface being read (for the texts of a failure), and the text
  // of its point (kept for its room).
  std::string m_sectionStation, m_sectionSurface, m_crossSectText;
  uint8_t m_unreadForm = 0; // see UnreadForm
  std::string m_attributeCopy; // an attribute's value where it had to be copied (EnumeratedView)
  // The surfaces of the station being taken (TakeCrossSections): the first m_stationSurfaces,
  // the others kept for their room; the points of one surface being taken.
  std::vector<StationSurface> m_station;
  size_t m_stationSurfaces = 0;
  std::vector<RawCrossSectPoint> m_surfacePoints;
  // Texts for the host about what of the design is not used.
  std::vector<std::string> m_messages;
  // The parts of the design refused, each with the reason (also among m_messages).
  std::vector<Failure> m_refusals;
  // The CgPoints refused: how many, and the first one's name and reason.
  size_t m_refusedCgPoints = 0;
  Failure m_firstRefusedCgPoint{eIEMalformed, {}};
  std::string m_firstRefusedCgPointName;
  // The parts of the design the conversion does not take, counted by kind (kUntakenKinds).
  size_t m_untaken[kUntakenCount][kUntakenCounts] = {};
  // The elements of content passed over directly under the root, counted by kind (kMisplacedKinds).
  size_t m_misplaced[kMisplacedCount] = {};
};

// While a design is read, the parser's generic messages (encoding and input errors, which do
// not reach the reader's own handler) are not printed: the read's result reports the failure.
class QuietGenericErrors {
public:
  QuietGenericErrors() : m_func(xmlGenericError), m_context(xmlGenericErrorContext) { xmlSetGenericErrorFunc(nullptr, &Ignore); }
  ~QuietGenericErrors() { xmlSetGenericErrorFunc(m_context, m_func); }
  QuietGenericErrors(const QuietGenericErrors &) = delete;
  QuietGenericErrors &operator=(const QuietGenericErrors &) = delete;

private:
  static void Ignore(void *, const char *, ...) {}
  xmlGenericErrorFunc m_func;
  void *m_context;
};

// Whether a document starts as XML does: after a byte-order mark and blanks, with "<". Given the
// document in pieces, it decides at the first byte that is not blank. A start that the parser
// takes for another encoding (UTF-16, UCS-4, EBCDIC) counts as XML: what is wrong with it is the
// parser's to say. A document of blanks alone is left undecided.
// It then follows the document's prolog (its XML declaration, comments, processing instructions
// and declarations) to the start of its root element, so that a document that ends before it has
// one (it holds no design) is told from one that is cut short in its root element.
class XmlStart {
public:
  void Feed(const char *bytes, size_t size) {
    for (; size > 0 && m_state == State::Head; ++bytes, --size) {
      m_head += *bytes;
      if (m_head.size() == kHead) Guess();
    }
    Scan(bytes, size);
  }
  // The document ended (a start shorter than the parser's guess takes is judged as it is).
  void End() {
    if (m_state == State::Head) Guess();
    m_ended = true;
  }
  bool NotXml() const { return m_state == State::NotXml; }
  // The document (in an encoding read as bytes) ended before its root element started: it held
  // nothing but blanks, a byte-order mark, an XML declaration, comments, processing instructions
  // or declarations, whole or cut short.
  bool OnlyProlog() const {
    return m_ended && m_state != State::Head && m_state != State::Xml && m_state != State::NotXml &&
           m_state != State::Root && m_state != State::Garbage;
  }
  // The document's root element started.
  bool RootStarted() const { return m_state == State::Root; }

private:
  enum class State {
    Head,    // too few bytes yet to guess the encoding from
    Blanks,  // blanks before the first markup
    Xml,     // an encoding the parser reads in units of more than a byte: not followed
    NotXml,  // text before any markup
    Prolog,  // between the prolog's parts
    Open,    // after "<"
    Pi,      // in "<?...", and after its "?"
    PiMark,
    Bang,    // after "<!", and after "<!-"
    BangDash,
    Comment, // in "<!--...", after one "-" and after two or more
    CommentDash,
    CommentDashes,
    Declaration, // in "<!..." that is no comment
    Root,        // the root element started
    Garbage,     // text between the prolog's parts
  };
  // The bytes the parser guesses the encoding from.
  static constexpr size_t kHead = 4;

  void Guess() {
    const xmlCharEncoding encoding =
        xmlDetectCharEncoding(reinterpret_cast<const unsigned char *>(m_head.data()), static_cast<int>(m_head.size()));
    if (encoding != XML_CHAR_ENCODING_NONE && encoding != XML_CHAR_ENCODING_UTF8) {
      m_state = State::Xml;
      return;
    }
    m_state = State::Blanks;
    const size_t mark = m_head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; // UTF-8's byte-order mark
    Scan(m_head.data() + mark, m_head.size() - mark);
  }
  void Scan(const char *bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      const char c = bytes[i];
      const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
      switch (m_state) {
      case State::Blanks:
      case State::Prolog:
        if (c == '<') m_state = State::Open;
        else if (!blank) m_state = m_state == State::Blanks ? State::NotXml : State::Garbage;
        break;
      case State::Open: m_state = c == '?' ? State::Pi : c == '!' ? State::Bang : State::Root; break;
      case State::Pi: m_state = c == '?' ? State::PiMark : State::Pi; break;
      case State::PiMark: m_state = c == '>' ? State::Prolog : c == '?' ? State::PiMark : State::Pi; break;
      case State::Bang: m_state = c == '-' ? State::BangDash : c == '>' ? State::Prolog : State::Declaration; break;
      case State::BangDash: m_state = c == '-' ? State::Comment : c == '>' ? State::Prolog : State::Declaration; break;
      case State::Comment: m_state = c == '-' ? State::CommentDash : State::Comment; break;
      case State::CommentDash: m_state = c == '-' ? State::CommentDashes : State::Comment; break;
      case State::CommentDashes: m_state = c == '>' ? State::Prolog : c == '-' ? State::CommentDashes : State::Comment; break;
      case State::Declaration: m_state = c == '>' ? State::Prolog : State::Declaration; break;
      default: return; // decided
      }
    }
  }

  std::string m_head;
  State m_state = State::Head;
  bool m_ended = false;
};

// The offset after the last byte that is not an XML blank, of `size` bytes that start at the offset
// `at`; `before` when they are all blank.
uint64_t ContentEnd(const char *bytes, size_t size, uint64_t at, uint64_t before = 0) {
  while (size > 0 && (bytes[size - 1] == ' ' || bytes[size - 1] == '\t' || bytes[size - 1] == '\r' || bytes[size - 1] == '\n'))
    --size;
  return size > 0 ? at + size : before;
}

// A design file read for the parser through the attribute bound: a read fails once an element
// has more attributes than it allows. Its start tells whether it is XML at all.
// The file is read ahead in blocks far larger than the parser's requests (a few kilobytes each).
struct GuardedFile {
  explicit GuardedFile(platform::File &f) : file(f) {}
  platform::File &file;
  platform::XmlAttributeLimit limit;
  uint64_t bytes = 0;      // handed to the parser so far
  uint64_t contentEnd = 0; // after the last of them that is not blank
  bool ended = false;      // the file's end was reached
  XmlStart start{};
  static constexpr size_t kAhead = size_t{64} << 10;
  std::vector<char> ahead;   // read from the file, not yet handed to the parser from `next` on
  size_t next = 0;

  // Up to `size` bytes of the file into `buffer`; false on an error of the file. (The room
  // ahead is reserved before the read: nothing here takes memory.)
  bool Take(char *buffer, size_t size, size_t *read) {
    *read = 0;
    if (next == ahead.size()) {
      ahead.resize(kAhead);
      size_t got = 0;
      const bool ok = file.Read(ahead.data(), kAhead, &got);
      ahead.resize(ok ? got : 0);
      next = 0;
      if (!ok) return false;
    }
    *read = std::min(size, ahead.size() - next);
    if (*read) memcpy(buffer, ahead.data() + next, *read);
    next += *read;
    return true;
  }

  static int Read(void *context, char *buffer, int size) {
    auto *self = static_cast<GuardedFile *>(context);
    size_t read = 0;
    if (size < 0 || !self->Take(buffer, static_cast<size_t>(size), &read)) return -1;
    self->contentEnd = ContentEnd(buffer, read, self->bytes, self->contentEnd);
    self->bytes += read;
    self->ended = self->ended || (read == 0 && size > 0);
    self->start.Feed(buffer, read);
    if (self->ended) self->start.End();
    return self->limit.Feed(buffer, read) ? static_cast<int>(read) : -1;
  }
  // The file held no byte at all.
  bool Empty() const { return ended && bytes == 0; }
};


// Reads a document through the reader (null when it could not be made), which it frees.
// `xmlErrorAt`: where the parser found the document not to be sound XML (Parse::XmlErrorAt).
EIEResult ReadWith(xmlTextReaderPtr reader, uint64_t inputBytes, CIEData &data, const CVrxStringT &datasetName,
                   std::vector<CVrxStringT> *layers, std::string *error, long *xmlErrorAt) {
  *xmlErrorAt = -1;
  if (!reader) {
    *error = "the XML reader cannot be made";
    return eIEOutOfMemory;
  }
  EIEResult r;
  QuietGenericErrors quiet;
  try {
    Parse parse(data, reader, inputBytes);
    r = parse.Run(datasetName, layers, error);
    *xmlErrorAt = parse.XmlErrorAt();
  } catch (const std::bad_alloc &) {
    *error = "out of memory";
    r = eIEOutOfMemory;
  }
  xmlFreeTextReader(reader);
  return r;
}

// What a read that the parser ended is called in our words, where the document held no design
// (nothing but its prolog) or ends before its design does (the parser stopped within the root
// element, after the last byte of the document that is not blank, at `contentEnd`: the parser
// holds back blanks at the end until it knows what follows them); null where the parser's own
// text stays. `file`: the document is a design file (else a text in memory).
const char *CutShort(EIEResult result, long xmlErrorAt, const XmlStart &start, uint64_t contentEnd, bool file) {
  if (result != eIEMalformed || xmlErrorAt < 0) return nullptr;
  if (start.OnlyProlog()) return file ? "the design file holds no design" : "the design text holds no design";
  if (start.RootStarted() && static_cast<uint64_t>(xmlErrorAt) >= contentEnd)
    return file ? "the design file ends before its design does" : "the design text ends before its design does";
  return nullptr;
}

} // namespace

CLandXMLReader::CLandXMLReader(CIEData &data, const CVrxStringT &datasetName) : m_data(data), m_datasetName(datasetName) {
  xmlInitParser();
}

// Memory that runs out outside the parse (the native path, the room to read ahead, a text) is
// the memory result too, as in the parse.
EIEResult CLandXMLReader::ReadFile(const CVrxStringT &path) try {
  m_error.clear();
  platform::FileInfo info;
  platform::File file;
  if (!platform::GetFileInfo(path.c_str(), &info) || info.isDirectory ||
      !file.Open(path.c_str(), platform::FileAccess::Read, platform::FileDisposition::OpenExisting)) {
    m_error = "the design file cannot be opened";
    return Reported(eIECannotOpen);
  }
  std::string url = platform::NativePath(path.view());
  // The bytes pass the attribute bound on their way to the parser.
  GuardedFile source(file);
  // The room to read ahead, made before the parser (whose callback may not throw) reads.
  source.ahead.reserve(GuardedFile::kAhead);
  long xmlErrorAt = -1;
  const EIEResult r = ReadWith(xmlReaderForIO(GuardedFile::Read, nullptr, &source, url.c_str(), nullptr,
                                              kSafeXmlParseOptions),
                               info.size, m_data, m_datasetName, &m_layers, &m_error, &xmlErrorAt);
  if (source.Empty() && r < 0) {
    m_error = "the design file is empty"; // rather than the parser's word for a document without a root
    return Reported(eIEMalformed);
  }
  if (source.start.NotXml() && r < 0) {
    m_error = "the design file is not XML"; // the parser calls a document that is no XML empty
    return Reported(eIEMalformed);
  }
  if (source.limit.Exceeded()) {
    m_error = platform::XmlAttributeLimit::kMessage;
    return Reported(eIEMalformed);
  }
  if (const char *cut = CutShort(r, xmlErrorAt, source.start, source.ended ? source.contentEnd : UINT64_MAX, true))
    m_error = cut;
  return Reported(r);
} catch (const std::bad_alloc &) {
  m_error = "out of memory"; // (within the string's own room: takes no memory)
  return Reported(eIEOutOfMemory);
}

EIEResult CLandXMLReader::ReadMemory(const char *bytes, size_t size) try {
  m_error.clear();
  if (size > static_cast<size_t>(INT32_MAX)) {
    m_error = "the design is too large";
    return Reported(eIEOutOfMemory);
  }
  if (!bytes || size == 0) {
    m_error = "the design is empty";
    return Reported(eIEMalformed);
  }
  XmlStart start;
  start.Feed(bytes, size);
  start.End();
  if (start.NotXml()) {
    m_error = "the design is not XML";
    return Reported(eIEMalformed);
  }
  if (!platform::XmlAttributeLimit().Feed(bytes, size)) {
    m_error = platform::XmlAttributeLimit::kMessage;
    return Reported(eIEMalformed);
  }
  long xmlErrorAt = -1;
  const EIEResult r =
      ReadWith(xmlReaderForMemory(bytes, static_cast<int>(size), nullptr, nullptr, kSafeXmlParseOptions), size, m_data,
               m_datasetName, &m_layers, &m_error, &xmlErrorAt);
  if (const char *cut = CutShort(r, xmlErrorAt, start, ContentEnd(bytes, size, 0), false)) m_error = cut;
  return Reported(r);
} catch (const std::bad_alloc &) {
  m_error = "out of memory";
  return Reported(eIEOutOfMemory);
}

EIEResult CLandXMLReader::Reported(EIEResult result) {
  if (result >= 0 || m_error.empty()) return result;
  try {
    m_data.AddMessage(CVrxStringT::FromUtf8(m_error));
    return result;
  } catch (const std::bad_alloc &) {
    // Without memory for its text, the read did not fit in memory, whatever ended it.
    m_error = "out of memory";
    return eIEOutOfMemory;
  }
}
