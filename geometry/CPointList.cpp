/*
 * Stores each pair across two parallel arrays, so one list position addresses both and any change
 * must be made to both alike. Adding and removing pass the resulting positions to the owner
 * through Tell, while emptying the list reports nothing. The readers look up the pair at a
 * position and ask the owner's callback afresh on each call, so nothing is cached here.
 */
#include "geometry/CPointList.h"

namespace {

// NEZ returns a reference, so its fallback must outlive the call.
const geo_nee kUnset{geo_null, geo_null, geo_null};

// Covers both a missing callback and one that returns null, so text readers never return null.
const WCHAR *OrEmpty(const WCHAR *text) { return text ? text : u""; }

} // namespace

CPointList::CPointList(ptlist_TextCallback name, ptlist_TextCallback description, ptlist_TextCallback layerName,
                       ptlist_TypeCallback type, ptlist_TimeCallback time, ptlist_PositionCallback position,
                       ptlist_SetPositionCallback setListPosition, ptlist_ExtCodeCallback extendedCode, void *user,
                       ptlist_SortMethod method)
    : m_name(name), m_description(description), m_layerName(layerName), m_type(type), m_time(time),
      m_position(position), m_setListPosition(setListPosition), m_extendedCode(extendedCode), m_user(user),
      m_method(method) {}

int CPointList::FindInsertionIndex(uint16_t, uint32_t) const { return GetSize(); }

void CPointList::Tell(size_t i, int32_t position) const {
  if (m_setListPosition) m_setListPosition(m_layers[i], m_points[i], position, m_user);
}

int CPointList::AddPoint(uint16_t layer, uint32_t point) {
  const int at = FindInsertionIndex(layer, point);
  if (static_cast<size_t>(at) == m_layers.size()) {
    m_layers.push_back(layer);
    m_points.push_back(point);
  } else {
    m_layers.insert(m_layers.begin() + at, layer);
    m_points.insert(m_points.begin() + at, point);
  }
  Tell(static_cast<size_t>(at), at);
  return at;
}

void CPointList::Remove(int position) {
  if (position < 0 || position >= GetSize()) return;
  const size_t at = static_cast<size_t>(position);
  // Tell reads the pair from the arrays, so this must come before the erasures.
  Tell(at, ptlist_NoPosition);
  m_layers.erase(m_layers.begin() + position);
  m_points.erase(m_points.begin() + position);
  // Removing position 1 of 4 moves the pairs at 2 and 3 to 1 and 2, and each is reported.
  for (size_t i = at; i < m_layers.size(); ++i) Tell(i, static_cast<int32_t>(i));
}

void CPointList::RemoveAll() {
  // Swapping with an empty temporary also gives up the array's memory, which clear() would keep.
  ListLayers().swap(m_layers);
  ListPoints().swap(m_points);
}

void CPointList::Sort(ptlist_SortMethod, CProgressCtrl *) {}

const WCHAR *CPointList::Name(int i) const {
  return OrEmpty(m_name ? m_name(CallerLayer(i), CallerPointIndex(i), m_user) : nullptr);
}

const WCHAR *CPointList::Desc(int i) const {
  return OrEmpty(m_description ? m_description(CallerLayer(i), CallerPointIndex(i), m_user) : nullptr);
}

const WCHAR *CPointList::Layer(int i) const {
  return OrEmpty(m_layerName ? m_layerName(CallerLayer(i), CallerPointIndex(i), m_user) : nullptr);
}

uint32_t CPointList::Type(int i) const { return m_type ? m_type(CallerLayer(i), CallerPointIndex(i), m_user) : 0; }

FILETIME CPointList::Time(int i) const {
  return m_time ? m_time(CallerLayer(i), CallerPointIndex(i), m_user) : FILETIME{};
}

// The reference is to the owner's own position when the callback supplies one, so it lasts only as
// long as the owner keeps that object.
const geo_nee &CPointList::NEZ(int i) const {
  const geo_nee *p = m_position ? m_position(CallerLayer(i), CallerPointIndex(i), m_user) : nullptr;
  return p ? *p : kUnset;
}

const WCHAR *CPointList::ExtCode(int i, uint16_t code) const {
  return OrEmpty(m_extendedCode ? m_extendedCode(CallerLayer(i), CallerPointIndex(i), code, m_user) : nullptr);
}
