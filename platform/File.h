// Files and paths. Inside the library a path may use "\" or "/" as its separator (the data
// formats and the host build paths with "\"); NativePath is the one place where a path is
// turned into what the operating system takes. A drive prefix such as "C:" is only text.
#pragma once

#include <cstdint>
#include <memory>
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
  // Starts the bytes written to the range on their way to the disk (File::StartWriteBack). Under
  // a BackgroundCommits::Handover, each time kEarlyFlush more bytes have been written, the file
  // so far is also flushed to disk on the commits' thread, so that Commit's flush waits for
  // little more than the last of them. For bytes written in order, from the start of the file.
  void StartWriteBack(uint64_t offset, uint64_t size);
  static constexpr uint64_t kEarlyFlush = uint64_t{8} << 20;
  // Flushes the new file to disk and moves it over the target; false (and the target kept)
  // when that fails. Under a BackgroundCommits::Handover, the file is handed to its thread
  // instead, which does this behind the caller: true when it was handed over.
  bool Commit();
  // Removes the new file; the target stays as it was.
  void Abort();

private:
  File m_file;
  std::string m_temp;
  std::string m_target;
  uint64_t m_flushedEarly = 0; // the bytes the last early flush took
};

// Commits done behind the writer: while a Handover lives on a thread, every AtomicFileWriter's
// Commit on that thread hands its file to the object's own thread, which flushes it to disk and
// moves it over its target, one file after another in the order handed over, and returns true at
// once; the writer goes on with its next file while the disk takes this one (and flushes a long
// file's first megabytes while it writes the rest, AtomicFileWriter::StartWriteBack). A file
// replaces its target only once it is flushed; one whose flush or move fails is removed and its
// target kept, as a Commit at once does. Wait tells which files replaced their targets. The
// thread waits for the disk and does little else: it is no worker thread (SetWorkerThreadLimit
// does not count it), on a small stack of its own that is given back as soon as it ends. Without
// a thread (none could be started) or room for more files, a Commit is done at once, as without
// this object.
class BackgroundCommits {
public:
  // Room for `files` files handed over.
  explicit BackgroundCommits(size_t files);
  // Waits for every file handed over; the thread ends and its stack is given back.
  ~BackgroundCommits();
  BackgroundCommits(const BackgroundCommits &) = delete;
  BackgroundCommits &operator=(const BackgroundCommits &) = delete;

  // The commits of the AtomicFileWriters of the thread that makes it go to `commits` while it
  // lives (the handover before it, if any, is back after it).
  class Handover {
  public:
    explicit Handover(BackgroundCommits &commits);
    ~Handover();
    Handover(const Handover &) = delete;
    Handover &operator=(const Handover &) = delete;

  private:
    BackgroundCommits *m_previous;
  };

  // The files handed over so far; the next one handed over is this number.
  size_t Handed() const;
  // Waits until every file handed over has replaced its target or been removed.
  void Wait();
  // After Wait: whether file number `file` (counted from 0 in the order handed over) replaced
  // its target.
  bool Replaced(size_t file) const;
  // After Wait: why file number `file` did not replace its target (its flush to disk or its move
  // failed, with the system's error number); Step::None where it did, or was not handed over.
  struct Failure {
    enum class Step { None, Flush, Move } step = Step::None;
    int error = 0;
  };
  Failure Why(size_t file) const;
  // Whether a thread takes the files handed over (false: none could be started, or it has ended,
  // and every Commit is done at once).
  bool HasThread() const;
  // Ends the thread once it has taken the files handed over, and gives its memory back (its
  // stack); every later Commit is done at once. What Replaced and Why tell stays.
  void EndThread();
  // For the tests: the commits' thread is not started, as where the system cannot start one.
  static void FailThreadStartsForTests(bool fail);

private:
  friend class AtomicFileWriter;
  struct State;
  // Takes the writer's file (false: it commits at once itself).
  bool Take(File &file, std::string &temp, std::string &target);
  // Has the file flushed to disk as it is so far, unless the thread has such a flush still to
  // do (false: asked again later).
  bool FlushEarly(const File &file);

  std::unique_ptr<State> m_state;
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
