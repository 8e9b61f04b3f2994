// The records of the project's surface registry: a surface record (CPJXSurface) holds one TIN,
// plane, road or grid of the project with the layer it belongs to, its display state, its
// creation time and the 16-bit id by which the project's current surfaces refer to it; a hole
// pattern record (CPJXHolePattern) is a drill pattern with the same four values.
#pragma once

#include <cstdint>

#include "anysurface/CGeoSurface.h"
#include "surfaces/CDrillPattern.h"

class CPJXFile;

// Display states of surfaces, hole patterns and regions.
inline constexpr uint16_t pjxfile_StateShown = 0x100;        // shown whatever its layer
inline constexpr uint16_t pjxfile_StateHidden = 0x200;       // hidden
inline constexpr uint16_t pjxfile_StateShownWithLayer = 0x400; // shown when its layer is shown

class CPJXSurface : public CGeoSurface {
public:
  // Layer none (0xFFFF), state shown (0x100), time 0, id 0.
  explicit CPJXSurface(CPJXFile *owner);
  // The same, holding the surface (owned from then on).
  CPJXSurface(CPJXFile *owner, CGeoSurfaceImpl *surface, geosurf_SurfaceType type);
  // Copies hold a copy of the other record's surface of their own (a record's surface is never
  // shared), and its layer, state, time, id and owner.
  explicit CPJXSurface(const CPJXSurface *other);
  CPJXSurface(const CPJXSurface &other);
  CPJXSurface &operator=(const CPJXSurface &other);
  ~CPJXSurface() override = default;

  // Shown when the state has 0x100; with 0x400, when it has no layer or its layer is visible.
  bool isSurfaceVisible() const;

  uint16_t m_layer = 0xFFFF;
  uint16_t m_state = pjxfile_StateShown;
  uint64_t m_creationTime = 0; // milliseconds since 1970-01-01 UTC
  uint16_t m_id = 0;           // 0: none given
  CPJXFile *m_owner = nullptr;
};

class CPJXHolePattern : public CDrillPattern {
public:
  CPJXHolePattern() = default;
  // A copy of the pattern with layer none, state shown, time 0, id 0 and the owner.
  CPJXHolePattern(const CDrillPattern &pattern, CPJXFile *owner);
  CPJXHolePattern(const CPJXHolePattern &other) = default;
  CPJXHolePattern &operator=(const CPJXHolePattern &other) = default;
  // Copies the pattern; the record's values go back to layer none, state shown, time 0, id 0
  // and no owner.
  CPJXHolePattern &operator=(const CDrillPattern &pattern);

  // The rule of CPJXSurface::isSurfaceVisible on the pattern's own values.
  bool IsVisible() const;

  uint16_t m_layer = 0xFFFF;
  uint16_t m_state = pjxfile_StateShown;
  uint64_t m_creationTime = 0;
  uint16_t m_id = 0;
  CPJXFile *m_owner = nullptr;
};
