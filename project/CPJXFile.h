// The project: everything a machine-control job needs in memory. Layers of points (and of the
// project's line-work), the surfaces it owns (TINs, planes, roads called alignments here, and
// grids) with their registry of layers, display states, creation times and ids, drill-hole
// patterns, the site calibration, laser transmitter stations, the string tables that hold the
// points' descriptions and codes, quick codes, regions, a library of cross-section profiles,
// site-service connections, a comment and four selection sets. Polylines are sequences of
// vertices whose segments are straight or circular arcs given by a bulge (below); an edge
// index over their segments (CPolyLineQTree) and a quadtree per layer over the points and the
// labels find content by position.
//
// Bulge of a polyline vertex: tan(theta / 4) of the arc from that vertex to the next (from the
// last to the first for a closed polyline), theta the central angle; 0 for a straight segment;
// positive turns counter-clockwise (seen in plan, north up, east right), negative clockwise.
//
// Indices: layers, polylines, vertices, labels, surfaces and patterns are u16, points u32
// within their layer. The layer
// value 0xFFFE stands for all layers where an operation says so; 0xFFFF (u16) and 0xFFFFFFFF
// (u32) stand for none or not found.
//
// Deleting is two-staged: a delete marks the record (points 0x20, polylines and labels 0x2)
// and keeps every index valid; only a purge erases the marked records and renumbers the later
// ones of the layer (the selection sets follow).
//
// Locking: one re-entrant lock per project. The editing, deleting, purging and copying
// operations hold it for their whole run; the accessors take none, so a caller that reads many
// values while another thread edits brackets its reads with StartAtomicQuery and
// EndAtomicQuery.
//
// Texts (names, descriptions, codes) are UTF-16; they compare and sort by UTF-16 unit, and
// where a comparison ignores case it folds case without regard to the process locale.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/ColorPalette.h"
#include "foundation/CriticalSectionWrapper.h"
#include "foundation/vlVector.h"
#include "geometry/CGeoDeferredQuadTree.h"
#include "geometry/CGeoQuadTree.h"
#include "geometry/CGeoTransformation.h"
#include "geometry/CPointList.h"
#include "geometry/CTextLabelSegments.h"
#include "platform/CString.h"
#include "platform/LargeBlocks.h"
#include "geometry/CQuadTree.h"
#include "project/CEdge.h"
#include "project/COvaroTransmitterParams.h"
#include "project/CPJXDataFileSources.h"
#include "project/CPJXLabelSelection.h"
#include "project/CPJXProfile.h"
#include "project/CPJXQuickCode.h"
#include "project/CPJXRegion.h"
#include "project/CPJXSelectionSet.h"
#include "project/CPJXSurface.h"
#include "project/pjxfile_PLVertex.h"
#include "roads/NameIndex.h"
#include "surfaces/CGeoSurfaceImpl.h"

class CDrillPattern;
class CGeoArc;
class CGeoPlane;
class CGeoPoint;
class CGeoPolyLine;
class CGeo7PTrans;
class CPolyLineQTree;
class CGeoRoad;
class CGeoTIN;
class CGeoZGrid;
class CProgressCtrl;
class IProgressStatus;

// The errors of reading and writing the project file.
enum pjxfile_Error : int32_t {
  pjxfile_NoError = 0,
  pjxfile_BadFile = 1,      // cannot be opened or is malformed
  pjxfile_CannotCreate = 2, // cannot be created
  pjxfile_NoMemory = 3,
  pjxfile_Cancelled = 5, // the read was cancelled
};

// One of the four site-service connection slots: three texts and two numbers.
struct pjxdef_WorkNestConnection {
  char16_t text1[21];  // at most 20 units
  char16_t text2[257]; // at most 256 units
  char16_t text3[261]; // at most 260 units
  int32_t number1;
  int32_t number2;
};

// Extents of a plan view: maxima then minima (metres).
struct SPlaneExtents {
  double maxNorthing;
  double maxEasting;
  double minNorthing;
  double minEasting;
};

// What ImportData takes from another document.
inline constexpr uint32_t pjxfile_ImportCalibration = 0x1;        // with 0x10000 only
inline constexpr uint32_t pjxfile_ImportPoints = 0x2;
inline constexpr uint32_t pjxfile_ImportLinework = 0x4;           // polylines and labels
inline constexpr uint32_t pjxfile_ImportStations = 0x10;          // laser transmitter stations
inline constexpr uint32_t pjxfile_ImportSurfaces = 0x20;
inline constexpr uint32_t pjxfile_ImportConnections = 0x40;       // site-service slots and WorkNest id
inline constexpr uint32_t pjxfile_ImportMakeCurrent = 0x8000;     // each imported surface becomes current
inline constexpr uint32_t pjxfile_ImportReplaceCalibration = 0x10000;
inline constexpr uint32_t pjxfile_ImportReplacePoints = 0x20000;  // of same-named layers
inline constexpr uint32_t pjxfile_ImportDeleteAllPoints = 0x40000; // point file
inline constexpr uint32_t pjxfile_ImportReplaceLinework = 0x80000; // of same-named layers
inline constexpr uint32_t pjxfile_ImportDeleteAllLinework = 0x100000; // line-work file
inline constexpr uint32_t pjxfile_ImportReplaceAllStations = 0x400000;
inline constexpr uint32_t pjxfile_ImportReplaceSurface = 0x800000; // of the same name and kind
inline constexpr uint32_t pjxfile_ImportReplaceNamedStations = 0x1000000;

// The project's selection sets: the current selection and three stored sets.
enum pjxfile_eSelectionSet : uint16_t {
  pjxfile_CurrentSelection = 0xFFFF,
  pjxfile_SelectionSet1 = 0,
  pjxfile_SelectionSet2 = 1,
  pjxfile_SelectionSet3 = 2,
};

inline constexpr uint16_t pjxfile_AllLayers = 0xFFFE;
// The most layers a project holds: their indices are u16 with 0xFFFE and 0xFFFF reserved.
inline constexpr size_t pjxfile_MaxLayers = 0xFFFE;
inline constexpr uint16_t pjxfile_None = 0xFFFF;
inline constexpr uint32_t pjxfile_NoPoint = 0xFFFFFFFF;

// Layer state bits.
inline constexpr uint16_t pjxfile_LayerVisible = 0x1;
inline constexpr uint16_t pjxfile_LayerNextNameGiven = 0x2;
inline constexpr uint16_t pjxfile_LayerCutTin = 0x20;
inline constexpr uint16_t pjxfile_LayerCutAlignment = 0x40;
inline constexpr uint16_t pjxfile_LayerCutPlane = 0x80;
inline constexpr uint16_t pjxfile_LayerAvoidance = 0x200;
inline constexpr uint16_t pjxfile_LayerAvoidance3D = 0x2000;

// Point flag bits.
inline constexpr uint32_t pjxfile_PtGrid = 0x1;
inline constexpr uint32_t pjxfile_PtHVD = 0x2;
inline constexpr uint32_t pjxfile_PtWGS84 = 0x4;
inline constexpr uint32_t pjxfile_PtAttributes = 0x8;
inline constexpr uint32_t pjxfile_PtDeleted = 0x20;
inline constexpr uint32_t pjxfile_PtSelected = 0x40;
inline constexpr uint32_t pjxfile_PtColorSet = 0x100;
inline constexpr uint32_t pjxfile_PtExtendedCodes = 0x200;
inline constexpr uint32_t pjxfile_PtExtendedFormat = 0x400;
inline constexpr uint32_t pjxfile_PtInSet1 = 0x200000;
inline constexpr uint32_t pjxfile_PtInSet2 = 0x400000;
inline constexpr uint32_t pjxfile_PtInSet3 = 0x800000;

// Polyline flag bits.
inline constexpr uint16_t pjxfile_PLineClosed = 0x1;
inline constexpr uint16_t pjxfile_PLineDeleted = 0x2;
inline constexpr uint16_t pjxfile_PLineSelected = 0x8;
inline constexpr uint16_t pjxfile_PLineInView = 0x10;
inline constexpr uint16_t pjxfile_PLineColorSet = 0x20;

// Vertex flag bits: 0x1 the vertex (the segment that starts at it) is selected, 0x20 selected
// as a segment; 0x2, 0x4 and 0x8 a group of three marks that exclude one another; 0x10 the
// segment is in view.
inline constexpr uint16_t pjxfile_VertexSelected = 0x1;
inline constexpr uint16_t pjxfile_VertexMark2 = 0x2;
inline constexpr uint16_t pjxfile_VertexMark4 = 0x4;
inline constexpr uint16_t pjxfile_VertexMark8 = 0x8;
inline constexpr uint16_t pjxfile_VertexInView = 0x10;
inline constexpr uint16_t pjxfile_VertexSegmentSelected = 0x20;

// Label flag bits.
inline constexpr uint16_t pjxfile_LabelDeleted = 0x2;
inline constexpr uint16_t pjxfile_LabelSelected = 0x8;
inline constexpr uint16_t pjxfile_LabelColorSet = 0x20;

class CPJXFile : public CPLineVertexSource {
public:
  // One point of a layer.
  struct pjxfile_Point {
    CString name;                  // empty: the point has no name
    uint16_t descIdx = 0xFFFF;     // entry of string table 0; 0xFFFF none
    uint16_t formatIdx = 0xFFFF;   // entry of string table 1; 0xFFFF none
    std::vector<uint16_t> codes;   // entry k indexes string table k + 2; 0xFFFF none
    geo_nee position{geo_null, geo_null, geo_null};
    FILETIME creationTime{};
    uint32_t flags = 0;                  // pjxfile_Pt* bits
    int32_t listPosition = 0x7FFFFFFF;   // in the sorted point list; 0x7FFFFFFF none
    double surfaceCut = geo_null;        // cut or fill against the current surface
    uint8_t colorIdx = ColorPalette::GetWhiteColorIndex(); // used with flag 0x100
  };

  // One polyline of a layer (its operations come with the project's line-work).
  struct pjxfile_PLine {
    std::vector<pjxfile_PLVertex> vertices;
    uint16_t flags = 0; // 1 closed, 2 deleted, 0x8 selected, 0x10 in view, 0x20 own colour
    uint8_t colorIdx = 0;
    FILETIME creationTime{};
  };

  // One text label of a layer (its operations come with the project's line-work).
  struct pjxfile_Label {
    float rotation = 0;
    float height = 0;
    geo_nee position{geo_null, geo_null, geo_null};
    geo_clip clip{};
    CString text;                             // at most 64 units
    std::vector<textlabel_Segment> strokes;   // the text stroked at the position
    uint16_t flags = 0; // 0x2 deleted, 0x8 selected, 0x20 own colour
    uint8_t colorIdx = 0;
  };

  // One layer. Layers live at fixed addresses for their whole life (the project holds them
  // through pointers), so the layer record is the caller data of its two quadtrees.
  struct pjxfile_Layer {
    WCHAR name[65] = {};
    WCHAR note[65] = {};             // the second text of the layer
    CString lastPtName;              // name of the last point added
    CString nextPtName;              // name the next point receives
    WCHAR lastPtDescriptor[65] = {}; // description of the last point added
    uint8_t colorIdx = 0;
    uint16_t state = 0;              // pjxfile_Layer* bits
    uint16_t symbol[16] = {};        // 16 x 16 pixels of the point symbol
    CGeoDeferredQuadTree pointIndex; // created with the first point, made when first searched
    double originE = 0, originN = 0;          // reference point of the stored coordinates
    platform::LargeVector<pjxfile_Point> points;
    std::vector<pjxfile_PLine> plines;
    std::vector<pjxfile_Label> labels;
    std::unique_ptr<CGeoQuadTree> labelIndex; // created with the first label
    CPJXFile *owner = nullptr;
    // Extents of the layer's polylines.
    double maxE = -1e308, maxN = -1e308, minE = 1e308, minN = 1e308;
    double drilledDepth = 0;          // sum of the drilled depths of the points
    double avoidanceProximity = 1.0;
  };

  // An empty project: no layers, one (empty) string table, no current surfaces.
  CPJXFile();
  // The same; when the key is not empty, the file named by its "Last used" value (under the
  // local machine's root) is read, and a failed read leaves the project empty.
  explicit CPJXFile(const CString &regKey);
  CPJXFile(const CPJXFile &) = delete;
  // Stores the file path as "Last used" when the key is set, then empties the project.
  virtual ~CPJXFile();

  // Empties the project (the name, description, file path, registry key, owner id and the
  // restricted surface types stay).
  virtual void Reset();
  // Replaces the project by the content of a project file ("Varnel PJX") of any version from
  // 1.00 to 2.29; 1 on success. On failure 0 and the error: 1 the file cannot be opened or is
  // malformed, 3 memory ran out, 5 the status reported a cancel. A file that cannot be opened
  // or has no project header leaves the project untouched; any later failure leaves it empty.
  // `status` (may be null) is driven while the project's lock is held, so its calls must not
  // wait for another thread that uses this project.
  virtual int Read(const WCHAR *path, pjxfile_Error *error, IProgressStatus *status);
  // Writes the project file (version 2.29); 1 on success, when the path becomes the project's
  // file path and the modified flag is cleared. The layers' origins are recomputed and the
  // TINs' deleted triangles applied. On failure the file at the path is left as it was: error
  // 2 when it cannot be written (a path longer than 259 characters, a file past 2 GiB,
  // content needing more than 30 block types, or a position of a point, polyline, label or
  // region that is not finite or lies beyond geo_max_coordinate included), 3 when memory runs
  // out.
  virtual int Write(const WCHAR *path, pjxfile_Error *error);
  // A deep copy of the source (assigning a project to itself changes nothing).
  virtual CPJXFile &operator=(CPJXFile &source);
  // The version Write puts into the file: 2.29.
  virtual uint32_t MajorVersion() { return 2; }
  virtual uint32_t MinorVersion() { return 29; }

  // ---------------------------------------------------------------------------------------
  // The project as a whole.

  void StartAtomicQuery() { m_lock.Enter(); }
  void EndAtomicQuery() { m_lock.Leave(); }

  const CString &Name() const { return m_name; }
  const CString &Description() const { return m_description; }
  const CString &FilePath() const { return m_filePath; }
  void SetName(const CString &name);
  void SetDescription(const CString &description);
  void SetRegKey(const CString &key);
  void ResetFilePath();
  // Stored for the host; nothing in the library calls it.
  void SetProgressCallback(int (*callback)(unsigned short, const WCHAR *, double, void *), void *user);
  void SetModifiedFlag(int modified) { m_modified = modified; }
  int IsModified() const { return m_modified; }
  CGeoTransformation &Transformation() { return m_transformation; }
  const ColorPalette &GetColorPalette() const { return m_palette; }
  CString WorkNestId() const { return m_workNestId; }
  CString OwnerId() const { return m_ownerId; }
  // The number of entries in the lists of the current selection.
  uint32_t TotalNumberSelectedPoints() const;
  uint16_t TotalNumberSelectedPLines() const;
  uint16_t TotalNumberSelectedVertices() const;
  uint16_t TotalNumberSelectedLabels() const;
  uint16_t TotalNumberSelectedControlPoints() const;
  // The current selection (0xFFFF) or a stored set (0, 1, 2); null for any other value.
  const CPJXSelectionSet *Selection(pjxfile_eSelectionSet which) const;
  // The list of the points of the visible layers, in the order they were added.
  CPointList *SortedList() { return m_sortedList.get(); }
  // The value the file header keeps at offset 184; nothing else uses it.
  double HeaderDouble() const { return m_headerDouble; }
  void SetHeaderDouble(double value) { m_headerDouble = value; }

  // ---------------------------------------------------------------------------------------
  // Layers.

  uint16_t NumberOfLayers() const { return static_cast<uint16_t>(m_layers.size()); }
  // Out of range: null, 0, 0, 0, 0, 0, 0, 0, 0 and the empty text for the three texts.
  const WCHAR *LayerName(uint16_t layer) const;
  uint16_t LayerState(uint16_t layer) const;
  uint8_t LayerColorIdx(uint16_t layer) const;
  COLORREF LayerColor(uint16_t layer) const;
  double LayerAvoidanceProximity(uint16_t layer) const;
  int LayerIsVisible(uint16_t layer) const;
  int LayerForAvoidance(uint16_t layer) const;
  int LayerFor3DAvoidance(uint16_t layer) const;
  double TotalDrilledDepth(uint16_t layer) const;
  const WCHAR *LastPtName(uint16_t layer) const;
  const WCHAR *NextPtName(uint16_t layer) const;
  const WCHAR *LastPtDescriptor(uint16_t layer) const;
  uint16_t NumberOfVisibleLayers() const;
  uint16_t DefaultLayer() const { return m_defaultLayer; }
  // Symbol row 7 (the layer must exist).
  uint16_t GetSymbol(uint16_t layer) const;
  // Non-zero when bit (bit mod 32) of symbol row `row` (0..15) is set (the layer must exist).
  int SymbolPixel(uint16_t layer, int row, int bit) const;

  // Layer edits; nothing for a layer out of range. They mark the project modified.
  void SetLayerState(uint16_t layer, uint16_t state);
  void SetDefaultLayer(uint16_t layer);
  void SetLayerName(uint16_t layer, const CString &name);
  void SetLayerColor(uint16_t layer, uint8_t colorIdx);
  void SetNextPtName(uint16_t layer, const WCHAR *name);
  void SetPtDescriptor(uint16_t layer, const CString &text);
  void SetLayerAvoidanceProximity(uint16_t layer, double value);
  void SetLayerForAvoidance(uint16_t layer, int avoid, int avoid3D);
  void SetSymbol(uint16_t layer, const uint16_t *rows);

  // The first layer whose name equals the text in its first 64 units (case-sensitive);
  // 0xFFFF when none.
  uint16_t NamedLayerIndex(const WCHAR *name);
  // False and the index of the layer whose whole name equals the name (case-sensitive); true
  // and the number of layers when there is none.
  bool IsLayerNameUnique(CString name, uint16_t &index) const;
  // Appends a layer (visible; next point name "1" unless one is given) and returns its index;
  // 0xFFFF where the project holds pjxfile_MaxLayers already.
  uint16_t CreateNewLayer(const CString &name, uint8_t colorIdx, const WCHAR *nextPointName, const WCHAR *descriptor);
  void DeleteLayer(uint16_t layer);
  // Creates here every layer of the other document whose name is not found here.
  void CopyEmptyLayers(CPJXPointFileSource &file);
  void CopyEmptyLayers(CPJXFile &other);

  // ---------------------------------------------------------------------------------------
  // Points. Times are milliseconds since 1970-01-01 UTC, 0 meaning now.

  // 1, or 0 when the layer does not exist. A point given a name, a description or extended codes
  // has attributes (pjxfile_PtAttributes): they are what a save writes them with.
  int AddPoint(const WCHAR *name, const WCHAR *description, CGeoPoint &position, uint16_t layer, uint32_t flags,
               uint64_t time, uint8_t colorIdx, const WCHAR *format, const std::vector<CString> *codes);
  int AddNEZ(const geo_nee &position, uint16_t layer, uint32_t flags, uint64_t time, uint8_t colorIdx);
  // Room for that many points in the layer, for a caller about to add them (the room grows by a
  // factor otherwise); nothing for a layer out of range.
  void ReservePoints(uint16_t layer, uint32_t points);
  // 1, or 0 when the layer or point does not exist.
  int SetPoint(uint16_t layer, uint32_t point, const WCHAR *name, const WCHAR *description, CGeoPoint &position,
               uint32_t flags, uint64_t time, uint8_t colorIdx, const WCHAR *format, const std::vector<CString> *codes);
  // `format` (may be null) receives the format text in at least 65 units; `colorIdx` and
  // `codes` may be null.
  int GetPoint(uint16_t layer, uint32_t point, CString &name, CString &description, CGeoPoint &position,
               uint32_t &flags, uint64_t &time, uint8_t *colorIdx, WCHAR *format, std::vector<CString> *codes) const;
  void DeletePoint(uint16_t layer, uint32_t point);
  // Marks every point of the layer (of all layers for 0xFFFE) deleted, or with purge erases
  // them.
  void DeletePoints(uint16_t layer, bool purge);
  // Erases every point marked deleted (later points move down) and rebuilds the indexes.
  void PurgeDeletedPoints(CProgressCtrl *progress);
  // Moves the points of the current selection to the layer.
  void ChangeLayerSelectedPoints(uint16_t layer, CProgressCtrl *progress);
  // The layer's point quadtree's FindClosest; 0xFFFFFFFF when the layer has no points yet.
  uint32_t FindClosestPoint(uint16_t layer, const geo_nee &position, double radius,
                            geoquad_FilterCallback filter, void *data, int flag);
  // Points of the layer (of all layers for 0xFFFE); without includeDeleted the deleted ones
  // are not counted; 0 for a layer out of range.
  uint32_t NumberOfPoints(uint16_t layer, int includeDeleted) const;
  // 1 and the sorted-list position of the first point (in index order, deleted ones included)
  // with that name; 0 (and position 0) when none.
  int PointListIndexByName(uint16_t layer, const WCHAR *name, int &position) const;
  // Refills the sorted point list with every point not deleted, layer by layer in index order
  // (with visibleOnly, of the visible layers only).
  void RebuildSortedPointList(int visibleOnly);
  // Cut or fill of every point of the visible layers that ask for it, against the current
  // plane, alignment and TIN.
  void RecalcPointSurfaceCuts(CProgressCtrl *progress);

  // Point accessors; the layer and point must exist.
  const WCHAR *PointName(uint16_t layer, uint32_t point) const;
  const WCHAR *PointDescription(uint16_t layer, uint32_t point) const;
  const WCHAR *PointExtendedCodeFormat(uint16_t layer, uint32_t point) const;
  const WCHAR *PointExtendedCode(uint16_t layer, uint32_t point, uint16_t field) const;
  std::vector<CString> *PointExtendedCodes(uint16_t layer, uint32_t point, std::vector<CString> &out) const;
  const geo_nee &PointNEZ(uint16_t layer, uint32_t point) const;
  uint32_t PointFlags(uint16_t layer, uint32_t point) const;
  double PointSurfaceCut(uint16_t layer, uint32_t point) const;
  FILETIME PointCreationTime(uint16_t layer, uint32_t point) const;
  int PointListIndex(uint16_t layer, uint32_t point) const;
  uint8_t PointColorIdx(uint16_t layer, uint32_t point) const;
  void PointSetColorIdx(uint16_t layer, uint32_t point, uint8_t colorIdx);
  bool PointIsColorSet(uint16_t layer, uint32_t point) const;
  void PointClearColor(uint16_t layer, uint32_t point);
  COLORREF PointColor(uint16_t layer, uint32_t point) const;
  // Whether the point carries the set's mark; false for a value that is no set.
  bool PointIsSelected(uint16_t layer, uint32_t point, pjxfile_eSelectionSet set) const;

  // Selecting points into a set (the current selection or a stored one): the set's mark on
  // the point and a member in the set. Selecting twice leaves one member; a value that is no
  // set changes nothing.
  void SelectPoint(uint16_t layer, uint32_t point, pjxfile_eSelectionSet set);
  void DeselectPoint(uint16_t layer, uint32_t point, pjxfile_eSelectionSet set);
  // Clears the set's marks on its members of the layer (of all layers for 0xFFFE) and removes
  // them from the set; also clears the selections of the surfaces on the layer and of every
  // calibration point.
  void ClearSelection(uint16_t layer, pjxfile_eSelectionSet set);

  // The name that follows `name`: its first run of digits counted up with its width kept
  // (A009B -> A010B, 99 -> 100), else its last letter moved to the next character (AB- ->
  // AC-); a name without digits or letters stays. Replaces `name` and returns it.
  static const WCHAR *IncrementPtName(CString &name);

  // ---------------------------------------------------------------------------------------
  // Polylines. A layer holds at most 65535 polylines of at most 65535 vertices.

  // Accessors; the layer, polyline and vertex must exist.
  uint16_t PLineVCount(uint16_t layer, uint16_t pline) const;
  uint16_t PLineFlags(uint16_t layer, uint16_t pline) const;
  int PLineClosed(uint16_t layer, uint16_t pline) const;
  int PLineInView(uint16_t layer, uint16_t pline) const;
  void SetPLineInView(uint16_t layer, uint16_t pline, int on);
  FILETIME PLineCreationTime(uint16_t layer, uint32_t pline) const;
  uint8_t PLineColorIdx(uint16_t layer, uint16_t pline) const;
  void PLineSetColorIdx(uint16_t layer, uint16_t pline, uint8_t colorIdx);
  bool PLineIsColorSet(uint16_t layer, uint16_t pline) const;
  void PLineClearColor(uint16_t layer, uint16_t pline);
  COLORREF PLineColor(uint16_t layer, uint16_t pline) const;
  const geo_nee &PLineNEZ(uint16_t layer, uint16_t pline, uint16_t vertex) const;
  double PLineBulge(uint16_t layer, uint16_t pline, uint16_t vertex) const;
  uint16_t PLineVertexFlags(uint16_t layer, uint16_t pline, uint16_t vertex) const;
  void SetPLineSegInView(uint16_t layer, uint16_t pline, uint16_t vertex, int on);
  int PLineSegInView(uint16_t layer, uint16_t pline, uint16_t vertex) const;
  void SetPLineZ(uint16_t layer, uint16_t pline, uint16_t vertex, double z);
  // Polylines of the layer that carry the selected mark.
  uint16_t NumberOfSelectedPLines(uint16_t layer) const;
  // Polylines of the layer (of all layers for 0xFFFE); without includeDeleted the deleted ones
  // are not counted; 0 for a layer out of range.
  uint16_t NumberOfPLines(uint16_t layer, int includeDeleted) const;
  // Copies the vertex; 0 when it does not exist, else 1.
  int GetPLineVertex(uint16_t layer, uint16_t pline, uint16_t vertex, pjxfile_PLVertex &out) override;

  // The arc of the segment from vertex v (to v + 1, or to 0 after the last vertex).
  double PLineBulgeAngle(uint16_t layer, uint16_t pline, uint16_t v) const;
  // 2e100 for a straight segment.
  double PLineBulgeRadius(uint16_t layer, uint16_t pline, uint16_t v) const;
  geodef_Direction PLineBulgeDirection(uint16_t layer, uint16_t pline, uint16_t v) const;
  // False for a straight segment or a radius below 1 mm.
  bool GetPLineBulgeArc(uint16_t layer, uint16_t pline, uint16_t v, CGeoArc &arc) const;
  // The arc from a to b for the bulge; false for no bulge or a radius below 1 mm.
  static bool BulgeArc(const geo_nee &a, const geo_nee &b, double bulge, CGeoArc &arc);

  // Creating and editing; nothing changes when the layer, polyline or vertex does not exist.
  // Times are milliseconds since 1970 (0: now).
  uint16_t CreateNewPLine(uint16_t layer, uint64_t time, uint16_t flags, uint8_t colorIdx);
  int AddPLineVertex(uint16_t layer, uint16_t pline, const geo_nee &position, double bulge);
  void ClosePLine(uint16_t layer, uint16_t pline);
  void UnclosePLine(uint16_t layer, uint16_t pline);
  // The vertices in reverse order, each arc keeping its geometry (the closing arc of a closed
  // polyline included).
  void ReversePLine(uint16_t layer, uint16_t pline);
  // A bulge of geo_null keeps the vertex's bulge.
  void SetPLineVertex(uint16_t layer, uint16_t pline, uint16_t vertex, const geo_nee &position, double bulge);
  // Replaces the vertices (at least 2); closed when the first and last agree within 0.5 mm.
  void SetPLine(uint16_t layer, uint16_t pline, const std::vector<pjxfile_PLVertex> &vertices);
  void DeletePLineVertex(uint16_t layer, uint16_t pline, uint16_t vertex);
  void DeletePLine(uint16_t layer, uint16_t pline);
  // Marks every polyline of the layer (of all layers for 0xFFFE) deleted, or with purge
  // erases them.
  void DeletePLines(uint16_t layer, bool purge);
  // Erases every polyline marked deleted (later ones move down) and rebuilds the edge index.
  void PurgeDeletedPLines();
  int MovePolyline(uint16_t layer, uint16_t pline, double dN, double dE, double dZ);
  // The copy's index in the target layer; 0xFFFF when the source or the target does not exist.
  uint16_t CopyPLine(uint16_t layer, uint16_t pline, uint16_t targetLayer);
  // One two-vertex polyline a segment.
  void ExplodePLine(uint16_t layer, uint16_t pline);
  void ChangeLayerSelectedPLines(uint16_t layer, CProgressCtrl *progress);

  // Plan length (slope length with `slope`), arcs along the arc; 0 when the polyline does not
  // exist.
  double PLineLength(uint16_t layer, uint16_t pline, bool slope) const;
  // The segment from vertex v; 0 when there is none (the last vertex of an open polyline).
  double PLineVLength(uint16_t layer, uint16_t pline, uint16_t v, bool slope) const;
  double PLineVAzimuth(uint16_t layer, uint16_t pline, uint16_t v) const;
  double PLineVGrade(uint16_t layer, uint16_t pline, uint16_t v) const;
  // The first polyline of the layer with a segment within the tolerance of the position;
  // 0xFFFF when none.
  uint16_t FindPLine(uint16_t layer, const geo_nee &position, double tolerance) const;
  // The arc from vertex v densified: its start, points every step angle (the arc whose
  // sagitta is the tolerance, at least 1 mm), its end. Empty when there is no arc.
  void ExplodePLineBulge(uint16_t layer, uint16_t pline, uint16_t v, double tolerance,
                         std::vector<geo_nee> &points) const;
  // The edges in the window (resolution: the level of detail, 0 for every edge).
  void QueryPolylinesUpdate(const yaqt::CRect &rect, double resolution, yaqt::CSelection<CEdge, 256> *selection);
  // The vertices as a polyline of chords; false for fewer than 2 vertices.
  static bool PLineToGeoPolyline(const std::vector<pjxfile_PLVertex> &vertices, bool closed, CGeoPolyLine &out);
  bool PLineToGeoPolyline(uint16_t layer, uint32_t pline, CGeoPolyLine &out) const;
  // The layer's polyline extents.
  double PLineMinEasting(uint16_t layer) const { return LayerExists(layer) ? LayerAt(layer).minE : 1e308; }
  double PLineMinNorthing(uint16_t layer) const { return LayerExists(layer) ? LayerAt(layer).minN : 1e308; }
  double PLineMaxEasting(uint16_t layer) const { return LayerExists(layer) ? LayerAt(layer).maxE : -1e308; }
  double PLineMaxNorthing(uint16_t layer) const { return LayerExists(layer) ? LayerAt(layer).maxN : -1e308; }
  // Fills the edge index from every polyline not deleted (it is not emptied first).
  void BuildPolyLineQuadTree();
  CPolyLineQTree &PolyLineIndex() { return *m_edgeIndex; }

  // ---------------------------------------------------------------------------------------
  // Labels. A layer holds at most 65535 labels.

  // Accessors; the layer and label must exist.
  double LabelHeight(uint16_t layer, uint16_t label) const;
  double LabelRotation(uint16_t layer, uint16_t label) const;
  const WCHAR *LabelText(uint16_t layer, uint16_t label) const;
  const geo_nee &LabelNEZ(uint16_t layer, uint16_t label) const;
  uint16_t LabelFlags(uint16_t layer, uint16_t label) const;
  geo_clip *LabelClip(uint16_t layer, uint16_t label);
  void SetLabelInView(uint16_t layer, uint16_t label, int on);
  // 1 when the in-view byte is 1 (a new label's 255 is not in view).
  int LabelInView(uint16_t layer, uint16_t label) const;
  void LabelSetColorIdx(uint16_t layer, uint16_t label, uint8_t colorIdx);
  uint8_t LabelColorIdx(uint16_t layer, uint16_t label) const;
  bool LabelIsColorSet(uint16_t layer, uint16_t label) const;
  void LabelClearColor(uint16_t layer, uint16_t label);
  COLORREF LabelColor(uint16_t layer, uint16_t label) const;
  uint16_t LabelSegmentCount(uint16_t layer, uint16_t label) const;
  // The strokes; null when there are none.
  const textlabel_Segment *LabelSegments(uint16_t layer, uint16_t label) const;
  double LabelSegmentX(uint16_t layer, uint16_t label, uint16_t i) const;
  double LabelSegmentY(uint16_t layer, uint16_t label, uint16_t i) const;
  short LabelSegmentType(uint16_t layer, uint16_t label, uint16_t i) const;

  // Labels of the layer (of all layers for 0xFFFE), deleted ones included.
  uint16_t NumberOfLabels(uint16_t layer) const;
  // Adds the text (cut to 64 units) with its strokes; the new label's index, 0xFFFF when the
  // layer does not exist or is full.
  uint16_t AddLabel(const WCHAR *text, uint16_t layer, const geo_nee &position, double height, double rotation,
                    uint16_t flags, uint8_t colorIdx);
  void DeleteLabel(uint16_t layer, uint16_t label);
  void DeleteLabels(uint16_t layer, bool purge);
  void DeleteSelectedLabels();
  void PurgeDeletedLabels();
  void SelectLabel(uint16_t layer, uint16_t label);
  // Copy the labels not deleted (of the other document's selection) onto the layers of the
  // same name, created when missing; 1.
  int CopyLIXLabels(CPJXLineworkSource &file, CProgressCtrl *progress);
  int CopyLabels(CPJXFile &other, CProgressCtrl *progress);
  int CopySelectedLabels(CPJXFile &other, CProgressCtrl *progress);
  void ChangeLayerSelectedLabels(uint16_t layer, CProgressCtrl *progress);
  // Fills the selection with the labels of every layer inside the rectangle, refreshing only
  // the layers whose quadtree changed since the last query with it (all with force).
  void QueryLabelsUpdate(const yaqt::CRect &rect, CPJXLabelSelection *selection, bool force);

  // ---------------------------------------------------------------------------------------
  // Regions, profiles, comment, site-service connections.

  uint16_t NumberOfRegions() const { return static_cast<uint16_t>(m_regions.size()); }
  CPJXRegion *Region(uint16_t index) { return index < m_regions.size() ? &m_regions[index] : nullptr; }
  const std::vector<CPJXRegion> &GetRegions() const { return m_regions; }
  void SetRegions(const std::vector<CPJXRegion> &regions) { m_regions = regions; }
  static bool RegionToGeoPolyline(const CPJXRegion &region, CGeoPolyLine &line);
  // A region whose boundary is a copy of the closed polyline; the new number of regions, or
  // 0xFFFF when the polyline does not exist or is open. `colorIdx` is not used.
  uint16_t AddRegion(const WCHAR *name, uint16_t layer, uint32_t pline, uint8_t colorIdx, uint16_t regionLayer,
                     uint32_t flags, uint64_t time);
  // Region accessors; nothing (0) for an index past the end.
  void RegionSetColorIdx(uint16_t index, uint8_t colorIdx);
  uint8_t RegionColorIdx(uint16_t index) const;
  bool RegionIsColorSet(uint16_t index) const;
  void RegionClearColor(uint16_t index);
  // Its own colour, else white without a layer, else its layer's colour.
  COLORREF RegionColor(uint16_t index) const;
  int RegionIsVisible(uint16_t index) const;

  int NumberOfProfiles() const { return static_cast<int>(m_profiles.size()); }
  bool AddProfile(const CPJXProfile &profile);
  // False when n is not a profile's index (or the profile cannot be copied into `profile`).
  bool GetNthProfile(int n, CPJXProfile &profile) const;
  bool SetNthProfile(int n, const CPJXProfile &profile);
  // n = -1 deletes all.
  bool DeleteNthProfile(int n);
  // Moves the first profile of that name (case-sensitive) to the front.
  void SetMRUProfile(const WCHAR *name);

  const CString &GetComment() const { return m_comment; }
  void SetComment(const CString &text);
  void SetWorkNestId(const WCHAR *id);
  void SetOwnerId(const WCHAR *id);
  // Slots 0..3; false for another slot. The texts are cut to 20, 256 and 260 units.
  bool GetWorkNestConnectionParams(CString &id, CString &text1, CString &text2, CString &text3, int32_t &number1,
                                   int32_t &number2, int slot) const;
  bool SetWorkNestConnectionParams(const CString &id, const CString &text1, const CString &text2,
                                   const CString &text3, int32_t number1, int32_t number2, int slot);
  void CopyWorkNestConnectionParams(CPJXFile *other);
  const std::array<pjxdef_WorkNestConnection, 4> &WorkNestConnections() const { return m_connections; }

  // The selected triangle indices of all TINs.
  uint32_t NumberOfSelectedTriIndices() const;
  // Alignments whose surface record is visible.
  uint16_t NumberOfVisibleAlignments() const;

  // ---------------------------------------------------------------------------------------
  // Selection of polylines, vertices, labels and calibration points (points: SelectPoint).
  // Polylines, vertices and labels have one selected mark, for the current selection.

  void SelectPLine(uint16_t layer, uint16_t pline);
  // Also clears the vertices' marks (0x1, 0x20) but not of the last vertex.
  void DeselectPLine(uint16_t layer, uint16_t pline);
  // A vertex stands for the segment that starts at it (`segment`: selected as a segment);
  // selecting every vertex but the last selects the polyline.
  void SelectPLineVertex(uint16_t layer, uint16_t pline, uint16_t vertex, bool segment);
  void DeselectPLineVertex(uint16_t layer, uint16_t pline, uint16_t vertex);
  // With 0x1, selects the vertex; otherwise sets the bits, 0x2, 0x4 and 0x8 excluding one
  // another.
  void SetPLineVertexFlag(uint16_t layer, uint16_t pline, uint16_t vertex, uint16_t flags);
  void SelectControlPoint(int index);
  void DeselectControlPoint(int index);
  void ClearPointSelection(uint16_t layer, pjxfile_eSelectionSet set);
  void ClearPolylineSelection(uint16_t layer, pjxfile_eSelectionSet set);
  void ClearVertexSelection(uint16_t layer, pjxfile_eSelectionSet set);
  void ClearControlPointSelection();
  // Marks the set's points deleted (taking them out of the current selection too).
  void DeleteSelectedPoints(pjxfile_eSelectionSet set);
  void DeleteSelectedPLines();
  void HideSelectedLayers();
  void HideDeselectedLayers();
  // Deletes the selected calibration points, highest index first.
  void DeleteSelectedControlPoints();
  // Appends copies of the source's selected calibration points; 1.
  int CopySelectedControlPoints(CPJXFile &source, CProgressCtrl *progress);
  // The current selection becomes everything visible (points, polylines and labels of the
  // visible layers, calibration points with a local position), or the points or polylines.
  void SelectAllVisible(CProgressCtrl *progress);
  void SelectAllVisiblePoints(CProgressCtrl *progress);
  void SelectAllVisiblePLines(CProgressCtrl *progress);

  // ---------------------------------------------------------------------------------------
  // Selection by area and by pick. A polygon is closed implicitly; elevations are not used.
  // Only visible layers take part, and only `layer` unless it is 0xFFFE. `stop` ends the
  // operation after the first item taken. An item sharing a bit with `excluded` is skipped;
  // a non-zero `required` lets only items through that share a bit with it.

  // Into the current selection (marks set), or only into `set` when one is given.
  void SelectPointsWithinPoly(CGeoPolyLine &poly, int stop, uint16_t layer, uint32_t required, uint32_t excluded,
                              CPJXSelectionSet *set);
  void SelectPLinesWithinPoly(CGeoPolyLine &poly, int stop, uint16_t layer, uint16_t required, uint16_t excluded,
                              CPJXSelectionSet *set);
  void SelectVisiblePointsWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer);
  void SelectVisiblePointsWithinPoly(CGeoPolyLine &poly, int stop, uint16_t layer);
  // A polyline is taken when a vertex lies inside or a segment crosses the polygon; with
  // toggle a selected one is deselected.
  void SelectVisiblePLinesWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer, int toggle);
  void SelectVisiblePLinesWithinPoly(CGeoPolyLine &poly, int stop, uint16_t layer, int toggle);
  void SelectVisibleVerticesWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer);
  // Segments that cross the polygon (not those wholly inside).
  void SelectVisibleSegmentsWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer);
  void SelectVisibleLabelsWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer);
  void SelectVisibleLabelsWithinPoly(CGeoPolyLine &poly, int stop, uint16_t layer);
  void SelectVisibleControlWithinPoly(const geo_nee *poly, int n, int stop);
  void SelectVisibleControlWithinPoly(CGeoPolyLine &poly, int stop);
  // Closed polylines in view around a vertex of `poly`.
  void SelectVisiblePGonsWithinPoly(CGeoPolyLine &poly, int stop, uint16_t layer);
  bool PGonWithinPoly(CGeoPolyLine &poly, uint16_t layer);
  // The first item found in the square of half side `tolerance` around the position.
  void SelectVisiblePoint(const geo_nee &position, double tolerance);
  void SelectVisiblePLine(const geo_nee &position, double tolerance, int toggle);
  void SelectVisibleVertex(const geo_nee &position, double tolerance);
  void SelectVisibleSegment(const geo_nee &position, double tolerance);
  void SelectVisibleLabel(const geo_nee &position, double tolerance);
  void SelectVisibleControl(const geo_nee &position, double tolerance);

  // ---------------------------------------------------------------------------------------
  // Extents and transformation.

  // Extreme coordinates of the layer's points, polylines and surfaces (of the whole project
  // for 0xFFFE); +1e308 (minima) or -1e308 (maxima) when there is nothing.
  double MinEasting(uint16_t layer);
  double MaxEasting(uint16_t layer);
  double MinNorthing(uint16_t layer);
  double MaxNorthing(uint16_t layer);
  // Over the layers; all four unset when the project has no layer.
  void MinMaxNE(double &minNorthing, double &maxNorthing, double &minEasting, double &maxEasting);
  // Widens the caller's extents by the visible content of the kinds in the mask (0x01
  // calibration points, 0x02 planes, 0x04 TINs, 0x08 alignments, 0x10 the current grid, 0x20
  // points, 0x40 polylines, 0x80 regions).
  void GetVisibleExtents(SPlaneExtents &extents, uint32_t kinds);
  // Transforms everything the project holds in grid coordinates (points, polylines, labels,
  // calibration points, surfaces) and rebuilds the indexes.
  void Transform(CGeo7PTrans &transformation, CProgressCtrl *progress);
  // Transforms the members of the current selection.
  void TransformSelected(CGeo7PTrans &transformation, CProgressCtrl *progress);

  // ---------------------------------------------------------------------------------------
  // Merging, joining, offsetting, alignments from line-work.

  // Chains the polylines end to end (within the tolerance) into one new polyline of the layer
  // and purges the originals; its index, or 0xFFFF (nothing changed) when the layer or a
  // polyline does not exist, a polyline is listed twice or deleted, or they do not chain.
  uint16_t MergePLines(uint16_t layer, const std::vector<uint16_t> &plines, double tolerance);
  // Appends the other selected polylines to the first one; its index.
  uint16_t JoinSelectedPLines();
  // Moves the polyline sideways (positive to the right of its direction) and up by dZ.
  void OffsetPLine(uint16_t layer, uint16_t pline, double offset, double dZ);
  // Fills the caller's road with the polyline as an alignment: its point of beginning at the
  // first vertex (station 0; interval 3.048 when `interval` is geo_null), a line or arc per
  // segment, and a vertical point at every vertex. Nothing for a null road or a missing or
  // empty polyline; std::bad_alloc where memory runs out (the road then holds part of it).
  void ConvertPolylineToRoad(uint16_t layer, uint16_t pline, CGeoRoad *road, double interval);
  // A new road (the caller deletes it; it is not added to the project) of lines through the
  // selected points in the order of selection, with a vertical point at each; empty when
  // nothing is selected, null only when memory is exhausted.
  CGeoRoad *CreateAlignmentFromSelectedPoints();

  // ---------------------------------------------------------------------------------------
  // Copying and importing from other documents. Layers are matched by name (created when
  // missing); texts enter this project's string tables; deleted items are not copied.

  int CopySelectedPoints(CPJXFile &source, CProgressCtrl *progress);
  int CopySelectedPoints(CPJXPointFileSource &source, CProgressCtrl *progress);
  int CopyPNXPoints(CPJXPointFileSource &source, CProgressCtrl *progress);
  // The points of one source layer (all for 0xFFFE) into one layer or the same-named ones
  // (0xFFFE); with renumber the copies take the layer's next names and the time now. 0 when
  // destLayer is neither 0xFFFE nor a layer.
  int CopyPoints(CPJXFile &source, CProgressCtrl *progress, uint16_t destLayer, int renumber, uint16_t sourceLayer);
  int CopyLIXLinework(CPJXLineworkSource &source, CProgressCtrl *progress);
  // 0 when destLayer is neither 0xFFFE nor a layer.
  int CopyPolylines(CPJXFile &source, CProgressCtrl *progress, uint16_t destLayer, uint16_t sourceLayer);
  // Into the same-named layer for destLayer 0xFFFF; 0 when the source layer has no polyline
  // left or destLayer is no layer.
  int CopyPolylinesByLayer(CPJXFile &source, uint16_t sourceLayer, CProgressCtrl *progress, uint16_t destLayer);
  int CopySelectedPLines(CPJXFile &source, CProgressCtrl *progress);
  int CopySelectedPLines(CPJXLineworkSource &source, CProgressCtrl *progress);
  // Merges a document or a surface under the flag bits (pjxfile_Import*). Importing a
  // project into itself does nothing.
  void ImportData(CPJXFile *source, uint32_t flags);
  void ImportData(CPJXPointFileSource *source, uint32_t flags);
  void ImportData(CPJXLineworkSource *source, uint32_t flags);
  void ImportData(CGeoSurface *surface, uint32_t flags);
  void ImportData(CGeoTIN *tin, uint32_t flags);
  void ImportData(CGeoRoad *road, uint32_t flags);
  void ImportData(CGeoPlane *plane, uint32_t flags);
  void ImportData(CGeoZGrid *grid, uint32_t flags);

  // ---------------------------------------------------------------------------------------
  // Surfaces: TINs (type 0), planes (1), alignments (roads, 2) and grids (4), each owned by
  // the project from a successful Add on, with a registry record each; and hole patterns.
  // Indices of a kind ("kind index") count that kind's surfaces; registry indices count the
  // records. Current surfaces are remembered by id.

  int AddTin(CGeoTIN *tin, uint16_t layer, uint16_t state, uint64_t time, uint16_t id, const WCHAR *name);
  int AddPlane(CGeoPlane *plane, uint16_t layer, uint16_t state, uint64_t time, uint16_t id, const WCHAR *name);
  int AddAlignment(CGeoRoad *road, uint16_t layer, uint16_t state, uint64_t time, uint16_t id, const WCHAR *name);
  int AddGrid(CGeoZGrid *grid, uint16_t layer, uint16_t state, uint64_t time, uint16_t id, const WCHAR *name);
  // The kind index of the first surface of the kind whose name equals the text ignoring
  // case; 0xFFFF when none.
  uint16_t FindTin(const WCHAR *name) const { return FindKind(geosurf_TIN, name); }
  uint16_t FindPlane(const WCHAR *name) const { return FindKind(geosurf_Plane, name); }
  uint16_t FindAlignment(const WCHAR *name) const { return FindKind(geosurf_Road, name); }
  uint16_t FindGrid(const WCHAR *name) const { return FindKind(geosurf_ZGrid, name); }
  // Replaces the surface at the kind index (deleting the old one); 0 past the end.
  int SetTin(uint16_t index, CGeoTIN *tin, uint16_t layer, uint16_t state, uint64_t time, uint16_t id,
             const WCHAR *name);
  int SetPlane(uint16_t index, CGeoPlane *plane, uint16_t layer, uint16_t state, uint64_t time, uint16_t id,
               const WCHAR *name);
  int SetAlignment(uint16_t index, CGeoRoad *road, uint16_t layer, uint16_t state, uint64_t time, uint16_t id,
                   const WCHAR *name);
  int SetGrid(uint16_t index, CGeoZGrid *grid, uint16_t layer, uint16_t state, uint64_t time, uint16_t id,
              const WCHAR *name);
  // Deletes the surface at the kind index and its record; 0 past the end.
  int RemoveTin(uint16_t index) { return RemoveKind(geosurf_TIN, index); }
  int RemovePlane(uint16_t index) { return RemoveKind(geosurf_Plane, index); }
  int RemoveAlignment(uint16_t index) { return RemoveKind(geosurf_Road, index); }
  int RemoveGrid(uint16_t index) { return RemoveKind(geosurf_ZGrid, index); }
  void SetCurrentTinIndex(uint16_t index) { SetCurrentSurfaceIndex(index, geosurf_TIN); }
  void SetCurrentPlaneIndex(uint16_t index) { SetCurrentSurfaceIndex(index, geosurf_Plane); }
  void SetCurrentAlignmentIndex(uint16_t index) { SetCurrentSurfaceIndex(index, geosurf_Road); }
  void SetCurrentGridIndex(uint16_t index) { SetCurrentSurfaceIndex(index, geosurf_ZGrid); }
  // The kind index of the current surface of the kind; 0xFFFF when none (also when its id
  // names a surface of another kind).
  uint16_t CurrentTinIndex() const { return CurrentSurfaceIndex(geosurf_TIN); }
  uint16_t CurrentPlaneIndex() const { return CurrentSurfaceIndex(geosurf_Plane); }
  uint16_t CurrentAlignmentIndex() const { return CurrentSurfaceIndex(geosurf_Road); }
  uint16_t CurrentGridIndex() const { return CurrentSurfaceIndex(geosurf_ZGrid); }
  CGeoTIN *CurrentTin() const { return Tin(CurrentTinIndex()); }
  CGeoPlane *CurrentPlane() const { return Plane(CurrentPlaneIndex()); }
  CGeoRoad *CurrentAlignment() const { return Alignment(CurrentAlignmentIndex()); }
  CGeoZGrid *CurrentGrid() const { return Grid(CurrentGridIndex()); }
  uint16_t CurrentAlignmentId() const { return m_currentIds[kCurrentAlignment]; }
  uint16_t NumberOfTins() const { return NumberOfSurfaces(geosurf_TIN); }
  uint16_t NumberOfPlanes() const { return NumberOfSurfaces(geosurf_Plane); }
  uint16_t NumberOfAlignments() const { return NumberOfSurfaces(geosurf_Road); }
  uint16_t NumberOfGrids() const { return NumberOfSurfaces(geosurf_ZGrid); }
  // The surface at the kind index; null past the end.
  CGeoTIN *Tin(uint16_t index) const;
  CGeoPlane *Plane(uint16_t index) const;
  CGeoRoad *Alignment(uint16_t index) const;
  CGeoZGrid *Grid(uint16_t index) const;

  // Registers a surface of type 0, 1, 2 or 4 of that type's class (the project owns it from
  // then on); 0 (and the caller keeps it) for any other type or class. A given id that a
  // record already carries, and an id of 0, are replaced by a new id not in use; a time of 0
  // becomes now. `name` is not used (a surface names itself).
  int AddSurface(geosurf_SurfaceType type, CGeoSurfaceImpl *surface, uint16_t layer, uint16_t state, uint64_t time,
                 uint16_t id, const WCHAR *name);
  // The Set of the type's kind.
  int SetSurface(uint16_t index, geosurf_SurfaceType type, CGeoSurfaceImpl *surface, uint16_t layer, uint16_t state,
                 uint64_t time, uint16_t id, const WCHAR *name);
  // Deletes the record at the registry index and its surface; 0 past the end or for a
  // record of another kind.
  int RemoveSurface(uint16_t registryIndex);
  // The size of the kind's list for 0, 1, 2 and 4; the number of records otherwise.
  uint16_t NumberOfSurfaces(geosurf_SurfaceType type) const;
  CPJXSurface *Surface(uint16_t registryIndex) const;
  const std::vector<CPJXSurface *> &Surfaces() const { return m_surfaces; }
  // The registry index of the first record of the type whose name equals the text ignoring
  // case; 0xFFFF when none.
  uint16_t FindSurface(const WCHAR *name, geosurf_SurfaceType type) const;
  // The registry index of the record that holds the kind's surface at the kind index; 0xFFFF
  // when none.
  uint16_t ChildSurfaceIndex(geosurf_SurfaceType type, uint16_t kindIndex) const;
  // The index of the last record with the id: a kind index for types 0, 1, 2 and 4 when the
  // record holds a surface of that kind, else the registry index; 0xFFFF when no record has it.
  uint16_t GetSurfaceIndex(geosurf_SurfaceType type, uint16_t id) const { return MapSurfaceIdToIndex(type, id); }
  uint16_t CurrentSurfaceId() const { return m_currentIds[kCurrentSurface]; }
  // The current surface of the kind (types 0, 1, 2, 4) as a kind index, or of any kind as a
  // registry index.
  uint16_t CurrentSurfaceIndex(geosurf_SurfaceType type) const;
  CPJXSurface *CurrentSurface() const;
  // For types 0, 1, 2 and 4 `index` is a kind index, otherwise a registry index; 0xFFFF
  // makes none current, another index past the end changes nothing.
  void SetCurrentSurfaceIndex(uint16_t index, geosurf_SurfaceType type);
  // The current ground: a TIN.
  uint16_t CurrentGroundId() const { return m_currentIds[kCurrentGround]; }
  void SetCurrentGroundIndex(uint16_t tinIndex);
  uint16_t CurrentGroundIndex() const;
  CPJXSurface *CurrentGround() const;
  // 1 when the record's state has 0x100, or 0x400 with a layer that is visible; else 0.
  int SurfaceIsVisible(uint16_t registryIndex) const;
  // Empties `out`, then appends every record that passes the filters, in registry order.
  void GetSurfaces(std::vector<CGeoSurface *> &out, bool visibleOnly, bool usefulOnly) const;
  // A list of types kept for the host; nothing in the library consults it.
  void RestrictSurface(geosurf_SurfaceType type);
  bool IsSurfaceRestricted(geosurf_SurfaceType type) const;

  // Hole patterns, held as copies.
  int AddPattern(CDrillPattern *pattern, uint16_t layer, uint16_t state, uint64_t time, uint16_t id);
  uint16_t FindPattern(const WCHAR *name) const;
  int SetPattern(uint16_t index, CDrillPattern *pattern, uint16_t layer, uint16_t state, uint64_t time, uint16_t id);
  int RemovePattern(uint16_t index);
  void SetCurrentPatternIndex(uint16_t index);
  // The last pattern with the current pattern id; 0xFFFF (null) when none.
  uint16_t CurrentPatternIndex() const;
  CDrillPattern *CurrentPattern();
  uint16_t NumberOfPatterns() const { return static_cast<uint16_t>(m_patterns.size()); }
  CPJXHolePattern *Pattern(uint16_t index);
  const std::vector<CPJXHolePattern> &Patterns() const { return m_patterns; }

  // ---------------------------------------------------------------------------------------
  // String tables: table 0 point descriptions, table 1 extended-code formats, table 2 + k the
  // values of extended code k. A text's index never changes while the project lives.

  // The text's index in the table (tables are created up to it); 0xFFFF for a null or empty
  // text, which also empties the table's last value. A known text keeps the later of its
  // stored time and the given one (0: now).
  uint16_t AddPointExtendedCode(uint16_t table, const WCHAR *text, uint64_t time);
  uint16_t AddPointDescription(const WCHAR *text, uint64_t time) { return AddPointExtendedCode(0, text, time); }
  uint16_t AddPointExtendedCodeFormat(const WCHAR *text, uint64_t time) { return AddPointExtendedCode(1, text, time); }
  // The texts of table 0 (of table field + 2) in ascending order of their UTF-16 units.
  vrx_lib::vlVector<CString> GetPointDescriptions() const;
  vrx_lib::vlVector<CString> GetExtendedPointCodes(uint16_t field) const;
  // The last value of table field + 2; the empty text when there is none.
  const WCHAR *LastPtExtendedCode(uint16_t field) const;
  uint16_t NumberOfStringTables() const { return static_cast<uint16_t>(m_stringTables.size()); }
  // The text at the index of a table; the empty text when the table or index does not exist.
  const WCHAR *StringTableText(uint16_t table, uint16_t index) const;
  // The time stored with the text; 0 when the table does not hold it.
  uint64_t StringTableTime(uint16_t table, const WCHAR *text) const;
  // Code `field` as export text: as stored, or, when the format's field token is "%06", the
  // number at its start as a vertical distance, or for "%07" and "%08" as an angle, in the
  // process-wide units settings (CQuantityUnits). Sets `out` and returns its text.
  static const WCHAR *FormatExtendedCodeForExport(const WCHAR *format, const std::vector<CString> &codes, int field,
                                                  CString &out);
  // The descriptions of the calibration points that have one, sorted, each once.
  vrx_lib::vlVector<CString> GetControlPointDescriptions() const;

  // Name checks, ignoring case.
  bool IsControlPointNameUnique(CString name) const;
  // The registry index of the first surface of the type with the name; 0xFFFF: unique.
  uint16_t IsSurfaceNameUnique(CString name, geosurf_SurfaceType type) const { return FindSurface(name, type); }
  // The kind index of the first alignment with the name; 0xFFFF: unique.
  uint16_t IsAlignmentNameUnique(CString name) const { return FindKind(geosurf_Road, name); }

  // Quick codes.
  uint16_t NumberOfQuickCodes() const { return static_cast<uint16_t>(m_quickCodes.size()); }
  CPJXQuickCode *QuickCode(uint16_t index);
  const std::vector<CPJXQuickCode> &GetQuickCodes() const { return m_quickCodes; }
  void SetQuickCodes(const std::vector<CPJXQuickCode> &codes) { m_quickCodes = codes; }

  // ---------------------------------------------------------------------------------------
  // Laser transmitter stations.

  std::vector<COvaroTransmitterParams> &OvaroStationData() { return m_stations; }
  void SetOvaroStationData(const std::vector<COvaroTransmitterParams> &stations);
  int TransmitterOnChannel(unsigned int channel) const;

protected:
  // Appends a ready record to the layer (room grows by a factor) and returns its
  // index; used by the point operations and the reader.
  int AddPoint(int layer, pjxfile_Point point);
  // Gives the point the layer's next point name and moves that on; false for a layer out of
  // range.
  bool AssignNextPtName(uint16_t layer, pjxfile_Point &point);
  // The point's name becomes the text (none for a null or empty text).
  static void SetPtName(const WCHAR *name, pjxfile_Point &point);
  // The drilled depth in the codes: the number in the code at the field of the format's
  // "%06" token; 0 when there is none.
  double ExtractDrilledDepthData(const WCHAR *format, const std::vector<CString> *values, uint16_t layer);
  // The index for an id (see GetSurfaceIndex).
  uint16_t MapSurfaceIdToIndex(geosurf_SurfaceType type, uint16_t id) const;
  // The layer's polyline extents anew from its polylines that are not deleted.
  void RecomputePLineExtents(uint16_t layer);

  // Layer access for the project's own operations (the layer must exist).
  pjxfile_Layer &LayerAt(uint16_t layer) { return *m_layers.at(layer); }
  const pjxfile_Layer &LayerAt(uint16_t layer) const { return *m_layers.at(layer); }
  bool LayerExists(uint16_t layer) const { return layer < m_layers.size(); }

private:
  friend class CPJXLabelSelection;
  // The project file reader (CPJXFileReader.h).
  class FileReader;
  // Writes the project file (CPJXFileWrite.cpp).
  class FileWriter;

  // The slots of the current ids.
  enum CurrentId { kCurrentTin, kCurrentAlignment, kCurrentPlane, kCurrentSurface, kCurrentGrid, kCurrentGround,
                   kCurrentPattern, kCurrentIdCount };
  struct StringEntry {
    uint16_t index;
    uint64_t time;
  };
  struct StringTable {
    std::vector<CString> texts;
    std::map<CString, StringEntry> lookup; // ordered by UTF-16 units
    CString lastValue;
  };
  using Guard = vrx_util::AutoCriticalSection;

  void Construct();
  void ResetLocked();
  // The first half of ResetLocked: lets go of everything and makes nothing (the destructor's
  // work, which must not need memory).
  void ReleaseLocked();
  void CopyFrom(CPJXFile &source);
  void CopyLayer(const pjxfile_Layer &from, pjxfile_Layer &to);

  // Point helpers.
  pjxfile_Point &PointAt(uint16_t layer, uint32_t point) { return LayerAt(layer).points.at(point); }
  const pjxfile_Point &PointAt(uint16_t layer, uint32_t point) const { return LayerAt(layer).points.at(point); }
  void EnsurePointIndex(pjxfile_Layer &layer);
  void RebuildPointIndex(pjxfile_Layer &layer);
  // Stores the record in the layer, indexes it and returns its index.
  uint32_t StorePoint(uint16_t layer, pjxfile_Point point);
  // The layer takes the name as its last point name and moves its next point name on.
  static void TakeName(pjxfile_Layer &layer, const CString &name);
  std::vector<CString> CodeTexts(const pjxfile_Point &point) const;
  void PurgePoints(uint16_t layer, bool deletedOnly);
  void SortedListRemove(pjxfile_Point &point, uint16_t layer);
  CPJXSelectionSet *SelectionSet(pjxfile_eSelectionSet which);
  static uint32_t PointMark(pjxfile_eSelectionSet which);
  // Every set follows a renumbering.
  template <class Fn>
  void ForEachSelectionSet(Fn fn) {
    fn(m_selection);
    for (CPJXSelectionSet &s : m_storedSets) fn(s);
  }

  // Polyline and label helpers.
  pjxfile_PLine &PLineAt(uint16_t layer, uint16_t pline) { return LayerAt(layer).plines.at(pline); }
  const pjxfile_PLine &PLineAt(uint16_t layer, uint16_t pline) const { return LayerAt(layer).plines.at(pline); }
  bool PLineExists(uint16_t layer, uint16_t pline) const {
    return LayerExists(layer) && pline < LayerAt(layer).plines.size();
  }
  pjxfile_Label &LabelAt(uint16_t layer, uint16_t label) { return LayerAt(layer).labels.at(label); }
  const pjxfile_Label &LabelAt(uint16_t layer, uint16_t label) const { return LayerAt(layer).labels.at(label); }
  static void GrowExtents(pjxfile_Layer &layer, const geo_nee &position);
  // The segment from vertex v: its end vertex; false when there is none (the last vertex of an
  // open polyline, or an index past the end).
  bool SegmentEnd(const pjxfile_PLine &pline, uint16_t v, uint16_t &end) const;
  double SegmentLength(const pjxfile_PLine &pline, uint16_t v, bool slope) const;
  // Appends the record to the layer and indexes its edges (unless deleted); its index.
  uint16_t AppendPLine(uint16_t layer, const pjxfile_PLine &pline);
  void EnsureLabelIndex(pjxfile_Layer &layer);
  // The label selection of the last query is out of date (layers were created or deleted).
  void LayersChanged();
  void ForgetLabelSelection(CPJXLabelSelection *selection);
  // The layer found by name, or created with the colour.
  uint16_t LayerByName(const WCHAR *name, uint8_t colorIdx, const WCHAR *nextPointName);

  // Selection helpers.
  void DeselectVertexMarks(pjxfile_PLine &pline);
  void TakePLine(uint16_t layer, uint16_t pline, bool mark, CPJXSelectionSet &set);
  // The protected area operations on a vertex array.
  void SelectPointsWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer, uint32_t required,
                              uint32_t excluded, CPJXSelectionSet *set);
  void SelectPLinesWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer, uint16_t required,
                              uint16_t excluded, CPJXSelectionSet *set, int toggle);
  void SelectPLineVerticesWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer, uint16_t required,
                                     uint16_t excluded);
  void SelectPLineSegmentsWithinPoly(const geo_nee *poly, int n, int stop, uint16_t layer, uint16_t required,
                                     uint16_t excluded);
  bool LayerTakesPart(uint16_t itemLayer, uint16_t layer) const;
  // Transformation helpers.
  void TransformLabel(pjxfile_Label &label, CGeo7PTrans &transformation);
  void TransformCalibrationPoint(int index, CGeo7PTrans &transformation);
  void RebuildLayerIndexes(uint16_t layer);
  // Copy helpers.
  uint32_t StoreCopiedPoint(uint16_t layer, pjxfile_Point &point, const CString &name, const WCHAR *description,
                            uint64_t descriptionTime, const WCHAR *format, const std::vector<CString> &codes);
  uint16_t CopyPolylinesOfLayer(CPJXFile &source, uint16_t sourceLayer, uint16_t destLayer, CProgressCtrl *progress,
                                uint32_t &done, uint32_t total);
  void ImportSurfaceCopy(CGeoSurfaceImpl *surface, geosurf_SurfaceType type, uint32_t flags);

  // Sets the host's progress display to the percentage done (nothing without a display or a total).
  static void ReportProgress(CProgressCtrl *progress, double done, double total);

  // Surface helpers.
  static int CurrentSlot(geosurf_SurfaceType type);
  static bool IsKind(geosurf_SurfaceType type);
  static bool HasKindClass(geosurf_SurfaceType type, CGeoSurfaceImpl *surface);
  uint16_t FindKind(geosurf_SurfaceType type, const WCHAR *name) const;
  int SetKind(geosurf_SurfaceType type, uint16_t index, CGeoSurfaceImpl *surface, uint16_t layer, uint16_t state,
              uint64_t time, uint16_t id);
  int RemoveKind(geosurf_SurfaceType type, uint16_t index);
  // A record for the surface with the values; time 0 becomes now, the visibility follows the
  // state and layer.
  std::unique_ptr<CPJXSurface> MakeRecord(geosurf_SurfaceType type, CGeoSurfaceImpl *surface, uint16_t layer,
                                          uint16_t state, uint64_t time, uint16_t id);
  bool SurfaceIdInUse(uint16_t id) const;
  bool PatternIdInUse(uint16_t id) const;
  // A new id: not 0, not 0xFFFF and not in use.
  uint16_t NewId(bool (CPJXFile::*inUse)(uint16_t) const) const;
  // The last record with the id; 0xFFFF when none.
  uint16_t LastRecordWithId(uint16_t id) const;
  // MapSurfaceIdToIndex, but none when the id names a surface of another kind.
  uint16_t CurrentKindIndex(geosurf_SurfaceType type, uint16_t id) const;
  void DeleteAllSurfaces();
  void SetCurrentId(CurrentId slot, uint16_t id);
  StringTable &Table(uint16_t table);

  // Sorted point list callbacks (user: the project).
  static const WCHAR *ListName(uint16_t layer, uint32_t point, void *user);
  static const WCHAR *ListDescription(uint16_t layer, uint32_t point, void *user);
  static const WCHAR *ListLayerName(uint16_t layer, uint32_t point, void *user);
  static uint32_t ListType(uint16_t layer, uint32_t point, void *user);
  static FILETIME ListTime(uint16_t layer, uint32_t point, void *user);
  static const geo_nee *ListPosition(uint16_t layer, uint32_t point, void *user);
  static void ListSetPosition(uint16_t layer, uint32_t point, int32_t position, void *user);
  static const WCHAR *ListExtendedCode(uint16_t layer, uint32_t point, uint16_t code, void *user);
  // Quadtree callbacks (data: the layer record): the position of a point or a label.
  static int PointPosition(uint32_t index, geo_nee &out, void *layer);
  static int LabelPosition(uint32_t index, geo_nee &out, void *layer);

  int (*m_progressCallback)(unsigned short, const WCHAR *, double, void *) = nullptr;
  void *m_progressUser = nullptr;
  std::vector<std::unique_ptr<pjxfile_Layer>> m_layers;
  ListNameIndex m_layerByName; // forgets on every rename and removal of a layer
  uint16_t m_defaultLayer = 0;
  // The surfaces of each kind by type number (slot 3, the cut/fill TIN, is never used); the
  // records own them.
  std::array<std::vector<CGeoSurfaceImpl *>, 5> m_kinds;
  std::vector<CPJXSurface *> m_surfaces; // owned
  std::vector<geosurf_SurfaceType> m_restrictedTypes;
  std::vector<CPJXHolePattern> m_patterns;
  std::vector<StringTable> m_stringTables;
  std::vector<CPJXQuickCode> m_quickCodes;
  ColorPalette m_palette;
  std::unique_ptr<CPointList> m_sortedList;
  CGeoTransformation m_transformation;
  std::vector<COvaroTransmitterParams> m_stations;
  CString m_name, m_filePath, m_regKey, m_description;
  CPJXSelectionSet m_selection;
  std::array<CPJXSelectionSet, 3> m_storedSets;
  std::array<uint16_t, kCurrentIdCount> m_currentIds;
  double m_headerDouble = 0.0;
  std::vector<CPJXRegion> m_regions;
  std::vector<std::unique_ptr<CPJXProfile>> m_profiles;
  mutable vrx_util::CriticalSectionWrapper m_lock;
  char m_magic[16] = "Varnel PJX";
  int m_modified = 0;
  std::array<pjxdef_WorkNestConnection, 4> m_connections{};
  CString m_workNestId, m_ownerId, m_comment;
  std::unique_ptr<CPolyLineQTree> m_edgeIndex;
  CPJXLabelSelection *m_lastLabelSelection = nullptr;
};
