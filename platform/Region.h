// Regions: sets of pixels made of rectangles, for window shapes. A region is kept in one
// normal form (horizontal bands from the top down, each with its sorted, separate spans, and
// no two touching bands with the same spans), so equal pixel sets have equal forms and
// GetRects lists the same rectangles for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/GdiTypes.h"

// Combine modes.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;
// Kinds of region that the operations return.
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

class CRgn {
public:
  CRgn() = default;
  CRgn(const CRgn &) = default;
  CRgn &operator=(const CRgn &) = default;
  CRgn(CRgn &&) noexcept = default;
  CRgn &operator=(CRgn &&) noexcept = default;
  virtual ~CRgn() = default;

  // A region holds nothing and takes part in no operation until it is created.
  BOOL CreateRectRgn(int left, int top, int right, int bottom);
  BOOL CreateRectRgnIndirect(LPCRECT rect) { return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : FALSE; }
  // The union of `count` rectangles (empty ones add nothing).
  BOOL CreateFromRects(const RECT *rects, size_t count);
  // This region becomes a `mode` b (b is not used for RGN_COPY); a region that is not created
  // yet may be the target. Returns the kind of the result, RGN_ERROR for a source that is not
  // created or an unknown mode (this region is then unchanged).
  int CombineRgn(const CRgn *a, const CRgn *b, int mode);
  int CopyRgn(const CRgn *source) { return CombineRgn(source, nullptr, RGN_COPY); }
  // Moves the region; RGN_ERROR (and unchanged) when a coordinate would leave the 32-bit range.
  int OffsetRgn(int dx, int dy);
  BOOL DeleteObject();

  bool IsCreated() const { return m_created; }
  BOOL PtInRegion(int x, int y) const;
  BOOL EqualRgn(const CRgn *other) const;
  // The bounding box; returns the kind (RGN_ERROR when not created).
  int GetRgnBox(LPRECT box) const;
  int Kind() const;
  // The rectangles of the normal form: bands from the top, spans from the left.
  std::vector<CRect> GetRects() const;

private:
  struct Band {
    int32_t top;
    int32_t bottom;
    std::vector<std::pair<int32_t, int32_t>> spans; // [left, right), sorted, separate
  };
  static void AppendBand(std::vector<Band> &bands, int32_t top, int32_t bottom, std::vector<std::pair<int32_t, int32_t>> &&spans);

  std::vector<Band> m_bands;
  bool m_created = false;
};
