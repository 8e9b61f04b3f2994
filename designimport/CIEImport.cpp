#include "designimport/CIEImport.h"

#include "platform/MessageBox.h"

CIEImport &CIEImport::operator=(const CIEImport &other) {
  m_shared = other.m_shared;
  return *this;
}

int CIEImport::FormatCode(EImportType type) {
  if (type == 4) return 10;
  if (type == 18) return 18;
  return 73;
}

void CIEImport::SelectDataTypes(uint64_t selection, TIESettings &settings) {
  settings.RemoveAllDataTypes();
  for (int type : {2, 1, 5, 6, 7, 8, 3})
    if (static_cast<uint64_t>(type) & selection) settings.AddDataType(type);
}

bool CIEImport::IsExportPath(const WCHAR *designPath) {
  CString path(designPath);
  // The first occurrence of any of the suffixes counts, and only after the first character.
  int first = -1;
  for (const WCHAR *suffix : {u".pjx", u".tix", u".rwx", u".lix", u".pnx"}) {
    int at = path.Find(suffix);
    if (at >= 0 && (first < 0 || at < first)) first = at;
  }
  return first >= 1;
}

bool CIEImport::ReadFromFile(CIECallback *callback, CPJXFile *project, const WCHAR *designPath, EImportType type,
                             uint64_t selection) {
  // A facade that still holds a run refuses before it builds anything: the held provider keeps
  // using the records and the loader of its own run.
  if (Current()) return false;
  auto run = std::make_unique<Run>();

  run->settings = std::make_unique<TIECommonDefinitions>();
  run->settings->m_formatCode = FormatCode(type);
  SelectDataTypes(selection, run->settings->m_settings);
  run->settings->m_designPath = CVrxStringT(designPath ? designPath : u"");
  run->settings->m_importType = type;

  run->job = std::make_unique<TIEJobOptions>();
  TIEJobOptions &job = *run->job;
  job.Reset();
  job.m_mode = IsExportPath(designPath ? designPath : u"") ? TIEJobOptions::eExport : TIEJobOptions::eImport;
  job.m_first = 1;
  if (selection & 2) job.m_afterLists = 1;
  if (selection & 1) job.m_tail[3] = 1;
  if (selection & 5) job.m_options[1] = 1;
  if (selection & 6) job.m_options[2] = 1;
  if (selection & 7) job.m_options[3] = 1;

  // The plug-in of the job's direction is loaded before the run. A load that fails has shown its
  // box, which names the plug-in and why (not found, without its factory, out of memory); the
  // facade's own box follows, and the run goes on: it tries the load again, and reports the
  // failure through the callback.
  run->loader = std::make_unique<CIEParsersLoader>();
  if (job.IsImport()) {
    if (!run->loader->LoadImporter(type)) platform::MessageBoxW(u"failed to create make importer", nullptr, platform::MB_OK);
  } else if (!run->loader->LoadExporter(static_cast<EExportType>(type))) {
    platform::MessageBoxW(u"failed to create make exporter", nullptr, platform::MB_OK);
  }

  run->provider = std::make_unique<CSOProvider>(project, run->job.get(), run->settings.get(), run->loader.get(), callback);
  CSOProvider *provider = run->provider.get();
  *m_shared = std::move(run);
  provider->Run();
  return true;
}

void CIEImport::Cleanup() { m_shared->reset(); }
