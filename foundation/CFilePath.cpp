#include "foundation/CFilePath.h"

#include "foundation/FindFileHandleCloser.h"
#include "platform/File.h"

namespace vrx_util {

namespace {

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// The first entry that a search for the path finds.
bool FindEntry(const CString &path, platform::FindData &data) {
  if (path.IsEmpty()) return false;
  platform::FindFile search;
  return search.First(path, &data);
}

// Limits of the parts a path splits into (as the platform's splitter has them).
constexpr int kMaxDrive = 2;
constexpr int kMaxPart = 255;

} // namespace

CFilePath::CFilePath(const CString &path) : m_path(path) { Split(); }

CFilePath &CFilePath::operator=(const CString &path) {
  m_path = path;
  Split();
  return *this;
}

void CFilePath::Combine(const CString &a, const CString &b) {
  m_path.Format(u"%s\\%s", a.GetString(), b.GetString());
  Split();
}

CString CFilePath::Directory() const {
  CString r;
  r.Format(u"%s\\%s", m_drive.GetString(), m_directory.GetString());
  return r;
}

CString CFilePath::FileName() const {
  CString r;
  if (!m_name.IsEmpty() && !m_extension.IsEmpty()) r.Format(u"%s.%s", m_name.GetString(), m_extension.GetString());
  return r;
}

void CFilePath::SetExtension(const CString &extension) {
  m_extension = extension;
  Combine(Directory(), FileName());
}

void CFilePath::Split() {
  // An empty path leaves the parts as they were.
  if (m_path.IsEmpty()) return;
  std::u16string_view p = m_path.view();

  // Drive: "X:" at the start.
  std::u16string_view drive;
  if (p.size() >= 2 && p[1] == u':') {
    drive = p.substr(0, 2);
    p.remove_prefix(2);
  }
  // Directory: up to and including the last separator.
  size_t lastSep = std::u16string_view::npos;
  for (size_t i = 0; i < p.size(); ++i)
    if (IsSeparator(p[i])) lastSep = i;
  std::u16string_view directory = lastSep == std::u16string_view::npos ? std::u16string_view() : p.substr(0, lastSep + 1);
  std::u16string_view rest = lastSep == std::u16string_view::npos ? p : p.substr(lastSep + 1);
  // Extension: from the last dot of the last component.
  size_t dot = rest.rfind(u'.');
  std::u16string_view name = dot == std::u16string_view::npos ? rest : rest.substr(0, dot);
  std::u16string_view extension = dot == std::u16string_view::npos ? std::u16string_view() : rest.substr(dot);

  if (static_cast<int>(drive.size()) > kMaxDrive || static_cast<int>(directory.size()) > kMaxPart ||
      static_cast<int>(name.size()) > kMaxPart || static_cast<int>(extension.size()) > kMaxPart) {
    // The path cannot be split: no parts.
    m_drive.Empty();
    m_directory.Empty();
    m_name.Empty();
    m_extension.Empty();
    return;
  }

  if (!directory.empty() && IsSeparator(directory.front())) directory.remove_prefix(1);
  if (!directory.empty() && IsSeparator(directory.back())) directory.remove_suffix(1);
  if (!extension.empty() && extension.front() == u'.') extension.remove_prefix(1);

  m_drive = CString(drive);
  m_directory = CString(directory);
  m_name = CString(name);
  m_extension = CString(extension);

  // A path that names a folder: its last component belongs to the directory. (A path that
  // ends in a separator has no last component and is left as split.)
  if ((!m_name.IsEmpty() || !m_extension.IsEmpty()) && IsDirectory(m_path)) {
    CString last = m_extension.IsEmpty() ? m_name : m_name + u"." + m_extension;
    CString dir;
    dir.Format(u"%s\\%s", m_directory.GetString(), last.GetString());
    m_directory = dir;
    m_name.Empty();
    m_extension.Empty();
  }
}

bool CFilePath::FileExists() const { return FileExists(m_path); }

bool CFilePath::IsFile() const { return FileExists(m_path); }

bool CFilePath::IsDirectory() const { return IsDirectory(m_path); }

FILETIME CFilePath::GetCreationTime() const {
  FILETIME t{};
  GetFileCreationTime(m_path, t);
  return t;
}

FILETIME CFilePath::GetLastAccessTime() const {
  FILETIME t{};
  GetLastAccessTime(m_path, t);
  return t;
}

bool CFilePath::FileExists(const CString &path) {
  platform::FindData data;
  return FindEntry(path, data) && !data.info.isDirectory;
}

bool CFilePath::IsDirectory(const CString &path) {
  platform::FindData data;
  return FindEntry(path, data) && data.info.isDirectory;
}

bool CFilePath::GetFileCreationTime(const CString &path, FILETIME &time) {
  platform::FindData data;
  if (!FindEntry(path, data)) return false;
  time = data.info.creationTime;
  return true;
}

bool CFilePath::GetLastAccessTime(const CString &path, FILETIME &time) {
  platform::FindData data;
  if (!FindEntry(path, data)) return false;
  time = data.info.lastAccessTime;
  return true;
}

std::vector<CString> CFilePath::GetFilesInDirectory(const CString &pattern) const {
  std::vector<CString> files;
  CString directory = Directory();
  CString search;
  search.Format(u"%s\\%s", directory.GetString(), pattern.GetString());
  platform::FindData data;
  FindFileHandleScoper handle(FindFirstFileHandle(search, &data));
  if (handle.Get() == InvalidHandleValue()) return files;
  do {
    CString entry;
    entry.Format(u"%s\\%s", directory.GetString(), data.name.c_str());
    files.push_back(entry);
  } while (FindNextFileHandle(handle.Get(), &data));
  return files;
}

} // namespace vrx_util
