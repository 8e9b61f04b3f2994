// The project's smaller collections: regions, the library of profiles, the comment, the
// WorkNest and owner ids with the four site-service connection slots, and two counters.
#include <algorithm>

#include "foundation/Conversions.h"
#include "geometry/CGeoPolyLine.h"
#include "platform/TextCodec.h"
#include "project/CPJXFile.h"
#include "project/ProjectTimes.h"
#include "surfaces/CGeoTIN.h"

namespace {

// N is deduced from the array itself, so the limit cannot drift from the field's declared size. A
// plain pointer would not compile here.
template <size_t N>
void PutText(char16_t (&field)[N], const CString &text) {
  platform::WideCopyTruncate(field, N, text.view());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Regions.

bool CPJXFile::RegionToGeoPolyline(const CPJXRegion &region, CGeoPolyLine &line) {
  return PLineToGeoPolyline(region.Vertices, true, line);
}

uint16_t CPJXFile::AddRegion(const WCHAR *name, uint16_t layer, uint32_t pline, uint8_t, uint16_t regionLayer,
                             uint32_t flags, uint64_t time) {
  // Only an existing, closed polyline can become a region; otherwise pjxfile_None is returned and
  // nothing changes.
  if (!LayerExists(layer) || pline >= LayerAt(layer).plines.size()) return pjxfile_None;
  const pjxfile_PLine &source = LayerAt(layer).plines[pline];
  if (!(source.flags & pjxfile_PLineClosed)) return pjxfile_None;
  Guard guard(m_lock);
  // Keeps the index of a region added here below pjxfile_None, the value that stands for no
  // region.
  if (m_regions.size() >= pjxfile_None) return pjxfile_None;
  CPJXRegion region;
  region.Name = name;
  region.Id = _random_uint16();
  region.Layer = regionLayer;
  region.Flags = flags;
  region.CreationTime = pjxfile_TimeOrNow(time);
  // The vertices are copied, so later edits of the polyline, or its deletion, leave the region as
  // it is.
  region.Vertices = source.vertices;
  m_regions.push_back(std::move(region));
  m_modified = 1;
  // The result is the new number of regions, one more than the new region's index: the first
  // region returns 1 and is reached by index 0.
  return static_cast<uint16_t>(m_regions.size());
}

void CPJXFile::RegionSetColorIdx(uint16_t index, uint8_t colorIdx) {
  if (CPJXRegion *r = Region(index)) {
    // The index takes effect only together with the flag, which RegionColor looks at first.
    r->ColorIdx = colorIdx;
    r->Flags |= pjxfile_RegionColorSet;
  }
}

// Gives the stored index even when the flag has been cleared, and 0 for an index out of range, so
// RegionIsColorSet is needed to tell whether the colour is in use.
uint8_t CPJXFile::RegionColorIdx(uint16_t index) const {
  return index < m_regions.size() ? m_regions[index].ColorIdx : 0;
}

bool CPJXFile::RegionIsColorSet(uint16_t index) const {
  return index < m_regions.size() && (m_regions[index].Flags & pjxfile_RegionColorSet);
}

void CPJXFile::RegionClearColor(uint16_t index) {
  // Only the flag goes; the stored colour index stays behind unused.
  if (CPJXRegion *r = Region(index)) r->Flags &= ~pjxfile_RegionColorSet;
}

// A colour set on the region comes first, then white for a region without a layer, then the
// layer's colour. An index out of range gives 0.
COLORREF CPJXFile::RegionColor(uint16_t index) const {
  if (index >= m_regions.size()) return 0;
  const CPJXRegion &r = m_regions[index];
  if (r.Flags & pjxfile_RegionColorSet) return m_palette[r.ColorIdx];
  if (r.Layer == pjxfile_None) return 0xFFFFFF;
  return LayerColor(r.Layer);
}

int CPJXFile::RegionIsVisible(uint16_t index) const {
  if (index >= m_regions.size()) return 0;
  const CPJXRegion &r = m_regions[index];
  // This bit shows the region whatever its layer does. The other one makes it follow the layer,
  // and then a region without a layer is hidden.
  if (r.State & pjxfile_StateShown) return 1;
  return (r.State & pjxfile_StateShownWithLayer) && r.Layer != pjxfile_None && LayerIsVisible(r.Layer) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Profiles.

bool CPJXFile::AddProfile(const CPJXProfile &profile) {
  Guard guard(m_lock);
  // The project keeps a copy of its own, so the caller's profile can change or go afterwards.
  m_profiles.push_back(profile.Clone());
  return true;
}

bool CPJXFile::GetNthProfile(int n, CPJXProfile &profile) const {
  // The cast turns a negative n into a very large number (-1 becomes 4294967295), so one
  // comparison covers both ends of the range.
  if (static_cast<unsigned>(n) >= m_profiles.size()) return false;
  return profile.Assign(*m_profiles[static_cast<size_t>(n)]);
}

bool CPJXFile::SetNthProfile(int n, const CPJXProfile &profile) {
  Guard guard(m_lock);
  if (static_cast<unsigned>(n) >= m_profiles.size()) return false;
  // Replacing the entry keeps its place in the list, which SetMRUProfile orders.
  m_profiles[static_cast<size_t>(n)] = profile.Clone();
  return true;
}

bool CPJXFile::DeleteNthProfile(int n) {
  Guard guard(m_lock);
  // -1 stands for all profiles. It has to be handled before the range check, which would refuse
  // it.
  if (n == -1) {
    m_profiles.clear();
    return true;
  }
  if (static_cast<unsigned>(n) >= m_profiles.size()) return false;
  m_profiles.erase(m_profiles.begin() + n);
  return true;
}

void CPJXFile::SetMRUProfile(const WCHAR *name) {
  Guard guard(m_lock);
  const CString wanted(name);
  const auto found = std::find_if(m_profiles.begin(), m_profiles.end(), [&](const auto &p) { return p->Name() == wanted; });
  // Moves the profile to the front and keeps the others in order: A, B, C, D with C wanted becomes
  // C, A, B, D. An unknown name changes nothing, and among equal names the first moves.
  if (found != m_profiles.end()) std::rotate(m_profiles.begin(), found, found + 1);
}

// ---------------------------------------------------------------------------------------------
// Comment, ids, site-service connections.

void CPJXFile::SetComment(const CString &text) {
  Guard guard(m_lock);
  m_comment = text;
  m_modified = 1;
}

void CPJXFile::SetWorkNestId(const WCHAR *id) {
  Guard guard(m_lock);
  m_workNestId = id;
  m_modified = 1;
}

void CPJXFile::SetOwnerId(const WCHAR *id) {
  Guard guard(m_lock);
  m_ownerId = id;
  m_modified = 1;
}

bool CPJXFile::GetWorkNestConnectionParams(CString &id, CString &text1, CString &text2, CString &text3,
                                           int32_t &number1, int32_t &number2, int slot) const {
  // There are four slots, 0 to 3. For another slot the output arguments are left untouched.
  if (slot < 0 || slot > 3) return false;
  Guard guard(m_lock);
  const pjxdef_WorkNestConnection &c = m_connections[static_cast<size_t>(slot)];
  text1 = c.text1;
  text2 = c.text2;
  text3 = c.text3;
  number1 = c.number1;
  number2 = c.number2;
  // The id is held once for the project, so each slot returns the same one.
  id = m_workNestId;
  return true;
}

bool CPJXFile::SetWorkNestConnectionParams(const CString &id, const CString &text1, const CString &text2,
                                           const CString &text3, int32_t number1, int32_t number2, int slot) {
  if (slot < 0 || slot > 3) return false;
  Guard guard(m_lock);
  pjxdef_WorkNestConnection &c = m_connections[static_cast<size_t>(slot)];
  // The slot is reset before it is filled, so nothing of a longer earlier text remains behind a
  // shorter new one.
  c = pjxdef_WorkNestConnection{};
  PutText(c.text1, text1);
  PutText(c.text2, text2);
  PutText(c.text3, text3);
  c.number1 = number1;
  c.number2 = number2;
  // Setting any slot replaces the id that the other three return as well.
  m_workNestId = id;
  m_modified = 1;
  return true;
}

void CPJXFile::CopyWorkNestConnectionParams(CPJXFile *other) {
  if (!other) return;
  // SetWorkNestConnectionParams takes m_lock again while it is held here, so the lock has to allow
  // the same thread to take it more than once.
  Guard guard(m_lock);
  for (int slot = 0; slot < 4; ++slot) {
    CString id, text1, text2, text3;
    int32_t number1 = 0, number2 = 0;
    {
      // The source is locked only while one slot is read into the local variables; the writing is
      // done after it is released.
      Guard source(other->m_lock);
      other->GetWorkNestConnectionParams(id, text1, text2, text3, number1, number2, slot);
    }
    SetWorkNestConnectionParams(id, text1, text2, text3, number1, number2, slot);
  }
}

// ---------------------------------------------------------------------------------------------
// Counters.

uint32_t CPJXFile::NumberOfSelectedTriIndices() const {
  uint32_t total = 0;
  // Adds up the selections of the separate surfaces; a project without any gives 0.
  for (uint16_t i = 0; i < NumberOfTins(); ++i) total += static_cast<uint32_t>(Tin(i)->SelectedTriangles().size());
  return total;
}

uint16_t CPJXFile::NumberOfVisibleAlignments() const {
  uint16_t visible = 0;
  // Visibility is kept by surface index, so each alignment number is first turned into its place
  // among all surfaces.
  for (uint16_t i = 0; i < NumberOfAlignments(); ++i)
    if (SurfaceIsVisible(ChildSurfaceIndex(geosurf_Road, i))) ++visible;
  return visible;
}
