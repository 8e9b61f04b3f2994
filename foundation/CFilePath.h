// A path kept both whole and split into drive, directory, name and extension, with a few
// file-system queries. The separators "\" and "/" are taken alike; the parts the class
// builds are joined with "\" (the file layer turns it into the system's separator).
// A drive ("C:") is only text: the splitter recognises it, the file system does not.
#pragma once

#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"

namespace vrx_util {

class CFilePath {
public:
  CFilePath() = default;
  CFilePath(const CString &path);
  CFilePath &operator=(const CString &path);

  // The whole path.
  operator const CString &() const { return m_path; }

  // The whole path becomes a, a backslash and b; it is split again.
  void Combine(const CString &a, const CString &b);

  const CString &Drive() const { return m_drive; }
  // The directory without its leading and trailing separator.
  const CString &DirectoryOnly() const { return m_directory; }
  // The name without its extension.
  const CString &FileNameOnly() const { return m_name; }
  // The extension without its dot.
  const CString &Extension() const { return m_extension; }
  // Drive, a backslash and directory (also when either is empty).
  CString Directory() const;
  // Name, a dot and extension when both are present, else the empty text.
  CString FileName() const;
  // Stores the extension and rebuilds the whole path from Directory and FileName.
  void SetExtension(const CString &extension);

  // Whether a search for the whole path finds an entry that is not a folder (FileExists,
  // IsFile) or that is a folder (IsDirectory).
  bool FileExists() const;
  bool IsFile() const;
  bool IsDirectory() const;
  // Times of the entry the whole path names; zero when it is not found.
  FILETIME GetCreationTime() const;
  FILETIME GetLastAccessTime() const;

  static bool FileExists(const CString &path);
  static bool IsDirectory(const CString &path);
  // True when the path was found; the time is stored then.
  static bool GetFileCreationTime(const CString &path, FILETIME &time);
  static bool GetLastAccessTime(const CString &path, FILETIME &time);

  // Every entry of Directory that matches the pattern (wildcards "*" and "?"), "." and ".."
  // and folders included, in the order the file system gives them, each as Directory, a
  // backslash and the entry's name.
  std::vector<CString> GetFilesInDirectory(const CString &pattern) const;

private:
  void Split();

  CString m_path;
  CString m_drive;
  CString m_directory;
  CString m_name;
  CString m_extension;
};

} // namespace vrx_util
