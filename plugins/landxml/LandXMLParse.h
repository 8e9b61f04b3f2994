// The reading of one LandXML document, shared by the files that read its parts (LandXMLReader.h
// lists them): the records that a read keeps of each part until the whole document is known to be
// sound, and the reader's walk over the document's elements (Parse::Children) with their values in
// the job's units. The walk and the values are defined here, inline: every part's file meets them
// at each of its elements, by the million in a surface or a corridor.
//
// A number attribute may have blanks around it, and one given as "NaN" is absent: an optional
// one takes its default, a required one is missing. Enumerated attribute values (units,
// rotations, states, sides) are compared with runs of blanks collapsed to one, as XML's token
// values are.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "LandXMLReader.h"
#include "LandXMLUnits.h"
#include "SurfaceBoundary.h"
#include "imex/TransitionChain.h"
#include "platform/LargeBlocks.h"

namespace landxml {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
// How many nodes are read between two looks at the stop flag.
constexpr unsigned kStopCheckInterval = 1024;

inline double Normalised(double a) {
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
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

inline double Bearing(const RawPoint &from, const RawPoint &to) {
  return Normalised(std::atan2(to.east - from.east, to.north - from.north));
}
inline double Distance(const RawPoint &a, const RawPoint &b) { return std::hypot(a.north - b.north, a.east - b.east); }
// The point `distance` from `from` along `azimuth` (back for a distance below 0). A point worked
// out in plan has no elevation of its own.
inline RawPoint Along(const RawPoint &from, double azimuth, double distance) {
  return RawPoint{true, from.north + distance * std::cos(azimuth), from.east + distance * std::sin(azimuth), 0, false, {}};
}
// Whether both points are given and lie apart (so that they fix a direction).
inline bool Apart(const RawPoint &p, const RawPoint &q) { return p.given && q.given && Distance(p, q) > 0; }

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

// An element as the road lays it by its own shape (Parse::Shape): from `start` heading `azimuth`,
// pieces along each of which its curvature runs linearly (one for a line, an arc or a clothoid; for
// a transition of another law the chain of clothoid pieces the road lays for it), turning to `side`
// (+1 clockwise, -1 counter-clockwise), `length` long in all; `end` is where the road ends it (its
// own end, or the design's End where that lies within 1 cm), heading `endAzimuth`. Lay works out
// where each piece starts and the shape ends, once; At a point along it from there.
struct LaidShape {
  RawPoint start, end;
  double azimuth = 0, length = 0, endAzimuth = 0;
  int side = 1;
  std::vector<TransitionPiece> pieces;

  // Lays the pieces from `start` heading `azimuth`: `length`, `end` and `endAzimuth`. `firstEnd`,
  // where given, is where the first piece ends in its own frame (x along its start tangent, y
  // towards its turn), already worked out.
  void Lay(const std::pair<double, double> *firstEnd = nullptr);
  RawPoint At(double along, double *direction) const;

private:
  struct Joint {
    double along = 0;
    RawPoint at;
    double azimuth = 0;
  };
  std::vector<Joint> m_joints; // where each piece starts
};
// Where the road ends an element that runs past the next element's Start (Parse::CutAt): the
// length it keeps, the angle (radians, clockwise above 0) by which it is turned about its start to
// end on that Start, and where it then ends.
struct LaidCut {
  double length = 0;
  double turn = 0;
  RawPoint end;
};
// The point `along` from the start of a clothoid whose curvature runs from k1 to k2 over `length`,
// in its start frame (x along its start tangent, y towards the side it turns to).
void ClothoidPoint(double k1, double k2, double length, double along, double *x, double *y);

struct RawVertical {
  int type = CIEVerticalElement::ePVI;
  double station = 0, elevation = 0, length = 0, radius = 0, lengthIn = 0, lengthOut = 0;
  // A curve whose length (or a length of it) is missing or not a number: its lengths are 0 here
  // (it is its PVI where pieces are joined), and the conversion is given NaN for them.
  bool lengthNotANumber = false;
};
struct RawProfile {
  std::string name;
  std::vector<RawVertical> elements;
  // A profile given in pieces (ProfAligns of one Profile that share a name): the stations from and
  // to which each piece runs, in station order, and how they were joined (the words after "the road
  // takes them as one profile"); empty for a profile of one piece.
  std::vector<std::pair<double, double>> pieces;
  std::string joined;
};
// A station equation as the design gives it, and whether it gives its staBack (else that is its
// internal station).
struct RawStationEquation {
  CIEStationEquation equation;
  bool backGiven = false;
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
// How the parts of one design surface on one side of a station were made one line, counted over
// the alignment's stations: stations where several parts were joined, open parts passed over
// beside the surface's closed areas (their edges), and parts passed over where they overlap an
// earlier part in offset (the first of them: its station, side and offsets).
struct RawPartsJoined {
  int32_t surface = 0;
  int joinedStations = 0, edges = 0, edgeStations = 0, overlapping = 0;
  double overlapStation = 0, overlapFrom = 0, overlapTo = 0;
  bool overlapRight = false;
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
  std::optional<double> length; // the alignment's length, where the design gives one
  // The alignment's length as the design writes it where it is not a finite number ("INF",
  // "abc", "NaN", ""): it only ends the road with a tangent, and is named instead.
  std::optional<std::string> unreadLength;
  std::vector<RawStationEquation> equations;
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
  // Per surface, in the order they first occur, how its parts at a station on one side were
  // made one line: joined, or passed over.
  std::vector<RawPartsJoined> partsJoined;
  // The surfaces without a name passed over beside named ones, and at how many stations.
  int unnamedPassedOver = 0, unnamedStations = 0;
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
// The kinds (kUntakenKinds, LandXMLDocument.cpp).
constexpr size_t kUntakenCount = 6;

// Elements of the content the reader takes that a design may place directly under the root,
// outside the element they belong in (as a converter's sample does): they are passed over, and
// a text names them.
struct MisplacedKind {
  std::string_view element;
  const char *place; // where the element belongs
};
// The kinds (kMisplacedKinds, LandXMLDocument.cpp).
constexpr size_t kMisplacedCount = 7;

// The text with every run of XML white space made one blank, without blanks at its ends: how
// the format's enumerated values compare.
inline std::string CollapsedBlanks(std::string_view text) {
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

// A text of the design (a name, a value) as our texts quote it: whole up to 40 bytes; a longer
// one cut to at most 40, where a character begins (never within one of UTF-8's), and "..." after
// it to show the cut.
inline std::string Excerpt(std::string_view text) {
  constexpr size_t kMost = 40;
  if (text.size() <= kMost) return std::string(text);
  size_t end = kMost;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end; // a byte within a character
  return std::string(text.substr(0, end)) + "...";
}

// A name joined to its alignment's as "name(alignment)": its own brackets become "[" and "]".
inline std::string WithoutRoundBrackets(std::string name) {
  for (char &c : name) {
    if (c == '(') c = '[';
    else if (c == ')') c = ']';
  }
  return name;
}

// Splits a text into its tokens (separated by XML white space), into `out` (emptied first; its
// room is kept from call to call).
inline void Tokens(std::string_view text, std::vector<std::string_view> *out) {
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
inline std::vector<std::string_view> Tokens(std::string_view text) {
  std::vector<std::string_view> out;
  Tokens(text, &out);
  return out;
}

// The index of a surface's point ids (LandXMLSurfaces.cpp).
struct IndexedIds;

// The break lines of a surface (its SourceData's Breaklines), which are not converted: how many,
// the first kNamed of their names, and the points their lists hold.
struct BreakLines {
  static constexpr size_t kNamed = 3;
  size_t count = 0;
  std::vector<std::string> names;
  uint64_t points = 0;
  // What the text about them says after the surface's name.
  std::string Text() const;
};

// The parser's errors while a design is read, for the lifetime of this object on the calling
// thread (LandXMLReader.cpp): its messages outside a reader's own handler are not printed (the
// read's result reports the failure), and an error that says memory ran out is noted wherever the
// parser raised it (the making of the reader, a value's copy, the reader's own handler: Parse),
// for the parser may go on after it with a document that lacks what it could not hold.
class ParserErrors {
public:
  ParserErrors();
  ~ParserErrors();
  ParserErrors(const ParserErrors &) = delete;
  ParserErrors &operator=(const ParserErrors &) = delete;

  void Note(const xmlError *error) {
    if (error && (((error->code == XML_ERR_NO_MEMORY || error->code == XML_IO_ENOMEM) && !ParserBound(*error)) ||
                  LostNamespace(*error)))
      m_outOfMemory = true;
  }
  bool OutOfMemory() const { return m_outOfMemory; }

private:
  // libxml2 (2.9) raises its bounds on the document, a text node of more than 10,000,000 bytes
  // ("huge text node") and a buffer past its bound ("text too long"), under the code of memory
  // that ran out: they stay errors of the document.
  static bool ParserBound(const xmlError &error) {
    const std::string_view text = error.message ? error.message : "";
    return text.find("huge") != std::string_view::npos || text.find("too long") != std::string_view::npos;
  }
  // libxml2 (2.9) copies a prefixed namespace's name into its dictionary and, where that copy runs
  // out of memory, calls the namespace empty ("xmlns:p: Empty XML namespace is not allowed"), an
  // error of the namespace and not of memory. The error comes as the parser stands right after the
  // declaration's value: a value that the document gives (its closing quote follows another
  // character than its opening one) was lost, not empty.
  static bool LostNamespace(const xmlError &error) {
    if (error.domain != XML_FROM_NAMESPACE || error.code != XML_NS_ERR_XML_NAMESPACE || !error.ctxt) return false;
    const std::string_view text = error.message ? error.message : "";
    if (text.find("Empty XML namespace") == std::string_view::npos) return false;
    const xmlParserInput *input = static_cast<const xmlParserCtxt *>(error.ctxt)->input;
    if (!input || !input->base || !input->cur || input->cur - input->base < 2) return false;
    const xmlChar quote = input->cur[-1];
    return (quote == '"' || quote == '\'') && input->cur[-2] != quote;
  }
  static void Quiet(void *, const char *, ...) {}
  static void OnError(void *self, xmlErrorPtr error) { static_cast<ParserErrors *>(self)->Note(error); }
  xmlGenericErrorFunc m_generic;
  void *m_genericContext;
  xmlStructuredErrorFunc m_structured;
  void *m_structuredContext;
  bool m_outOfMemory = false;
};

// The reading of one document.
class Parse {
public:
  // `inputBytes`: the size of the document (0 when not known), from which the room for a
  // surface's points and faces is estimated. `errors`: those of the parser during the read, which
  // it outlives.
  Parse(CIEData &data, xmlTextReaderPtr reader, uint64_t inputBytes, ParserErrors &errors);

  // Reads the document and, when all of it is sound, fills the data object. Memory that runs out,
  // in the parser too, is std::bad_alloc, and nothing is filled.
  EIEResult Run(const CVrxStringT &datasetName, std::vector<CVrxStringT> *layers, std::string *error);

  // The byte of the document (in its own encoding) at which the parser found it not to be sound
  // XML; -1 when it did not.
  long XmlErrorAt() const { return m_xmlErrorAt; }

  // What the design was found not to hold: the kinds of content the settings ask for; or, where
  // such content lies directly under the root, where it is passed over, that.
  std::string NothingFoundText() const;

private:
  // ---- Node access -------------------------------------------------------------------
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
    EndIfParserOutOfMemory();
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
  // Memory ran out in the parser since the read began (ParserErrors): std::bad_alloc, the read's
  // end as out of memory, whatever the parser made of the document after it.
  void EndIfParserOutOfMemory() const {
    if (m_parserErrors.OutOfMemory()) throw std::bad_alloc();
  }
  // The current element's attribute of the name (of no namespace); null when it has none (or the
  // reader is on no element).
  const xmlAttr *FindAttribute(const char *name) const {
    const xmlNode *node = xmlTextReaderCurrentNode(m_reader);
    if (!node || node->type != XML_ELEMENT_NODE) return nullptr;
    for (const xmlAttr *a = node->properties; a; a = a->next)
      if (!a->ns && xmlStrEqual(a->name, reinterpret_cast<const xmlChar *>(name))) return a;
    return nullptr;
  }
  // The attribute's value as the element holds it, without a copy, where it holds it in one piece
  // (as nearly every value); valid until the reader moves on.
  static std::optional<std::string_view> WholeValue(const xmlAttr *a) {
    const xmlNode *text = a->children;
    if (!text) return std::string_view();
    if (text->type != XML_TEXT_NODE || text->next || !text->content) return std::nullopt;
    return std::string_view(reinterpret_cast<const char *>(text->content));
  }
  // The attribute's value; nullopt when the element does not have it. Memory that runs out
  // reading it is std::bad_alloc, never an attribute taken as absent.
  std::optional<std::string> Attribute(const char *name) {
    const xmlAttr *a = FindAttribute(name);
    if (!a) return std::nullopt;
    if (const std::optional<std::string_view> whole = WholeValue(a)) return std::string(*whole);
    struct XmlFree {
      void operator()(xmlChar *p) const { xmlFree(p); }
    };
    // A value held in parts, joined by the parser (null: no memory for it). Freed however the copy
    // ends: memory may run out making it.
    const std::unique_ptr<xmlChar, XmlFree> v(xmlNodeListGetString(a->doc, a->children, 1));
    if (!v) throw std::bad_alloc();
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
    const xmlAttr *a = FindAttribute(name);
    if (!a) return fallback;
    if (const std::optional<std::string_view> whole = WholeValue(a)) return *whole;
    return (*copy = *Attribute(name));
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
    return Malformed(std::string("wrong number in ") + what + ": \"" + Excerpt(text) + "\"");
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
    if (LandXMLNumberIsInfinite(*a)) return Malformed(std::string(name) + " is not finite: \"" + Excerpt(*a) + "\"");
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
    if (!ParseLandXMLAngle(*a, unit, &v)) return Malformed(std::string("wrong angle in ") + name + ": \"" + Excerpt(*a) + "\"");
    *out = v;
    m_unitsUsed = true;
    return true;
  }
  // A radius attribute, which may be infinite ("INF", "-INF", "1e400").
  bool RadiusAttr(const char *name, std::optional<double> *out, bool *infinite) {
    auto a = NumberText(name);
    if (!a) return true;
    if (LandXMLNumberIsInfinite(*a) || *a == "inf" || *a == "Infinity") {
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

  // ---- Parts -------------------------------------------------------------------------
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

  // The bytes of the document after those the parser has taken so far.
  uint64_t BytesAhead() const {
    const long consumed = xmlTextReaderByteConsumed(m_reader);
    if (consumed < 0 || static_cast<uint64_t>(consumed) >= m_inputBytes) return 0;
    return m_inputBytes - static_cast<uint64_t>(consumed);
  }
  static CVrxStringT Wide(const std::string &s) { return CVrxStringT::FromUtf8(s); }

  // ---- The document and its units (LandXMLDocument.cpp) -----------------------------
  bool Wanted(const MisplacedKind &kind) const;
  std::string MisplacedText() const;
  static void OnXmlError(void *arg, xmlErrorPtr error);
  EIEResult ReadDocument();
  void Refuse(const std::string &part, const Failure &why);
  bool CountUntaken(const UntakenKind &kind, size_t counts[kUntakenCounts]);
  void NoteUntaken();
  bool ReadUnits();
  EIEResult Emit(const CVrxStringT &datasetName, std::vector<CVrxStringT> *layers);

  // ---- Points and line-work (LandXMLPointsAndLines.cpp) -----------------------------
  bool ReadCgPoints();
  std::string_view CgText(const RawCgPoint &p, size_t offset, uint32_t length) const;
  bool ReadPlanFeatures();
  bool Resolve(RawPoint *p);
  bool ResolveSegments(std::vector<RawSegment> &segments);
  void NoteRefusedCgPoints();
  void BuildDesignPoints(CIEDataset *dataset);
  void BuildLines(CIEDataset *dataset);

  // ---- Surfaces (LandXMLSurfaces.cpp) -----------------------------------------------
  bool ReadSurfaces();
  bool ReadSurface();
  bool ReadSourceData(const std::string &surfaceName, std::vector<SurfaceBoundary> *boundaries,
                      std::vector<std::string> *texts, BreakLines *breakLines);
  bool CountBreakLines(BreakLines *breakLines);
  bool ReadSurfacePoints(CIESurface *surface, std::vector<uint64_t> *ids);
  bool ReadFaces(const std::string &surfType, const std::vector<uint64_t> &ids, CIESurface *surface,
                 std::vector<uint64_t> *pending, IndexedIds *indexed, bool *faces);

  // ---- Alignments and their geometry (LandXMLAlignments.cpp) ------------------------
  bool ReadCoordGeom(std::vector<RawSegment> *segments);
  static void AppendPieces(const std::vector<RawPoint> &points, const std::optional<double> &station,
                           std::vector<RawSegment> *segments);
  bool ReadPointList(std::string_view name, const std::string &of, std::vector<RawPoint> *points);
  bool ReadIrregularLine(std::vector<RawSegment> *segments);
  bool ReadChain(std::vector<RawSegment> *segments);
  bool ReadSegment(RawSegment *s);
  static int SpiralType(const std::string &name);
  bool ReadAlignments();
  bool ReadAlignment();
  bool ReadStationEquation(std::vector<RawStationEquation> *equations);
  std::string StationEquationText(const RawAlignment &a) const;
  double Angle(double radians) const;
  static CIEPosition2D Position(const RawPoint &p);
  static CIEPosition2D Elevations(const RawSegment &s);
  void InferConvention();
  static double CurveAngle(const RawSegment &s);
  void PlaceCurveByPI(RawSegment *s) const;
  std::optional<double> StartDirection(const RawSegment &s) const;
  std::optional<double> EndDirection(const RawSegment &s) const;
  static std::optional<double> DesignLength(const RawSegment &s);
  static std::optional<double> CountedLength(const RawSegment &s);
  std::string TangentFault(const RawPoint &from, double azimuth, double distance) const;
  std::string PIFault(const RawSegment &s) const;
  static const char *KindWord(int kind);
  std::string LengthText(double length) const;
  static std::string PointText(const RawPoint &p);
  std::string ElementName(const RawSegment &s, bool atEnd) const;
  std::string JoinFault(const RawPoint &from, const RawPoint &to, std::optional<double> before,
                        std::optional<double> after, std::optional<double> stations, double slack) const;
  std::string PlaceElements(std::vector<RawSegment> *segments) const;
  std::string PlaceAlignmentStart(RawAlignment *a, std::string *note) const;
  void PlaceAlignmentEnd(RawAlignment *a, double endStation, std::string *note) const;
  std::string PIEndGapText(const std::vector<RawSegment> &segments) const;
  std::string UnplacedPIText(const std::vector<RawSegment> &segments) const;
  std::string Unplaced(const RawAlignment &a, bool direction) const;
  std::string StationText(double station) const;
  bool BuildSegment(const RawSegment &s, bool first, double *station, std::unique_ptr<CIESegment> *out);
  bool BuildSegments(const std::vector<RawSegment> &raw, double startStation, CIEHorizontalAlignment *target);
  void BuildAlignments(std::vector<std::unique_ptr<CIEAlignmentPart>> *parts, std::vector<bool> *converted);

  // ---- Where the road laid from an alignment ends (LandXMLLaidEndStation.cpp) -------
  double LaidLength(const RawSegment &s) const;
  double LaidAngle(const RawSegment &s, double *radius) const;
  std::optional<LaidShape> Shape(const RawSegment &s, bool first, const RawPoint &at, std::optional<double> heading,
                                 std::optional<double> headingBefore) const;
  bool TransitionShape(const RawSegment &s, bool first, std::optional<double> heading, LaidShape *l) const;
  std::optional<LaidCut> CutAt(const LaidShape &l, const RawPoint &end, const RawPoint &p) const;
  double LaidEndStation(const RawAlignment &a) const;

  // ---- Profiles (LandXMLProfiles.cpp) -----------------------------------------------
  bool ReadProfile(std::vector<RawProfile> *profiles);
  void JoinProfilePieces(std::vector<RawProfile> *profiles) const;
  void BuildProfiles(const RawAlignment &a, std::vector<std::unique_ptr<CIEAlignmentPart>> *parts);

  // A part of a design surface on one side of the station being taken: its points outward from
  // the centre line (in m_partPoints), the distances from the centre line it spans, whether it
  // is the top of a closed area, and whether it only touches the side with its point on the
  // centre line (a part on the other side whose side is told by the sign of its offsets).
  struct SidePart {
    uint32_t first = 0, count = 0;
    double inner = 0, outer = 0;
    bool closed = false, touch = false;
  };
  // One design surface at the station being taken (m_station): its parts on each side in the
  // order the design gives them, and the points each side takes from them.
  struct StationSurface {
    int32_t surface = 0;
    bool stateless = false;
    std::vector<SidePart> parts[2]; // left, right
    std::vector<RawCrossSectPoint> left, right;
  };

  // ---- Cross sections (LandXMLCrossSections.cpp) ------------------------------------
  bool ReadCrossSects(RawAlignment *a);
  std::string SurfaceWhere() const;
  int32_t SurfaceId(std::string_view name);
  int32_t CodeId(std::string_view code);
  void TakeCrossSections(RawAlignment *a);
  bool SlopeDistanceFormat();
  Child UnreadForm(bool design, std::string_view form);
  bool ReadOffsetElevation(RawCrossSectPoint *p);
  bool ReadCrossSectPoints(platform::LargeVector<RawCrossSectPoint> *points, bool *slopeDistance);
  bool ReadPointList2D(platform::LargeVector<RawCrossSectPoint> *points, bool *slopeDistance);
  void TakeCrossSectSurface(const RawAlignment &a, const RawSectionSurface &read);
  void JoinParts(StationSurface &x, double station, RawAlignment *a);
  static void GiveEmptySideTheCentre(StationSurface &x);
  void NoteSectionCentre(double station, RawAlignment *a) const;
  bool HeightsAboveProfile(const RawAlignment &a) const;
  void BuildCrossSectionSets(const RawAlignment &a, std::vector<std::unique_ptr<CIEAlignmentPart>> *parts);
  static void StableSortByOffset(std::vector<CIECrossSectionPoint> &points);
  void NoteStatelessSets(const RawAlignment &a, const std::vector<int32_t> &surfaces);
  void NoteUnreadForms(const RawAlignment &a);
  void NoteSlopeDistanceSurfaces(const RawAlignment &a);
  void NotePartsJoined(const RawAlignment &a);
  std::string QuotedList(const std::vector<int32_t> &surfaces) const;

  CIEData &m_data;
  xmlTextReaderPtr m_reader;
  uint64_t m_inputBytes;
  ParserErrors &m_parserErrors;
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
  std::vector<RawCrossSectPoint> m_partPoints; // of the station's SideParts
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
  // The surfaces whose boundaries trimmed away every face.
  size_t m_surfacesEmptied = 0;
};

} // namespace landxml
