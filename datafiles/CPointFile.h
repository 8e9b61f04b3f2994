// The point file (.pnx) in memory: up to 400 named layers, each with its points (numbers,
// descriptions, positions, flags, colours and creation times), a pool of point descriptions,
// a 16 x 16 symbol, automatic numbering state and a point quadtree; a sorted point list over the
// undeleted points of the visible layers; a selection; and the colour palette.
//
// Layers are addressed by u16 indices, points by u32 indices within their layer. The accessors
// do not check their indices (callers pass valid ones); the operations that name a check in
// their comment do.
//
// The file itself (Read, Write and the two free functions) is described in CPointFileFormat.cpp;
// copies from and to the project go through CPointFileProject.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ColorPalette.h"
#include "foundation/CriticalSectionWrapper.h"
#include "geometry/CGeoDeferredQuadTree.h"
#include "geometry/CPointList.h"
#include "geometry/CTextLabelSegments.h"
#include "geometry/GeoTypes.h"
#include "platform/CString.h"
#include "platform/Collections.h"
#include "platform/LargeBlocks.h"
#include "platform/WinTypes.h"

class CGeo7PTrans;
class CGeoPoint;
class CProgressCtrl;
class CPointFile;
class CPointFileProject;
class CPJXFile;

// Errors of Read and Write.
enum pnxfile_Error : int32_t {
  pnxfile_NoError = 0,
  pnxfile_BadFile = 1,      // missing, unreadable or malformed file
  pnxfile_CannotCreate = 2, // the file cannot be created
  pnxfile_NoMemory = 3,     // out of memory
};

inline constexpr uint16_t pnxfile_MaxLayers = 400;
inline constexpr uint16_t pnxfile_NoLayer = 0xFFFF;  // no layer; a failed index-returning operation
inline constexpr uint16_t pnxfile_AllLayers = 0xFFFE; // every layer, as a source or filter
inline constexpr int32_t pnxfile_NoNumber = 0x7FFFFFFF; // a point without number; no automatic numbering
inline constexpr int32_t pnxfile_NoDescription = 0x7FFFFFFF;
inline constexpr size_t pnxfile_NameChars = 64;        // layer names, descriptions: at most 64 units

// Layer state flags.
enum : uint16_t {
  pnxfile_LayerVisible = 0x0001,
  pnxfile_LayerAutoNumber = 0x0002,
  pnxfile_LayerProject04 = 0x0004, // taken over from the project's layer
  pnxfile_LayerProject08 = 0x0008,
  pnxfile_LayerProject10 = 0x0010,
  pnxfile_LayerSecondElevation = 0x0020, // TransformSelected also moves the second elevation
};

// Point flags. After a read the top byte also holds the colour index as the file stored it.
enum : uint32_t {
  pnxfile_PointNEZ = 0x0001,      // grid coordinates
  pnxfile_PointHVD = 0x0002,      // observation form
  pnxfile_PointWGS = 0x0004,      // geographic form
  pnxfile_PointAttribute = 0x0008, // has a number or a description
  pnxfile_PointFromProject = 0x0010,
  pnxfile_PointDeleted = 0x0020,  // kept until purged
  pnxfile_PointSelected = 0x0040,
  pnxfile_PointColorSet = 0x0100, // has its own colour
};

struct pnxfile_Point {
  int32_t number = pnxfile_NoNumber;
  int32_t descriptionIndex = pnxfile_NoDescription; // into the layer's description pool
  geo_nee position{geo_null, geo_null, geo_null};
  geo_clip clip{{0, 0, 0, 0, 0, 0, 0, 0}, 255};
  uint32_t flags = 0;
  FILETIME creationTime{0, 0};
  int32_t listPosition = ptlist_NoPosition; // position in the sorted point list
  double secondElevation = geo_null;
  uint8_t colorIndex = 0; // meaningful with pnxfile_PointColorSet
};

struct pnxfile_Layer {
  pnxfile_Layer() = default;
  pnxfile_Layer(pnxfile_Layer &&) noexcept = default;
  pnxfile_Layer &operator=(pnxfile_Layer &&) noexcept = default;

  std::u16string name; // at most 64 units
  int32_t nextPtNumber = pnxfile_NoNumber;
  int32_t lastPtNumber = pnxfile_NoNumber;
  std::u16string lastPtDescriptor; // at most 64 units
  uint8_t colorIndex = 0;
  uint16_t state = 0;
  uint16_t symbol[16] = {};
  CGeoDeferredQuadTree quadTree; // over the points; none before the first point
  CPointFile *owner = nullptr;
  double originE = 0; // the reference point the file stores coordinates against
  double originN = 0;
  platform::LargeVector<pnxfile_Point> points; // grown by a factor
  platform::LargeVector<std::u16string> descriptions; // the pool: grows one entry at a time, never compacted

  uint32_t Count() const { return static_cast<uint32_t>(points.size()); }
};

// The selection: entry i of both lists names one selected point, in the order of selection.
struct pnxfile_Selection {
  CWordArray layers;
  CDWordArray points;
};

// One layer as the file lists it (pnxfile_GetLayerData).
struct pnxfile_LayerData {
  WCHAR name[65];
  COLORREF color;
  uint16_t flags;
};

class CPointFile {
public:
  // An empty file with the default palette.
  CPointFile();
  // As the empty file; with a non-empty key, reads the file named by the key's "Last used"
  // value (a failed read leaves the object empty).
  explicit CPointFile(const CString &key);
  // Stores the path as "Last used" under the key (when there is one), then frees everything.
  virtual ~CPointFile();
  CPointFile(const CPointFile &) = delete;
  // The deep copy of another file (layers, points, pools, quadtrees, selection); the modified
  // flag stays as it was.
  void operator=(CPointFile &other);

  // Frees every layer's points, pool and quadtree; no layers, default layer 0, empty selection
  // and sorted list, not modified. Name, path and key stay.
  void Reset();

  // ---- file (CPointFileFormat.cpp)
  // 1 on success; 0 with *error set (pnxfile_BadFile, a position out of range included;
  // pnxfile_NoMemory); the object is then empty.
  int Read(const WCHAR *path, pnxfile_Error *error);
  // Writes version 1.07. 1 on success (the path becomes the written one, the modified flag is
  // cleared); 0 with *error = pnxfile_CannotCreate when the file cannot be created or written
  // (a full disk) or a point's position is not finite or lies beyond geo_max_coordinate,
  // pnxfile_NoMemory when memory runs out. The target is replaced only by a complete file.
  int Write(const WCHAR *path, pnxfile_Error *error);

  // ---- names and bookkeeping
  const CString &Name() const { return m_name; }
  const CString &FilePath() const { return m_path; }
  void SetName(const CString &name) { m_name = name; }
  void SetRegKey(const CString &key) { m_regKey = key; }
  void ResetFilePath() { m_path.Empty(); }
  void SetModifiedFlag(int modified) { m_modified = modified; }
  int IsModified() const { return m_modified; }
  const pnxfile_Selection *Selection() const { return &m_selection; }
  CPointList *SortedList() { return m_sortedList.get(); }
  const ColorPalette &GetColorPalette() const { return m_palette; }
  void StartAtomicQuery() { m_lock.Enter(); }
  void EndAtomicQuery() { m_lock.Leave(); }
  uint16_t DefaultLayer() const { return m_defaultLayer; }
  void SetDefaultLayer(uint16_t l) { m_defaultLayer = l; }

  // ---- points (no index checks)
  int32_t PointNumber(uint16_t l, uint32_t p) const { return Pt(l, p).number; }
  // The number as decimal text (valid until the next call), or "" without a number.
  const WCHAR *PointName(uint16_t l, uint32_t p);
  const WCHAR *PointDescription(uint16_t l, uint32_t p) const;
  const geo_nee &PointNEZ(uint16_t l, uint32_t p) const { return Pt(l, p).position; }
  uint32_t PointFlags(uint16_t l, uint32_t p) const { return Pt(l, p).flags; }
  geo_clip *PointClip(uint16_t l, uint32_t p) { return &Pt(l, p).clip; }
  FILETIME PointCreationTime(uint16_t l, uint32_t p) const { return Pt(l, p).creationTime; }
  int32_t PointListIndex(uint16_t l, uint32_t p) const { return Pt(l, p).listPosition; }
  double PointSecondElevation(uint16_t l, uint32_t p) const { return Pt(l, p).secondElevation; }
  uint8_t PointColorIdx(uint16_t l, uint32_t p) const { return Pt(l, p).colorIndex; }
  bool PointIsColorSet(uint16_t l, uint32_t p) const { return (Pt(l, p).flags & pnxfile_PointColorSet) != 0; }
  void PointSetColorIdx(uint16_t l, uint32_t p, uint8_t index);
  void PointClearColor(uint16_t l, uint32_t p) { Pt(l, p).flags &= ~uint32_t(pnxfile_PointColorSet); }
  // The point's own colour when it has one, else its layer's.
  COLORREF PointColor(uint16_t l, uint32_t p) const;

  // ---- layers (no index checks unless said)
  uint16_t NumberOfLayers() const { return static_cast<uint16_t>(m_layers.size()); }
  const WCHAR *LayerName(uint16_t l) const { return m_layers[l].name.c_str(); }
  void SetLayerName(uint16_t l, const WCHAR *name);
  uint16_t LayerState(uint16_t l) const { return m_layers[l].state; }
  void SetLayerState(uint16_t l, uint16_t state) { m_layers[l].state = state; }
  uint8_t LayerColorIdx(uint16_t l) const { return m_layers[l].colorIndex; }
  void SetLayerColor(uint16_t l, uint8_t index) { m_layers[l].colorIndex = index; }
  COLORREF LayerColor(uint16_t l) const { return m_palette[m_layers[l].colorIndex]; }
  double LayerOriginEasting(uint16_t l) const { return m_layers[l].originE; }
  double LayerOriginNorthing(uint16_t l) const { return m_layers[l].originN; }
  // All points when `all` is non-zero, else those without the deleted flag.
  uint32_t NumberOfPoints(uint16_t l, int all) const;
  // Every point of every layer, deleted ones included.
  uint32_t TotalNumberOfPoints() const;
  uint32_t TotalNumberSelectedPoints() const { return static_cast<uint32_t>(m_selection.points.GetSize()); }
  // 0 when the layer does not exist.
  int32_t NextPtNumber(uint16_t l) const { return l < NumberOfLayers() ? m_layers[l].nextPtNumber : 0; }
  void SetNextPtNumber(uint16_t l, int32_t number) { m_layers[l].nextPtNumber = number; }
  int32_t LastPtNumber(uint16_t l) const { return m_layers[l].lastPtNumber; }
  // "" when the layer does not exist.
  const WCHAR *LastPtDescriptor(uint16_t l) const;
  // pnxfile_NoNumber stays as it is; any other number grows by one. Returns the new value.
  static int32_t IncrementPtNumber(int32_t &number);
  int SymbolPixel(uint16_t l, int row, int col) const;
  const uint16_t *Symbol(uint16_t l) const { return m_layers[l].symbol; }
  void SetSymbol(uint16_t l, const uint16_t rows[16]);
  // The extents of the layer's points; geo_null when the layer has none.
  double MinEasting(uint16_t l) const;
  double MaxEasting(uint16_t l) const;
  double MinNorthing(uint16_t l) const;
  double MaxNorthing(uint16_t l) const;
  // The first layer whose name equals the text in its first 64 units (case-sensitive);
  // pnxfile_NoLayer when none.
  uint16_t NamedLayerIndex(const WCHAR *name);
  // The closest point of the layer (CGeoQuadTree::FindClosest); 0xFFFFFFFF when none or when
  // the layer has no points.
  uint32_t FindClosestPoint(uint16_t l, geo_nee &position, double radius, int (*filter)(uint32_t point, void *user),
                            void *user, int last);
  // Empties the sorted list, then adds every undeleted point of every visible layer, layer by
  // layer.
  void RebuildSortedPointList();

  // ---- editing
  // pnxfile_NoLayer when 400 layers exist; else the new layer's index. A next number other
  // than pnxfile_NoNumber adds the automatic numbering flag.
  uint16_t CreateNewLayer(const CString &name, uint8_t colourIndex, int32_t nextNumber, const WCHAR *lastDescriptor,
                          uint16_t state);
  // Nothing for a bad index; clears the selection.
  void DeleteLayer(uint16_t l);
  // 0 for a bad layer or when storage fails; `time` in milliseconds since 1970 (0: now).
  int AddPoint(int32_t number, const CString &description, CGeoPoint &point, uint16_t l, uint32_t flags,
               uint64_t time, uint8_t colourIndex);
  // A point without number or description at the position; 0 for a bad layer or when storage
  // fails.
  int AddNEZ(const geo_nee &position, uint16_t l, uint32_t flags, uint8_t colourIndex);
  // Room for that many points in the layer, for a caller about to add them (the room grows by a
  // factor otherwise); nothing for a bad layer.
  void ReservePoints(uint16_t l, uint32_t points);
  // 0 for bad indices. Moves the point to the end of the sorted list.
  int SetPoint(uint16_t l, uint32_t p, int32_t number, const CString &description, CGeoPoint &point, uint32_t flags,
               uint8_t colourIndex);
  // Marks the point deleted (kept until purged); nothing for bad indices.
  void DeletePoint(uint16_t l, uint32_t p);
  // Removes the deleted points; the selection follows the points that move.
  void PurgeDeletedPoints();
  void TransformSelected(CGeo7PTrans &transformation, CProgressCtrl *progress);

  // ---- selection (CPointFileSelection.cpp)
  void SelectPoint(uint16_t l, uint32_t p);
  void DeselectPoint(uint16_t l, uint32_t p);
  void ClearSelection();
  void SelectAllVisible(CProgressCtrl *progress);
  void SelectVisiblePointsWithinPoly(const geo_nee *polygon, int corners, int stopAtFirst, int toggle);
  void SelectVisiblePoint(geo_nee &point, double tolerance);
  void DeleteSelectedPoints();
  void HideSelectedLayers();

  // ---- copies (CPointFileSelection.cpp); each returns 1
  void CopyEmptyLayers(CPointFileProject &project);
  int CopySelectedPoints(CPointFile &other, CProgressCtrl *progress);
  int CopySelectedPoints(CPointFileProject &project, CProgressCtrl *progress);
  int CopyPJXPoints(CPointFileProject &project, CProgressCtrl *progress, uint16_t source, int includeDeleted);
  // The same copies straight from a project (through CPointFileProjectAdapter).
  void CopyEmptyLayers(const CPJXFile &project);
  int CopySelectedPoints(const CPJXFile &project, CProgressCtrl *progress);
  int CopyPJXPoints(const CPJXFile &project, CProgressCtrl *progress, uint16_t source, int includeDeleted);

private:
  // Every position within the range the file keeps.
  bool Writable() const;
  friend class CPointFileFormat;

  pnxfile_Point &Pt(uint16_t l, uint32_t p) { return m_layers[l].points[p]; }
  const pnxfile_Point &Pt(uint16_t l, uint32_t p) const { return m_layers[l].points[p]; }
  bool ValidPoint(uint16_t l, uint32_t p) const { return l < m_layers.size() && p < m_layers[l].points.size(); }

  // A layer slot as a new layer has it: default symbol, no numbering, no points.
  pnxfile_Layer NewLayer();
  // A new quadtree over nothing, with the point callback and the layer as caller data.
  static void NewQuadTree(pnxfile_Layer &layer);
  // Rebuilds the layer's quadtree over all its points.
  static void RebuildQuadTree(pnxfile_Layer &layer);
  // The numbering rule: a point with a number makes it the layer's last number and the number
  // after it the next.
  static void NoteNumber(pnxfile_Layer &layer, int32_t number);
  // The pool rule: the description (at most 64 units) joins the pool unless it equals the
  // pool's last entry ignoring case; returns the entry's index; the layer's last descriptor
  // becomes the description.
  static int32_t PoolDescription(pnxfile_Layer &layer, std::u16string_view description);
  // The storage rule: appends the point and indexes it; false (nothing added) when storage fails.
  static bool StorePoint(pnxfile_Layer &layer, const pnxfile_Point &point);
  // A point's number text and description as the file and the project give them: a non-empty
  // text gives the number (numbering rule), a non-empty description joins the pool (pool rule);
  // either sets pnxfile_PointAttribute.
  static void TakeNumberAndDescription(pnxfile_Layer &layer, pnxfile_Point &point, const WCHAR *number,
                                       const WCHAR *description);
  // Adds the point to the sorted list when its layer is visible.
  void ListPoint(uint16_t l, uint32_t p);
  void UnlistPoint(uint16_t l, uint32_t p);
  // The target layer of a copy by name, created when missing; pnxfile_NoLayer when it cannot be.
  uint16_t CopyTargetLayer(const WCHAR *name, uint8_t colourIndex);
  // Removes every selection entry of the point.
  void RemoveSelectionEntries(uint16_t l, uint32_t p);
  // The decimal value of a point name as the platform's 32-bit wcstol gives it: leading blanks
  // and a sign, then digits; 0 when there are none; clamped to the 32-bit range.
  static int32_t ParseNumber(const WCHAR *text);
  void ReadLastUsed();

  // The sorted list's callbacks (user = the file).
  static const WCHAR *ListName(uint16_t l, uint32_t p, void *user);
  static const WCHAR *ListDescription(uint16_t l, uint32_t p, void *user);
  static const WCHAR *ListLayerName(uint16_t l, uint32_t p, void *user);
  static uint32_t ListType(uint16_t l, uint32_t p, void *user);
  static FILETIME ListTime(uint16_t l, uint32_t p, void *user);
  static const geo_nee *ListPosition(uint16_t l, uint32_t p, void *user);
  static void ListSetPosition(uint16_t l, uint32_t p, int32_t position, void *user);

  std::vector<pnxfile_Layer> m_layers; // room for 400 slots; the size is the layer count
  uint16_t m_defaultLayer = 0;
  std::unique_ptr<CPointList> m_sortedList;
  std::u16string m_nameBuffer; // PointName's text
  CString m_name;
  CString m_path;
  CString m_regKey;
  pnxfile_Selection m_selection;
  vrx_util::CriticalSectionWrapper m_lock;
  int32_t m_modified = 0;
  ColorPalette m_palette;
};

// The internal name of a point file (at most 32 units and a NUL into `name`, which has room for
// 33); 0 when the file cannot be opened or its header is not valid.
int pnxfile_GetInternalName(const WCHAR *path, WCHAR *name);
// The layers a point file lists; 0 when the file cannot be opened, its header is not valid, a
// chunk is not a layer chunk or a read is short.
int pnxfile_GetLayerData(const WCHAR *path, CArray<pnxfile_LayerData, pnxfile_LayerData &> &layers);
