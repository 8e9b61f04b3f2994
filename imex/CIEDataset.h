// A dataset of a data object: its objects (points, polylines, arcs), its composite lines (plan
// features) and its surfaces.
#pragma once

#include <memory>

#include "imex/CIEAlignment.h"
#include "imex/CIEObjects.h"
#include "imex/CIEOwnedList.h"
#include "imex/CIESurface.h"

// Which objects CIEDataset::GetNumberOfElements counts.
enum EIEElementState : int {
  eIEStateValid = 1, // only the valid objects
  eIEStateAll = 2,   // every object: the count is the index range of GetObjectAt
};

class IMEX_API CIEDataset {
public:
  explicit CIEDataset(const CVrxStringT &name = {}, int id = 0, bool readOnly = false)
      : m_name(name), m_id(id), m_readOnly(readOnly) {}
  virtual ~CIEDataset();
  CIEDataset(const CIEDataset &) = delete;
  CIEDataset &operator=(const CIEDataset &) = delete;

  const CVrxStringT &GetName() const { return m_name; }
  int GetId() const { return m_id; }
  bool IsReadOnly() const { return m_readOnly; }

  CIEObject *AddObject(std::unique_ptr<CIEObject> object) { return m_objects.Add(std::move(object)); }
  // Counts the objects of that type (-1: of every type) in that state (EIEElementState; any
  // other state counts every object); `withCompositeLines` and `withSurfaces` add the number
  // of composite lines and of surfaces.
  int GetNumberOfElements(int objectType, int state, bool withCompositeLines, bool withSurfaces) const;
  // The object at the index (0 .. the count of every object); null outside the list.
  CIEObject *GetObjectAt(int index) const { return m_objects.At(index); }

  CIEHorizontalAlignment *AddCompositeLine(std::unique_ptr<CIEHorizontalAlignment> line) { return m_lines.Add(std::move(line)); }
  int GetNumberOfCompositeLines() const { return m_lines.Size(); }
  CIEHorizontalAlignment *GetCompositeLineAt(int index) const { return m_lines.At(index); }

  CIESurface *AddSurface(std::unique_ptr<CIESurface> surface) { return m_surfaces.Add(std::move(surface)); }
  int GetNumberOfSurfaces() const { return m_surfaces.Size(); }
  CIESurface *GetSurfaceAt(int index) const { return m_surfaces.At(index); }

private:
  CVrxStringT m_name;
  int m_id;
  bool m_readOnly;
  CIEOwnedList<CIEObject> m_objects;
  CIEOwnedList<CIEHorizontalAlignment> m_lines;
  CIEOwnedList<CIESurface> m_surfaces;
};
