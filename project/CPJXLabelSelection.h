// The host's result of a label query (CPJXFile::QueryLabelsUpdate): for every layer of the
// project, in layer order, the labels found in the query's rectangle, as a selection of the
// layer's label quadtree. A later query with the same object refreshes only the layers whose
// quadtree changed since, until a layer is created or deleted.
//
// The project remembers the object of its last query; the object tells the project when it is
// destroyed, so the project never refers to a selection the host has deleted.
#pragma once

#include <vector>

#include "geometry/CGeoQuadTree.h"

class CPJXFile;

class CPJXLabelSelection {
public:
  CPJXLabelSelection() = default;
  // Copies hold copies of the per-layer selections of their own (the project does not
  // remember a copy).
  CPJXLabelSelection(const CPJXLabelSelection &other);
  CPJXLabelSelection &operator=(const CPJXLabelSelection &other);
  // Reset(), and the project that remembers this selection forgets it.
  virtual ~CPJXLabelSelection();

  int GetNumLayers() const { return static_cast<int>(m_layers.size()); }
  // The selection of a layer (the index must exist).
  const CGeoQuadTreeSelection *operator[](int layer) const { return m_layers.at(static_cast<size_t>(layer)); }
  bool IsValid() const { return m_valid; }
  // Deletes every per-layer selection (the valid flag stays).
  void Reset();

private:
  friend class CPJXFile;
  std::vector<CGeoQuadTreeSelection *> m_layers; // owned
  bool m_valid = false;
  CPJXFile *m_project = nullptr; // the project whose last query this is
};
