#include "designimport/CIEParsersLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "foundation/SystemQueries.h"
#include "platform/File.h"
#include "platform/MessageBox.h"

namespace {

// The plug-in libraries by format; a format not listed goes to the direction's last entry.
struct PluginEntry {
  int types[3];
  const char16_t *library;
};
constexpr PluginEntry kImporters[] = {
    {{1, 33, -1}, u"libShapeFmtIO.so"},
    {{5, -1, -1}, u"libDrawingFmtIO.so"},
    {{6, -1, -1}, u"libDesignFmtIO.so"},
    {{22, 23, 54}, u"libNativeFmtIO.so"},
    {{-1, -1, -1}, u"libInboundFmtIO.so"},
};
constexpr PluginEntry kExporters[] = {
    {{1, 42, -1}, u"libShapeFmtIO.so"},
    {{5, -1, -1}, u"libDrawingFmtIO.so"},
    {{6, -1, -1}, u"libDesignFmtIO.so"},
    {{28, 29, 71}, u"libNativeFmtIO.so"},
    {{-1, -1, -1}, u"libOutboundFmtIO.so"},
};

template <size_t N> const char16_t *Pick(const PluginEntry (&table)[N], int type) {
  for (const auto &e : table)
    for (int t : e.types)
      if (t == type && t >= 0) return e.library;
  return table[N - 1].library;
}

std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string FolderOf(const std::string &file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

// The host's program folder: the one the host has set, else the running program's.
std::string ProgramFolder() {
  const WCHAR *set = _varnelExePath();
  if (set && *set) return WithoutTrailingSeparators(platform::NativePath(set));
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return FolderOf(std::string(buffer, static_cast<size_t>(n)));
}

// The folder of the library's own code, where the plug-ins are installed beside it.
std::string OwnFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void *>(&GetLibraryFunction), &info) || !info.dli_fname) return {};
  char resolved[4096];
  if (!realpath(info.dli_fname, resolved)) return {};
  return FolderOf(resolved);
}

HMODULE OpenAbsolute(const std::string &folder, const std::string &name) {
  if (folder.empty() || folder.front() != '/') return nullptr;
  return dlopen((folder + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void ShowError(const CString &text) { platform::MessageBoxW(text, nullptr, platform::MB_OK | platform::MB_ICONERROR); }

} // namespace

bool GetLibraryFunction(HMODULE *module, void **function, const CVrxStringT &functionName, const CVrxStringT &libraryName) {
  if (!module) return false;
  FreeLibraryFunction(*module);
  // A plug-in is a file name of the program folder: no folder, no way out of it.
  const std::u16string_view name = libraryName.view();
  const bool plainName = !name.empty() && name.find(u'/') == std::u16string_view::npos &&
                         name.find(u'\\') == std::u16string_view::npos && name != u"." && name != u"..";
  if (plainName) {
    const std::string file = libraryName.ToUtf8();
    const std::string program = ProgramFolder();
    *module = OpenAbsolute(program, file);
    if (!*module) {
      const std::string own = OwnFolder();
      if (own != program) *module = OpenAbsolute(own, file);
    }
  }
  if (!*module) {
    CString text;
    text.Format(u"Could not load %s !", libraryName.c_str());
    ShowError(text);
    return false;
  }
  if (!function) return true;
  void *address = dlsym(*module, functionName.ToUtf8().c_str());
  if (address) {
    *function = address;
    return true;
  }
  CString text;
  text.Format(u"Missing function '%s' in %s.", functionName.c_str(), libraryName.c_str());
  ShowError(text);
  FreeLibraryFunction(*module);
  return false;
}

void FreeLibraryFunction(HMODULE &module) {
  if (!module) return;
  dlclose(module);
  module = nullptr;
}

CIEParsersLoader::~CIEParsersLoader() { Release(); }

const char16_t *CIEParsersLoader::ImporterLibrary(EImportType type) { return Pick(kImporters, type); }
const char16_t *CIEParsersLoader::ExporterLibrary(EExportType type) { return Pick(kExporters, type); }

void CIEParsersLoader::Release() {
  m_importer = nullptr;
  m_exporter = nullptr;
  m_libraryName.Empty();
  FreeLibraryFunction(m_module);
}

bool CIEParsersLoader::Load(const char16_t *library, const char *factoryName, void **factory) {
  if (*factory) {
    if (m_libraryName == library) return true; // the loaded library serves again
  }
  // One library at a time: whatever is held (for either direction) is released first.
  Release();
  if (!GetLibraryFunction(&m_module, factory, CVrxStringT::FromUtf8(factoryName), CVrxStringT(library))) {
    *factory = nullptr;
    return false;
  }
  m_libraryName = library;
  return true;
}

bool CIEParsersLoader::LoadImporter(EImportType type) {
  void *factory = reinterpret_cast<void *>(m_importer);
  bool ok = Load(ImporterLibrary(type), kMakeImporterName, &factory);
  m_importer = reinterpret_cast<MakeImporterFunc>(factory);
  return ok;
}

bool CIEParsersLoader::LoadExporter(EExportType type) {
  void *factory = reinterpret_cast<void *>(m_exporter);
  bool ok = Load(ExporterLibrary(type), kMakeExporterName, &factory);
  m_exporter = reinterpret_cast<MakeExporterFunc>(factory);
  return ok;
}

EIEResult CIEParsersLoader::ImportInTheSameThread(CIEData *data, const CVrxStringT &path, EImportType type) {
  if (!LoadImporter(type)) return eIENoFactory;
  return IImporter::ImportInTheSameThread(data, path, type, m_importer, m_text);
}

bool CIEParsersLoader::CheckForMultipleXSectionLayers(CIEData *data, const CVrxStringT &path, EImportType type,
                                                      std::vector<CVrxStringT> *names) {
  if (!LoadImporter(type)) return false;
  std::vector<CVrxStringT> found = IImporter::CheckForMultipleXSectionLayers(data, path, type, m_importer);
  if (names) *names = std::move(found);
  return true;
}

CIEWorkerThread *CIEParsersLoader::StartImportInSeparateThread(CIEData *data, const CVrxStringT &path, EImportType type) {
  if (!LoadImporter(type)) return nullptr;
  return IImporter::StartImportInSeparateThread(data, path, type, m_importer);
}

EIEResult CIEParsersLoader::ExportInTheSameThread(CIEData *data, const CVrxStringT &path, EExportType type) {
  if (!LoadExporter(type)) return eIENoFactory;
  return IExporter::ExportInTheSameThread(data, path, type, m_exporter);
}

CIEWorkerThread *CIEParsersLoader::StartExportInSeparateThread(CIEData *data, const CVrxStringT &path, EExportType type) {
  if (!LoadExporter(type)) return nullptr;
  return IExporter::StartExportInSeparateThread(data, path, type, m_exporter);
}
