#include "roads/CGeoRoad.h"

#include "foundation/CriticalSectionWrapper.h"
#include "foundation/SetError.h"

using vrx_util::AutoCriticalSection;

int georoad_GetInternalName(const WCHAR *, WCHAR *, WCHAR *) { return 0; }

CGeoRoad::CGeoRoad() = default;

CGeoRoad::CGeoRoad(const CGeoRoad &other) : CGeoSurfaceImpl() {
  AutoCriticalSection source(other.GetLock());
  CGeoSurfaceImpl::operator=(other);
  m_modified = other.m_modified;
  m_startPtHorizontal = other.m_startPtHorizontal;
}

CGeoRoad &CGeoRoad::operator=(const CGeoRoad &other) {
  if (this == &other) return *this;
  CGeoSurfacePairLock both(*this, other);
  CGeoSurfaceImpl::operator=(other);
  m_modified = other.m_modified;
  m_startPtHorizontal = other.m_startPtHorizontal;
  return *this;
}

CGeoRoad::~CGeoRoad() = default;

void CGeoRoad::Reset() {
  AutoCriticalSection lock(GetLock());
  m_startPtHorizontal = CGeoPoint();
}

void CGeoRoad::GridTransform(CGeo7PTrans &) {
  // Nothing to move while the road has no elements.
  AutoCriticalSection lock(GetLock());
}

int CGeoRoad::IsAUsefulSurface() const {
  AutoCriticalSection lock(GetLock());
  return 0;
}

int CGeoRoad::Read(const WCHAR *, georoad_Error *error) {
  AutoCriticalSection lock(GetLock());
  SetError(error, georoad_BadFile);
  return 0;
}

int CGeoRoad::Write(const WCHAR *, georoad_Error *error) {
  AutoCriticalSection lock(GetLock());
  SetError(error, georoad_CannotCreate);
  return 0;
}

void CGeoRoad::SetModifiedFlag(int modified) {
  AutoCriticalSection lock(GetLock());
  m_modified = modified;
}

int CGeoRoad::IsModified() const {
  AutoCriticalSection lock(GetLock());
  return m_modified;
}

bool CGeoRoad::IsolateSurfaceRegion(const geo_nee &, double, double, double, double) {
  AutoCriticalSection lock(GetLock());
  return false;
}

void CGeoRoad::StopSurfaceIsolation() { AutoCriticalSection lock(GetLock()); }

bool CGeoRoad::SurfaceIsIsolated() const {
  AutoCriticalSection lock(GetLock());
  return false;
}

int CGeoRoad::NumberHorizontalElements() const {
  AutoCriticalSection lock(GetLock());
  return 0;
}

CGeoPoint &CGeoRoad::StartPtHorizontal() {
  AutoCriticalSection lock(GetLock());
  return m_startPtHorizontal;
}
