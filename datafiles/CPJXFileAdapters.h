// Adapters between the project (CPJXFile) and the two data files. The data files read a project
// through CLIXProjectSource and CPointFileProject; the project reads the data files through
// CPJXLineworkSource and CPJXPointFileSource. Each adapter holds a reference to the object it
// reads and must not outlive it.
#pragma once

#include <cstdint>

#include "datafiles/CLIXFile.h"
#include "datafiles/CLIXProjectSource.h"
#include "datafiles/CPointFile.h"
#include "datafiles/CPointFileProject.h"
#include "project/CPJXDataFileSources.h"
#include "project/CPJXFile.h"
#include "project/CPJXSelectionSet.h"

// A project as the line-work file's copies read it.
class CLIXProjectAdapter final : public CLIXProjectSource {
public:
  // Only the reference is kept and nothing is read yet, so each call below sees the project as it
  // is at that moment, not as it was at construction.
  explicit CLIXProjectAdapter(const CPJXFile &project) : m_p(project) {}

  uint16_t NumberOfLayers() override { return m_p.NumberOfLayers(); }
  // An index at or past the layer count gives nullptr here and never reaches the project: with 3
  // layers, 2 is looked up and 3 is null. The other accessors of this class pass their indices on
  // unchecked.
  const WCHAR *LayerName(uint16_t l) override { return l < m_p.NumberOfLayers() ? m_p.LayerName(l) : nullptr; }
  uint8_t LayerColorIdx(uint16_t l) override { return m_p.LayerColorIdx(l); }

  uint16_t NumberOfPLines(uint16_t l, int all) override { return m_p.NumberOfPLines(l, all); }
  uint16_t PLineVCount(uint16_t l, uint16_t p) override { return m_p.PLineVCount(l, p); }
  uint16_t PLineFlags(uint16_t l, uint16_t p) override { return m_p.PLineFlags(l, p); }
  int PLineIsColorSet(uint16_t l, uint16_t p) override { return m_p.PLineIsColorSet(l, p) ? 1 : 0; }
  uint8_t PLineColorIdx(uint16_t l, uint16_t p) override { return m_p.PLineColorIdx(l, p); }
  // Returned by value, so the caller holds no reference into the project;
  // CPJXLineworkAdapter::PLineNEZ hands out a reference instead.
  geo_nee PLineNEZ(uint16_t l, uint16_t p, uint16_t v) override { return m_p.PLineNEZ(l, p, v); }
  uint16_t PLineVertexFlags(uint16_t l, uint16_t p, uint16_t v) override { return m_p.PLineVertexFlags(l, p, v); }
  // In this direction an arc travels as three values, angle, radius and direction, which belong
  // together only when asked for the same l, p and v. The opposite adapter passes a single bulge
  // with its flags.
  double PLineBulgeAngle(uint16_t l, uint16_t p, uint16_t v) override { return m_p.PLineBulgeAngle(l, p, v); }
  double PLineBulgeRadius(uint16_t l, uint16_t p, uint16_t v) override { return m_p.PLineBulgeRadius(l, p, v); }
  int32_t PLineBulgeDirection(uint16_t l, uint16_t p, uint16_t v) override { return m_p.PLineBulgeDirection(l, p, v); }

  uint16_t NumberOfLabels(uint16_t l) override { return m_p.NumberOfLabels(l); }
  const WCHAR *LabelText(uint16_t l, uint16_t b) override { return m_p.LabelText(l, b); }
  // The interface carries rotation and height as float, so at most about seven significant digits
  // get through.
  float LabelRotation(uint16_t l, uint16_t b) override { return static_cast<float>(m_p.LabelRotation(l, b)); }
  float LabelHeight(uint16_t l, uint16_t b) override { return static_cast<float>(m_p.LabelHeight(l, b)); }
  geo_nee LabelNEZ(uint16_t l, uint16_t b) override { return m_p.LabelNEZ(l, b); }
  int LabelIsColorSet(uint16_t l, uint16_t b) override { return m_p.LabelIsColorSet(l, b) ? 1 : 0; }
  uint8_t LabelColorIdx(uint16_t l, uint16_t b) override { return m_p.LabelColorIdx(l, b); }
  // LabelSegments returns a bare pointer without a length; this count, asked for the same label,
  // is what bounds a walk over it.
  uint32_t LabelSegmentCount(uint16_t l, uint16_t b) override { return m_p.LabelSegmentCount(l, b); }
  const textlabel_Segment *LabelSegments(uint16_t l, uint16_t b) override { return m_p.LabelSegments(l, b); }

  uint32_t SelectedPLineCount() override { return static_cast<uint32_t>(Current().m_plineLayers.GetSize()); }
  // The selection keeps two parallel lists, read with the same i, which must be below
  // SelectedPLineCount. With layers {2, 2, 5} and indices {0, 7, 1}, entry 1 is polyline 7 of
  // layer 2.
  void SelectedPLine(uint32_t i, uint16_t &l, uint16_t &p) override {
    l = Current().m_plineLayers[i];
    p = Current().m_plineIndices[i];
  }
  uint32_t SelectedLabelCount() override { return static_cast<uint32_t>(Current().m_labelLayers.GetSize()); }
  void SelectedLabel(uint32_t i, uint16_t &l, uint16_t &b) override {
    l = Current().m_labelLayers[i];
    b = Current().m_labelIndices[i];
  }

private:
  // Looked up again on every call instead of being kept, so no pointer to a selection is held
  // between calls. The result is dereferenced at once: the project must have a selection under
  // this identifier.
  const CPJXSelectionSet &Current() const { return *m_p.Selection(pjxfile_CurrentSelection); }
  // The overrides above are not const because the interface declares them so; the const reference
  // still limits them to reading the project.
  const CPJXFile &m_p;
};

// A project as the point file's copies read it.
class CPointFileProjectAdapter final : public CPointFileProject {
public:
  explicit CPointFileProjectAdapter(const CPJXFile &project) : m_p(project) {}

  uint16_t NumberOfLayers() const override { return m_p.NumberOfLayers(); }
  // Unlike CLIXProjectAdapter::LayerName there is no range check, so l must be below
  // NumberOfLayers.
  const WCHAR *LayerName(uint16_t l) const override { return m_p.LayerName(l); }
  uint8_t LayerColorIdx(uint16_t l) const override { return m_p.LayerColorIdx(l); }
  uint16_t LayerState(uint16_t l) const override { return m_p.LayerState(l); }
  const WCHAR *NextPtName(uint16_t l) const override { return m_p.NextPtName(l); }
  const WCHAR *LastPtDescriptor(uint16_t l) const override { return m_p.LastPtDescriptor(l); }
  // The project hands its symbol out pixel by pixel; the rows are put together from them.
  void LayerSymbol(uint16_t l, uint16_t rows[16]) const override {
    // Column b goes to bit b, so column 0 is the lowest bit, the layout CPointFile::SymbolPixel
    // reads. Pixels set in columns 7, 8 and 9 give 0x0080 + 0x0100 + 0x0200 = 0x0380.
    for (int r = 0; r < 16; ++r) {
      uint16_t row = 0;
      for (int b = 0; b < 16; ++b)
        if (m_p.SymbolPixel(l, r, b)) row = static_cast<uint16_t>(row | (1u << b));
      // All 16 entries are overwritten, so the caller's array needs room for 16 rows but no
      // clearing beforehand.
      rows[r] = row;
    }
  }

  uint32_t NumberOfPoints(uint16_t l, int all) const override { return m_p.NumberOfPoints(l, all); }
  // The reference is handed through without a copy; take one before doing anything that could
  // change the project's points.
  const geo_nee &PointNEZ(uint16_t l, uint32_t p) const override { return m_p.PointNEZ(l, p); }
  uint32_t PointFlags(uint16_t l, uint32_t p) const override { return m_p.PointFlags(l, p); }
  FILETIME PointCreationTime(uint16_t l, uint32_t p) const override { return m_p.PointCreationTime(l, p); }
  bool PointIsColorSet(uint16_t l, uint32_t p) const override { return m_p.PointIsColorSet(l, p); }
  uint8_t PointColorIdx(uint16_t l, uint32_t p) const override { return m_p.PointColorIdx(l, p); }
  const WCHAR *PointName(uint16_t l, uint32_t p) const override { return m_p.PointName(l, p); }
  // The point's code is its entry in the project's description table; no entry reads as "".
  const WCHAR *PointCodeText(uint16_t l, uint32_t p) const override {
    // A missing text and an empty one both come back as nullptr, so callers have a single test for
    // a point without a code. The null test has to come before the look at the first character.
    const WCHAR *text = m_p.PointDescription(l, p);
    return text && text[0] ? text : nullptr;
  }

  uint32_t SelectedPointCount() const override { return static_cast<uint32_t>(Current().m_pointLayers.GetSize()); }
  // Layer and point index come from parallel lists; i must be below SelectedPointCount. Layers
  // stay 16 bits wide, while point indices need 32.
  void SelectedPoint(uint32_t i, uint16_t &l, uint32_t &p) const override {
    l = Current().m_pointLayers[i];
    p = Current().m_pointIndices[i];
  }

private:
  const CPJXSelectionSet &Current() const { return *m_p.Selection(pjxfile_CurrentSelection); }
  const CPJXFile &m_p;
};

// A line-work file as the project's copies read it.
class CPJXLineworkAdapter final : public CPJXLineworkSource {
public:
  explicit CPJXLineworkAdapter(CLIXFile &file) : m_f(file) {}

  uint16_t NumberOfLayers() override { return m_f.NumberOfLayers(); }
  const WCHAR *LayerName(uint16_t l) override { return m_f.LayerName(l); }
  uint8_t LayerColorIdx(uint16_t l) override { return m_f.LayerColorIdx(l); }

  uint16_t NumberOfPLines(uint16_t l) override { return m_f.NumberOfPLines(l); }
  uint16_t TotalNumberOfPLines() override { return m_f.TotalNumberOfPLines(); }
  uint16_t PLineFlags(uint16_t l, uint16_t p) override { return m_f.PLineFlags(l, p); }
  // The line-work file answers with an int and the project expects a bool; comparing with 0 lets
  // any non-zero answer count as set.
  bool PLineIsColorSet(uint16_t l, uint16_t p) override { return m_f.PLineIsColorSet(l, p) != 0; }
  uint8_t PLineColorIdx(uint16_t l, uint16_t p) override { return m_f.PLineColorIdx(l, p); }
  uint16_t PLineVCount(uint16_t l, uint16_t p) override { return m_f.PLineVCount(l, p); }
  const geo_nee &PLineNEZ(uint16_t l, uint16_t p, uint16_t v) override { return m_f.PLineNEZ(l, p, v); }
  double PLineBulge(uint16_t l, uint16_t p, uint16_t v) override { return m_f.PLineBulge(l, p, v); }
  uint16_t PLineBulgeFlags(uint16_t l, uint16_t p, uint16_t v) override { return m_f.PLineBulgeFlags(l, p, v); }
  uint16_t TotalNumberSelectedPLines() override { return m_f.TotalNumberSelectedPLines(); }
  // Entry i of both lists describes one polyline, so the two reads must use the same i, below
  // TotalNumberSelectedPLines.
  void GetSelectedPLine(uint16_t i, uint16_t &l, uint16_t &p) override {
    l = m_f.Selection()->plineLayers.at(i);
    p = m_f.Selection()->plines.at(i);
  }

  uint16_t NumberOfLabels(uint16_t l) override { return m_f.NumberOfLabels(l); }
  uint16_t TotalNumberOfLabels() override { return m_f.TotalNumberOfLabels(); }
  uint16_t LabelFlags(uint16_t l, uint16_t b) override { return m_f.LabelFlags(l, b); }
  bool LabelIsColorSet(uint16_t l, uint16_t b) override { return m_f.LabelIsColorSet(l, b) != 0; }
  uint8_t LabelColorIdx(uint16_t l, uint16_t b) override { return m_f.LabelColorIdx(l, b); }
  const WCHAR *LabelText(uint16_t l, uint16_t b) override { return m_f.LabelText(l, b); }
  float LabelRotation(uint16_t l, uint16_t b) override { return static_cast<float>(m_f.LabelRotation(l, b)); }
  float LabelHeight(uint16_t l, uint16_t b) override { return static_cast<float>(m_f.LabelHeight(l, b)); }
  const geo_nee &LabelNEZ(uint16_t l, uint16_t b) override { return m_f.LabelNEZ(l, b); }

private:
  CLIXFile &m_f;
};

// A point file as the project's copies read it.
class CPJXPointFileAdapter final : public CPJXPointFileSource {
public:
  // The CPointFile accessors used below are const and do not enter the file's lock. A caller that
  // needs the content to hold still for a whole copy brackets it with StartAtomicQuery and
  // EndAtomicQuery.
  explicit CPJXPointFileAdapter(CPointFile &file) : m_f(file) {}

  uint16_t NumberOfLayers() override { return m_f.NumberOfLayers(); }
  const WCHAR *LayerName(uint16_t l) override { return m_f.LayerName(l); }
  uint8_t LayerColorIdx(uint16_t l) override { return m_f.LayerColorIdx(l); }
  const WCHAR *LastPtDescriptor(uint16_t l) override { return m_f.LastPtDescriptor(l); }
  // A layer that does not exist gives 0, while pnxfile_NoNumber passes through unchanged for a
  // layer without a next number; the two answers must not be confused.
  int NextPtNumber(uint16_t l) const override { return m_f.NextPtNumber(l); }
  void GetSymbol(uint16_t l, uint16_t rows[16]) override {
    // The file already keeps its symbol as 16 rows of bits, so a plain copy does. Copying also
    // spares the caller a pointer into the layer, which would not survive the layer's removal.
    const uint16_t *symbol = m_f.Symbol(l);
    for (int r = 0; r < 16; ++r) rows[r] = symbol[r];
  }

  // With includeDeleted 0 the result is a count, not a bound for indices: of 5 points with 2
  // deleted it gives 3, yet the indices still run from 0 to 4.
  uint32_t NumberOfPoints(uint16_t l, int includeDeleted) override { return m_f.NumberOfPoints(l, includeDeleted); }
  // Counts deleted points too, so it can exceed the sum of the layers' counts taken with
  // includeDeleted 0.
  uint32_t TotalNumberOfPoints() override { return m_f.TotalNumberOfPoints(); }
  const geo_nee &PointNEZ(uint16_t l, uint32_t p) override { return m_f.PointNEZ(l, p); }
  FILETIME PointCreationTime(uint16_t l, uint32_t p) override { return m_f.PointCreationTime(l, p); }
  bool PointIsColorSet(uint16_t l, uint32_t p) override { return m_f.PointIsColorSet(l, p); }
  uint8_t PointColorIdx(uint16_t l, uint32_t p) override { return m_f.PointColorIdx(l, p); }
  uint32_t PointFlags(uint16_t l, uint32_t p) override { return m_f.PointFlags(l, p); }
  int32_t PointNumber(uint16_t l, uint32_t p) override { return m_f.PointNumber(l, p); }
  const WCHAR *PointDescription(uint16_t l, uint32_t p) override {
    // The caller always gets a readable text: no description reads as empty, where
    // CPointFileProjectAdapter::PointCodeText answers nullptr.
    const WCHAR *text = m_f.PointDescription(l, p);
    return text ? text : u"";
  }

  uint32_t TotalNumberSelectedPoints() override { return m_f.TotalNumberSelectedPoints(); }
  void GetSelectedPoint(uint32_t i, uint16_t &l, uint32_t &p) override {
    // Both lists are read with the same i, which must be below TotalNumberSelectedPoints.
    l = m_f.Selection()->layers[i];
    p = m_f.Selection()->points[i];
  }

private:
  CPointFile &m_f;
};
