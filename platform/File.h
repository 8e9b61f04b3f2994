// Files and paths. Inside the library a path may use "\" or "/" as its separator (the data
// formats and the host build paths with "\"); NativePath is the one place where a path is
// turned into what the operating system takes. A drive prefix such as "C:" is only text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace platform {

// The path for the operating system: "\" becomes "/", UTF-16 becomes UTF-8.
std::string NativePath(std::u16string_view path);
inline std::string NativePath(const WCHAR *path) { return NativePath(std::u16string_view(path ? path : u"")); }

enum class FileAccess { Read, Write, ReadWrite };
enum class FileDisposition {
  CreateNew,        // fails when the file exists
  CreateAlways,     // creates or truncates
  OpenExisting,     // fails when the file does not exist
  OpenAlways,       // opens, creating when missing
  TruncateExisting, // opens an existing file and truncates it
};
enum class SeekOrigin { Begin, Current, End };
// Options of File::Open, or-ed together.
enum FileOpenOptions : uint32_t {
  FileOpenNoFollow = 1, // a symbolic link as the file itself is not followed: the open fails
};

// An open file; closes itself when destroyed. Not copyable.
class File {
public:
  File() = default;
  ~File() { Close(); }
  File(File &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  File &operator=(File &&other) noexcept;
  File(const File &) = delete;
  File &operator=(const File &) = delete;

  bool Open(const WCHAR *path, FileAccess access, FileDisposition disposition, uint32_t options = 0);
  bool IsOpen() const { return m_fd >= 0; }
  void Close();

  // Reads up to `size` bytes; `read` gets the count (less than `size` only at the end of the
  // file). False on an error.
  bool Read(void *buffer, size_t size, size_t *read);
  // True only when exactly `size` bytes were read.
  bool ReadExact(void *buffer, size_t size);
  // Exactly `size` bytes from `offset`, leaving the position alone (threads may read one file
  // at once).
  bool ReadExactAt(uint64_t offset, void *buffer, size_t size) const;
  // Writes all bytes; false when any could not be written.
  bool Write(const void *buffer, size_t size);
  bool Seek(int64_t offset, SeekOrigin origin = SeekOrigin::Begin, uint64_t *position = nullptr);
  // Current position, or -1.
  int64_t Tell() const;
  // Size of the file in bytes, or -1.
  int64_t Size() const;
  // Cuts the file at the current position.
  bool SetEnd();
  bool Flush();
  // Starts writing the bytes written to the range out to the disk, without waiting for it (a
  // later flush to disk then has less to wait for); a hint, which a file system may not take.
  void StartWriteBack(uint64_t offset, uint64_t size);
  int Descriptor() const { return m_fd; }

private:
  int m_fd = -1;
};

// Writes a file without destroying the one that was there: the data go to a new file beside
// the target, which replaces the target only in Commit. Anything that ends without Commit
// (a failure, an exception, destruction) removes the new file and leaves the target as it was.
class AtomicFileWriter {
public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter() { Abort(); }
  AtomicFileWriter(const AtomicFileWriter &) = delete;
  AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

  // Creates the new file for `target`; false when it cannot be created.
  bool Open(const WCHAR *target);
  File &GetFile() { return m_file; }
  // Flushes the new file to disk and moves it over the target; false (and the target kept)
  // when that fails.
  bool Commit();
  // Removes the new file; the target stays as it was.
  void Abort();

private:
  File m_file;
  std::string m_temp;
  std::string m_target;
};

struct FileInfo {
  bool isDirectory = false;
  uint64_t size = 0;
  FILETIME creationTime{};
  FILETIME lastAccessTime{};
  FILETIME lastWriteTime{};
};

// Information about the entry the path names; false when there is none.
bool GetFileInfo(const WCHAR *path, FileInfo *info);
bool PathExists(const WCHAR *path);
bool IsDirectoryPath(const WCHAR *path);
bool DeleteFileW(const WCHAR *path);
// Moves a file, replacing the target when it exists.
bool MoveFileReplace(const WCHAR *from, const WCHAR *to);
bool CreateDirectoryW(const WCHAR *path);
bool RemoveDirectoryW(const WCHAR *path);

// The temporary folder ($TMPDIR, else /tmp), with a trailing separator.
std::u16string GetTempPath();

// One entry found by a file search.
struct FindData {
  std::u16string name;
  FileInfo info;
};

// A search of one folder for the names that match a pattern with the wildcards "*" and "?",
// without regard to case, as the platform's file search does (a pattern ending in ".*" also
// matches names without the dot, so "*.*" matches every name).
// "." and ".." are found like other entries. A pattern without wildcards finds that entry.
class FindFile {
public:
  FindFile() = default;
  ~FindFile() { Close(); }
  FindFile(const FindFile &) = delete;
  FindFile &operator=(const FindFile &) = delete;

  // Starts a search and gives the first match; false when nothing matches.
  bool First(const WCHAR *pattern, FindData *data);
  bool Next(FindData *data);
  void Close();
  bool IsOpen() const { return m_dir != nullptr || m_single; }

private:
  void *m_dir = nullptr; // DIR*
  std::string m_folder;
  std::u16string m_pattern;
  bool m_single = false;
};

// Wildcard match of a name against a pattern ("*", "?"), without regard to case.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name);

} // namespace platform
