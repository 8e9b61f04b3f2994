/*
 * Runs an importer or exporter made by a plug-in's factory, in the calling thread or in a worker.
 * The threaded starts wrap the same-thread statics in a job, so both ways share one path. The
 * worker keeps the job's result until Join hands it over.
 */
#include "imex/IEDrivers.h"

#include <memory>

template <class Job> CIEWorkerThread::CIEWorkerThread(Job job) {
  // Started in the body, once m_finished and m_result, declared after m_thread, are initialised:
  // the new thread writes both.
  m_thread = std::thread([this, job] {
    m_result = job();
    m_finished.store(true);
  });
}

CIEWorkerThread::~CIEWorkerThread() { Join(); }

EIEResult CIEWorkerThread::Join() {
  // Joining a thread twice would throw, and the destructor calls this again after an explicit
  // Join.
  if (m_thread.joinable()) m_thread.join();
  return m_result;
}

IImporter::~IImporter() = default;
IExporter::~IExporter() = default;

EIEResult IImporter::ImportInTheSameThread(CIEData *data, const CVrxStringT &path, EImportType type,
                                           MakeImporterFunc factory, const CVrxStringT &text) {
  if (!factory) return eIENoFactory;
  std::unique_ptr<IImporter> driver(factory(data, path, type));
  if (!driver) return eIENoFactory;
  return driver->Import(text);
}

CIEWorkerThread *IImporter::StartImportInSeparateThread(CIEData *data, const CVrxStringT &path, EImportType type,
                                                        MakeImporterFunc factory) {
  if (!factory) return nullptr;
  // The closure copies the path but only the pointer to data, which must outlive the job. A
  // factory that makes no driver shows up as eIENoFactory from Join, not as null here.
  return new CIEWorkerThread([=] { return ImportInTheSameThread(data, path, type, factory, CVrxStringT()); });
}

std::vector<CVrxStringT> IImporter::CheckForMultipleXSectionLayers(CIEData *data, const CVrxStringT &path,
                                                                   EImportType type, MakeImporterFunc factory) {
  if (!factory) return {};
  std::unique_ptr<IImporter> driver(factory(data, path, type));
  if (!driver) return {};
  return driver->ListCrossSectionLayers();
}

EIEResult IExporter::ExportInTheSameThread(CIEData *data, const CVrxStringT &path, EExportType type,
                                           MakeExporterFunc factory) {
  if (!factory) return eIENoFactory;
  std::unique_ptr<IExporter> driver(factory(data, path, type));
  if (!driver) return eIENoFactory;
  return driver->Export();
}

CIEWorkerThread *IExporter::StartExportInSeparateThread(CIEData *data, const CVrxStringT &path, EExportType type,
                                                        MakeExporterFunc factory) {
  if (!factory) return nullptr;
  return new CIEWorkerThread([=] { return ExportInTheSameThread(data, path, type, factory); });
}
