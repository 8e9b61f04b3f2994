// The loader of the import/export library's parser plug-ins: it picks the plug-in library of
// an import or export format, loads it from the host's program folder and finds its factory,
// and runs the library's drivers with that factory.
//
// A plug-in named in the tables below is the shared object "lib<Name>.so"; it is loaded only
// by an absolute path: from the host's program folder (the foundation's program folder, or
// the folder of the running program when the host has set none), else from the folder of the
// library's own code, where plug-ins are installed beside it. A name with a folder in it is
// never loaded.
#pragma once

#include <vector>

#include "imex/IEDrivers.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"

// Loads the plug-in library `libraryName` (a file name such as "libInboundFmtIO.so") into
// `*module` and, unless `function` is null, finds `functionName` in it. A library that is not
// found shows the message box "Could not load %s !" ("Could not load %s: out of memory !" where it
// is there and memory ran out loading it); a library without the function shows
// "Missing function '%s' in %s." and is released again (the handle becomes null). False in
// both cases and when `module` is null. A handle that `*module` still holds is released first.
bool GetLibraryFunction(HMODULE *module, void **function, const CVrxStringT &functionName, const CVrxStringT &libraryName);
// Releases a loaded library and sets the handle to null; nothing when it is null.
void FreeLibraryFunction(HMODULE &module);

class CIEParsersLoader {
public:
  CIEParsersLoader() = default;
  // Releases the loaded library.
  virtual ~CIEParsersLoader();
  CIEParsersLoader(const CIEParsersLoader &) = delete;
  CIEParsersLoader &operator=(const CIEParsersLoader &) = delete;

  // The plug-in library of an import or export format.
  static const char16_t *ImporterLibrary(EImportType type);
  static const char16_t *ExporterLibrary(EExportType type);

  // Makes the factory of the direction available, loading the format's library; true when it
  // is. A library already loaded for the same direction is reused; loading another releases it.
  // Each failed load shows GetLibraryFunction's box (each driver below tries the load again, and
  // shows it again).
  bool LoadImporter(EImportType type);
  bool LoadExporter(EExportType type);

  // The library's drivers, each after the load of its direction.
  // The importer's result; without an importer factory eIEOutOfMemory where its load ran out of
  // memory, else eIENoFactory.
  EIEResult ImportInTheSameThread(CIEData *data, const CVrxStringT &path, EImportType type);
  // False without an importer factory; the names of the design's cross-section layers go to
  // `names` when given.
  bool CheckForMultipleXSectionLayers(CIEData *data, const CVrxStringT &path, EImportType type,
                                      std::vector<CVrxStringT> *names = nullptr);
  // The worker thread (owned by the caller, to be deleted before this loader), or null without
  // a factory.
  CIEWorkerThread *StartImportInSeparateThread(CIEData *data, const CVrxStringT &path, EImportType type);
  // The exporter's result, or as ImportInTheSameThread's without an exporter factory.
  EIEResult ExportInTheSameThread(CIEData *data, const CVrxStringT &path, EExportType type);
  CIEWorkerThread *StartExportInSeparateThread(CIEData *data, const CVrxStringT &path, EExportType type);

  // The file name of the loaded library (empty when none is loaded) and its handle.
  const CString &GetLibraryName() const { return m_libraryName; }
  HMODULE GetModule() const { return m_module; }

private:
  bool Load(const char16_t *library, const char *factoryName, void **factory);
  void Release();

  HMODULE m_module = nullptr;
  MakeExporterFunc m_exporter = nullptr;
  MakeImporterFunc m_importer = nullptr;
  CString m_libraryName;
  // Whether the last load ran out of memory, and the text of the last failed load's box.
  bool m_outOfMemory = false;
  // A job text that stays empty; the importer gets it as its last argument.
  CVrxStringT m_text;
};
