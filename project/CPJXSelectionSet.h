// A selection of project content: the members of one selection set as parallel lists, one
// entry per member in the order of selection. A member's layer is stored beside it, so the set
// is not a per-layer table. The project keeps four sets (the current selection and three stored
// ones) and marks their members in the records' flag words as well; this class holds only the
// lists and the bookkeeping that follows the project's renumbering of layers, points,
// polylines, vertices and labels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Collections.h"

class CPJXSelectionSet {
public:
  // The lists; entries at one position of the lists of a kind form one member.
  CWordArray m_controlPoints;   // indices of calibration points of the site calibration
  CWordArray m_pointLayers;     // selected points: layer
  CDWordArray m_pointIndices;   //   and index within the layer
  CWordArray m_plineLayers;     // selected polylines: layer
  CWordArray m_plineIndices;    //   and index within the layer
  CWordArray m_vertexLayers;    // selected vertices (each standing for the segment from it): layer,
  CWordArray m_vertexPlines;    //   polyline
  CWordArray m_vertexIndices;   //   and vertex index
  CWordArray m_labelLayers;     // selected labels: layer
  CWordArray m_labelIndices;    //   and index within the layer

  // Empties all ten lists.
  void clear();
  // Removes every member of the layer (all members for 0xFFFE); the control points stay.
  void clear(uint16_t layer);
  // The same for one kind.
  void clearpoints(uint16_t layer);
  void clearplines(uint16_t layer);
  void clearvertices(uint16_t layer);
  void clearlabels(uint16_t layer);

  int NumberOfPoints() const { return static_cast<int>(m_pointLayers.GetSize()); }
  int NumberOfPLines() const { return static_cast<int>(m_plineLayers.GetSize()); }
  int NumberOfVertices() const { return static_cast<int>(m_vertexLayers.GetSize()); }
  int NumberOfLabels() const { return static_cast<int>(m_labelLayers.GetSize()); }

  // Appending a member.
  void AddPoint(uint16_t layer, uint32_t point);
  void AddPLine(uint16_t layer, uint16_t pline);
  void AddVertex(uint16_t layer, uint16_t pline, uint16_t vertex);
  void AddLabel(uint16_t layer, uint16_t label);
  // Removing the first member equal to the arguments; false when there is none.
  bool RemovePoint(uint16_t layer, uint32_t point);
  bool RemovePLine(uint16_t layer, uint16_t pline);
  bool RemoveVertex(uint16_t layer, uint16_t pline, uint16_t vertex);
  bool RemoveLabel(uint16_t layer, uint16_t label);
  bool RemoveControlPoint(uint16_t index);

  // Following the project's renumbering. A layer that was deleted: its members go and the
  // members of higher layers move down by one.
  void RemoveLayer(uint16_t layer);
  // The points (polylines, labels) of a layer were renumbered: `newIndex[old]` is a member's
  // new index, or "none" (0xFFFFFFFF for points, 0xFFFF otherwise) when it was removed; a
  // member past the end of the table is removed. Renumbering polylines also renumbers the
  // vertex members of the layer.
  void RenumberPoints(uint16_t layer, const std::vector<uint32_t> &newIndex);
  void RenumberPLines(uint16_t layer, const std::vector<uint16_t> &newIndex);
  void RenumberLabels(uint16_t layer, const std::vector<uint16_t> &newIndex);
  // The vertices of one polyline were renumbered.
  void RenumberVertices(uint16_t layer, uint16_t pline, const std::vector<uint16_t> &newIndex);
};
