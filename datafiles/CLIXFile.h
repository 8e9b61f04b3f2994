// The line-work file: a site's polylines (with circular arcs) and text labels, in up to 400
// named layers, held in memory and stored in the .lix file ("Varnel LIX", CLIXFileFormat.cpp).
//
// Everything is addressed by 16-bit index: layers, polylines within a layer, vertices within a
// polyline, labels within a layer. 0xFFFF means "no layer" or the failure of an operation that
// returns an index; 0xFFFE means "all layers" where a layer is a source or a filter.
//
// An arc is kept on the vertex it starts at, as a radius (float), a central angle (radians) and
// a turning direction (1 for a negative bulge). A straight segment has angle 0 and the float
// nearest to 1e30 as its radius (a segment copied from the project carries the project's
// straight radius 2e100, which becomes +infinity as a float). The last vertex of a closed
// polyline carries the closing segment's arc. Callers give arcs as bulges: tan(angle / 4),
// negative for direction 1.
//
// Counts are 16-bit: a layer holds at most 0xFFFE polylines and labels, a polyline at most
// 0xFFFE vertices; an addition beyond that is refused (never wrapped), so an index never reaches
// the two special values.
//
// Locking: one re-entrant lock per file. The operations that change the structure (creating and
// deleting layers, polylines, vertices and labels, the copies, writing) take it; the plain
// accessors and the selection operations do not, and a reader that must see a consistent file
// while another thread edits it brackets its reads with StartAtomicQuery / EndAtomicQuery.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ColorPalette.h"
#include "geometry/CTextLabelSegments.h"
#include "geometry/GeoTypes.h"
#include "platform/CString.h"
#include "platform/Collections.h"
#include "platform/Progress.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CLIXProjectSource;
class CPJXFile;

// The errors of Read and Write.
enum lixfile_Error : int32_t {
  lixfile_NoError = 0,
  lixfile_BadFile = 1,      // missing, unreadable or malformed file
  lixfile_CannotCreate = 2, // the file cannot be created or written
  lixfile_NoMemory = 3,     // no storage for the staging buffers
};

inline constexpr uint16_t lixfile_NoLayer = 0xFFFF;
inline constexpr uint16_t lixfile_AllLayers = 0xFFFE;
inline constexpr uint16_t lixfile_MaxLayers = 400;
// The most polylines or labels a layer, and vertices a polyline, may hold.
inline constexpr uint16_t lixfile_MaxItems = 0xFFFE;
inline constexpr size_t lixfile_NameUnits = 65;  // a layer name: 64 units and the terminator
inline constexpr size_t lixfile_LabelUnits = 33; // a label text: 32 units and the terminator

// Layer flags.
inline constexpr uint16_t lixfile_LayerVisible = 0x0001;
// Polyline flags (the low byte; after a read the high byte holds the stored colour index).
inline constexpr uint16_t lixfile_PLineClosed = 0x0001;
inline constexpr uint16_t lixfile_PLineDeleted = 0x0002;
inline constexpr uint16_t lixfile_PLineFromProject = 0x0004;
inline constexpr uint16_t lixfile_PLineSelected = 0x0008;
inline constexpr uint16_t lixfile_PLineInView = 0x0010;
inline constexpr uint16_t lixfile_ColorSet = 0x0020; // polylines and labels: own colour
// Vertex flags: 0x0001 selected; 0x0002, 0x0004, 0x0008 mutually exclusive markings.
inline constexpr uint16_t lixfile_VertexSelected = 0x0001;
inline constexpr uint16_t lixfile_VertexMarkDeleted = 0x0002;

// The float nearest to 1e30: the radius of a straight segment.
inline constexpr float lixfile_StraightRadius = 1e30f;

// The polyline's vertex as SetPLine takes it (40 bytes): position, arc angle of the segment to
// the next vertex (0 straight), the arc's direction (1 for a negative bulge).
struct lixfile_PLineVertex {
  geo_nee position;
  float angle;
  uint32_t unused1;
  int32_t direction;
  uint32_t unused2;
};
static_assert(sizeof(lixfile_PLineVertex) == 40);

// The selection: the selected polylines as parallel lists of layer and polyline index, the
// selected vertices as parallel lists of layer, polyline and vertex index, in selection order.
struct lixfile_Selection {
  std::vector<uint16_t> plineLayers;
  std::vector<uint16_t> plines;
  std::vector<uint16_t> vertexLayers;
  std::vector<uint16_t> vertexPLines;
  std::vector<uint16_t> vertices;
};

// A layer as lixfile_GetLayerData reports it.
struct lixfile_LayerData {
  WCHAR name[lixfile_NameUnits];
  COLORREF color;
  uint16_t flags;
};

class CLIXFile {
public:
  struct lixfile_PLVertex {
    geo_nee position;
    float radius = lixfile_StraightRadius;
    double angle = 0; // holds the raw bulge while the arc is pending (AddPLineVertex)
    int32_t direction = geodef_Right;
    geo_clip clip{{}, 255};
    uint16_t flags = 0;
    // The angle holds a bulge given with this vertex, resolved into the arc when the next
    // vertex is added or the polyline is closed.
    bool pending = false;
  };
  struct lixfile_PLine {
    std::vector<lixfile_PLVertex> vertices;
    uint8_t colorIndex = 0;
    uint16_t flags = 0;
  };
  struct lixfile_Label {
    WCHAR text[lixfile_LabelUnits] = {};
    float rotation = 0;
    float height = 0;
    geo_nee position{};
    geo_clip clip{{}, 255};
    uint16_t flags = 0;
    std::vector<textlabel_Segment> segments;
    uint8_t colorIndex = 0;
  };
  struct lixfile_Layer {
    WCHAR name[lixfile_NameUnits] = {};
    uint8_t colorIndex = 0;
    uint16_t flags = 0;
    double originEasting = 0;
    double originNorthing = 0;
    std::vector<lixfile_PLine> plines;
    std::vector<lixfile_Label> labels;
    double maxEasting = -1e308;
    double maxNorthing = -1e308;
    double minEasting = 1e308;
    double minNorthing = 1e308;
    // The origin is the one the layer was read with, and nothing has moved its extents since:
    // the layer is written again from that origin, so that a file read and saved unchanged keeps
    // its bytes (extents recomputed from the single-precision records would move the origin by
    // their rounding, and every coordinate with it).
    bool originAsRead = false;

    void ResetExtents();
    void Widen(const geo_nee &p);
    void RecomputeExtents();
  };

  CLIXFile();
  // Keeps the registry key; when it is not empty, reads the file it names as "Last used" (the
  // object stays empty when that read fails).
  explicit CLIXFile(const CString &key);
  CLIXFile(const CLIXFile &) = delete;
  // Stores the path as "Last used" under the registry key, when there is one.
  virtual ~CLIXFile();

  // Frees every layer's content, sets the layer count to 0, empties the selection and clears the
  // modified flag; the name, path and registry key stay.
  void Reset();

  // ---- names and bookkeeping
  const CString &Name() const { return m_name; }
  const CString &FilePath() const { return m_path; }
  void SetName(const CString &name) { m_name = name; }
  void SetRegKey(const CString &key) { m_regKey = key; }
  void ResetFilePath() { m_path.Empty(); }
  void SetModifiedFlag(int modified) { m_modified = modified; }
  int IsModified() const { return m_modified; }
  const lixfile_Selection *Selection() const { return &m_selection; }
  const ColorPalette &GetColorPalette() const { return m_palette; }
  void StartAtomicQuery() { m_lock.Lock(); }
  void EndAtomicQuery() { m_lock.Unlock(); }

  // ---- layers (l below the layer count, unchecked)
  uint16_t NumberOfLayers() const { return static_cast<uint16_t>(m_layers.size()); }
  const WCHAR *LayerName(uint16_t l) const { return m_layers[l].name; }
  void SetLayerName(uint16_t l, const WCHAR *name);
  uint16_t LayerState(uint16_t l) const { return m_layers[l].flags; }
  void SetLayerState(uint16_t l, uint16_t flags) { m_layers[l].flags = flags; }
  uint8_t LayerColorIdx(uint16_t l) const { return m_layers[l].colorIndex; }
  void SetLayerColor(uint16_t l, uint8_t index) { m_layers[l].colorIndex = index; }
  COLORREF LayerColor(uint16_t l) const { return m_palette[m_layers[l].colorIndex]; }
  uint16_t NumberOfVisibleLayers() const;
  // The first layer whose name equals the text in its first 64 units (case-sensitive), else
  // 0xFFFF.
  uint16_t NamedLayerIndex(const WCHAR *name);
  // True when no layer's name equals `name` (index = the layer count); else false with index =
  // the first such layer.
  bool IsLayerNameUnique(const CString &name, uint16_t &index) const;
  // The layer's vertex extents; geo_null while it has no polyline.
  double MinEasting(uint16_t l) const;
  double MaxEasting(uint16_t l) const;
  double MinNorthing(uint16_t l) const;
  double MaxNorthing(uint16_t l) const;
  // Sums over all layers; the polyline and label sums are u16 (modulo 65536) as callers have
  // always had them: a caller that decides on a total uses the 32-bit TotalVertices-style sums.
  uint16_t TotalNumberOfPLines() const { return static_cast<uint16_t>(TotalPLines32()); }
  uint16_t TotalNumberOfLabels() const { return static_cast<uint16_t>(TotalLabels32()); }
  uint32_t TotalPLines32() const;
  uint32_t TotalLabels32() const;
  uint32_t TotalNumberOfVertices() const;

  // ---- polylines (indices unchecked unless said)
  uint16_t NumberOfPLines(uint16_t l) const { return static_cast<uint16_t>(m_layers[l].plines.size()); }
  uint16_t NumberOfUndeletedPLines(uint16_t l) const;
  uint16_t NumberOfSelectedPLines(uint16_t l) const;
  uint16_t PLineVCount(uint16_t l, uint16_t p) const { return static_cast<uint16_t>(PL(l, p).vertices.size()); }
  uint16_t PLineFlags(uint16_t l, uint16_t p) const { return PL(l, p).flags; }
  int PLineInView(uint16_t l, uint16_t p) const { return (PL(l, p).flags & lixfile_PLineInView) != 0; }
  void SetPLineInView(uint16_t l, uint16_t p, int inView);
  uint8_t PLineColorIdx(uint16_t l, uint16_t p) const { return PL(l, p).colorIndex; }
  int PLineIsColorSet(uint16_t l, uint16_t p) const { return (PL(l, p).flags & lixfile_ColorSet) != 0; }
  void PLineSetColorIdx(uint16_t l, uint16_t p, uint8_t index);
  void PLineClearColor(uint16_t l, uint16_t p) { PL(l, p).flags &= ~lixfile_ColorSet; }
  COLORREF PLineColor(uint16_t l, uint16_t p) const;
  lixfile_PLVertex *PLineVertex(uint16_t l, uint16_t p);
  geo_nee &PLineNEZ(uint16_t l, uint16_t p, uint16_t v) { return PL(l, p).vertices[v].position; }
  geo_clip *PLineClip(uint16_t l, uint16_t p, uint16_t v) { return &PL(l, p).vertices[v].clip; }
  int PLineSegInView(uint16_t l, uint16_t p, uint16_t v) const;
  void SetPLineSegInView(uint16_t l, uint16_t p, uint16_t v, int inView);
  double PLineBulgeAngle(uint16_t l, uint16_t p, uint16_t v) const;
  double PLineBulgeRadius(uint16_t l, uint16_t p, uint16_t v) const;
  int32_t PLineBulgeDirection(uint16_t l, uint16_t p, uint16_t v) const;
  uint16_t PLineBulgeFlags(uint16_t l, uint16_t p, uint16_t v) const;
  // tan(angle / 4), negated for direction 1; 0 for a straight segment; a bulge not yet resolved
  // as given.
  double PLineBulge(uint16_t l, uint16_t p, uint16_t v) const;

  // ---- labels (indices unchecked)
  uint16_t NumberOfLabels(uint16_t l) const { return static_cast<uint16_t>(m_layers[l].labels.size()); }
  const WCHAR *LabelText(uint16_t l, uint16_t b) const { return LB(l, b).text; }
  geo_nee &LabelNEZ(uint16_t l, uint16_t b) { return LB(l, b).position; }
  double LabelRotation(uint16_t l, uint16_t b) const { return LB(l, b).rotation; }
  double LabelHeight(uint16_t l, uint16_t b) const { return LB(l, b).height; }
  uint16_t LabelFlags(uint16_t l, uint16_t b) const { return LB(l, b).flags; }
  geo_clip *LabelClip(uint16_t l, uint16_t b) { return &LB(l, b).clip; }
  int LabelInView(uint16_t l, uint16_t b) const { return LB(l, b).clip.inView == 1; }
  void SetLabelInView(uint16_t l, uint16_t b, int inView) { LB(l, b).clip.inView = inView ? 1 : 0; }
  uint16_t LabelSegmentCount(uint16_t l, uint16_t b) const { return static_cast<uint16_t>(LB(l, b).segments.size()); }
  const textlabel_Segment *LabelSegments(uint16_t l, uint16_t b) const;
  double LabelSegmentX(uint16_t l, uint16_t b, uint16_t s) const { return LB(l, b).segments[s].x; }
  double LabelSegmentY(uint16_t l, uint16_t b, uint16_t s) const { return LB(l, b).segments[s].y; }
  int16_t LabelSegmentType(uint16_t l, uint16_t b, uint16_t s) const { return LB(l, b).segments[s].type; }
  uint8_t LabelColorIdx(uint16_t l, uint16_t b) const { return LB(l, b).colorIndex; }
  int LabelIsColorSet(uint16_t l, uint16_t b) const { return (LB(l, b).flags & lixfile_ColorSet) != 0; }
  void LabelSetColorIdx(uint16_t l, uint16_t b, uint8_t index);
  void LabelClearColor(uint16_t l, uint16_t b) { LB(l, b).flags &= ~lixfile_ColorSet; }
  COLORREF LabelColor(uint16_t l, uint16_t b) const;

  uint16_t TotalNumberSelectedPLines() const { return static_cast<uint16_t>(m_selection.plines.size()); }
  uint16_t TotalNumberSelectedVertices() const { return static_cast<uint16_t>(m_selection.vertices.size()); }

  // ---- the file (CLIXFileFormat.cpp)
  // 1 on success; 0 with *error 1 (bad file, a coordinate out of range included) or 3 (memory).
  // The object is reset first and stays empty when the read fails.
  int Read(const WCHAR *path, lixfile_Error *error);
  // 1 on success; 0 with *error 2 (cannot create or write, or a vertex or label position that
  // is not finite or lies beyond geo_max_coordinate, as given or as the reader would compute it
  // from the file) or 3 (memory). The target is replaced only when the whole file was written.
  int Write(const WCHAR *path, lixfile_Error *error);

  // ---- editing (CLIXFileEdit.cpp)
  uint16_t CreateNewLayer(const CString &name, uint8_t colorIndex);
  void DeleteLayer(uint16_t l);
  uint16_t CreateNewPLine(uint16_t l, uint16_t flags, uint8_t colorIndex);
  int AddPLineVertex(uint16_t l, uint16_t p, const geo_nee &position, double bulge);
  void ClosePLine(uint16_t l, uint16_t p);
  void UnclosePLine(uint16_t l, uint16_t p);
  void SetPLine(uint16_t l, uint16_t p, CArray<lixfile_PLineVertex, lixfile_PLineVertex &> &vertices, uint16_t flags,
                uint8_t colorIndex);
  uint16_t CopyPLine(uint16_t l, uint16_t p, uint16_t target);
  // On success the layer's polyline count less one, as callers have always had it; 0 for bad
  // indices or fewer than two vertices. A closed polyline keeps its closing arc on the closing
  // segment, turned the other way.
  uint16_t ReversePLine(uint16_t l, uint16_t p);
  void DeletePLine(uint16_t l, uint16_t p);
  void DeletePLineVertex(uint16_t l, uint16_t p, uint16_t v);
  void PurgeDeletedPLines();
  double PLineLength(uint16_t l, uint16_t p);
  double PLineVLength(uint16_t l, uint16_t p, uint16_t v);
  void OffsetPLine(uint16_t l, uint16_t p, double along, double offset, double vertical);
  uint16_t AddLabel(uint16_t l, const WCHAR *text, geo_nee &position, double rotation, double height, uint16_t flags,
                    uint8_t colorIndex);

  // ---- selection and copies (CLIXFileSelect.cpp)
  void SelectPLine(uint16_t l, uint16_t p);
  void DeselectPLine(uint16_t l, uint16_t p);
  void SelectVertex(uint16_t l, uint16_t p, uint16_t v);
  void DeselectVertex(uint16_t l, uint16_t p, uint16_t v);
  void SetVertexFlag(uint16_t l, uint16_t p, uint16_t v, uint16_t flags);
  void ClearSelection();
  void SelectAllVisible(CProgressCtrl *progress);
  void SelectVisiblePLinesWithinPoly(const geo_nee *polygon, int corners, int stopAtFirst, int toggle);
  void SelectVerticesWithinPoly(const geo_nee *polygon, int corners, int stopAtFirst, uint16_t layer,
                                uint16_t required, uint16_t excluded);
  void SelectVisibleVerticesWithinPoly(const geo_nee *polygon, int corners, int stopAtFirst, uint16_t layer) {
    SelectVerticesWithinPoly(polygon, corners, stopAtFirst, layer, 0, lixfile_VertexSelected);
  }
  void SelectVisiblePLine(geo_nee &point, double tolerance);
  void SelectVisibleVertex(geo_nee &point, double tolerance);
  void DeleteSelectedPLines();
  void HideSelectedLayers();
  void HideSelectedVertexLayers();

  void CopyEmptyLayers(CLIXProjectSource &project);
  int CopySelectedPLines(CLIXProjectSource &project, CProgressCtrl *progress);
  int CopySelectedPLines(CLIXFile &other, CProgressCtrl *progress);
  int CopyPJXPLines(CLIXProjectSource &project, CProgressCtrl *progress, uint16_t target, uint16_t source);
  int CopySelectedLabels(CLIXProjectSource &project, CProgressCtrl *progress);
  int CopyPJXLabels(CLIXProjectSource &project, CProgressCtrl *progress, uint16_t target, uint16_t source);
  // The same copies straight from a project (through CLIXProjectAdapter).
  void CopyEmptyLayers(const CPJXFile &project);
  int CopySelectedPLines(const CPJXFile &project, CProgressCtrl *progress);
  int CopyPJXPLines(const CPJXFile &project, CProgressCtrl *progress, uint16_t target, uint16_t source);
  int CopySelectedLabels(const CPJXFile &project, CProgressCtrl *progress);
  int CopyPJXLabels(const CPJXFile &project, CProgressCtrl *progress, uint16_t target, uint16_t source);
  void operator=(CLIXFile &other);

private:
  // Every position within the range the file keeps, as written and as read back.
  bool Writable() const;
  lixfile_PLine &PL(uint16_t l, uint16_t p) { return m_layers[l].plines[p]; }
  const lixfile_PLine &PL(uint16_t l, uint16_t p) const { return m_layers[l].plines[p]; }
  lixfile_Label &LB(uint16_t l, uint16_t b) { return m_layers[l].labels[b]; }
  const lixfile_Label &LB(uint16_t l, uint16_t b) const { return m_layers[l].labels[b]; }
  bool ValidPLine(uint16_t l, uint16_t p) const { return l < m_layers.size() && p < m_layers[l].plines.size(); }

  // Appends a vertex (no lock); false at the vertex limit.
  bool AppendVertex(lixfile_PLine &pline, lixfile_Layer &layer, const geo_nee &position, double bulge);
  // Appends an empty polyline (no lock); 0xFFFF at the polyline limit.
  uint16_t AppendPLine(uint16_t l, uint16_t flags, uint8_t colorIndex);
  // Appends a label with its strokes (no lock); 0xFFFF at the label limit.
  uint16_t AppendLabel(uint16_t l, const WCHAR *text, const geo_nee &position, double rotation, double height,
                       uint16_t flags, uint8_t colorIndex, uint8_t inView);
  // Appends the project's polyline to the layer: the project flags of keptFlags, its own colour,
  // its vertices (with their flags when vertexFlags); false when the layer is full.
  bool AppendProjectPLine(CLIXProjectSource &project, uint16_t l, uint16_t p, uint16_t target, uint16_t keptFlags,
                          bool vertexFlags);
  // Appends the project's label with its own colour and its strokes; false when the layer is full.
  bool AppendProjectLabel(CLIXProjectSource &project, uint16_t l, uint16_t b, uint16_t target);
  void HideLayers(const std::vector<uint16_t> &layers);
  // This file's layer of the name, created with the colour when missing; 0xFFFF when it cannot
  // be created.
  uint16_t LayerForName(const WCHAR *name, uint8_t colorIndex);
  // The selection after polylines of layer l at and after p moved down by one (p removed), or
  // vertex v of (l, p) removed; and after layer l was removed.
  void SelectionPLineRemoved(uint16_t l, uint16_t p);
  void SelectionVertexRemoved(uint16_t l, uint16_t p, uint16_t v);
  // Polylines of a layer kept (true) or dropped; the selection renumbered to the kept ones.
  void SelectionPLinesCompacted(uint16_t l, const std::vector<bool> &kept);

  std::vector<lixfile_Layer> m_layers;
  CString m_name;
  CString m_path;
  CString m_regKey;
  lixfile_Selection m_selection;
  CCriticalSection m_lock;
  int32_t m_modified = 0;
  ColorPalette m_palette;
};

// Resolves a bulge on the segment of horizontal length `distance`: the angle 4 x atan(|bulge|),
// the direction (1 when negative), the radius distance / (2 sin(angle / 2)); angle and radius
// in single precision. A bulge of 0 gives the straight segment.
void lixfile_ResolveBulge(double bulge, double distance, CLIXFile::lixfile_PLVertex &vertex);
// The double as the nearest float, ±infinity beyond the float range (the straight radius 2e100
// of the project becomes +infinity).
float lixfile_ToFloat(double value);

// The internal name of the file's header (at most 32 units and a terminator into `name`, which
// holds 33 units); 0 when the file cannot be opened or has no valid header.
int lixfile_GetInternalName(const WCHAR *path, WCHAR *name);
// The file's layer records, without building an object; 0 when the file cannot be opened, its
// header is invalid or its layer block is damaged.
int lixfile_GetLayerData(const WCHAR *path, CArray<lixfile_LayerData, lixfile_LayerData &> &layers);
