// The dictionaries of a data object: the drawing dictionary (layers with their drawing
// properties), the data dictionary (feature codes), the localization and the alignment parts
// dictionary (horizontal and vertical alignments and cross-section sets).
#pragma once

#include <memory>

#include "imex/CIEAlignment.h"
#include "imex/CIEObjects.h"
#include "imex/CIEOwnedList.h"

// Which drawing properties of a layer (CIELayer::GetDrawProperties).
enum EIEDrawKind : int {
  eIEDrawPoint = 0,
  eIEDrawLine = 1,
};

class IMEX_API CIELayer {
public:
  explicit CIELayer(const CVrxStringT &name) : m_name(name) {}
  virtual ~CIELayer();
  CIELayer(const CIELayer &) = delete;
  CIELayer &operator=(const CIELayer &) = delete;

  const CVrxStringT &GetName() const { return m_name; }
  bool IsActive() const { return m_active; }
  void SetActive(bool active) { m_active = active; }
  bool IsPlot() const { return m_plot; }
  void SetPlot(bool plot) { m_plot = plot; }
  // The point (eIEDrawPoint) or line (eIEDrawLine) properties; null when the layer has none.
  // The point properties are a CIEDrawPointProperties.
  const CIEDrawProperties *GetDrawProperties(int kind) const;
  void SetLineProperties(std::unique_ptr<CIEDrawProperties> properties) { m_line = std::move(properties); }
  void SetPointProperties(std::unique_ptr<CIEDrawPointProperties> properties) { m_point = std::move(properties); }

private:
  CVrxStringT m_name;
  bool m_active = true;
  bool m_plot = true;
  std::unique_ptr<CIEDrawProperties> m_line;
  std::unique_ptr<CIEDrawPointProperties> m_point;
};

class IMEX_API CIEDrawDictionary {
public:
  CIEDrawDictionary() = default;
  virtual ~CIEDrawDictionary();
  CIELayer *AddLayer(std::unique_ptr<CIELayer> layer) { return m_layers.Add(std::move(layer)); }
  int GetNumberOfLayers() const { return m_layers.Size(); }
  CIELayer *GetLayerAt(int index) const { return m_layers.At(index); }
  // The first layer of that name (case-sensitive); null when there is none.
  CIELayer *FindLayer(const CVrxStringT &name) const;

private:
  CIEOwnedList<CIELayer> m_layers;
};

// Feature codes and their meaning.
class IMEX_API CIEDataDictionary {
public:
  CIEDataDictionary() = default;
  virtual ~CIEDataDictionary();
  CIECodeDescription *AddCode(std::unique_ptr<CIECodeDescription> code) { return m_codes.Add(std::move(code)); }
  int GetNumberOfCodes() const { return m_codes.Size(); }
  CIECodeDescription *GetCodeAt(int index) const { return m_codes.At(index); }

private:
  CIEOwnedList<CIECodeDescription> m_codes;
};

// The coordinate system the design's positions are given in, by name.
class IMEX_API CIELocalization {
public:
  CIELocalization() = default;
  virtual ~CIELocalization();
  const CVrxStringT &GetName() const { return m_name; }
  void SetName(const CVrxStringT &name) { m_name = name; }

private:
  CVrxStringT m_name;
};

class IMEX_API CIEAlignmentPartsDictionary {
public:
  CIEAlignmentPartsDictionary() = default;
  virtual ~CIEAlignmentPartsDictionary();
  // Takes a part; it is listed under its part type (EIEPartType). A part of another type is
  // refused (null).
  CIEAlignmentPart *AddAlignmentPart(std::unique_ptr<CIEAlignmentPart> part);
  // The number of parts of that type (EIEPartType; 0 for any other number).
  int GetNumberOfElements(int partType) const;
  // The part of that type at the index; null outside the list.
  CIEAlignmentPart *GetAlignmentPartAt(int partType, int index) const;
  CIEHorizontalAlignment *GetHorizontalAlignmentAt(int index) const;
  CIEVerticalAlignment *GetVerticalAlignmentAt(int index) const;
  CIECrossSectionSet *GetCrossSectionSetAt(int index) const;

private:
  CIEOwnedList<CIEAlignmentPart> m_parts[kIEPartTypeCount];
};
