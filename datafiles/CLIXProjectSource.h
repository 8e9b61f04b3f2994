// What the line-work file reads of a project when it copies polylines, labels and layers from
// it: the project's layers, polylines, labels and selections. The project model implements it
// through a small adapter; tests implement it with a fixture.
//
// Layer, polyline, vertex and label indices are u16; 0xFFFE as a layer means all layers. A
// polyline flagged 0x0002 is deleted.
#pragma once

#include <cstdint>

#include "geometry/CTextLabelSegments.h"
#include "geometry/GeoTypes.h"
#include "platform/WinTypes.h"

class CLIXProjectSource {
public:
  virtual uint16_t NumberOfLayers() = 0;
  // Null beyond the layer count.
  virtual const WCHAR *LayerName(uint16_t l) = 0;
  virtual uint8_t LayerColorIdx(uint16_t l) = 0;

  // The layer's polylines (0xFFFE: all layers); with all 0 only the undeleted ones.
  virtual uint16_t NumberOfPLines(uint16_t l, int all) = 0;
  virtual uint16_t PLineVCount(uint16_t l, uint16_t p) = 0;
  // 0x0001 closed, 0x0002 deleted, 0x0004, 0x0008, 0x0010 as the line-work file's.
  virtual uint16_t PLineFlags(uint16_t l, uint16_t p) = 0;
  virtual int PLineIsColorSet(uint16_t l, uint16_t p) = 0;
  virtual uint8_t PLineColorIdx(uint16_t l, uint16_t p) = 0;
  virtual geo_nee PLineNEZ(uint16_t l, uint16_t p, uint16_t v) = 0;
  virtual uint16_t PLineVertexFlags(uint16_t l, uint16_t p, uint16_t v) = 0;
  // The arc of the segment from the vertex to the next (the first after the last): its central
  // angle 4 x atan(|bulge|) (0 straight), its radius (2e100 straight) and its direction (1 for a
  // negative bulge).
  virtual double PLineBulgeAngle(uint16_t l, uint16_t p, uint16_t v) = 0;
  virtual double PLineBulgeRadius(uint16_t l, uint16_t p, uint16_t v) = 0;
  virtual int32_t PLineBulgeDirection(uint16_t l, uint16_t p, uint16_t v) = 0;

  virtual uint16_t NumberOfLabels(uint16_t l) = 0;
  virtual const WCHAR *LabelText(uint16_t l, uint16_t b) = 0;
  virtual float LabelRotation(uint16_t l, uint16_t b) = 0;
  virtual float LabelHeight(uint16_t l, uint16_t b) = 0;
  virtual geo_nee LabelNEZ(uint16_t l, uint16_t b) = 0;
  virtual int LabelIsColorSet(uint16_t l, uint16_t b) = 0;
  virtual uint8_t LabelColorIdx(uint16_t l, uint16_t b) = 0;
  virtual uint32_t LabelSegmentCount(uint16_t l, uint16_t b) = 0;
  virtual const textlabel_Segment *LabelSegments(uint16_t l, uint16_t b) = 0;

  // The selections: entry i names (layer, polyline) or (layer, label).
  virtual uint32_t SelectedPLineCount() = 0;
  virtual void SelectedPLine(uint32_t i, uint16_t &l, uint16_t &p) = 0;
  virtual uint32_t SelectedLabelCount() = 0;
  virtual void SelectedLabel(uint32_t i, uint16_t &l, uint16_t &b) = 0;

protected:
  ~CLIXProjectSource() = default;
};
