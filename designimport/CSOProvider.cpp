#include "designimport/CSOProvider.h"

#include <new>

#include "platform/MessageQueue.h"
#include "project/CPJXFile.h"
#include "roads/CGeoRoad.h"

CSOProvider::CSOProvider(CPJXFile *project, TIEJobOptions *job, TIECommonDefinitions *settings,
                         CIEParsersLoader *loader, CIECallback *callback)
    : m_project(project), m_job(job), m_settings(settings), m_loader(loader), m_callback(callback) {}

CSOProvider::~CSOProvider() {
  // The worker runs the export plug-in's code on the data object: it ends before either goes.
  m_exportThread.reset();
  m_data.reset();
}

int CSOProvider::Run() {
  if (m_job && !m_job->IsImport())
    Export();
  else
    Import();
  return 1;
}

bool CSOProvider::Requested(int type) const { return m_settings && m_settings->m_settings.HasDataType(type); }

// ---------------------------------------------------------------------------------------------
// Messages

void CSOProvider::Send(int kind, int code, int rangeLow, int rangeHigh, int position) {
  if (!m_callback) return;
  CIEMessageDefs message;
  message.kind = kind;
  message.code = code;
  message.rangeLow = rangeLow;
  message.rangeHigh = rangeHigh;
  message.position = position;
  (*m_callback)(&message);
}

void CSOProvider::SendText(const CString &text) {
  if (!m_callback) return;
  CIEMessageDefs message;
  message.kind = eMsgText;
  message.text = text;
  (*m_callback)(&message);
}

void CSOProvider::SendRange(int code, int n) { Send(eMsgRange, code, 0, n + 1, 0); }

void CSOProvider::SendPosition(int position) { Send(eMsgPosition, 0, 0, 0, position); }

int CSOProvider::CombineResults(int running, int step) {
  if (running == -1) return step;
  if (running <= 0) return running;
  if (step == -1) return running;
  if (step <= 0) return step;
  return running == 17 ? step : running;
}

int CSOProvider::ResultCode(int result) {
  switch (result) {
  case 17: return 0;
  case -17: return 3;
  case -16: return 4;
  case -15: return 9;
  case -14: return 10;
  case -13: return 16;
  case -12: return 35;
  case -11: return 13;
  case -10: return 14;
  case -8: return 13;
  case -7: return 22;
  case -6: return 24;
  case -5: return 26;
  case -4: return 28;
  case -3: return 30;
  case -2: return 32;
  case -1: return 35;
  default: return 36;
  }
}

void CSOProvider::SendResult(int result, bool /*import*/) {
  int code = ResultCode(result);
  if (!m_callback) return;
  CIEMessageDefs message;
  message.kind = eMsgStatus;
  message.code = code;
  // Hosts read this text for every result the table does not name, an import's too.
  if (code == 36) message.text = u"Export Finished With Errors !";
  (*m_callback)(&message);
}

CString CSOProvider::ErrorText(bool import, const CString &kindWord) {
  Send(eMsgErrorFollows);
  CString text = import ? u"Import" : u"Export";
  if (!kindWord.IsEmpty()) text += kindWord + u":";
  text += u" Error !";
  return text;
}

void CSOProvider::ReportCount(bool import, int count, const CString &kindWord, int *stepResult, bool reportEmpty) {
  int &result = *stepResult;
  CString text;
  if (count >= 1) text.Format(u"%d", count);
  const WCHAR *done = import ? u"imported." : u"exported.";
  if (result >= 1 && count >= 1) {
    text += kindWord + done;
  } else if (result == 0) {
    return;
  } else if (result < -1) {
    text = ErrorText(import, kindWord);
  } else if (count != 0 || !reportEmpty) {
    return;
  } else {
    if (result == 17) result = -1;
    text = u"No" + kindWord + done;
  }
  SendText(text);
}

// ---------------------------------------------------------------------------------------------
// Stopping

void CSOProvider::RequestStop() {
  if (m_runState == eConverting) {
    m_stop = true;
    Send(eMsgStatus, eCodeStopRequest);
  } else if (m_runState == eLibraryWorks) {
    CIEData::m_bStopProcess = true;
  }
}

bool CSOProvider::CheckStop(int interval, int item) {
  if (item <= 0 || interval <= 0 || item % interval != 0) return false;
  PumpMessages();
  return m_stop;
}

void CSOProvider::PumpMessages() {
  platform::MSG message;
  while (platform::PeekMessageW(&message, 0, 0, platform::PM_NOREMOVE))
    if (!platform::AfxGetThread()->PumpMessage()) break;
}

void CSOProvider::ClearStop() {
  if (m_stop) SendStopNotice();
  m_runState = eIdle;
  CIEData::m_bStopProcess = false;
}

void CSOProvider::SendStopNotice() {
  if (m_job && m_job->IsImport() && m_runState == eConverting) Send(eMsgStopDone, eCodeStopped);
}

// ---------------------------------------------------------------------------------------------
// The import run

void CSOProvider::SetJobUnits(CIEData *data, int distUnitsCode) {
  if (!data) return;
  TIEJobInfo info = data->GetCopyOfJobInfo();
  info.SetDistUnits(distUnitsCode == 26 ? 0 : distUnitsCode);
  info.SetAngleUnits(0);
  data->SetJobInfo(info);
}

int CSOProvider::Import() {
  // The phase range of the start goes with the messages up to the end of the run.
  auto phase = [this](int kind, int code) { Send(kind, code, 0, 100, 5); };
  phase(eMsgPhase, eCodeImportStart);
  m_runState = eLibraryWorks;
  // Memory that runs out before the importer is done is the importer's outcome: the design
  // does not fit in memory.
  try {
    m_data = std::make_unique<CIEData>(m_settings ? m_settings->m_settings : TIESettings());
    SetJobUnits(m_data.get(), m_settings ? m_settings->m_distUnitsCode : 26);
    CVrxStringT path = m_settings ? m_settings->m_designPath : CVrxStringT();
    EImportType type = m_settings ? m_settings->m_importType : eImportDesignXML;
    if (Requested(eIEDataCrossSectionSets)) {
      phase(eMsgPhase, eCodeXSectionCheck);
      // The check's list of cross-section layers is not used, and the importer's one read of
      // the design notes them itself: the design is not read for it a second time. What the
      // check does besides stays: the importer is loaded (a plug-in that cannot be loaded has
      // been named in its box, which the loader does not show again).
      if (m_loader) m_loader->LoadImporter(type);
    }
    phase(eMsgPhase, eCodeImporterRuns);
    m_importResult = m_loader ? m_loader->ImportInTheSameThread(m_data.get(), path, type) : eIENoFactory;
  } catch (const std::bad_alloc &) {
    m_importResult = eIEOutOfMemory;
  }
  FinishImport();
  phase(eMsgFinished, eCodeImporterRuns);
  return 1;
}

int CSOProvider::FinishImport() {
  int result = m_importResult;
  if (result > 0 && !m_data) result = eIENoResult;
  try {
    // What the importer has to say (why it refused the design, what it could not use) goes
    // first, as text messages.
    if (m_data)
      for (int i = 0; i < m_data->GetNumberOfMessages(); ++i) SendText(CString(m_data->GetMessageAt(i).view()));
    if (result == -1) {
      Send(eMsgText, Requested(8) ? eCodeNothingType8 : eCodeNothing);
    } else if (result <= 0) {
      Send(eMsgText, result == eIEStopped ? eCodeImporterStopped : eCodeImporterFailed);
    } else {
      int converted = StartConversion();
      if (converted < 17) result = converted;
    }
  } catch (const std::bad_alloc &) {
    result = eIEOutOfMemory;
  }
  m_data.reset();
  m_finalResult = result;
  // The last messages need little memory, and the import's has been given back; without it the
  // host still has the final result (GetFinalResult).
  try {
    SendResult(result, true);
    ClearStop();
  } catch (const std::bad_alloc &) {
    m_runState = eIdle;
    CIEData::m_bStopProcess = false;
  }
  return 1;
}

int CSOProvider::StartConversion() {
  m_runState = eConverting;
  Send(eMsgStatus, eCodeImportStart);
  // Memory that runs out anywhere in the conversion ends it: the design does not fit in memory
  // (the project then holds part of it, which the main entry does not write).
  try {
    return ConvertData();
  } catch (const std::bad_alloc &) {
    return eIEOutOfMemory;
  }
}

int CSOProvider::ConvertData() {
  int running = -1;
  auto goOn = [&running] { return running > 0 || running == -1; };
  auto word = [](int count, const WCHAR *one, const WCHAR *many) { return CString(count == 1 ? one : many); };
  CIEDataset *dataset = m_data ? m_data->GetDatasetAt(0) : nullptr;
  CIEDataDictionary *dictionary = m_data ? m_data->GetDataDictionary() : nullptr;

  if (Requested(15) || Requested(0) || Requested(2) || Requested(4) || Requested(1)) {
    int counter = 0;
    int step = ImportLayers(m_data ? m_data->GetDrawDictionary() : nullptr, counter);
    ReportCount(true, counter, word(counter, u" layer ", u" layers "), &step, Requested(15));
    running = CombineResults(running, step);
  }
  bool points = Requested(0) || Requested(2);
  if (!points && (Requested(5) || Requested(6) || Requested(8)))
    points = dataset && dataset->GetNumberOfElements(-1, eIEStateValid, true, false) >= 1;
  if (goOn() && points) {
    int counter = 0;
    int step = ImportPoints(dataset, dictionary, counter);
    ReportCount(true, counter, word(counter, u" point ", u" points "), &step, true);
    running = CombineResults(running, step);
  }
  if (goOn() && (Requested(5) || Requested(6) || Requested(7) || Requested(8))) {
    int step = ImportAlignments(m_data ? m_data->GetAlignmentPartsDictionary() : nullptr);
    running = CombineResults(running, step);
  }
  if (goOn() && (Requested(1) || Requested(3))) {
    int counter = 0;
    int step = ImportLines(dataset, dictionary, counter);
    if (Requested(1) || counter != 0) ReportCount(true, counter, word(counter, u" line ", u" lines "), &step, true);
    running = CombineResults(running, step);
  }
  if (goOn() && Requested(3)) {
    int counter = 0;
    int step = ImportSurfaces(dataset, counter);
    ReportCount(true, counter, word(counter, u" surface ", u" surfaces "), &step, true);
    running = CombineResults(running, step);
  }
  return running;
}

// ---------------------------------------------------------------------------------------------
// Roads for the alignment conversion

CGeoRoad *CSOProvider::AddNewRoad() {
  if (!m_project) return nullptr;
  auto road = std::make_unique<CGeoRoad>();
  if (!m_project->AddAlignment(road.get(), 0xFFFF, 0x100, 0, 0, nullptr)) return nullptr;
  return road.release();
}
