// The provider of one design import (or export) job: it runs the parser plug-in's importer in
// the calling thread through the import/export library, converts the imported objects into
// the target project and tells the host what happens through the callback object.
//
// Messages: every message is a fresh CIEMessageDefs handed to the callback (when there is
// one) and valid only during the call. Kinds: 1 status (code), 2 progress position, 6 range of
// the current step, 7 a phase starts with its range, 8 a text (or a bare outcome code), 16 an
// error text follows, 17 the stop of a conversion is complete (code 7), 32 the run has
// finished. The final message of an import is {kind 1, code} with the code of the result
// table (CSOProvider::ResultCode). The texts the importer leaves in the data object (why it
// refused the design, what of it it could not use) reach the host as text messages {kind 8,
// code 0} when the importer is done, before its outcome and the conversion. Memory that runs
// out in the importer or anywhere in the conversion (a surface whose TIN cannot be built among
// it) ends the run with the result eIEOutOfMemory, whose final code 24 says that the design
// does not fit in memory.
//
// Re-entrancy: the conversion pumps the calling thread's messages every 10, 50 or 100 items, so
// the host's handlers run in the middle of a conversion. They must not delete the facade, the
// provider or the project while a run is in progress.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "designimport/CIEParsersLoader.h"
#include "designimport/PlanElementEnds.h"
#include "designimport/TIEJobOptions.h"
#include "imex/CIEData.h"
#include "platform/CString.h"

class CPJXFile;
class CGeoRoad;
struct TransitionReport;
enum class ProfileElementLaid;
struct ProfileCurveReach;

// The record handed to the host's callback.
struct CIEMessageDefs {
  int kind = 0;      // what the message is
  int code = 0;      // what it is about
  CString text;      // a text for the host; empty unless stated
  int rangeLow = 0;  // progress range
  int rangeHigh = 0;
  int position = 0;  // progress position, or the step of a range
};

// The host's callback object: called with each message.
template <class T> class CallbackFunctorBase {
public:
  virtual void operator()(T argument) = 0;
  virtual ~CallbackFunctorBase() = default;
};

using CIECallback = CallbackFunctorBase<CIEMessageDefs *>;

// Message kinds and codes.
enum EIEMessageKind : int {
  eMsgStatus = 1,
  eMsgPosition = 2,
  eMsgRange = 6,
  eMsgPhase = 7,
  eMsgText = 8,
  eMsgErrorFollows = 16,
  eMsgStopDone = 17,
  eMsgFinished = 32,
};
enum EIEMessageCode : int {
  eCodeStopped = 7,
  eCodeStopRequest = 38,
  eCodeLayers = 40,
  eCodeImportStart = 41,
  eCodePoints = 42,
  eCodeLines = 43,
  eCodeHorizontal = 44,
  eCodeVertical = 45,
  eCodeCrossSections = 46,
  eCodeNothingType8 = 47,
  eCodeNothing = 48,
  eCodeImporterFailed = 49,
  eCodeImporterStopped = 14,
  eCodeXSectionCheck = 50,
  eCodeImporterRuns = 51,
  eCodeSurfaces = 53,
};

class CSOProvider {
public:
  // Run states.
  enum ERunState : int { eIdle = 0, eConverting = 1, eLibraryWorks = 2 };

  // Nothing is owned but the data object of a running job and the export worker.
  CSOProvider(CPJXFile *project, TIEJobOptions *job, TIECommonDefinitions *settings, CIEParsersLoader *loader,
              CIECallback *callback);
  // Waits for an export worker to end (it runs the plug-in's code and uses the data object).
  virtual ~CSOProvider();
  CSOProvider(const CSOProvider &) = delete;
  CSOProvider &operator=(const CSOProvider &) = delete;

  // Runs the job: the import run for an import job, else the export run. Returns 1.
  int Run();

  // ---- Import run
  int Import();
  int FinishImport();
  int StartConversion();
  int ConvertData();
  // Takes the data object an importer filled and the importer's result, as the import run does
  // (a host or test that runs the importer itself then calls FinishImport).
  void AdoptImport(std::unique_ptr<CIEData> data, EIEResult result) {
    m_data = std::move(data);
    m_importResult = result;
  }
  void SetJobUnits(CIEData *data, int distUnitsCode);

  // ---- Results and messages
  // The running result after a step: -1 takes the step's result; an earlier failure or stop
  // stays; a success keeps itself against -1 and gives way to a failure; of two successes
  // the step's wins only over 17.
  static int CombineResults(int running, int step);
  // The code of the final message for a result (36 for every result the table does not name).
  static int ResultCode(int result);
  // Sends the count text of one step (see the run's message protocol). A step result of 17
  // with nothing reported becomes -1 when the text says nothing was imported.
  void ReportCount(bool import, int count, const CString &kindWord, int *stepResult, bool reportEmpty);
  // Sends {kind 16} and returns "Import" (or "Export") + kind word + ":" + " Error !".
  CString ErrorText(bool import, const CString &kindWord);
  void SendResult(int result, bool import);

  // The message helpers of the conversion steps. Each sends a fresh record.
  void Send(int kind, int code = 0, int rangeLow = 0, int rangeHigh = 0, int position = 0);
  void SendText(const CString &text);
  // Deletes a polyline with a vertex beyond the coordinates the files hold and says so.
  void LeaveOutFarLine(uint16_t layer, uint16_t pline, const CString &name);
  // {kind 6, code, range 0 to n + 1, position 0}.
  void SendRange(int code, int n);
  // {kind 2, position}.
  void SendPosition(int position);

  // ---- Stopping
  void RequestStop();
  // False unless the item is above 0 and a multiple of the interval; then pumps the thread's
  // messages and returns the stop flag.
  bool CheckStop(int interval, int item);
  void PumpMessages();
  void ClearStop();
  void SendStopNotice();

  // ---- Conversion of layers, points, lines and surfaces
  int ImportLayers(CIEDrawDictionary *dictionary, int &counter);
  // Fills the colour (kept when the layer gives none), the state's bit 0 and the symbol rows.
  static bool ConvertLayerDrawing(const CIELayer *layer, uint32_t &color, uint16_t &state, uint16_t symbol[16]);
  int ImportPoints(CIEDataset *dataset, CIEDataDictionary *dictionary, int &counter);
  int ImportLines(CIEDataset *dataset, CIEDataDictionary *dictionary, int &counter);
  int ImportCompositeLines(CIEDataset *dataset, int &counter);
  int ImportPolyLines(CIEDataset *dataset, CIEDataDictionary *dictionary, int &counter);
  int ImportSurfaces(CIEDataset *dataset, int &counter);
  // The design file's name: the design path after its last folder separator, before its last dot.
  CString DesignName() const;
  // The project layer of an object: by its layer name, else layer 0, else a new "Default"
  // layer; 0xFFFF when the named layer does not exist or none can be made.
  uint16_t ObjectLayer(const CIEObject &object);

  // ---- Conversion of alignments (CSOProviderAlignments.cpp)
  int ImportAlignments(CIEAlignmentPartsDictionary *parts);
  int ImportHorizontalAlignments(CIEAlignmentPartsDictionary *parts, int &counter);
  int ImportVerticalAlignments(CIEAlignmentPartsDictionary *parts, int &counter);
  int ImportCrossSectionSets(CIEAlignmentPartsDictionary *parts, int &counter);
  // Adds the alignment's segments and sends the texts on its transitions of other kinds than
  // the clothoid and on its elements that end away from where the design ends them
  // (AlignmentConversion.h).
  int ImportHorizontalElements(CIEHorizontalAlignment *alignment, int result);
  // `next`: the segment after it, whose start station ends a line (AddHorizontalSegment).
  void AddHorizontalElement(CIESegment *segment, bool first, TransitionReport *transitions = nullptr,
                            EndGapReport *gaps = nullptr, const CIESegment *next = nullptr);
  // The start azimuth (radians) of a spiral from its start and end positions; false (azimuth
  // 0) when it cannot be worked out.
  bool SpiralStartAzimuth(const CIEPosition2D &start, const CIEPosition2D &end, double r1, double r2, double length,
                          double &azimuth);
  int ImportVerticalElements(CIEVerticalAlignment *alignment);
  // Appends the element to the current road, and tells how (AddProfileElement; Refused where
  // the road refuses it). `last`: the profile's last element.
  ProfileElementLaid AddVerticalElement(CIELongSection *section, ProfileCurveReach *reach = nullptr,
                                        bool last = false);
  // With the profile's elements before and after it (null at its ends), whose PVIs give an
  // unsymmetric curve its grades, and a curve at the profile's end no grade on that side
  // (AddProfileElement).
  ProfileElementLaid AddVerticalElement(CIEVerticalElement *element, const CIEVerticalElement *previous,
                                        const CIEVerticalElement *next, ProfileCurveReach *reach = nullptr);
  void ImportCrossSectionSet(CIECrossSectionSet *set);
  // A new empty road handed to the project (which owns it); null when the project cannot take
  // it (or there is no project).
  CGeoRoad *AddNewRoad();

  // ---- Export run
  int Export();

  // ---- State
  CPJXFile *GetProject() const { return m_project; }
  TIEJobOptions *GetJob() const { return m_job; }
  TIECommonDefinitions *GetSettings() const { return m_settings; }
  CIEData *GetData() const { return m_data.get(); }
  EIEResult GetImportResult() const { return m_importResult; }
  // The result of the last import run, as its final message gives it (eIENoResult before one
  // has finished): eIEOutOfMemory when memory ran out in the importer or the conversion.
  int GetFinalResult() const { return m_finalResult; }
  int GetRunState() const { return m_runState; }
  bool IsStopRequested() const { return m_stop; }
  bool IsDataDictionaryWanted() const { return m_dataDictionaryWanted; }
  bool HasContent() const { return m_contentFlag; }
  int GetExportResult() const { return m_exportResult; }
  CIEWorkerThread *GetExportThread() const { return m_exportThread.get(); }
  // True when the settings ask for that data type.
  bool Requested(int type) const;

private:
  CPJXFile *m_project;
  TIEJobOptions *m_job;
  TIECommonDefinitions *m_settings;
  CIEParsersLoader *m_loader;
  CIECallback *m_callback;
  EIEResult m_importResult = eIENoResult;
  int m_finalResult = eIENoResult;
  // Declared before the worker, so that the worker (which uses it) ends first.
  std::unique_ptr<CIEData> m_data;
  std::unique_ptr<CIEWorkerThread> m_exportThread;
  int m_runState = eIdle;
  bool m_stop = false;
  bool m_dataDictionaryWanted = false;
  bool m_contentFlag = false;
  int m_exportResult = 17;

  // The road that receives the elements of the alignment part being converted (owned by the
  // project), and the slot for a copy made when that road already has what the part adds.
  CGeoRoad *m_road = nullptr;
  CGeoRoad *m_road2 = nullptr;
  // The horizontal alignment each road of this conversion was made from (a copy's: that of the
  // road it copies), by which profiles and cross-section sets find their roads.
  std::unordered_map<const CGeoRoad *, CString> m_roadAlignment;
  // The alignment a road belongs to: the one it was made from, else (a road this conversion did
  // not make) its name.
  CString RoadAlignment(const CGeoRoad *road) const;
  // The first road of the project that belongs to the alignment, else the first road.
  CGeoRoad *RoadOfAlignment(const CString &alignment) const;
  // The horizontal alignments not converted, because they have no elements or their elements
  // have no place (no start point), whose profiles and cross-section sets are not converted
  // either.
  std::vector<CString> m_alignmentsNotConverted;
  bool IsNotConverted(const CString &alignment) const;
  // The gaps in a road's plan that the design's stations do not count (JoinToStart), of each road
  // made from an alignment and of its copies: its profiles and cross sections move on over them.
  std::unordered_map<const CGeoRoad *, std::vector<EndGapReport::StationGap>> m_stationGaps;
  const std::vector<EndGapReport::StationGap> &StationGaps(const CGeoRoad *road) const;
  // A copy of `road` made for a part: it belongs to the road's alignment and has its gaps.
  void TakeAlignmentOf(CGeoRoad *copy, const CGeoRoad *road);
  // The alignment names of the import's parts (SplitAlignmentPartName): of its horizontal
  // alignments, and of the profiles and cross-section sets that this conversion converts (those of
  // the data types asked for), noted before the horizontal alignments are converted.
  struct PartAlignments {
    std::vector<CString> horizontal, profiles, sets;
  } m_partAlignments;
  void NotePartAlignments(CIEAlignmentPartsDictionary *parts);
  // What the road made last for `alignment` (m_road) will hold at the design's stations, as the
  // profiles and sets find their roads: a profile, cross sections, both or neither.
  MovedOverGaps MovedOverGapsOf(const CString &alignment) const;
};
