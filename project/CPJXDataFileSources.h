// What the project reads of the line-work file and the point file when it copies their
// content: the point file and the line-work file implement these interfaces (they sit above
// the project, which must not depend on them).
#pragma once

#include <cstdint>

#include "geometry/GeoTypes.h"
#include "platform/WinTypes.h"

// A point file as the project reads it. Layers are u16 indices, points u32 indices within
// their layer; a caller passes only indices that exist.
class CPJXPointFileSource {
public:
  virtual uint16_t NumberOfLayers() = 0;
  virtual const WCHAR *LayerName(uint16_t layer) = 0;
  virtual uint8_t LayerColorIdx(uint16_t layer) = 0;
  virtual const WCHAR *LastPtDescriptor(uint16_t layer) = 0;
  virtual int NextPtNumber(uint16_t layer) const = 0;
  // The layer's 16 symbol rows, copied into `rows`.
  virtual void GetSymbol(uint16_t layer, uint16_t rows[16]) = 0;

  // Points of the layer; with includeDeleted 0 those marked deleted are not counted.
  virtual uint32_t NumberOfPoints(uint16_t layer, int includeDeleted) = 0;
  // All points of all layers, deleted ones included.
  virtual uint32_t TotalNumberOfPoints() = 0;
  virtual const geo_nee &PointNEZ(uint16_t layer, uint32_t point) = 0;
  virtual FILETIME PointCreationTime(uint16_t layer, uint32_t point) = 0;
  virtual bool PointIsColorSet(uint16_t layer, uint32_t point) = 0;
  virtual uint8_t PointColorIdx(uint16_t layer, uint32_t point) = 0;
  // The point's flags; 0x20: deleted.
  virtual uint32_t PointFlags(uint16_t layer, uint32_t point) = 0;
  // The point's number; 0x7FFFFFFF: none.
  virtual int32_t PointNumber(uint16_t layer, uint32_t point) = 0;
  // The point's description; the empty text when it has none.
  virtual const WCHAR *PointDescription(uint16_t layer, uint32_t point) = 0;

  // The selected points, in the order of selection.
  virtual uint32_t TotalNumberSelectedPoints() = 0;
  virtual void GetSelectedPoint(uint32_t position, uint16_t &layer, uint32_t &point) = 0;

protected:
  ~CPJXPointFileSource() = default;
};

// A line-work file as the project reads it. Layers, polylines, vertices and labels are u16
// indices; a caller passes only indices that exist.
class CPJXLineworkSource {
public:
  virtual uint16_t NumberOfLayers() = 0;
  virtual const WCHAR *LayerName(uint16_t layer) = 0;
  virtual uint8_t LayerColorIdx(uint16_t layer) = 0;

  virtual uint16_t NumberOfPLines(uint16_t layer) = 0;
  virtual uint16_t TotalNumberOfPLines() = 0;
  // 0x1 closed, 0x2 deleted.
  virtual uint16_t PLineFlags(uint16_t layer, uint16_t pline) = 0;
  virtual bool PLineIsColorSet(uint16_t layer, uint16_t pline) = 0;
  virtual uint8_t PLineColorIdx(uint16_t layer, uint16_t pline) = 0;
  virtual uint16_t PLineVCount(uint16_t layer, uint16_t pline) = 0;
  virtual const geo_nee &PLineNEZ(uint16_t layer, uint16_t pline, uint16_t vertex) = 0;
  // The vertex's bulge in the project's convention: the tangent of a quarter of the included
  // angle, positive turning counter-clockwise.
  virtual double PLineBulge(uint16_t layer, uint16_t pline, uint16_t vertex) = 0;
  virtual uint16_t PLineBulgeFlags(uint16_t layer, uint16_t pline, uint16_t vertex) = 0;
  // The selected polylines, in the order of selection.
  virtual uint16_t TotalNumberSelectedPLines() = 0;
  virtual void GetSelectedPLine(uint16_t position, uint16_t &layer, uint16_t &pline) = 0;

  virtual uint16_t NumberOfLabels(uint16_t layer) = 0;
  virtual uint16_t TotalNumberOfLabels() = 0;
  // 0x2 deleted.
  virtual uint16_t LabelFlags(uint16_t layer, uint16_t label) = 0;
  virtual bool LabelIsColorSet(uint16_t layer, uint16_t label) = 0;
  virtual uint8_t LabelColorIdx(uint16_t layer, uint16_t label) = 0;
  virtual const WCHAR *LabelText(uint16_t layer, uint16_t label) = 0;
  virtual float LabelRotation(uint16_t layer, uint16_t label) = 0;
  virtual float LabelHeight(uint16_t layer, uint16_t label) = 0;
  virtual const geo_nee &LabelNEZ(uint16_t layer, uint16_t label) = 0;

protected:
  ~CPJXLineworkSource() = default;
};
