// The document and its units: the root element, whose namespace (or version attribute) names the
// version the design is read as (LandXMLReader.h), its Units, Application and Project, and the
// parts at the top of the document, each read in the file of its part. Once the whole document is
// read and sound, the data object is filled with what the parts hold (Parse::Emit).
//   Application, Project               the job information's texts
//
// Values are converted from the design's <Units> (metric or imperial; angles and directions
// in decimal degrees, radians, grads or decimal dd.mm.ss; where <Metric> or <Imperial> leaves
// the angular or direction unit out, radians, the format's default; a design without <Units>
// is read in metres and decimal degrees) to the job's units. Units that cannot be read, or that
// come after the values they govern, spoil the whole design.
//
// What the conversion does not take is said in the data object's texts as well: the parts
// of the kinds it never converts, one text a kind with their count ("83 parcels are not
// converted", "5 pipes and 6 structures of pipe networks are not converted"; likewise roadways,
// surveys with the points they hold, grade models and monuments), and content placed directly
// under the root instead of in its container (a CgPoint, PlanFeature, Surface, Alignment,
// Profile, CrossSects or CrossSect there is passed over).

#include "LandXMLParse.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace landxml {

namespace {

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

// The parts of a design that the conversion does not take (UntakenKind).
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
static_assert(std::size(kUntakenKinds) == kUntakenCount);

// The elements of content that a design may place directly under the root (MisplacedKind).
constexpr MisplacedKind kMisplacedKinds[] = {
    {"CgPoint", "CgPoints"},       {"PlanFeature", "PlanFeatures"}, {"Surface", "Surfaces"},
    {"Alignment", "Alignments"},   {"Profile", "an Alignment"},     {"CrossSects", "an Alignment"},
    {"CrossSect", "CrossSects"},
};
static_assert(std::size(kMisplacedKinds) == kMisplacedCount);

// Whether the namespace is one of InfraModel's: 4.0.3's, or a release's (digits alone after the
// prefix; a namespace is compared as the text it is, so no other form names a release).
bool IsInfraModelNamespace(std::string_view ns) {
  if (ns == kInfraModelNamespace) return true;
  if (ns.substr(0, kInfraModelReleasePrefix.size()) != kInfraModelReleasePrefix) return false;
  const std::string_view release = ns.substr(kInfraModelReleasePrefix.size());
  return !release.empty() && release.size() <= kInfraModelReleaseDigits &&
         std::all_of(release.begin(), release.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text on a Units element that gives more than one set of units (`count`), the first and the
// last as "Metric (linear unit "meter")": "the design's Units hold Metric (linear unit "meter") and
// Imperial (linear unit "foot"): the last, Imperial, is taken and Metric is left".
std::string UnitSetsText(size_t count, const std::string &first, const std::string &last) {
  const auto kind = [](const std::string &set) { return set.substr(0, set.find(' ')); };
  if (count > 2)
    return "the design's Units hold " + std::to_string(count) + " sets of units: the last, " + last +
           ", is taken and the " + std::to_string(count - 1) + " others are left";
  const std::string text = "the design's Units hold " + first + " and " + last + ": the last, " + kind(last) +
                           ", is taken and ";
  return text + (kind(first) != kind(last) ? kind(first) : "the other") + " is left";
}

} // namespace

Parse::Parse(CIEData &data, xmlTextReaderPtr reader, uint64_t inputBytes, ParserErrors &errors)
    : m_data(data), m_reader(reader), m_inputBytes(inputBytes), m_parserErrors(errors) {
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
  xmlTextReaderSetStructuredErrorHandler(reader, &Parse::OnXmlError, this);
}

EIEResult Parse::Run(const CVrxStringT &datasetName, std::vector<CVrxStringT> *layers, std::string *error) {
  EIEResult r = ReadDocument();
  // (Memory that ran out in the parser after the last look: the document read is not the design.)
  EndIfParserOutOfMemory();
  if (r == eIESuccess) r = Emit(datasetName, layers);
  if (r == eIENothingFound) *error = NothingFoundText();
  else if (r < 0) *error = m_failure ? m_failure->text : "the design cannot be read";
  return r;
}

std::string Parse::NothingFoundText() const {
  if (std::string misplaced = MisplacedText(); !misplaced.empty()) return misplaced;
  std::vector<const char *> kinds;
  if (m_wantPoints) kinds.push_back("points");
  if (m_wantLines) kinds.push_back("lines");
  // Surfaces that their boundaries emptied are named as such, not as surfaces the design lacks.
  const bool emptied = m_wantSurfaces && m_surfacesEmptied > 0;
  if (m_wantSurfaces && !emptied) kinds.push_back("surfaces");
  if (m_wantHorizontal) {
    kinds.push_back("alignments");
  } else {
    if (m_wantVertical) kinds.push_back("profiles");
    if (m_wantCrossSections) kinds.push_back("cross sections");
  }
  std::string boundaries;
  if (emptied)
    boundaries = m_surfacesEmptied == 1 ? "surface was emptied by its boundaries"
                                        : std::to_string(m_surfacesEmptied) + " surfaces were emptied by their boundaries";
  if (kinds.empty()) return emptied ? "the design's " + boundaries : "no content of the design is asked for";
  std::string text = "the design holds no ";
  for (size_t i = 0; i < kinds.size(); ++i)
    text += std::string(i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + kinds[i];
  if (emptied) text += ", and its " + boundaries;
  return text;
}

// Whether the settings ask for the content of the element.
bool Parse::Wanted(const MisplacedKind &kind) const {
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
std::string Parse::MisplacedText() const {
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

void Parse::OnXmlError(void *arg, xmlErrorPtr error) {
  auto *self = static_cast<Parse *>(arg);
  self->m_parserErrors.Note(error);
  if (!error || (error->level != XML_ERR_ERROR && error->level != XML_ERR_FATAL)) return;
  if (!self->m_xmlError.empty()) return;
  // Where in the document's bytes the parser stopped: at their end for a document cut short.
  self->m_xmlErrorAt = xmlTextReaderByteConsumed(self->m_reader);
  try {
    // The parser's texts end in a line break of their own.
    std::string_view text = error->message ? error->message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    self->m_xmlError = text.empty() ? "error" : text;
  } catch (...) { // called from the parser's C code: nothing may be thrown through it
  }
}

EIEResult Parse::ReadDocument() {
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
    Fail(eIEUnsupportedVersion, "LandXML " + Excerpt(*version) + " is not read" + (ns.empty() ? "" : quoted));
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
    EndIfParserOutOfMemory();
    if (rc < 0 || !m_xmlError.empty()) {
      Broken(m_xmlError.empty() ? "the document is not well-formed XML" : "XML: " + m_xmlError);
      return m_failure->result;
    }
    if (rc == 0) break;
  }
  return eIESuccess;
}

// Notes that a part of the design is not converted, and why: a text for the host, and the
// reason of the read's failure should the design hold nothing else.
void Parse::Refuse(const std::string &part, const Failure &why) {
  m_refusals.push_back(Failure{why.result, part + " is not converted: " + why.text});
  m_messages.push_back(m_refusals.back().text);
}

// Counts the elements of a part the conversion does not take in the current element (of that
// kind), into `counts` (its two kinds of items, then its containers, then what they hold); ends
// on its end tag.
bool Parse::CountUntaken(const UntakenKind &kind, size_t counts[kUntakenCounts]) {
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
void Parse::NoteUntaken() {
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

bool Parse::ReadUnits() {
  double metres = 1.0;
  LandXMLAngleUnit angular = LandXMLAngleUnit::Degrees, direction = LandXMLAngleUnit::Degrees;
  // The sets of units given, the first and the last named: the last is taken, as a later set
  // replaces each unit, and the host is told of the others.
  size_t sets = 0;
  std::string first, last;
  bool ok = Children([&](std::string_view name) {
    if (name != "Metric" && name != "Imperial") return Child::Skip;
    std::string linear = Enumerated("linearUnit", name == "Metric" ? "meter" : "foot");
    last = std::string(name) + " (linear unit \"" + linear + "\")";
    if (sets++ == 0) first = last;
    if (!LandXMLLinearUnitMetres(linear, &metres)) return Step(Malformed("unknown linear unit \"" + linear + "\""));
    // The format's defaults: radians for angles and directions alike.
    std::string a = Enumerated("angularUnit", "radians");
    std::string d = Enumerated("directionUnit", "radians");
    if (!LandXMLAngleUnitFromName(a, &angular)) return Step(Malformed("unknown angular unit \"" + a + "\""));
    if (!LandXMLAngleUnitFromName(d, &direction)) return Step(Malformed("unknown direction unit \"" + d + "\""));
    return Child::Skip;
  });
  if (!ok || sets == 0) return ok;
  if (sets > 1) m_messages.push_back(UnitSetsText(sets, first, last));
  double factor = metres / m_jobMetres;
  bool changes = factor != m_lengthFactor || angular != m_angular || direction != m_direction;
  if (changes && m_unitsUsed) return Malformed("the units are given after values that depend on them");
  m_lengthFactor = factor;
  m_angular = angular;
  m_direction = direction;
  return true;
}

EIEResult Parse::Emit(const CVrxStringT &datasetName, std::vector<CVrxStringT> *layers) {
  try {
    // A part whose points refer to a point the design does not have is refused alone.
    for (auto &p : m_planFeatures)
      if (!p.refusal && !ResolveSegments(p.segments)) p.refusal = TakeFailure();
    for (auto &a : m_alignments)
      if (!a.refusal && (!Resolve(&a.start) || !ResolveSegments(a.segments))) a.refusal = TakeFailure();
    InferConvention();

    NoteRefusedCgPoints();
    auto dataset = std::make_unique<CIEDataset>(datasetName);
    std::vector<std::unique_ptr<CIEAlignmentPart>> parts;
    BuildDesignPoints(dataset.get());
    BuildLines(dataset.get());
    for (auto &s : m_surfaces) dataset->AddSurface(std::move(s));
    std::vector<bool> converted(m_surfaceNames.size()); // the cross sections' surfaces of the alignments converted
    BuildAlignments(&parts, &converted);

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

} // namespace landxml
