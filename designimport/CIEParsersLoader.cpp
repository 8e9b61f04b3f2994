#include "designimport/CIEParsersLoader.h"

#include <dlfcn.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <string_view>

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

// Whether the dynamic loader's error on a library file that is there says that memory ran out: the
// address space or the memory for the library's segments (its own or a dependency's) or for the
// loader's records. The loader gives no error number for a segment it could not map, so its words
// tell; a segment refused on a file system mounted without execution is no lack of memory, nor is
// a full block of static thread-local storage.
bool RanOutOfMemory(const char *error, const std::string &file) {
  if (!error) return false;
  std::string text(error);
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto has = [&text](std::string_view words) { return text.find(words) != std::string::npos; };
  if (has("static tls")) return false;
  if (has("failed to map segment") || has("cannot map zero-fill pages")) {
    struct statvfs mount {};
    return !(statvfs(file.c_str(), &mount) == 0 && (mount.f_flag & ST_NOEXEC));
  }
  return has("cannot allocate") || has("out of memory");
}

// Opens the library file of a folder (an absolute one only); `outOfMemory` is set where the file
// is there and memory ran out loading it.
HMODULE OpenAbsolute(const std::string &folder, const std::string &name, bool *outOfMemory) {
  if (folder.empty() || folder.front() != '/') return nullptr;
  const std::string file = folder + "/" + name;
  HMODULE module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module && RanOutOfMemory(dlerror(), file)) *outOfMemory = true;
  return module;
}

void ShowError(const CString &text) { platform::MessageBoxW(text, nullptr, platform::MB_OK | platform::MB_ICONERROR); }

// How a load ended.
enum class LibraryLoad { Loaded, NotFound, OutOfMemory, NoFunction };

// GetLibraryFunction without its box: the text the box would show goes to `text` (left as it is
// when the library is loaded, or `module` is null).
LibraryLoad LoadLibraryFunction(HMODULE *module, void **function, const CVrxStringT &functionName,
                                const CVrxStringT &libraryName, CString *text) {
  if (!module) return LibraryLoad::NotFound;
  FreeLibraryFunction(*module);
  // A plug-in is a file name of the program folder: no folder, no way out of it.
  const std::u16string_view name = libraryName.view();
  const bool plainName = !name.empty() && name.find(u'/') == std::u16string_view::npos &&
                         name.find(u'\\') == std::u16string_view::npos && name != u"." && name != u"..";
  bool outOfMemory = false;
  if (plainName) {
    const std::string file = libraryName.ToUtf8();
    const std::string program = ProgramFolder();
    *module = OpenAbsolute(program, file, &outOfMemory);
    if (!*module) {
      const std::string own = OwnFolder();
      if (own != program) *module = OpenAbsolute(own, file, &outOfMemory);
    }
  }
  if (!*module) {
    text->Format(outOfMemory ? u"Could not load %s: out of memory !" : u"Could not load %s !", libraryName.c_str());
    return outOfMemory ? LibraryLoad::OutOfMemory : LibraryLoad::NotFound;
  }
  if (!function) return LibraryLoad::Loaded;
  void *address = dlsym(*module, functionName.ToUtf8().c_str());
  if (address) {
    *function = address;
    return LibraryLoad::Loaded;
  }
  text->Format(u"Missing function '%s' in %s.", functionName.c_str(), libraryName.c_str());
  FreeLibraryFunction(*module);
  return LibraryLoad::NoFunction;
}

} // namespace

bool GetLibraryFunction(HMODULE *module, void **function, const CVrxStringT &functionName, const CVrxStringT &libraryName) {
  CString text;
  if (LoadLibraryFunction(module, function, functionName, libraryName, &text) == LibraryLoad::Loaded) return true;
  if (!text.IsEmpty()) ShowError(text);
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
  CString text;
  const LibraryLoad load =
      LoadLibraryFunction(&m_module, factory, CVrxStringT::FromUtf8(factoryName), CVrxStringT(library), &text);
  m_outOfMemory = load == LibraryLoad::OutOfMemory;
  if (load != LibraryLoad::Loaded) {
    *factory = nullptr;
    // Each failed load shows its box: each driver of a run tries the load again.
    ShowError(text);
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
  if (!LoadImporter(type)) return m_outOfMemory ? eIEOutOfMemory : eIENoFactory;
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
  if (!LoadExporter(type)) return m_outOfMemory ? eIEOutOfMemory : eIENoFactory;
  return IExporter::ExportInTheSameThread(data, path, type, m_exporter);
}

CIEWorkerThread *CIEParsersLoader::StartExportInSeparateThread(CIEData *data, const CVrxStringT &path, EExportType type) {
  if (!LoadExporter(type)) return nullptr;
  return IExporter::StartExportInSeparateThread(data, path, type, m_exporter);
}
