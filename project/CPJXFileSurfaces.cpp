// The project's surface registry: the surfaces of each kind, their records (layer, state,
// creation time, id), the current surfaces remembered by id, and the hole patterns.
#include <algorithm>
#include <vector>

#include "foundation/Conversions.h"
#include "platform/TextCodec.h"
#include "project/CPJXFile.h"
#include "project/ProjectTimes.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoZGrid.h"

namespace {

// Used for surfaces and patterns alike, so names differing only in case count as the same.
bool SameNameNoCase(const CString &a, const WCHAR *b) { return platform::WideCompareNoCase(a.GetString(), b) == 0; }

// Shown when the state has 0x100; with 0x400, when `layerVisible` says so.
template <class LayerVisible>
bool VisibleByState(uint16_t state, LayerVisible layerVisible) {
  // The first flag settles it without asking about the layer. The layer test comes as a callable
  // so that it runs only when the second flag needs it.
  if (state & pjxfile_StateShown) return true;
  return (state & pjxfile_StateShownWithLayer) && layerVisible();
}

// Room for one more entry (the capacity grown as push_back grows it), so that the next push_back
// cannot fail.
template <class T> void ReserveOneMore(std::vector<T> &list) {
  // Doubling keeps repeated adding cheap: a full list of 8 grows to 16, an empty one starts at 8.
  // Reserving just one more place each time would move the whole list on every add.
  if (list.size() == list.capacity()) list.reserve(std::max<size_t>(8, 2 * list.size()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The records.

CPJXSurface::CPJXSurface(CPJXFile *owner) : m_owner(owner) {}

CPJXSurface::CPJXSurface(CPJXFile *owner, CGeoSurfaceImpl *surface, geosurf_SurfaceType type)
    : CGeoSurface(surface, type), m_owner(owner) {}

// Dereferences other at once, so it must not be null.
CPJXSurface::CPJXSurface(const CPJXSurface *other) : CPJXSurface(*other) {}

// The base starts empty and Copy then brings over the surface part. The id is taken along, so a
// copy put into the same registry would share it with its source.
CPJXSurface::CPJXSurface(const CPJXSurface &other)
    : CGeoSurface(), m_layer(other.m_layer), m_state(other.m_state), m_creationTime(other.m_creationTime), m_id(other.m_id),
      m_owner(other.m_owner) {
  Copy(other);
}

CPJXSurface &CPJXSurface::operator=(const CPJXSurface &other) {
  if (this == &other) return *this;
  Copy(other);
  m_layer = other.m_layer;
  m_state = other.m_state;
  m_creationTime = other.m_creationTime;
  m_id = other.m_id;
  m_owner = other.m_owner;
  return *this;
}

// A record without a layer counts as visible when its state depends on the layer. One that has a
// layer but no owner is hidden, as there is nobody to ask.
bool CPJXSurface::isSurfaceVisible() const {
  return VisibleByState(m_state, [&] { return m_layer == pjxfile_None || (m_owner && m_owner->LayerIsVisible(m_layer)); });
}

CPJXHolePattern::CPJXHolePattern(const CDrillPattern &pattern, CPJXFile *owner)
    : CDrillPattern(pattern), m_owner(owner) {}

// Assigning a plain pattern resets the project's own data: no layer, shown, id 0 and no owner.
// Whoever assigns this way must fill these in again before the pattern can be found by id or
// follow a layer.
CPJXHolePattern &CPJXHolePattern::operator=(const CDrillPattern &pattern) {
  CDrillPattern::operator=(pattern);
  m_layer = pjxfile_None;
  m_state = pjxfile_StateShown;
  m_creationTime = 0;
  m_id = 0;
  m_owner = nullptr;
  return *this;
}

bool CPJXHolePattern::IsVisible() const {
  return VisibleByState(m_state, [&] { return m_layer == pjxfile_None || (m_owner && m_owner->LayerIsVisible(m_layer)); });
}

// ---------------------------------------------------------------------------------------------
// Kinds.

bool CPJXFile::IsKind(geosurf_SurfaceType type) {
  // These are the types with a list of their own in m_kinds. The other methods call this before
  // using a type as an index into m_kinds.
  return type == geosurf_TIN || type == geosurf_Plane || type == geosurf_Road || type == geosurf_ZGrid;
}

// Both the reported type and the real class must agree. Tin(), Plane(), Alignment() and Grid()
// cast without checking, so this test at the entrance is what makes their casts valid.
bool CPJXFile::HasKindClass(geosurf_SurfaceType type, CGeoSurfaceImpl *surface) {
  if (!surface || surface->GetSurfaceType() != type) return false;
  switch (type) {
  case geosurf_TIN: return dynamic_cast<CGeoTIN *>(surface) != nullptr;
  case geosurf_Plane: return dynamic_cast<CGeoPlane *>(surface) != nullptr;
  case geosurf_Road: return dynamic_cast<CGeoRoad *>(surface) != nullptr;
  case geosurf_ZGrid: return dynamic_cast<CGeoZGrid *>(surface) != nullptr;
  default: return false;
  }
}

int CPJXFile::CurrentSlot(geosurf_SurfaceType type) {
  switch (type) {
  case geosurf_TIN: return kCurrentTin;
  case geosurf_Plane: return kCurrentPlane;
  case geosurf_Road: return kCurrentAlignment;
  case geosurf_ZGrid: return kCurrentGrid;
  // Any type without a list of its own shares the slot of the general current surface.
  default: return kCurrentSurface;
  }
}

// The index counts within the TIN list, not the registry. The cast is unchecked and relies on
// HasKindClass having passed when the surface was put in.
CGeoTIN *CPJXFile::Tin(uint16_t index) const {
  return index < m_kinds[geosurf_TIN].size() ? static_cast<CGeoTIN *>(m_kinds[geosurf_TIN][index]) : nullptr;
}
CGeoPlane *CPJXFile::Plane(uint16_t index) const {
  return index < m_kinds[geosurf_Plane].size() ? static_cast<CGeoPlane *>(m_kinds[geosurf_Plane][index]) : nullptr;
}
CGeoRoad *CPJXFile::Alignment(uint16_t index) const {
  return index < m_kinds[geosurf_Road].size() ? static_cast<CGeoRoad *>(m_kinds[geosurf_Road][index]) : nullptr;
}
CGeoZGrid *CPJXFile::Grid(uint16_t index) const {
  return index < m_kinds[geosurf_ZGrid].size() ? static_cast<CGeoZGrid *>(m_kinds[geosurf_ZGrid][index]) : nullptr;
}

int CPJXFile::AddTin(CGeoTIN *tin, uint16_t layer, uint16_t state, uint64_t time, uint16_t id, const WCHAR *name) {
  return AddSurface(geosurf_TIN, tin, layer, state, time, id, name);
}
int CPJXFile::AddPlane(CGeoPlane *plane, uint16_t layer, uint16_t state, uint64_t time, uint16_t id,
                       const WCHAR *name) {
  return AddSurface(geosurf_Plane, plane, layer, state, time, id, name);
}
int CPJXFile::AddAlignment(CGeoRoad *road, uint16_t layer, uint16_t state, uint64_t time, uint16_t id,
                           const WCHAR *name) {
  return AddSurface(geosurf_Road, road, layer, state, time, id, name);
}
int CPJXFile::AddGrid(CGeoZGrid *grid, uint16_t layer, uint16_t state, uint64_t time, uint16_t id, const WCHAR *name) {
  return AddSurface(geosurf_ZGrid, grid, layer, state, time, id, name);
}

int CPJXFile::SetTin(uint16_t index, CGeoTIN *tin, uint16_t layer, uint16_t state, uint64_t time, uint16_t id,
                     const WCHAR *) {
  // The index names a place in the kind's list, which the new surface takes over, so the indices
  // of the others stay the same.
  return SetKind(geosurf_TIN, index, tin, layer, state, time, id);
}
int CPJXFile::SetPlane(uint16_t index, CGeoPlane *plane, uint16_t layer, uint16_t state, uint64_t time, uint16_t id,
                       const WCHAR *) {
  return SetKind(geosurf_Plane, index, plane, layer, state, time, id);
}
int CPJXFile::SetAlignment(uint16_t index, CGeoRoad *road, uint16_t layer, uint16_t state, uint64_t time, uint16_t id,
                           const WCHAR *) {
  return SetKind(geosurf_Road, index, road, layer, state, time, id);
}
int CPJXFile::SetGrid(uint16_t index, CGeoZGrid *grid, uint16_t layer, uint16_t state, uint64_t time, uint16_t id,
                      const WCHAR *) {
  return SetKind(geosurf_ZGrid, index, grid, layer, state, time, id);
}

// The first match wins, and the result is a position in the kind's list; FindSurface gives the
// registry position instead.
uint16_t CPJXFile::FindKind(geosurf_SurfaceType type, const WCHAR *name) const {
  if (!IsKind(type)) return pjxfile_None;
  const std::vector<CGeoSurfaceImpl *> &list = m_kinds[type];
  for (size_t i = 0; i < list.size(); ++i)
    if (SameNameNoCase(list[i]->Name(), name)) return static_cast<uint16_t>(i);
  return pjxfile_None;
}

// ---------------------------------------------------------------------------------------------
// Registering, replacing, removing.

bool CPJXFile::SurfaceIdInUse(uint16_t id) const { return LastRecordWithId(id) != pjxfile_None; }

// Pattern ids are tested against patterns only, so a pattern and a surface may carry the same id.
bool CPJXFile::PatternIdInUse(uint16_t id) const {
  for (const CPJXHolePattern &pattern : m_patterns)
    if (pattern.m_id == id) return true;
  return false;
}

uint16_t CPJXFile::NewId(bool (CPJXFile::*inUse)(uint16_t) const) const {
  // Random draws first; should they keep hitting ids in use, the first free id.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const uint16_t id = _random_uint16();
    // 0 and pjxfile_None are never drawn, because AddSurface and SetKind read both as a request
    // for a new id.
    if (id != 0 && id != pjxfile_None && !(this->*inUse)(id)) return id;
  }
  for (uint32_t id = 1; id < pjxfile_None; ++id)
    if (!(this->*inUse)(static_cast<uint16_t>(id))) return static_cast<uint16_t>(id);
  // Reached only when every id from 1 to 0xFFFE is in use.
  return 0;
}

// Builds the record in a unique_ptr, which deletes it, and the surface with it, unless a caller
// releases it into m_surfaces.
std::unique_ptr<CPJXSurface> CPJXFile::MakeRecord(geosurf_SurfaceType type, CGeoSurfaceImpl *surface, uint16_t layer,
                                                  uint16_t state, uint64_t time, uint16_t id) {
  auto record = std::make_unique<CPJXSurface>(this, surface, type);
  record->m_layer = layer;
  record->m_state = state;
  record->m_creationTime = pjxfile_TimeOrNow(time);
  record->m_id = id;
  // The surface gets its visibility from the state at this moment. With the flag that follows the
  // layer, a real and visible layer is needed here.
  record->SetSurfaceVisible(VisibleByState(state, [&] { return layer != pjxfile_None && LayerIsVisible(layer); }));
  return record;
}

int CPJXFile::AddSurface(geosurf_SurfaceType type, CGeoSurfaceImpl *surface, uint16_t layer, uint16_t state,
                         uint64_t time, uint16_t id, const WCHAR *) {
  Guard guard(m_lock);
  if (!IsKind(type) || !HasKindClass(type, surface)) return 0;
  // An id already taken is replaced silently. Adding with id 12 while a record has 12 still
  // succeeds under a new id, so a caller that needs the id must read it from the record.
  if (id == pjxfile_None || (id != 0 && SurfaceIdInUse(id))) id = 0;
  if (id == 0) id = NewId(&CPJXFile::SurfaceIdInUse);
  // Room in both lists first: memory that runs out must leave the surface with the caller, not
  // deleted with a record that is not kept (the caller deletes what it still owns).
  ReserveOneMore(m_kinds[type]);
  ReserveOneMore(m_surfaces);
  std::unique_ptr<CPJXSurface> record = MakeRecord(type, surface, layer, state, time, id);
  m_kinds[type].push_back(surface);
  // m_surfaces holds plain pointers, so ownership passes to the registry here and the removing
  // methods have to delete the record.
  m_surfaces.push_back(record.release());
  m_modified = 1;
  return 1;
}

int CPJXFile::SetKind(geosurf_SurfaceType type, uint16_t index, CGeoSurfaceImpl *surface, uint16_t layer,
                      uint16_t state, uint64_t time, uint16_t id) {
  Guard guard(m_lock);
  // On a refusal nothing has changed and the new surface still belongs to the caller.
  if (!IsKind(type) || index >= m_kinds[type].size() || !HasKindClass(type, surface)) return 0;
  // Unlike in AddSurface, a given id is not checked for use, since a replacement may well keep the
  // id of the record it replaces.
  if (id == 0 || id == pjxfile_None) id = NewId(&CPJXFile::SurfaceIdInUse);
  const uint16_t r = ChildSurfaceIndex(type, index);
  CGeoSurfaceImpl *old = m_kinds[type][index];
  // The old record lets go of its surface first when the surface stays (set to itself).
  if (r != pjxfile_None && old == surface) m_surfaces[r]->Set(nullptr, geosurf_None);
  std::unique_ptr<CPJXSurface> record = MakeRecord(type, surface, layer, state, time, id);
  uint16_t &current = m_currentIds[CurrentSlot(type)];
  if (r != pjxfile_None) {
    // The current surface follows the replacement: if 7 is current and its record is replaced
    // under id 9, the slot becomes 9. The old id is read here because the next line deletes the
    // record.
    if (current == m_surfaces[r]->m_id) current = id;
    // This deletes the old surface too, except when the surface was set to itself and the record
    // has let go of it above.
    delete m_surfaces[r];
    m_surfaces[r] = record.release();
  } else {
    // Without a record nobody else owns the old surface, so it is deleted directly, unless it is
    // the one being set.
    if (old != surface) delete old;
    m_surfaces.push_back(record.release());
  }
  m_kinds[type][index] = surface;
  m_modified = 1;
  return 1;
}

int CPJXFile::SetSurface(uint16_t index, geosurf_SurfaceType type, CGeoSurfaceImpl *surface, uint16_t layer,
                         uint16_t state, uint64_t time, uint16_t id, const WCHAR *) {
  if (!IsKind(type)) return 0;
  // The index counts within the kind's list, although RemoveSurface takes a registry index.
  const int result = SetKind(type, index, surface, layer, state, time, id);
  if (result) m_modified = 1;
  return result;
}

int CPJXFile::RemoveKind(geosurf_SurfaceType type, uint16_t index) {
  Guard guard(m_lock);
  if (!IsKind(type) || index >= m_kinds[type].size()) return 0;
  CGeoSurfaceImpl *surface = m_kinds[type][index];
  // The record must be looked up before the erase below, because ChildSurfaceIndex finds it
  // through the surface at this place in the kind's list.
  const uint16_t r = ChildSurfaceIndex(type, index);
  m_kinds[type].erase(m_kinds[type].begin() + index);
  if (r != pjxfile_None) {
    delete m_surfaces[r]; // deletes the surface with it
    // Indices above r move down by one. The current surfaces are remembered by id and so are not
    // disturbed; an id whose record is gone is reported as pjxfile_None.
    m_surfaces.erase(m_surfaces.begin() + r);
  } else {
    delete surface;
  }
  m_modified = 1;
  return 1;
}

int CPJXFile::RemoveSurface(uint16_t registryIndex) {
  Guard guard(m_lock);
  if (registryIndex >= m_surfaces.size()) return 0;
  CPJXSurface *record = m_surfaces[registryIndex];
  const geosurf_SurfaceType type = record->Type();
  if (!IsKind(type)) return 0;
  std::vector<CGeoSurfaceImpl *> &list = m_kinds[type];
  // The surface leaves the kind's list while the record can still be asked for its child. After
  // the delete, the list would hold a dangling pointer.
  list.erase(std::remove(list.begin(), list.end(), record->Child()), list.end());
  delete record;
  m_surfaces.erase(m_surfaces.begin() + registryIndex);
  m_modified = 1;
  return 1;
}

void CPJXFile::DeleteAllSurfaces() {
  // Deleting the records deletes their surfaces, so the kind lists are only emptied afterwards,
  // not deleted from.
  for (CPJXSurface *record : m_surfaces) delete record;
  m_surfaces.clear();
  for (std::vector<CGeoSurfaceImpl *> &list : m_kinds) list.clear();
}

// ---------------------------------------------------------------------------------------------
// Look-ups.

uint16_t CPJXFile::NumberOfSurfaces(geosurf_SurfaceType type) const {
  // For a type without its own list, the count covers the whole registry.
  return static_cast<uint16_t>(IsKind(type) ? m_kinds[type].size() : m_surfaces.size());
}

CPJXSurface *CPJXFile::Surface(uint16_t registryIndex) const {
  return registryIndex < m_surfaces.size() ? m_surfaces[registryIndex] : nullptr;
}

// Returns the registry index of the first record that has both the type and the name.
uint16_t CPJXFile::FindSurface(const WCHAR *name, geosurf_SurfaceType type) const {
  for (size_t i = 0; i < m_surfaces.size(); ++i)
    if (m_surfaces[i]->Type() == type && SameNameNoCase(m_surfaces[i]->Name(), name)) return static_cast<uint16_t>(i);
  return pjxfile_None;
}

// Turns a place in a kind's list into a registry index by comparing surface pointers. After adding
// a TIN, a plane and another TIN, the second TIN has kind index 1 but registry index 2.
uint16_t CPJXFile::ChildSurfaceIndex(geosurf_SurfaceType type, uint16_t kindIndex) const {
  if (!IsKind(type) || kindIndex >= m_kinds[type].size()) return pjxfile_None;
  const CGeoSurfaceImpl *surface = m_kinds[type][kindIndex];
  for (size_t i = 0; i < m_surfaces.size(); ++i)
    if (m_surfaces[i]->Child() == surface) return static_cast<uint16_t>(i);
  return pjxfile_None;
}

uint16_t CPJXFile::LastRecordWithId(uint16_t id) const {
  if (id == pjxfile_None) return pjxfile_None;
  // Searched from the back, so the latest of several records with one id is found. The form i-- >
  // 0 is needed because i is unsigned and would never fall below 0.
  for (size_t i = m_surfaces.size(); i-- > 0;)
    if (m_surfaces[i]->m_id == id) return static_cast<uint16_t>(i);
  return pjxfile_None;
}

uint16_t CPJXFile::MapSurfaceIdToIndex(geosurf_SurfaceType type, uint16_t id) const {
  const uint16_t r = LastRecordWithId(id);
  if (r == pjxfile_None || !IsKind(type)) return r;
  const uint16_t k = CurrentKindIndex(type, id);
  // If the record's surface is not in the list of the kind asked for, the registry index is
  // returned instead, so the result is not always a place in that list.
  return k != pjxfile_None ? k : r;
}

uint16_t CPJXFile::CurrentKindIndex(geosurf_SurfaceType type, uint16_t id) const {
  const uint16_t r = LastRecordWithId(id);
  if (r == pjxfile_None || !IsKind(type)) return r;
  const std::vector<CGeoSurfaceImpl *> &list = m_kinds[type];
  // Goes from the id to the record and from its child to the kind's list. A record of another kind
  // is not found there and gives pjxfile_None. Types without a list return the registry index
  // above.
  const auto it = std::find(list.begin(), list.end(), m_surfaces[r]->Child());
  return it == list.end() ? pjxfile_None : static_cast<uint16_t>(it - list.begin());
}

uint16_t CPJXFile::CurrentSurfaceIndex(geosurf_SurfaceType type) const {
  return CurrentKindIndex(type, m_currentIds[CurrentSlot(type)]);
}

CPJXSurface *CPJXFile::CurrentSurface() const { return Surface(LastRecordWithId(m_currentIds[kCurrentSurface])); }

void CPJXFile::SetCurrentId(CurrentId slot, uint16_t id) {
  // Choosing what is already current does not mark the project as changed.
  if (m_currentIds[slot] == id) return;
  m_currentIds[slot] = id;
  m_modified = 1;
}

// The index counts in the kind's list for types that have one, otherwise in the registry.
// pjxfile_None clears the choice, while an index out of range leaves it as it was.
void CPJXFile::SetCurrentSurfaceIndex(uint16_t index, geosurf_SurfaceType type) {
  Guard guard(m_lock);
  const CurrentId slot = static_cast<CurrentId>(CurrentSlot(type));
  if (index == pjxfile_None) return SetCurrentId(slot, pjxfile_None);
  const uint16_t r = IsKind(type) ? ChildSurfaceIndex(type, index) : (index < m_surfaces.size() ? index : pjxfile_None);
  if (r != pjxfile_None) SetCurrentId(slot, m_surfaces[r]->m_id);
}

// The ground has its own slot and must be a TIN; it can differ from the current TIN, which is kept
// in another slot.
void CPJXFile::SetCurrentGroundIndex(uint16_t tinIndex) {
  Guard guard(m_lock);
  if (tinIndex == pjxfile_None) return SetCurrentId(kCurrentGround, pjxfile_None);
  const uint16_t r = ChildSurfaceIndex(geosurf_TIN, tinIndex);
  if (r != pjxfile_None) SetCurrentId(kCurrentGround, m_surfaces[r]->m_id);
}

uint16_t CPJXFile::CurrentGroundIndex() const { return CurrentKindIndex(geosurf_TIN, m_currentIds[kCurrentGround]); }

CPJXSurface *CPJXFile::CurrentGround() const { return Surface(LastRecordWithId(m_currentIds[kCurrentGround])); }

int CPJXFile::SurfaceIsVisible(uint16_t registryIndex) const {
  const CPJXSurface *record = Surface(registryIndex);
  if (!record) return 0;
  // Here a state that follows the layer needs a real layer; with pjxfile_None as the layer the
  // surface counts as hidden.
  return VisibleByState(record->m_state,
                        [&] { return record->m_layer != pjxfile_None && LayerIsVisible(record->m_layer); })
             ? 1
             : 0;
}

void CPJXFile::GetSurfaces(std::vector<CGeoSurface *> &out, bool visibleOnly, bool usefulOnly) const {
  out.clear();
  for (CPJXSurface *record : m_surfaces) {
    if (visibleOnly && !record->isSurfaceVisible()) continue;
    if (usefulOnly && !record->IsAUsefulSurface()) continue;
    // The pointers still belong to the registry, so out must not be deleted from or used after a
    // record is removed or replaced.
    out.push_back(record);
  }
}

void CPJXFile::RestrictSurface(geosurf_SurfaceType type) {
  // The check keeps each type in the list once.
  if (!IsSurfaceRestricted(type)) m_restrictedTypes.push_back(type);
}

bool CPJXFile::IsSurfaceRestricted(geosurf_SurfaceType type) const {
  return std::find(m_restrictedTypes.begin(), m_restrictedTypes.end(), type) != m_restrictedTypes.end();
}

// ---------------------------------------------------------------------------------------------
// Hole patterns.

int CPJXFile::AddPattern(CDrillPattern *pattern, uint16_t layer, uint16_t state, uint64_t time, uint16_t id) {
  Guard guard(m_lock);
  if (!pattern) return 0;
  // The pattern is copied, so the caller keeps its own object, unlike with surfaces, which the
  // project takes over.
  CPJXHolePattern copy(*pattern, this);
  copy.m_layer = layer;
  copy.m_state = state;
  copy.m_creationTime = pjxfile_TimeOrNow(time);
  // Same rule as for surfaces: a taken id or pjxfile_None gives way to a new one.
  if (id == pjxfile_None || (id != 0 && PatternIdInUse(id))) id = 0;
  copy.m_id = id ? id : NewId(&CPJXFile::PatternIdInUse);
  // Growing the list may move the patterns, so pointers obtained from Pattern() or
  // CurrentPattern() are not to be kept across an add.
  m_patterns.push_back(std::move(copy));
  m_modified = 1;
  return 1;
}

uint16_t CPJXFile::FindPattern(const WCHAR *name) const {
  for (size_t i = 0; i < m_patterns.size(); ++i)
    if (SameNameNoCase(m_patterns[i].Name(), name)) return static_cast<uint16_t>(i);
  return pjxfile_None;
}

int CPJXFile::SetPattern(uint16_t index, CDrillPattern *pattern, uint16_t layer, uint16_t state, uint64_t time,
                         uint16_t id) {
  Guard guard(m_lock);
  if (!pattern || index >= m_patterns.size()) return 0;
  CPJXHolePattern copy(*pattern, this);
  copy.m_layer = layer;
  copy.m_state = state;
  copy.m_creationTime = pjxfile_TimeOrNow(time);
  // As in SetKind, a given id is used without a check, so a pattern can be replaced under its own
  // id.
  copy.m_id = (id == 0 || id == pjxfile_None) ? NewId(&CPJXFile::PatternIdInUse) : id;
  // The comparison needs the old pattern's id, so it must come before the next line overwrites it.
  if (m_currentIds[kCurrentPattern] == m_patterns[index].m_id) m_currentIds[kCurrentPattern] = copy.m_id;
  m_patterns[index] = std::move(copy);
  m_modified = 1;
  return 1;
}

int CPJXFile::RemovePattern(uint16_t index) {
  Guard guard(m_lock);
  if (index >= m_patterns.size()) return 0;
  // Later patterns move down by one; the current one is held by id and is still found.
  m_patterns.erase(m_patterns.begin() + index);
  m_modified = 1;
  return 1;
}

void CPJXFile::SetCurrentPatternIndex(uint16_t index) {
  Guard guard(m_lock);
  if (index == pjxfile_None) return SetCurrentId(kCurrentPattern, pjxfile_None);
  if (index < m_patterns.size()) SetCurrentId(kCurrentPattern, m_patterns[index].m_id);
}

uint16_t CPJXFile::CurrentPatternIndex() const {
  const uint16_t id = m_currentIds[kCurrentPattern];
  if (id == pjxfile_None) return pjxfile_None;
  // From the back again, so the latest pattern wins if an id occurs twice, as in LastRecordWithId.
  for (size_t i = m_patterns.size(); i-- > 0;)
    if (m_patterns[i].m_id == id) return static_cast<uint16_t>(i);
  return pjxfile_None;
}

// With no current pattern the index is pjxfile_None, which lies past the end of the list, and
// Pattern() then returns null.
CDrillPattern *CPJXFile::CurrentPattern() { return Pattern(CurrentPatternIndex()); }

CPJXHolePattern *CPJXFile::Pattern(uint16_t index) { return index < m_patterns.size() ? &m_patterns[index] : nullptr; }
