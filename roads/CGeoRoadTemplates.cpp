// A road's cross-section templates and their applications: the application vector in the
// order of adding, the sorted side lists derived from it, the reduction of redundant
// applications and unused templates, and the derivation of subgrade templates.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <functional>
#include <iterator>

#include "foundation/CriticalSectionWrapper.h"
#include "geometry/CGeoLine.h"
#include "platform/LargeBlocks.h"
#include "platform/TextCodec.h"
#include "roads/CGeoRoad.h"

using vrx_util::AutoCriticalSection;

namespace {

// An application made for both sides counts as being on the left and on the right.
// TemplateAppliedToThisSideOnly compares sides directly instead, because there a both-sides
// application must count as use by the other side.
bool OnSide(geodef_RoadSide applied, geodef_RoadSide side) { return applied == side || applied == geodef_BothSides; }

// Room for `more` items in the vector, grown by its factor at least; a block of megabytes (a
// corridor's templates and applications) is advised onto large pages before it is filled.
template <class T> void ReserveMore(std::vector<T> &v, size_t more) {
  // With 10 items in a capacity of 10 and 3 more wanted, the request is for max(13, 20) = 20, so
  // repeated small additions do not reallocate each time.
  if (v.capacity() - v.size() >= more) return;
  platform::ReserveLarge(v, std::max(v.size() + more, 2 * v.capacity()));
}

// Puts a cross-section into the grid plane so that CGeoLine can intersect it: the horizontal
// offset goes in as northing and the height as the second coordinate. A crossing's offset is
// therefore read back with Northing().
CGeoPoint Frame(double h, double v) {
  CGeoPoint p;
  p.SetGrid(h, v, 0);
  return p;
}

// A type-22 (angle and width) or type-26 (step) element record, flags 3.
rwxdef_TemplateElement Record(geotemp_ElementType type, double value1, double value2) {
  rwxdef_TemplateElement r;
  r.type = static_cast<uint16_t>(type);
  r.value1 = value1;
  r.value2 = value2;
  return r;
}

// The name goes on the element just added, hence the count minus one; a null name leaves that
// element without one.
void Append(CGeoTemplate &t, const rwxdef_TemplateElement &record, const WCHAR *name) {
  t.AddElement(record);
  if (name) t.SetElementFeatureName(t.NumberElements() - 1, name);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Applications

void CGeoRoad::RebuildSideLists() {
  // The side lists are copies made from m_applications, so whatever changes that vector must call
  // this before the lists are read again. A both-sides application is copied into both lists. The
  // first pass counts the entries so that each list is reserved once. The sort has to be stable:
  // entries that compare equal keep their order of adding, which decides which one the duplicate
  // removal keeps.
  m_left.clear();
  m_right.clear();
  size_t left = 0, right = 0;
  for (const CGeoTemplateApplication &a : m_applications) {
    left += OnSide(a.Side(), geodef_LeftSide);
    right += OnSide(a.Side(), geodef_RightSide);
  }
  ReserveMore(m_left, left);
  ReserveMore(m_right, right);
  for (const CGeoTemplateApplication &a : m_applications) {
    if (OnSide(a.Side(), geodef_LeftSide)) m_left.push_back(a);
    if (OnSide(a.Side(), geodef_RightSide)) m_right.push_back(a);
  }
  for (std::vector<CGeoTemplateApplication> *list : {&m_left, &m_right}) {
    // (A list in station order already, as a design's sections come, stays as it is.)
    if (!std::is_sorted(list->begin(), list->end())) std::stable_sort(list->begin(), list->end());
    // Consecutive entries equal to the one kept before them go (std::unique compares each entry
    // with the one kept last, by the kept one's tolerance).
    list->erase(
        std::unique(list->begin(), list->end(),
                    [](const CGeoTemplateApplication &kept, const CGeoTemplateApplication &a) { return kept == a; }),
        list->end());
  }
  // Makes Interval() discard the intervals it made from the former lists.
  ++m_applicationsGeneration;
}

// The side lists hold their own copies of the applications, each with its own cached index, so
// clearing m_applications alone would leave stale indices behind. Needed after a change that
// moves, replaces or removes templates; appending one does without it.
void CGeoRoad::ForgetTemplateIndices() {
  for (std::vector<CGeoTemplateApplication> *list : {&m_applications, &m_left, &m_right})
    for (CGeoTemplateApplication &a : *list) a.ForgetTemplateIndex();
  TemplatesChanged();
}

// The name index is only emptied here; the next GetTemplateIndex call builds it again, so a run of
// deletions costs no rebuild in between.
void CGeoRoad::TemplatesChanged() {
  ++m_templatesGeneration;
  m_templateNames.Clear();
  m_templateNamesMade = false;
}

// Returns the blend between application c of a side and the one after it, made on first request
// and kept. The index c must be below the side list's size, as it is not checked. The reference
// lasts until a change of the applications or templates is followed by another call, which clears
// the kept intervals.
const CGeoRoad::TemplateInterval &CGeoRoad::Interval(geodef_RoadSide side, size_t c) {
  // Both generations are packed into one key, applications in the high half and templates in the
  // low: generations 3 and 5 give 3 * 2^32 + 5. A change of either one alters the key.
  const uint64_t madeFor = uint64_t{m_applicationsGeneration} << 32 | m_templatesGeneration;
  if (m_intervalsMadeFor != madeFor) {
    for (std::vector<std::unique_ptr<TemplateInterval>> &kept : m_intervals) kept.clear();
    m_intervalsMadeFor = madeFor;
  }
  std::vector<CGeoTemplateApplication> &list = SideApplications(side);
  std::vector<std::unique_ptr<TemplateInterval>> &kept = m_intervals[side == geodef_LeftSide ? 0 : 1];
  // New slots are null, which marks an interval not made yet.
  if (kept.size() != list.size()) kept.resize(list.size());
  std::unique_ptr<TemplateInterval> &interval = kept[c];
  if (!interval) {
    auto made = std::make_unique<TemplateInterval>();
    made->from = list[c].TemplateIndex(this);
    // The last application has no successor, so `to` keeps its initial value. The plan is made
    // only when both templates were found.
    if (c + 1 < list.size()) made->to = list[c + 1].TemplateIndex(this);
    if (made->from >= 0 && made->to >= 0) made->plan = m_templates[made->from].PlanBlend(m_templates[made->to]);
    interval = std::move(made);
  }
  return *interval;
}

// The -1 says that no template index is cached yet; the name is looked up when the index is first
// asked for.
int CGeoRoad::AddTemplateApplication(CString name, double station, geodef_RoadSide side) {
  return AddTemplateApplication(CGeoTemplateApplication(station, side, name, -1, 0.0001));
}

int CGeoRoad::AddTemplateApplication(const CGeoTemplateApplication &application) {
  // The braces make a temporary vector, which selects the moving overload below.
  return AddTemplateApplications({application});
}

int CGeoRoad::AddTemplateApplications(const std::vector<CGeoTemplateApplication> &applications) {
  // The explicit copy is an rvalue and so goes to the moving overload; passing the parameter on as
  // it is would call this same function again.
  return AddTemplateApplications(std::vector<CGeoTemplateApplication>(applications));
}

// The other adding functions end here. The side lists are rebuilt once per call, so a long series
// is far cheaper handed over as one vector than added one by one. Names are not checked against
// the templates, so an application may be added before its template.
int CGeoRoad::AddTemplateApplications(std::vector<CGeoTemplateApplication> &&applications) {
  AutoCriticalSection lock(GetLock());
  if (m_applications.empty()) {
    m_applications = std::move(applications);
  } else {
    ReserveMore(m_applications, applications.size());
    std::move(applications.begin(), applications.end(), std::back_inserter(m_applications));
  }
  RebuildSideLists();
  m_modified = 1;
  return 1;
}

// Here n counts in the order of adding, not by station. Asking for the template index may look the
// name up and cache the result in the application, which is why this overload is not const.
int CGeoRoad::GetNthTemplateApplication(int n, CString &name, double &station, geodef_RoadSide &side,
                                        int *templateIndex) {
  AutoCriticalSection lock(GetLock());
  if (n < 0 || n >= NumberTemplateApplications()) return 0;
  CGeoTemplateApplication &a = m_applications[n];
  name = a.TemplateName();
  station = a.Station();
  side = a.Side();
  if (templateIndex) *templateIndex = a.TemplateIndex(this);
  return 1;
}

int CGeoRoad::GetNthTemplateApplication(int n, CGeoTemplateApplication &application) const {
  AutoCriticalSection lock(GetLock());
  if (n < 0 || n >= NumberTemplateApplications()) return 0;
  application = m_applications[n];
  return 1;
}

int CGeoRoad::SetNthTemplateApplication(int n, CString name, double station, geodef_RoadSide side) {
  return SetNthTemplateApplication(n, CGeoTemplateApplication(station, side, name, -1, 0.0001));
}

int CGeoRoad::SetNthTemplateApplication(int n, const CGeoTemplateApplication &application) {
  AutoCriticalSection lock(GetLock());
  if (n < 0 || n >= NumberTemplateApplications()) return 0;
  // The new application may have another station or side, so its place in the side lists cannot be
  // patched and they are made again.
  m_applications[n] = application;
  RebuildSideLists();
  m_modified = 1;
  return 1;
}

int CGeoRoad::DeleteNthTemplateApplication(int n) {
  AutoCriticalSection lock(GetLock());
  if (n < 0 || n >= NumberTemplateApplications()) return 0;
  // Later applications move down by one, so a caller deleting several by index should go from the
  // highest to the lowest.
  m_applications.erase(m_applications.begin() + n);
  RebuildSideLists();
  m_modified = 1;
  return 1;
}

void CGeoRoad::DeleteAllTemplateApplications() {
  AutoCriticalSection lock(GetLock());
  m_applications.clear();
  RebuildSideLists();
  m_modified = 1;
}

// Searches in the order of adding, so the result need not be the application with the smallest
// station. Gives -1 when there is none.
int CGeoRoad::GetFirstTemplateApplicationIndex(const CString &name, geodef_RoadSide side) const {
  AutoCriticalSection lock(GetLock());
  for (int i = 0; i < NumberTemplateApplications(); ++i)
    if (m_applications[i].TemplateName() == name && OnSide(m_applications[i].Side(), side)) return i;
  return -1;
}

// A both-sides application counts as use elsewhere: with a template applied once to the left and
// once to both, the answer for the left is 0. A name that no application gives yields 1.
int CGeoRoad::TemplateAppliedToThisSideOnly(const CString &name, geodef_RoadSide side) const {
  AutoCriticalSection lock(GetLock());
  for (const CGeoTemplateApplication &a : m_applications)
    if (a.TemplateName() == name && a.Side() != side) return 0;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Templates. Every change of the template vector drops the indices the applications cached, so
// that none can name another template or one past the end.

int CGeoRoad::AddTemplate(const CGeoTemplate *templ) {
  if (!templ) return 0;
  return AddTemplate(CGeoTemplate(*templ));
}

int CGeoRoad::AddTemplate(CGeoTemplate &&templ) {
  AutoCriticalSection lock(GetLock());
  m_templates.push_back(std::move(templ));
  // Done on the stored template, after the move, so that it is the road's own copy that is tied to
  // the road's pool.
  m_templates.back().KeepElementsIn(&m_templatePool);
  // An appended template comes after every template a cached index names, which so stays the
  // first of its name; an application that has none yet looks its name up again.
  if (m_templateNamesMade) m_templateNames.Add(NumberTemplates() - 1, TemplateNameOf{this});
  // An interval made while a name had no template holds a negative index and no plan. The new
  // generation makes Interval() build it again, now that the name may be found.
  ++m_templatesGeneration;
  m_modified = 1;
  return 1;
}

int CGeoRoad::AddTemplate(CString name, const std::vector<rwxdef_TemplateElement> &records) {
  AutoCriticalSection lock(GetLock());
  CGeoTemplate made(&m_templatePool);
  made.SetName(std::move(name));
  made.AddElements(records);
  // The lock is taken a second time inside this call, so it must be one that its owner can enter
  // again; many methods here rely on that.
  return AddTemplate(std::move(made));
}

// `more` counts templates beyond those present, while `elements` is the total for all of them
// together, turned into bytes for the pool.
void CGeoRoad::ReserveTemplates(size_t more, size_t elements) {
  AutoCriticalSection lock(GetLock());
  ReserveMore(m_templates, more);
  m_templatePool.Reserve(elements * sizeof(CGeoTemplateElement));
}

int CGeoRoad::GetNthTemplate(int n, CGeoTemplate *out) const {
  AutoCriticalSection lock(GetLock());
  if (!out || n < 0 || n >= NumberTemplates()) return 0;
  *out = m_templates[n];
  return 1;
}

int CGeoRoad::SetNthTemplate(int n, const CGeoTemplate *templ) {
  AutoCriticalSection lock(GetLock());
  if (!templ || n < 0 || n >= NumberTemplates()) return 0;
  m_templates[n] = *templ;
  // The replacement may carry another name, so a lookup of the old or the new name can now give a
  // different result.
  ForgetTemplateIndices();
  m_modified = 1;
  return 1;
}

int CGeoRoad::DeleteNthTemplate(int n) {
  AutoCriticalSection lock(GetLock());
  if (n < 0 || n >= NumberTemplates()) return 0;
  // With templates A, B and C, deleting A moves C from 2 to 1, so a cached 2 would point past the
  // end. Applications naming the deleted template stay.
  m_templates.erase(m_templates.begin() + n);
  ForgetTemplateIndices();
  m_modified = 1;
  return 1;
}

void CGeoRoad::DeleteAllTemplates() {
  AutoCriticalSection lock(GetLock());
  m_templates.clear();
  ForgetTemplateIndices();
  m_modified = 1;
}

// The names' index compares names as GetTemplateIndex does, ignoring case unit by unit.
std::u16string_view CGeoRoad::TemplateNameOf::operator()(int i) const {
  // The name index is given positions and reads names through this function, so the positions it
  // holds must match the vector. That is why TemplatesChanged() empties it when templates move.
  return road->m_templates[static_cast<size_t>(i)].Name().view();
}

// FNV-1a mixed by 16-bit unit instead of by byte. Names that NoCaseNameEqual takes as equal must
// hash alike, so a change to the lowering here has to be matched there.
size_t NoCaseNameHash::operator()(std::u16string_view name) const {
  uint64_t h = 14695981039346656037ull;
  size_t i = 0;
  // A name of ASCII (as nearly every one is) lowered here, the rest as ToLowerUnit lowers it.
  for (; i < name.size() && name[i] < 0x80; ++i) {
    const unsigned c = name[i];
    // One unsigned comparison tests for A to Z: 'B' gives 66 - 65 = 1 and becomes 'b', '[' gives
    // 26 and stays, and '0' wraps to a huge number and stays.
    h = (h ^ (c - u'A' < 26u ? c | 0x20u : c)) * 1099511628211ull;
  }
  // From the first non-ASCII unit on, the rest of the name goes this way, including ASCII letters
  // after it.
  for (; i < name.size(); ++i) h = (h ^ platform::ToLowerUnit(name[i])) * 1099511628211ull;
  return static_cast<size_t>(h);
}

bool NoCaseNameEqual::operator()(std::u16string_view a, std::u16string_view b) const {
  // Different lengths settle it at once, and identical text skips the slower comparison that
  // ignores case.
  return a.size() == b.size() && (a == b || platform::WideCompareNoCase(a, b) == 0);
}

// Builds the name index on the first lookup after it was emptied; later lookups reuse it, and
// AddTemplate extends it in place. The result is negative when no template has the name.
int CGeoRoad::GetTemplateIndex(const WCHAR *name) const {
  AutoCriticalSection lock(GetLock());
  if (!m_templateNamesMade) {
    m_templateNames.Clear();
    m_templateNames.Reserve(m_templates.size());
    for (int i = 0; i < NumberTemplates(); ++i) m_templateNames.Add(i, TemplateNameOf{this});
    m_templateNamesMade = true;
  }
  return m_templateNames.Find(std::u16string_view(name ? name : u""), TemplateNameOf{this});
}

int CGeoRoad::NumberCurbFeatures() {
  AutoCriticalSection lock(GetLock());
  if (m_applications.empty()) return 0;
  // The template is that of the application added first, which need not be the one at the smallest
  // station.
  const int k = m_applications.front().TemplateIndex(this);
  if (k < 0 || k >= NumberTemplates()) return 0;
  int curbs = 0;
  for (const CGeoTemplateElement &e : m_templates[k].Elements())
    if (e.Type() == geotemp_Curb) ++curbs;
  return curbs;
}

// ---------------------------------------------------------------------------------------------
// Reduction

std::vector<CGeoTemplateApplication> CGeoRoad::ReduceTemplateApps() {
  AutoCriticalSection lock(GetLock());
  RemoveRedundantTemplateApps();
  return m_applications;
}

void CGeoRoad::RemoveRedundantTemplateApps() {
  AutoCriticalSection lock(GetLock());
  std::vector<CGeoTemplateApplication> result;
  ReserveMore(result, m_left.size() + m_right.size());
  // The template indices are fetched before the walk because kept entries are moved out of the
  // list during it; from a previous entry only the station is still read.
  std::vector<int> index;
  for (std::vector<CGeoTemplateApplication> *list : {&m_left, &m_right}) {
    const size_t n = list->size();
    index.resize(n);
    for (size_t c = 0; c < n; ++c) index[c] = (*list)[c].TemplateIndex(this);
    for (size_t c = 0; c < n; ++c) {
      bool keep = true;
      // The first and last entries bound the side's templated stretch, so they stay whatever their
      // template is.
      if (c > 0 && c + 1 < n) {
        const CGeoTemplateApplication &C = (*list)[c], &P = (*list)[c - 1], &N = (*list)[c + 1];
        const int ci = index[c], pi = index[c - 1], ni = index[c + 1];
        // With P at 100, C at 125 and N at 200, the span is 100 and C is tested at 25 / 100 = 0.25
        // of the blend. When P and N share a station there is nothing to divide by, and C stays if
        // its template exists.
        const double span = N.Station() - P.Station();
        // A middle application whose template its neighbours' interpolation gives goes.
        if (ci == -1)
          keep = false;
        else if (pi != -1 && ni != -1 && span > 0)
          keep = !m_templates[pi].InterpolatesTo(m_templates[ni], (C.Station() - P.Station()) / span, m_templates[ci],
                                                 0.0001);
      }
      if (keep) {
        // Taken over (the side lists are made again from the result), without its cached index
        // and with the usual tolerance.
        result.push_back(std::move((*list)[c]));
        result.back().ForgetTemplateIndex();
        result.back().SetCalcTolerance(0.0001);
      }
    }
  }
  // From here the vector holds the left side's entries by station and then the right side's; the
  // order of adding is gone.
  m_applications = std::move(result);
  RebuildSideLists();
}

std::vector<CGeoTemplate> CGeoRoad::ReduceTemplates() {
  AutoCriticalSection lock(GetLock());
  RemoveUnusedTemplates();
  return m_templates;
}

void CGeoRoad::RemoveUnusedTemplates() {
  AutoCriticalSection lock(GetLock());
  // The names the applications give, exactly.
  NameIndex<std::hash<std::u16string_view>, std::equal_to<std::u16string_view>> named;
  // The index reads the applications' names through this function, so m_applications must stay
  // unchanged while `named` is in use.
  const auto applied = [this](int i) { return m_applications[static_cast<size_t>(i)].TemplateName().view(); };
  named.Reserve(m_applications.size());
  for (size_t i = 0; i < m_applications.size(); ++i) named.Add(static_cast<int>(i), applied);
  // The kept templates moved up in their order.
  size_t kept = 0;
  // `kept` is never ahead of i, so a move cannot overwrite a template still to be examined. With
  // A, B and C and B unused, C moves to slot 1 and slot 2 is erased.
  for (size_t i = 0; i < m_templates.size(); ++i) {
    if (named.Find(m_templates[i].Name().view(), applied) < 0) continue;
    if (kept != i) m_templates[kept] = std::move(m_templates[i]);
    ++kept;
  }
  m_templates.erase(m_templates.begin() + static_cast<std::ptrdiff_t>(kept), m_templates.end());
  ForgetTemplateIndices();
}

// ---------------------------------------------------------------------------------------------
// Subgrade templates

int CGeoRoad::CalcNewSubgradeTemplate(CGeoTemplate *result, int templateIndex, double verticalOffset, double angle,
                                      int toTemplateEnd, double extension, geodef_RoadSide side) {
  // Builds the subgrade by appending to `result`, which should come in empty: a step to the base
  // height, pieces along one angle divided at named points, and an unnamed tail. The design
  // template is worked on as a copy. Returns 0, with nothing appended, for a null result or an
  // index out of range.
  AutoCriticalSection lock(GetLock());
  CGeoTemplate D;
  if (!result || !GetNthTemplate(templateIndex, &D)) return 0;
  const WCHAR *ipName = side == geodef_LeftSide ? u"IP_L" : u"IP_R";
  const WCHAR *endName = side == geodef_LeftSide ? u"END_L" : u"END_R";

  const double base = D.GetVertXSectionOffset() + verticalOffset;
  if (base != 0) Append(*result, Record(geotemp_Step, 0.0, base), u"vOffset");

  // The subgrade line, from the centreline at the base height to the design template's end
  // (and the extension beyond it).
  geotemp_ElementType lastType = geotemp_None;
  double hs = 0, vs = 0, dh = 0, dv = 0, a = 0;
  const bool hasLast = D.GetElement(D.NumberElements() - 1, lastType, hs, vs, dh, dv, a, nullptr) != 0;
  const double designEnd = hasLast ? hs + dh : 0.0;
  // With a design end at 5, an extension of 1, a base of -0.3 and an angle whose tangent is 0.02,
  // H is 6 and the line S runs from (0, -0.3) to (6, -0.18).
  const double H = designEnd + extension;
  const CGeoLine S(Frame(0, base), Frame(H, std::tan(angle) * H + base));

  // A type-22 element of the subgrade's angle from the result's end to offset h.
  auto slopeTo = [&](double h, const WCHAR *name) {
    // The width is counted from where the result now ends, so calls for offsets 3 and then 5 add
    // widths of 3 and 2.
    Append(*result, Record(geotemp_SlopeAndWidth, angle, h - result->HOffsetShoulder()), name);
  };

  // The pieces have the same angle, so dividing the line here does not bend it; it places a named
  // point where the subgrade meets the design surface.
  for (int e = 0; e < D.NumberElements(); ++e) {
    CGeoPoint crossing;
    if (D.IntersectNthElementWithLine(e, S, crossing) == GEOLINE_CROSS) slopeTo(crossing.Northing(), ipName);
  }

  if (toTemplateEnd) {
    slopeTo(designEnd, ipName);
  } else {
    // The design template's last element prolonged along its own slope; a last element without
    // width (a side slope) has no slope to prolong.
    CGeoPoint crossing;
    bool crosses = false;
    // The slope is dv / dh, so a width near zero has to be kept out. With dh = 2, dv = -1 and an
    // extension of 1, the prolonged line ends 3 out from the element's start and 1.5 below it.
    if (hasLast && std::fabs(dh) > 1e-10) {
      CGeoLine prolonged(Frame(hs, vs), Frame(hs + dh + extension, vs + (dh + extension) * dv / dh));
      CGeoLine subgrade = S;
      double distance = 0;
      crosses = prolonged.Intersection(subgrade, distance, crossing, 1e-10) == GEOLINE_CROSS;
    }
    // The name records how the subgrade ended: IP where it met the prolonged design surface, END
    // where it ran the full extension without meeting it.
    if (crosses)
      slopeTo(crossing.Northing(), ipName);
    else
      slopeTo(H, endName);
  }
  Append(*result, Record(geotemp_SlopeAndWidth, angle, 5.0), nullptr);
  // Keeping the design's name lets SetSubgradeFeature put the result in the design's place without
  // touching the applications.
  result->SetName(D.Name());
  return 1;
}

// Turns the applied templates into subgrade templates, left side first. With followTemplate zero,
// leftValue and rightValue are the subgrade's angles; otherwise they are horizontal offsets that
// pick the design element whose slope is followed. Returns 0 unless the road has horizontal and
// vertical elements and templates.
int CGeoRoad::SetSubgradeFeature(double verticalOffset, double leftValue, double rightValue, int leftToTemplateEnd,
                                 int rightToTemplateEnd, double extension, int followTemplate) {
  AutoCriticalSection lock(GetLock());
  if (m_horz.empty() || m_vert.empty() || m_templates.empty()) return 0;
  for (const geodef_RoadSide r : {geodef_LeftSide, geodef_RightSide}) {
    const double value = r == geodef_LeftSide ? leftValue : rightValue;
    const int toEnd = r == geodef_LeftSide ? leftToTemplateEnd : rightToTemplateEnd;
    const double sideExtension = toEnd == 0 ? extension : 0.0;
    // The walk runs to the vector's current end: it grows when a template is split by side.
    for (int q = 0; q < NumberTemplateApplications(); ++q) {
      // A copy, because the calls further down replace this entry and may reallocate the vector.
      const CGeoTemplateApplication A = m_applications[q];
      if (!OnSide(A.Side(), r)) continue;
      // Skips a template already converted through an earlier application. Take T on both sides at
      // 0 and 100. On the left, each entry in turn is renamed to TL, so the next T is again the
      // first, and T is added for the right at indices 2 and 3. On the right, entry 2 converts T
      // in place and entry 3 is skipped, since converting again would start from the subgrade.
      const int first = GetFirstTemplateApplicationIndex(A.TemplateName(), r);
      if (first != -1 && first < q) continue;
      const int k = m_applications[q].TemplateIndex(this);
      if (k == -1) continue;
      double offset = verticalOffset, slope = value;
      if (followTemplate) {
        const CGeoTemplate &D = m_templates[k];
        // When no element lies at that offset, the slope stays 0 and the offset is the one passed
        // in.
        const int e = D.GetElementIndexAtHOffset(value);
        slope = 0;
        if (e != -1) {
          geotemp_ElementType type;
          double hs = 0, vs = 0, dh = 0, dv = 0, a = 0;
          D.GetElement(e, type, hs, vs, dh, dv, a, nullptr);
          // The height at which the element's line, carried back, meets the centreline. With hs =
          // 4, vs = -0.08, dh = 2 and dv = -0.1 it is -0.08 + 0.2 = 0.12. An element without width
          // gives its own height.
          const double intercept = std::fabs(dh) > 0.00001 ? vs - hs * dv / dh : vs;
          offset = verticalOffset + intercept;
          slope = a;
        }
      }
      CGeoTemplate N;
      if (!CalcNewSubgradeTemplate(&N, k, offset, slope, toEnd, sideExtension, r)) continue;
      // No other side uses the design template, so it is overwritten under its own name and its
      // applications stay as they are.
      if (TemplateAppliedToThisSideOnly(A.TemplateName(), r)) {
        SetNthTemplate(k, &N);
        continue;
      }
      // The other side still needs the design template, so the subgrade gets a name of its own and
      // is added beside it.
      N.SetName(N.Name() + (r == geodef_LeftSide ? u"L" : u"R"));
      AddTemplate(&N);
      if (A.Side() == geodef_BothSides && r == geodef_LeftSide) {
        SetNthTemplateApplication(q, N.Name(), A.Station(), geodef_LeftSide);
        // The right half goes on under the design's name at the end of the vector, where the pass
        // for the right side finds it.
        AddTemplateApplication(A.TemplateName(), A.Station(), geodef_RightSide);
      } else {
        SetNthTemplateApplication(q, N.Name(), A.Station(), r);
      }
    }
  }
  m_modified = 1;
  return 1;
}
