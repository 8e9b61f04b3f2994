// The alignment step of the conversion: horizontal alignments become roads of the project,
// profiles give those roads their vertical elements and cross-section sets their templates.
// The geometry and the template elements come from AlignmentConversion.h; this file walks the
// import's alignment parts, chooses the road each part goes to, names the roads and reports.
//
// Road names: a road is named after its horizontal alignment; a profile "Design(Main)" goes to
// the first road made for the alignment "Main" and renames it "Main_Design"; a cross-section
// set "Finish(Main)" then makes it "Main_Design_Finish". A road that already has what a part
// would add (a profile, templates) is copied first, and the copy receives the part. Roads are
// tied to their alignment by its whole name, so that "A1" gives nothing to "A10".
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "designimport/AlignmentConversion.h"
#include "designimport/CSOProvider.h"
#include "platform/Format.h"
#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"
#include "roads/CGeoRoadIterator.h"

namespace {

// The design format whose lines always run between their two positions.
constexpr int kImportTypeLinesByPositions = 47;
// The format of the main entry's designs; other formats keep a left side's centre-line
// elevation for the right side of the same station.
constexpr int kFormatCodeDesignXML = 18;

CString Text(const CVrxStringT &text) { return CString(text.view()); }

// Less than this from the centre line is on it (the template's own rule for a first point).
constexpr double kOnCentreLine = 0.001;

// Where a road's heights are the design's own: on each side, the largest offset of a section's
// first point (0 where every section starts on the centre line), and whether the side has a
// section at all.
struct DesignHeightsFrom {
  double from[2] = {0, 0}; // left, right
  bool has[2] = {false, false};

  void Add(const CIECrossSection &section) {
    if (section.points.empty()) return;
    const bool right = section.rightSide;
    has[right] = true;
    from[right] = std::max(from[right], std::fabs(section.points.front().offset));
  }

  // The text for the road when a side's sections start off the centre line, where the road's
  // heights run straight from the profile to the design's first point; empty otherwise.
  CString Text(const CString &road) const {
    if (!(from[0] >= kOnCentreLine) && !(from[1] >= kOnCentreLine)) return {};
    CString begins, none;
    for (int s = 0; s < 2; ++s) {
      const char16_t *name = s ? u"right" : u"left";
      if (!has[s]) {
        none.Format(u" (it has none on the %s)", name);
        continue;
      }
      if (!begins.IsEmpty()) begins += u" and ";
      if (from[s] >= kOnCentreLine)
        begins.AppendFormat(u"%hs out on the %s", platform::MeasureText(from[s]).c_str(), name);
      else
        begins.AppendFormat(u"at the centre line on the %s", name);
    }
    CString text;
    text.Format(u"road \"%s\": the design's heights begin %s%s; nearer the centre line the road runs straight from "
                u"the profile to the design's first point",
                road.GetString(), begins.GetString(), none.GetString());
    return text;
  }
};

// Adds a road's bends with sections inside to those of its alignment (alignments in the order
// they come, bends in station order, each once: the roads of one alignment share its bends).
void NoteBends(const CString &alignment, const std::vector<RoadBend> &found,
               std::vector<std::pair<CString, std::vector<RoadBend>>> &bends) {
  if (found.empty()) return;
  auto it = std::find_if(bends.begin(), bends.end(), [&](const auto &entry) { return entry.first == alignment; });
  if (it == bends.end()) it = bends.insert(bends.end(), {alignment, {}});
  for (const RoadBend &bend : found) {
    auto at = std::lower_bound(it->second.begin(), it->second.end(), bend,
                               [](const RoadBend &l, const RoadBend &r) { return l.station < r.station; });
    if (at == it->second.end() || at->station != bend.station) it->second.insert(at, bend);
  }
}

} // namespace

CString CSOProvider::RoadAlignment(const CGeoRoad *road) const {
  auto it = m_roadAlignment.find(road);
  return it != m_roadAlignment.end() ? it->second : road->Name();
}

const std::vector<EndGapReport::StationGap> &CSOProvider::StationGaps(const CGeoRoad *road) const {
  static const std::vector<EndGapReport::StationGap> none;
  auto it = m_stationGaps.find(road);
  return it != m_stationGaps.end() ? it->second : none;
}

void CSOProvider::TakeAlignmentOf(CGeoRoad *copy, const CGeoRoad *road) {
  m_roadAlignment[copy] = RoadAlignment(road);
  if (const std::vector<EndGapReport::StationGap> &gaps = StationGaps(road); !gaps.empty()) m_stationGaps[copy] = gaps;
}

bool CSOProvider::IsNotConverted(const CString &alignment) const {
  return !alignment.IsEmpty() && std::find(m_alignmentsNotConverted.begin(), m_alignmentsNotConverted.end(),
                                           alignment) != m_alignmentsNotConverted.end();
}

CGeoRoad *CSOProvider::RoadOfAlignment(const CString &alignment) const {
  for (uint16_t j = 0; j < m_project->NumberOfAlignments(); ++j) {
    CGeoRoad *road = m_project->Alignment(j);
    if (road && RoadBelongsToAlignment(RoadAlignment(road), alignment)) return road;
  }
  return m_project->Alignment(0);
}

void CSOProvider::NotePartAlignments(CIEAlignmentPartsDictionary *parts) {
  m_partAlignments = {};
  if (!parts) return;
  for (int i = 0; i < parts->GetNumberOfElements(eIEPartHorizontal); ++i)
    if (const CIEHorizontalAlignment *alignment = parts->GetHorizontalAlignmentAt(i))
      m_partAlignments.horizontal.push_back(Text(alignment->GetName()));
  if (Requested(eIEDataVerticalAlignments))
    for (int i = 0; i < parts->GetNumberOfElements(eIEPartVertical); ++i)
      if (const CIEVerticalAlignment *profile = parts->GetVerticalAlignmentAt(i))
        m_partAlignments.profiles.push_back(SplitAlignmentPartName(Text(profile->GetName())).alignment);
  if (Requested(eIEDataCrossSectionSets))
    for (int i = 0; i < parts->GetNumberOfElements(eIEPartCrossSection); ++i)
      if (const CIECrossSectionSet *set = parts->GetCrossSectionSetAt(i))
        m_partAlignments.sets.push_back(SplitAlignmentPartName(Text(set->GetName())).alignment);
}

MovedOverGaps CSOProvider::MovedOverGapsOf(const CString &alignment) const {
  MovedOverGaps moved;
  const auto &names = m_partAlignments.horizontal;
  // A profile goes to the first road of its alignment, else to the first road, where its
  // alignment is none of the import's (one that names a later alignment waits for its road).
  for (const CString &a : m_partAlignments.profiles)
    moved.profile = moved.profile ||
                    (!IsNotConverted(a) && RoadOfAlignment(a) == m_road &&
                     (a == alignment || a.IsEmpty() || std::find(names.begin(), names.end(), a) == names.end()));
  // A set goes to every road of its alignment.
  for (const CString &a : m_partAlignments.sets)
    moved.sections = moved.sections || (!IsNotConverted(a) && RoadBelongsToAlignment(alignment, a));
  return moved;
}

int CSOProvider::ImportAlignments(CIEAlignmentPartsDictionary *parts) {
  if (!parts) return -1;
  struct Step {
    int partType;
    int dataType;
    int (CSOProvider::*run)(CIEAlignmentPartsDictionary *, int &);
    const char16_t *one;
    const char16_t *many;
  };
  static const Step steps[] = {
      {eIEPartHorizontal, eIEDataHorizontalAlignments, &CSOProvider::ImportHorizontalAlignments,
       u" horizontal alignment ", u" horizontal alignments "},
      {eIEPartVertical, eIEDataVerticalAlignments, &CSOProvider::ImportVerticalAlignments, u" vertical alignment ",
       u" vertical alignments "},
      {eIEPartCrossSection, eIEDataCrossSectionSets, &CSOProvider::ImportCrossSectionSets, u" x-section set ",
       u" x-section sets "},
  };
  int result = -1;
  for (const Step &step : steps) {
    if (parts->GetNumberOfElements(step.partType) == 0 || !Requested(step.dataType)) continue;
    int counter = 0;
    int stepResult = (this->*step.run)(parts, counter);
    ReportCount(true, counter, CString(counter == 1 ? step.one : step.many), &stepResult, true);
    result = CombineResults(result, stepResult);
  }
  return result;
}

int CSOProvider::ImportHorizontalAlignments(CIEAlignmentPartsDictionary *parts, int &counter) {
  Send(eMsgStatus, eCodeHorizontal);
  if (!parts) return -18;
  if (!m_project) return -12;
  const int n = parts->GetNumberOfElements(eIEPartHorizontal);
  SendRange(eCodeHorizontal, n);
  NotePartAlignments(parts);
  int result = 17;
  for (int i = 0; i < n; ++i) {
    CIEHorizontalAlignment *alignment = parts->GetHorizontalAlignmentAt(i);
    if (!alignment) continue;
    // A road is named after its alignment (its file, its profiles' and sections' match): one without
    // a name is not converted, and the host is told which.
    if (alignment->GetName().IsEmpty()) {
      CString text;
      text.Format(u"The alignment %d of the design has no name and is not converted", i + 1);
      SendText(text);
      continue;
    }
    const CIESegment *first = alignment->GetSegmentAt(0);
    const CIEDesignPoint *start = alignment->GetStartPoint();
    // Without elements the road would be one of nothing (as a surface without faces gives no
    // TIN); elements without a place, laid from the grid's origin, would be a road where the
    // design has none. Either way the alignment is not converted (nor counted), nor are its
    // profiles and sets, and the host is told why.
    const char16_t *why = nullptr;
    if (!first)
      why = u"The alignment \"%s\" has no elements and is not converted";
    else if (!start && !first->GetPosition(0).IsDefined())
      why = u"The alignment \"%s\" gives no start point for its first element and is not converted";
    if (why) {
      m_alignmentsNotConverted.push_back(Text(alignment->GetName()));
      CString text;
      text.Format(why, m_alignmentsNotConverted.back().GetString());
      SendText(text);
      continue;
    }
    CGeoRoad *road = AddNewRoad();
    if (!road) return -12;
    m_road = road;
    road->SetName(Text(alignment->GetName()));
    m_roadAlignment[road] = road->Name();
    if (start) {
      road->SetPOBInfo(alignment->GetStartStation(), start->GetStation().GetNorth(), start->GetStation().GetEast(),
                       road->StationInterval(), false);
    } else {
      road->SetPOBInfo(alignment->GetStartStation(), first->GetPosition(0).north, first->GetPosition(0).east,
                       road->StationInterval(), false);
    }
    result = ImportHorizontalElements(alignment, result);
    if (CheckStop(10, i)) return 0;
    SendPosition(i);
    ++counter;
  }
  SendPosition(n + 1);
  if (result == 17 && counter == 0) result = -1;
  m_road = m_project->Alignment(0);
  return result;
}

int CSOProvider::ImportHorizontalElements(CIEHorizontalAlignment *alignment, int result) {
  if (!alignment) return result;
  TransitionReport transitions;
  EndGapReport gaps;
  // The elements of kinds the road has no element for (left out), by kind and the station at
  // which the road reached them.
  std::vector<std::pair<int, double>> unknown;
  const int n = alignment->GetNumberOfSegments();
  // An element given twice (the one before it again) is left out, and the element before it ends
  // where the one after the repeat starts.
  std::vector<bool> twice(static_cast<size_t>(std::max(n, 0)), false);
  for (int j = 1; j < n; ++j) {
    const CIESegment *segment = alignment->GetSegmentAt(j);
    twice[static_cast<size_t>(j)] =
        segment && m_road && planends::GivenTwice(*m_road, *segment, alignment->GetSegmentAt(j - 1), nullptr);
  }
  for (int j = 0; j < n; ++j) {
    CIESegment *segment = alignment->GetSegmentAt(j);
    if (twice[static_cast<size_t>(j)]) {
      planends::GivenTwice(*m_road, *segment, alignment->GetSegmentAt(j - 1), &gaps); // named where the road stands
      continue;
    }
    if (segment && m_road && segment->GetKind() != eIESegmentLine && segment->GetKind() != eIESegmentCurve &&
        segment->GetKind() != eIESegmentSpiral)
      unknown.push_back({segment->GetKind(), m_road->EndStationHorizontal()});
    int next = j + 1;
    while (next < n && twice[static_cast<size_t>(next)]) ++next;
    AddHorizontalElement(segment, j == 0, &transitions, &gaps, next < n ? alignment->GetSegmentAt(next) : nullptr);
  }
  FinishEndGaps(gaps);
  if (m_road && !gaps.stationGaps.empty()) m_stationGaps[m_road] = gaps.stationGaps;
  const CString name = Text(alignment->GetName());
  if (!unknown.empty()) {
    CString text;
    text.Format(u"Alignment \"%s\": elements of a kind the road has no element for are left out: ", name.GetString());
    constexpr size_t kNamed = 5; // the rest counted
    for (size_t k = 0; k < unknown.size() && k < kNamed; ++k)
      text.AppendFormat(u"%skind %d at station %hs", k ? u", " : u"", unknown[k].first,
                        platform::MeasureText(unknown[k].second).c_str());
    if (unknown.size() > kNamed) text.AppendFormat(u" and %d more", static_cast<int>(unknown.size() - kNamed));
    SendText(text);
  }
  // The texts say what the road holds at the design's stations and moves on over gaps they do not
  // count: they are sent before the profiles and sets are converted.
  const MovedOverGaps moved = gaps.stationGaps.empty() ? MovedOverGaps{} : MovedOverGapsOf(name);
  for (const CString &text :
       {GivenTwiceText(name, gaps), TransitionText(name, transitions), EndGapText(name, gaps, moved),
        MeetingAngleText(name, gaps)})
    if (!text.IsEmpty()) SendText(text);
  return result;
}

void CSOProvider::AddHorizontalElement(CIESegment *segment, bool first, TransitionReport *transitions,
                                       EndGapReport *gaps, const CIESegment *next) {
  if (!segment || !m_road) return;
  const bool linesByPositions = m_settings && m_settings->m_importType == kImportTypeLinesByPositions;
  AddHorizontalSegment(*m_road, *segment, first, linesByPositions, transitions, gaps, next);
}

bool CSOProvider::SpiralStartAzimuth(const CIEPosition2D &start, const CIEPosition2D &end, double r1, double r2,
                                     double length, double &azimuth) {
  return ::SpiralStartAzimuth(start, end, r1, r2, length, azimuth);
}

int CSOProvider::ImportVerticalAlignments(CIEAlignmentPartsDictionary *parts, int &counter) {
  Send(eMsgStatus, eCodeVertical);
  if (!parts) return -18;
  if (!m_project) return -12;
  const int n = parts->GetNumberOfElements(eIEPartVertical);
  SendRange(eCodeVertical, n);
  int result = 17;
  for (int i = 0; i < n; ++i) {
    CIEVerticalAlignment *profile = parts->GetVerticalAlignmentAt(i);
    if (!profile) continue;
    const AlignmentPartName name = SplitAlignmentPartName(Text(profile->GetName()));
    // The profile of an alignment not converted goes with it; so does one with no road to go to
    // (no alignment was converted), as a cross-section set does: the run goes on to the line-work
    // and the surfaces.
    if (IsNotConverted(name.alignment)) continue;
    m_road = RoadOfAlignment(name.alignment);
    if (!m_road) continue;
    if (m_road->NumberVerticalElements() > 0) {
      // The road has its profile already: this one goes to a copy of the alignment.
      CGeoRoad *copy = AddNewRoad();
      if (!copy) return -12;
      copy->CopyHorizontal(m_road);
      copy->SetName(name.alignment);
      TakeAlignmentOf(copy, m_road);
      CGeoPoint &start = m_road->StartPtHorizontal();
      copy->SetPOBInfo(m_road->StartStationHorizontal(), start.Northing(), start.Easting(), m_road->StationInterval(),
                       false);
      m_road2 = copy;
      m_road = copy;
    }
    if (!name.prefix.IsEmpty()) m_road->SetName(m_road->Name() + u"_" + name.prefix);
    const int profileResult = ImportVerticalElements(profile);
    result = CombineResults(result, profileResult);
    if (profileResult == 17) {
      if (CheckStop(10, i)) return 0;
      SendPosition(i);
      ++counter;
    }
  }
  SendPosition(n + 1);
  if (result == 17 && counter == 0) result = -1;
  return result;
}

namespace {

// A length of a rounding's size for a text: in millimetres, where metres to the millimetre would
// say nothing.
std::string RoundingText(double metres) { return platform::MeasureText(metres * 1000, "mm"); }

// The text on a vertical element the conversion did not lay as the design gives it; empty where
// it did. `profile` names the profile (ProfileInWords), `kind` is the element's kind.
CString VerticalElementText(const CString &profile, double station, int kind, ProfileElementLaid laid,
                            const ProfileCurveReach &reach) {
  CString text;
  if (laid == ProfileElementLaid::AsDesigned) return text;
  const std::string at = platform::MeasureText(station);
  switch (laid) {
  case ProfileElementLaid::Refused:
    text.Format(u"The vertical element at station %hs of %s is out of station order and is left out", at.c_str(),
                profile.GetString());
    return text;
  case ProfileElementLaid::GivenTwice:
    text.Format(u"The vertical element at station %hs of %s is given twice (at the station and height of the one "
                u"before it) and is left out",
                at.c_str(), profile.GetString());
    return text;
  case ProfileElementLaid::StepLaidOn:
    text.Format(u"The %s has two vertical elements at station %hs: the profile steps %s by %hs there, over 1 mm",
                profile.GetString(), at.c_str(), reach.step < 0 ? u"down" : u"up",
                platform::MeasureText(std::fabs(reach.step)).c_str());
    if (reach.curvesAtStep > 0)
      text += reach.curvesAtStep > 1
                  ? u"; the vertical curves beside the step have no grade across it and are laid as their PVIs"
                  : u"; the vertical curve beside the step has no grade across it and is laid as its PVI";
    return text;
  case ProfileElementLaid::UnknownKind:
    text.Format(u"The vertical element at station %hs of %s is of a kind the road has no element for (%d) and is "
                u"left out",
                at.c_str(), profile.GetString(), kind);
    return text;
  default: break;
  }
  const bool unsymmetric = kind == CIEVerticalElement::eUnsymmetricParabola;
  text.Format(u"The %svertical curve at station %hs of %s ", unsymmetric ? u"unsymmetric " : u"", at.c_str(),
              profile.GetString());
  const std::string pvi = platform::MeasureText(reach.pviBefore);
  switch (laid) {
  case ProfileElementLaid::FirstAsPoint:
    text += u"is the profile's first element: without a grade before it, it is laid as its PVI";
    break;
  case ProfileElementLaid::LastAsPoint:
    text += u"is the profile's last element: without a grade after it, it is laid as its PVI";
    break;
  case ProfileElementLaid::ShortenedToRoom:
    text.AppendFormat(u"reaches past the PVI before it (at station %hs) by %hs, a rounding: it is laid from that PVI, "
                      u"%hs shorter",
                      pvi.c_str(), RoundingText(reach.reach).c_str(), RoundingText(reach.shorter).c_str());
    break;
  case ProfileElementLaid::NoRoomAsPoint:
    text.AppendFormat(u"reaches past the PVI before it (at station %hs) by %hs, more than a rounding: it is laid as its "
                      u"PVI",
                      pvi.c_str(), platform::MeasureText(reach.reach).c_str());
    break;
  case ProfileElementLaid::NoGradeAsPoint:
    text += u"gets no grade on one side from the PVIs beside it (one at its own station, or out of station order): "
            u"it is laid as its PVI";
    break;
  case ProfileElementLaid::NoLengthAsPoint:
    text += unsymmetric ? u"has no length in or out to lay (none given, or not a number): it is laid as its PVI"
                        : u"has no length to lay (none given, or not a number): it is laid as its PVI";
    break;
  case ProfileElementLaid::BadLengthAsPoint:
    text += unsymmetric ? u"has a length in or out that is not finite or is below 0: it is laid as its PVI"
                        : u"has a length that is not finite or is below 0: it is laid as its PVI";
    break;
  default: break;
  }
  return text;
}

// Up to this between the profile's ends and the road's is a rounding of the design's stations and
// lengths. Three of the design's numbers decide it at the road's end: the alignment's start station
// and its length (the road ends at their sum, within the 1 cm by which the reader lets its elements
// end off it without a word) and the profile's last station. A design writes them to a tenth of its
// unit at the coarsest (profiles sampled at such stations), each within 5 cm of the true value: so
// together up to 15 cm, and 16 cm with the reader's centimetre. Further off, the profile misses
// stations the design gives the road.
constexpr double kProfileEndsRounding = 0.16;

// The text on a profile that begins before the road's first station or ends past its last (its
// first and last PVIs, in the road's stations), and its twin on a profile that covers only part of
// the road's stations (the road runs before or past it); empty where the profile and the road
// cover the same stations.
CString ProfileBeyondRoadText(const CString &profile, const CGeoRoad &road) {
  const int n = road.NumberVerticalElements();
  if (n == 0 || road.NumberHorizontalElements() == 0) return {};
  const double first = road.NthPVIStation(0), last = road.NthPVIStation(n - 1);
  const double start = road.StartStationHorizontal(), end = road.EndStationHorizontal();
  const double before = start - first, past = last - end;
  const bool beyond = before > kProfileEndsRounding || past > kProfileEndsRounding;
  if (!beyond && !(-before > kProfileEndsRounding) && !(-past > kProfileEndsRounding)) return {};
  CString text;
  text.Format(u"The %s runs from station %hs to %hs, %s the road's stations (%hs to %hs): ", profile.GetString(),
              platform::MeasureText(first).c_str(), platform::MeasureText(last).c_str(),
              beyond ? u"beyond" : u"over only part of", platform::MeasureText(start).c_str(),
              platform::MeasureText(end).c_str());
  if (last < start || first > end) {
    text += last < start ? u"it lies wholly before the road's start, and the road runs its last grade on over all its "
                           u"stations"
                         : u"it lies wholly past the road's end, and the road runs its first grade back over all its "
                           u"stations";
    return text;
  }
  std::vector<std::string> parts;
  if (before > kProfileEndsRounding)
    parts.push_back("its first " + platform::MeasureText(before) + " lie before the road's start");
  else if (-before > kProfileEndsRounding)
    parts.push_back("the road runs its first grade back " + platform::MeasureText(-before) + " to its start");
  if (past > kProfileEndsRounding)
    parts.push_back("its last " + platform::MeasureText(past) + " lie past the road's end");
  else if (-past > kProfileEndsRounding)
    parts.push_back("the road runs its last grade on " + platform::MeasureText(-past) + " to its end");
  for (size_t k = 0; k < parts.size(); ++k) text.AppendFormat(u"%s%hs", k ? u"; " : u"", parts[k].c_str());
  return text;
}

} // namespace

int CSOProvider::ImportVerticalElements(CIEVerticalAlignment *alignment) {
  if (!alignment) return -1;
  // An element the road refuses (out of station order) is left out, and the host is told which
  // profile lost which station; so is every element laid otherwise than the design gives it.
  const CString profile = ProfileInWords(*alignment);
  // The design's station of each of the road's vertical elements: an unsymmetric curve is two of
  // the road's curves, and the texts name the design's.
  std::vector<double> stations;
  if (m_road)
    for (int k = 0; k < m_road->NumberVerticalElements(); ++k) stations.push_back(m_road->NthPVIStation(k));
  auto laidOut = [&](ProfileElementLaid laid, double station, int kind, const ProfileCurveReach &reach) {
    if (m_road) stations.resize(static_cast<size_t>(m_road->NumberVerticalElements()), station);
    // Worked out only where there is something to say: most elements are laid as designed.
    if (laid != ProfileElementLaid::AsDesigned) SendText(VerticalElementText(profile, station, kind, laid, reach));
  };
  if (const int sections = alignment->GetNumberOfLongSections(); sections > 0) {
    for (int k = 0; k < sections; ++k) {
      CIELongSection *section = alignment->GetLongSectionAt(k);
      if (!section) continue;
      ProfileCurveReach reach;
      const ProfileElementLaid laid = AddVerticalElement(section, &reach, k + 1 == sections);
      laidOut(laid, section->GetDataValue(CIELongSection::eStation),
              section->GetType() == 0 ? int(CIEVerticalElement::eParabola) : int(CIEVerticalElement::ePVI), reach);
    }
  } else {
    // An unsymmetric curve takes its grades from the PVIs either side of it: each element is
    // laid with its neighbours in hand.
    const int n = alignment->GetNumberOfVerticalElements();
    for (int k = 0; k < n; ++k) {
      CIEVerticalElement *element = alignment->GetVerticalElementAt(k);
      if (!element) continue;
      ProfileCurveReach reach;
      const ProfileElementLaid laid = AddVerticalElement(
          element, k > 0 ? alignment->GetVerticalElementAt(k - 1) : nullptr, NextElement(*alignment, k), &reach);
      laidOut(laid, element->GetDataValue(CIEVerticalElement::eStation), element->GetType(), reach);
    }
  }
  // Laid at the design's stations, the profile moves onto the road's where the plan has gaps the
  // design's stations do not count, as the gaps' text says; where the road refuses it with its
  // curves cut at the gaps, with each curve whole.
  if (m_road && !MoveProfileOverGaps(*m_road, StationGaps(m_road), &stations))
    MoveProfileOverGaps(*m_road, StationGaps(m_road), &stations, false);
  // A curve that reaches past the start of the element after it is kept as the design gives it,
  // and the host is told where the profile steps because of it.
  if (m_road) {
    const auto design = [&](size_t item, double road) { return item < stations.size() ? stations[item] : road; };
    for (const VerticalCurveOverlap &o : VerticalCurveOverlaps(*m_road)) {
      CString text;
      text.Format(u"The vertical curve at station %hs of %s reaches %hs past the start of the next element, at "
                  u"station %hs: ",
                  platform::MeasureText(design(o.curve, o.curveStation)).c_str(), profile.GetString(),
                  platform::MeasureText(o.overlap).c_str(), platform::MeasureText(design(o.next, o.nextStation)).c_str());
      if (geo_is_null(o.step))
        text.AppendFormat(u"the profile follows the curve to the profile's end at station %hs",
                          platform::MeasureText(o.endStation).c_str());
      else
        text.AppendFormat(u"the profile steps %s by %hs at station %hs, where the curve ends",
                          o.step < 0 ? u"down" : u"up", platform::MeasureText(std::fabs(o.step)).c_str(),
                          platform::MeasureText(o.endStation).c_str());
      SendText(text);
    }
    if (const CString text = ProfileBeyondRoadText(profile, *m_road); !text.IsEmpty()) SendText(text);
  }
  return 17;
}

ProfileElementLaid CSOProvider::AddVerticalElement(CIELongSection *section, ProfileCurveReach *reach, bool last) {
  if (!section || !m_road) return ProfileElementLaid::AsDesigned;
  return AddProfileElement(*m_road, *section, reach, last);
}

ProfileElementLaid CSOProvider::AddVerticalElement(CIEVerticalElement *element, const CIEVerticalElement *previous,
                                                   const CIEVerticalElement *next, ProfileCurveReach *reach) {
  if (!element || !m_road) return ProfileElementLaid::AsDesigned;
  return AddProfileElement(*m_road, *element, previous, next, reach);
}

int CSOProvider::ImportCrossSectionSets(CIEAlignmentPartsDictionary *parts, int &counter) {
  Send(eMsgStatus, eCodeCrossSections);
  if (!parts) return -18;
  if (!m_project) return -12;
  // The roads as they are now: copies made for a set do not receive the later sets.
  const uint16_t m = m_project->NumberOfAlignments();
  const int n = parts->GetNumberOfElements(eIEPartCrossSection);
  std::vector<std::pair<CString, std::vector<RoadBend>>> bends; // with sections inside, by alignment
  for (int s = 0; s < n; ++s) {
    CIECrossSectionSet *set = parts->GetCrossSectionSetAt(s);
    if (!set) continue;
    const AlignmentPartName name = SplitAlignmentPartName(Text(set->GetName()));
    if (IsNotConverted(name.alignment)) continue;
    for (uint16_t j = 0; j < m; ++j) {
      CGeoRoad *road = m_project->Alignment(j);
      if (!road || !RoadBelongsToAlignment(RoadAlignment(road), name.alignment)) continue;
      m_road = road;
      if (road->NumberTemplates() > 0) {
        // The road has templates already: this set goes to a copy of its alignment and profile,
        // named as the road was before its last set.
        CGeoRoad *copy = AddNewRoad();
        if (!copy) return -12;
        copy->CopyHorizontal(road);
        copy->CopyVertical(road);
        copy->SetStationInterval(road->StationInterval());
        copy->SetName(RoadNameBeforeLastSuffix(road->Name()));
        TakeAlignmentOf(copy, road);
        m_road2 = copy;
        m_road = copy;
      }
      m_road->SetName(m_road->Name() + u"_" + name.prefix);
      ImportCrossSectionSet(set);
      NoteBends(RoadAlignment(m_road), BendsWithSectionsInside(*m_road, *set, StationGaps(m_road)), bends);
      if (CheckStop(10, s)) return 0;
      ++counter;
    }
    // Every road of its alignment has the set now: its memory goes to the sets after it.
    set->ReleaseSections();
  }
  for (const auto &[alignment, list] : bends)
    for (const RoadBend &bend : list) SendText(BendText(alignment, bend));
  return counter == 0 ? -1 : 17;
}

void CSOProvider::ImportCrossSectionSet(CIECrossSectionSet *set) {
  if (!set || !m_road) return;
  const int n = set->GetNumberOfCrossSections();
  if (n == 0) return;
  CGeoRoadIterator iterator;
  iterator.Set(m_road);
  SendRange(eCodeCrossSections, n);

  CrossSectionRules rules;
  rules.zone = set->GetName().Contains(u"Zone");
  const bool pointsRelativeAlready =
      m_data && m_data->GetCopyOfJobInfo().GetApplication().Contains(u"Novapoint");
  rules.relativeToProfile = !rules.zone && !pointsRelativeAlready;
  rules.keepCentreLine = m_settings && m_settings->m_formatCode != kFormatCodeDesignXML;
  double centreLine = geo_null; // kept once for the whole set
  DesignHeightsFrom design;
  // A surface on the left only (a one-sided corridor's layer): the road reads the centre line
  // from the right side, so where a left side starts off the centre line, the right gets the
  // profile's point there and a level millimetre, as the left side's run from the profile
  // begins there.
  bool leftOnly = true;
  for (int i = 0; i < n && leftOnly; ++i) leftOnly = !set->GetCrossSectionAt(i).rightSide;
  const size_t templates = static_cast<size_t>(n) * (leftOnly ? 2 : 1);
  // Added to the road all at once: the road sorts its side lists at every addition.
  std::vector<CGeoTemplateApplication> applications;
  applications.reserve(templates);
  // A template a section (and one on the right beside a left one of a surface on the left only),
  // an element a point (and at most two more a section).
  m_road->ReserveTemplates(templates, set->GetNumberOfPoints() + 2 * static_cast<size_t>(n));
  std::vector<rwxdef_TemplateElement> elements; // of one side at a time
  // The sections at the road's stations, which run ahead of the design's after a gap in the plan
  // the design's stations do not count.
  const std::vector<EndGapReport::StationGap> &gaps = StationGaps(m_road);

  for (int i = 0; i < n; ++i) {
    const CIECrossSection section = set->GetCrossSectionAt(i);
    const bool right = section.rightSide;
    const double station = RoadStation(gaps, section.station);
    // Points that give their heights above the profile are measured from it as they are.
    double elevation = geo_null, grade = geo_null;
    if (set->IsRelativeToProfile()) elevation = 0;
    else if (rules.relativeToProfile) iterator.VerticalCurveDeltas(station, elevation, grade);
    BuildTemplateElements(*set, section, rules, elevation, centreLine, elements);
    design.Add(section);
    CString name(section.templateName);
    applications.emplace_back(station, right ? geodef_RightSide : geodef_LeftSide, name, -1, 0.0001);
    m_road->AddTemplate(std::move(name), elements);
    if (leftOnly && !section.points.empty() && std::fabs(section.points.front().offset) >= kOnCentreLine) {
      // The point's height as the rules measure a first point: the profile's (0 without one),
      // or 0 above it.
      const CIECrossSectionPoint centre{0, rules.relativeToProfile && !geo_is_null(elevation) ? elevation : 0};
      CString companion;
      companion.Format(u"R%.3f", section.station);
      const CIECrossSection side{section.station, true, section.name, companion.view(), std::span(&centre, 1)};
      BuildTemplateElements(*set, side, rules, elevation, centreLine, elements);
      applications.emplace_back(station, geodef_RightSide, companion, -1, 0.0001);
      m_road->AddTemplate(std::move(companion), elements);
    }
    SendPosition(i);
  }
  m_road->AddTemplateApplications(std::move(applications));
  SendPosition(n + 1);
  // Widths and grades of a zone set start at the centre line whatever their first offset.
  if (!rules.zone)
    if (const CString text = design.Text(m_road->Name()); !text.IsEmpty()) SendText(text);
  Send(eMsgStatus, eCodeStopRequest);
  m_road->RemoveRedundantTemplateApps();
  m_road->RemoveUnusedTemplates();
}
