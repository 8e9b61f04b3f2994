// What the point file's copies read of the project: its layers, their points and the
// project's point selection. The project (CPJXFile) is given to the copies through an adapter
// that implements this; the copies themselves know nothing else of the project.
#pragma once

#include <cstdint>

#include "geometry/GeoTypes.h"
#include "platform/WinTypes.h"

class CPointFileProject {
public:
  virtual ~CPointFileProject() = default;

  virtual uint16_t NumberOfLayers() const = 0;
  virtual const WCHAR *LayerName(uint16_t l) const = 0;
  virtual uint8_t LayerColorIdx(uint16_t l) const = 0;
  virtual uint16_t LayerState(uint16_t l) const = 0;
  // The layer's next point name as text; its last point description.
  virtual const WCHAR *NextPtName(uint16_t l) const = 0;
  virtual const WCHAR *LastPtDescriptor(uint16_t l) const = 0;
  // The layer's 16 symbol rows.
  virtual void LayerSymbol(uint16_t l, uint16_t rows[16]) const = 0;

  // The layer's points; with `all` 0 only those without the deleted flag 0x0020. The layer
  // pnxfile_AllLayers counts every layer.
  virtual uint32_t NumberOfPoints(uint16_t l, int all) const = 0;
  virtual const geo_nee &PointNEZ(uint16_t l, uint32_t p) const = 0;
  virtual uint32_t PointFlags(uint16_t l, uint32_t p) const = 0;
  virtual FILETIME PointCreationTime(uint16_t l, uint32_t p) const = 0;
  virtual bool PointIsColorSet(uint16_t l, uint32_t p) const = 0;
  virtual uint8_t PointColorIdx(uint16_t l, uint32_t p) const = 0;
  // The point's name text, empty when it has no number.
  virtual const WCHAR *PointName(uint16_t l, uint32_t p) const = 0;
  // The text of the point's code; null when it has none.
  virtual const WCHAR *PointCodeText(uint16_t l, uint32_t p) const = 0;

  // The project's point selection: entry i names (layer, point).
  virtual uint32_t SelectedPointCount() const = 0;
  virtual void SelectedPoint(uint32_t i, uint16_t &l, uint32_t &p) const = 0;
};
