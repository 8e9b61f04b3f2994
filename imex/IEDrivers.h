// The drivers of a job and the plug-in factories that make them.
//
// A parser plug-in is a shared object that exports, with C linkage, "MakeImporter" (and an
// export plug-in "MakeExporter") of the types below: given the data object, the design path
// and the format number, it returns a new driver, or null when it cannot serve that format.
// The statics of IImporter and IExporter run a driver: they call the factory, run the driver
// and delete it, so no driver outlives the call (or, for a worker thread, the thread).
//
// A plug-in derives only its driver from this library's classes; everything it puts into the
// data object is made from this library's classes as they are, so that it stays valid after
// the plug-in is unloaded. The driver and a worker thread run the plug-in's code: delete a
// worker thread (which waits for it) before the plug-in is unloaded.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "imex/CIEData.h"
#include "imex/CVrxStringT.h"

class IImporter;
class IExporter;

using MakeImporterFunc = IImporter *(*)(CIEData *data, const CVrxStringT &path, EImportType type);
using MakeExporterFunc = IExporter *(*)(CIEData *data, const CVrxStringT &path, EExportType type);

// The names of the factories in a plug-in.
inline constexpr const char *kMakeImporterName = "MakeImporter";
inline constexpr const char *kMakeExporterName = "MakeExporter";

// A job run in a thread of its own. Deleting it waits for the thread to end.
class IMEX_API CIEWorkerThread {
public:
  ~CIEWorkerThread();
  CIEWorkerThread(const CIEWorkerThread &) = delete;
  CIEWorkerThread &operator=(const CIEWorkerThread &) = delete;

  // Waits for the job to end and returns its result.
  EIEResult Join();
  bool IsFinished() const { return m_finished.load(); }

private:
  friend class IImporter;
  friend class IExporter;
  template <class Job> explicit CIEWorkerThread(Job job);

  std::thread m_thread;
  std::atomic<bool> m_finished{false};
  EIEResult m_result = eIENoResult;
};

class IMEX_API IImporter {
public:
  IImporter(CIEData *data, const CVrxStringT &path, EImportType type) : m_data(data), m_path(path), m_type(type) {}
  virtual ~IImporter();
  IImporter(const IImporter &) = delete;
  IImporter &operator=(const IImporter &) = delete;

  // Reads the design into the data object, taking what the data object's settings ask for,
  // in the units its job information asks for. `text` is a job text the driver may use.
  virtual EIEResult Import(const CVrxStringT &text) = 0;
  // The names of the design's cross-section layers (the surfaces its cross sections describe).
  virtual std::vector<CVrxStringT> ListCrossSectionLayers() = 0;

  // Makes a driver with the factory, runs its import in the calling thread and deletes it.
  // eIENoFactory without a factory or when the factory makes no driver.
  static EIEResult ImportInTheSameThread(CIEData *data, const CVrxStringT &path, EImportType type,
                                         MakeImporterFunc factory, const CVrxStringT &text);
  // The same in a new thread (owned by the caller); null without a factory.
  static CIEWorkerThread *StartImportInSeparateThread(CIEData *data, const CVrxStringT &path, EImportType type,
                                                      MakeImporterFunc factory);
  // The cross-section layers of the design; empty without a factory or driver.
  static std::vector<CVrxStringT> CheckForMultipleXSectionLayers(CIEData *data, const CVrxStringT &path,
                                                                 EImportType type, MakeImporterFunc factory);

protected:
  CIEData *m_data;
  CVrxStringT m_path;
  EImportType m_type;
};

class IMEX_API IExporter {
public:
  IExporter(CIEData *data, const CVrxStringT &path, EExportType type) : m_data(data), m_path(path), m_type(type) {}
  virtual ~IExporter();
  IExporter(const IExporter &) = delete;
  IExporter &operator=(const IExporter &) = delete;

  // Writes the data object's content to the design path.
  virtual EIEResult Export() = 0;

  static EIEResult ExportInTheSameThread(CIEData *data, const CVrxStringT &path, EExportType type,
                                         MakeExporterFunc factory);
  // The export in a new thread (owned by the caller); null without a factory.
  static CIEWorkerThread *StartExportInSeparateThread(CIEData *data, const CVrxStringT &path, EExportType type,
                                                      MakeExporterFunc factory);

protected:
  CIEData *m_data;
  CVrxStringT m_path;
  EExportType m_type;
};
