// The import facade: reads one design file into a given project. It builds the run's settings
// and job records, loads the parser plug-in of the design's import type and hands everything
// to a provider that runs the import (or, for the system's own file kinds, an export) in the
// calling thread.
//
// A facade is empty after construction, loaded after ReadFromFile (it keeps the finished
// provider, the records and the loader with its plug-in) and empty again after Cleanup. A
// loaded facade refuses a second ReadFromFile. Copies of a facade share what it built: the
// last copy to go (or the first Cleanup) releases it, once.
#pragma once

#include <cstdint>
#include <memory>

#include "designimport/CSOProvider.h"

class CIEImport {
public:
  CIEImport() = default;
  CIEImport(const CIEImport &other) = default;
  // Shares the other facade's run.
  CIEImport &operator=(const CIEImport &other);
  ~CIEImport() = default;

  // Runs one import of the design into the project; true when a provider was created and run,
  // whatever the outcome (outcomes reach the callback). False, building nothing, when the
  // facade still holds the run of an earlier call.
  bool ReadFromFile(CIECallback *callback, CPJXFile *project, const WCHAR *designPath, EImportType type,
                    uint64_t selection);
  // Releases what the last ReadFromFile built (for every copy that shares it); nothing when
  // the facade holds no run.
  void Cleanup();

  // The data types a selection value asks for: each of 2, 1, 5, 6, 7, 8 and 3 whose number
  // shares a bit with the selection.
  static void SelectDataTypes(uint64_t selection, TIESettings &settings);
  // True when the design path names one of the system's own file kinds (an export).
  static bool IsExportPath(const WCHAR *designPath);
  // The format code of the settings for an import type.
  static int FormatCode(EImportType type);

  CSOProvider *GetProvider() const { return Current() ? Current()->provider.get() : nullptr; }
  TIECommonDefinitions *GetSettings() const { return Current() ? Current()->settings.get() : nullptr; }
  TIEJobOptions *GetJob() const { return Current() ? Current()->job.get() : nullptr; }
  CIEParsersLoader *GetLoader() const { return Current() ? Current()->loader.get() : nullptr; }

private:
  // What one run builds. The provider goes first: it waits for an export worker, which runs
  // the plug-in's code, before the loader unloads the plug-in.
  struct Run {
    std::unique_ptr<TIECommonDefinitions> settings;
    std::unique_ptr<TIEJobOptions> job;
    std::unique_ptr<CIEParsersLoader> loader;
    std::unique_ptr<CSOProvider> provider;
    ~Run() { provider.reset(); }
  };
  Run *Current() const { return m_shared->get(); }

  // The run, shared by the copies of this facade; a Cleanup through any copy empties it for all.
  std::shared_ptr<std::unique_ptr<Run>> m_shared = std::make_shared<std::unique_ptr<Run>>();
};
