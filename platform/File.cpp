#include "platform/File.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Sanitizers.h"
#include "platform/TextCodec.h"
#include "platform/Time.h"

namespace platform {

namespace {

FILETIME ToFileTime(const struct timespec &ts) {
  int64_t hundreds = static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
  return U64ToFileTime(static_cast<uint64_t>(hundreds + static_cast<int64_t>(kFileTimeUnixEpoch)));
}

bool StatNative(const std::string &native, FileInfo *info) {
  struct statx sx;
  if (statx(AT_FDCWD, native.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
    if (info) {
      info->isDirectory = S_ISDIR(sx.stx_mode);
      info->size = sx.stx_size;
      auto conv = [](const struct statx_timestamp &t) {
        struct timespec ts{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)};
        return ToFileTime(ts);
      };
      info->lastAccessTime = conv(sx.stx_atime);
      info->lastWriteTime = conv(sx.stx_mtime);
      info->creationTime = (sx.stx_mask & STATX_BTIME) ? conv(sx.stx_btime) : conv(sx.stx_mtime);
    }
    return true;
  }
  return false;
}

mode_t CreationMode() {
  // The mode new files get (as open() with 0666 would give them under the process umask).
  static const mode_t mode = [] {
    mode_t mask = umask(022);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

} // namespace

std::string NativePath(std::u16string_view path) {
  std::string s = Utf16ToUtf8(path);
  for (auto &c : s)
    if (c == '\\') c = '/';
  return s;
}

File &File::operator=(File &&other) noexcept {
  if (this != &other) {
    Close();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

bool File::Open(const WCHAR *path, FileAccess access, FileDisposition disposition, uint32_t options) {
  Close();
  if (!path || !*path) return false;
  int flags = O_CLOEXEC;
  if (options & FileOpenNoFollow) flags |= O_NOFOLLOW;
  switch (access) {
  case FileAccess::Read: flags |= O_RDONLY; break;
  case FileAccess::Write: flags |= O_WRONLY; break;
  case FileAccess::ReadWrite: flags |= O_RDWR; break;
  }
  switch (disposition) {
  case FileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
  case FileDisposition::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
  case FileDisposition::OpenExisting: break;
  case FileDisposition::OpenAlways: flags |= O_CREAT; break;
  case FileDisposition::TruncateExisting: flags |= O_TRUNC; break;
  }
  if ((flags & O_TRUNC) && access == FileAccess::Read) return false;
  std::string native = NativePath(path);
  int fd;
  do {
    fd = ::open(native.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

void File::Close() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
}

bool File::Read(void *buffer, size_t size, size_t *read) {
  if (read) *read = 0;
  if (m_fd < 0) return false;
  size_t done = 0;
  char *p = static_cast<char *>(buffer);
  while (done < size) {
    ssize_t n = ::read(m_fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (read) *read = done;
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (read) *read = done;
  return true;
}

bool File::ReadExact(void *buffer, size_t size) {
  size_t got = 0;
  return Read(buffer, size, &got) && got == size;
}

bool File::ReadExactAt(uint64_t offset, void *buffer, size_t size) const {
  if (m_fd < 0) return false;
  char *p = static_cast<char *>(buffer);
  size_t done = 0;
  while (done < size) {
    if (offset + done > static_cast<uint64_t>(INT64_MAX)) return false;
    const ssize_t n = ::pread(m_fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false; // the file ends first
    done += static_cast<size_t>(n);
  }
  return true;
}

bool File::Write(const void *buffer, size_t size) {
  if (m_fd < 0) return false;
  const char *p = static_cast<const char *>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(m_fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void File::StartWriteBack(uint64_t offset, uint64_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
  if (m_fd >= 0 && size > 0)
    ::sync_file_range(m_fd, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
  (void)offset;
  (void)size;
#endif
}

bool File::Seek(int64_t offset, SeekOrigin origin, uint64_t *position) {
  if (m_fd < 0) return false;
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
  if (r < 0) return false;
  if (position) *position = static_cast<uint64_t>(r);
  return true;
}

int64_t File::Tell() const {
  if (m_fd < 0) return -1;
  return static_cast<int64_t>(::lseek(m_fd, 0, SEEK_CUR));
}

int64_t File::Size() const {
  if (m_fd < 0) return -1;
  struct stat st;
  if (fstat(m_fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool File::SetEnd() {
  int64_t pos = Tell();
  return pos >= 0 && ftruncate(m_fd, static_cast<off_t>(pos)) == 0;
}

bool File::Flush() { return m_fd >= 0 && fdatasync(m_fd) == 0; }

bool AtomicFileWriter::Open(const WCHAR *target) {
  Abort();
  if (!target || !*target) return false;
  m_target = NativePath(target);
  if (m_target.empty() || m_target.back() == '/') return false;
  std::string tmpl = m_target + ".~XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) {
    m_target.clear();
    return false;
  }
  // Keep the mode of the file being replaced, else the mode a new file would get.
  struct stat st;
  mode_t mode = ::stat(m_target.c_str(), &st) == 0 ? (st.st_mode & 07777) : CreationMode();
  fchmod(fd, mode);
  ::close(fd);
  // Moved, not copied: a copy that ran out of memory would leave the new file behind unnamed.
  m_temp = std::move(tmpl);
  if (!m_file.Open(Utf8ToUtf16(m_temp).c_str(), FileAccess::ReadWrite, FileDisposition::OpenExisting)) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
    m_target.clear();
    return false;
  }
  return true;
}

namespace {

// Flushes the new file to disk and moves it over the target; on a failure removes it, and tells
// why in *why where given. No allocation.
bool FlushAndRename(File &file, const std::string &temp, const std::string &target,
                    BackgroundCommits::Failure *why = nullptr) {
  using Step = BackgroundCommits::Failure::Step;
  BackgroundCommits::Failure failure;
  if (::fsync(file.Descriptor()) != 0) failure = {Step::Flush, errno};
  file.Close();
  if (failure.step == Step::None && ::rename(temp.c_str(), target.c_str()) != 0) failure = {Step::Move, errno};
  if (failure.step != Step::None) ::unlink(temp.c_str());
  if (why) *why = failure;
  return failure.step == Step::None;
}

// The tests' stand-in for a system that cannot start a thread.
std::atomic<bool> g_failThreadStarts{false};

// The BackgroundCommits that the commits of this thread go to (Handover).
thread_local BackgroundCommits *t_handedTo = nullptr;

} // namespace

void AtomicFileWriter::StartWriteBack(uint64_t offset, uint64_t size) {
  m_file.StartWriteBack(offset, size);
  const uint64_t end = offset + size;
  if (t_handedTo && end >= m_flushedEarly + kEarlyFlush && t_handedTo->FlushEarly(m_file)) m_flushedEarly = end;
}

bool AtomicFileWriter::Commit() {
  if (m_temp.empty() || !m_file.IsOpen()) return false;
  bool ok = true;
  if (!t_handedTo || !t_handedTo->Take(m_file, m_temp, m_target)) ok = FlushAndRename(m_file, m_temp, m_target);
  m_temp.clear();
  m_target.clear();
  m_flushedEarly = 0;
  return ok;
}

void AtomicFileWriter::Abort() {
  m_file.Close();
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
  m_temp.clear();
  m_target.clear();
  m_flushedEarly = 0;
}

// The files handed over, each taken in turn by the thread: the room for all is made at the start,
// so that handing a file over needs no memory.
struct BackgroundCommits::State {
  struct Entry {
    File file;
    std::string temp, target;
    bool replaced = false;
    Failure why;
  };
  explicit State(size_t files) : entries(new Entry[files]), room(files) {}

  // The files handed over in turn, and an early flush when there is one (after the files handed
  // over before it).
  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return done < handed || early >= 0 || stop; });
      if (done < handed) {
        Entry &e = entries[done];
        lock.unlock();
        e.replaced = FlushAndRename(e.file, e.temp, e.target, &e.why);
        lock.lock();
        ++done;
        changed.notify_all();
      } else if (early >= 0) {
        const int fd = early;
        lock.unlock();
        ::fdatasync(fd);
        ::close(fd);
        lock.lock();
        early = -1;
      } else {
        return;
      }
    }
  }

  std::unique_ptr<Entry[]> entries;
  size_t room;
  size_t handed = 0, done = 0; // entries [done, handed) wait for the thread
  int early = -1;              // a copy of the descriptor of a file to flush so far
  bool stop = false;
  std::mutex mutex;
  std::condition_variable changed;
  static void *Start(void *self) {
    static_cast<State *>(self)->Run();
    return nullptr;
  }

  pthread_t thread{};
  bool ended = false;    // the thread has been joined
  void *stack = nullptr; // the thread's own stack (Stack), given back when it has ended
};

namespace {

// The commits' thread runs on a small stack of its own: it calls little more than the system's
// file calls. Its stack is mapped here and unmapped once the thread has been joined, so that the
// address space it took is free again at once (the stacks the system maps for a thread are kept
// for reuse after it ends); the sanitizers' instrumented frames take more.
constexpr size_t kCommitStack = MC_ADDRESS_SANITIZER || MC_THREAD_SANITIZER ? size_t{1} << 20 : size_t{256} << 10;

} // namespace

BackgroundCommits::BackgroundCommits(size_t files) {
  if (files == 0 || g_failThreadStarts) return;
  std::unique_ptr<State> state;
  try {
    state = std::make_unique<State>(files);
  } catch (const std::bad_alloc &) {
    return; // no memory: every commit is done at once
  }
  // No stack or no thread: every commit is done at once.
  void *stack = ::mmap(nullptr, kCommitStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return;
  // The stack's lowest page is its guard.
  ::mprotect(stack, static_cast<size_t>(::sysconf(_SC_PAGESIZE)), PROT_NONE);
  pthread_attr_t attributes;
  bool started = false;
  if (::pthread_attr_init(&attributes) == 0) {
    started = ::pthread_attr_setstack(&attributes, stack, kCommitStack) == 0 &&
              ::pthread_create(&state->thread, &attributes, &State::Start, state.get()) == 0;
    ::pthread_attr_destroy(&attributes);
  }
  if (!started) {
    ::munmap(stack, kCommitStack);
    return;
  }
  state->stack = stack;
  m_state = std::move(state);
}

BackgroundCommits::~BackgroundCommits() { EndThread(); }

bool BackgroundCommits::HasThread() const { return m_state && !m_state->ended; }

void BackgroundCommits::EndThread() {
  if (!HasThread()) return;
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->stop = true;
  }
  m_state->changed.notify_all();
  ::pthread_join(m_state->thread, nullptr); // the thread takes every file handed over before it stops
  ::munmap(m_state->stack, kCommitStack);
  m_state->stack = nullptr;
  m_state->ended = true;
}

BackgroundCommits::Handover::Handover(BackgroundCommits &commits) : m_previous(t_handedTo) { t_handedTo = &commits; }

BackgroundCommits::Handover::~Handover() { t_handedTo = m_previous; }

size_t BackgroundCommits::Handed() const {
  if (!m_state) return 0;
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->handed;
}

void BackgroundCommits::Wait() {
  if (!m_state) return;
  std::unique_lock<std::mutex> lock(m_state->mutex);
  m_state->changed.wait(lock, [&] { return m_state->done == m_state->handed; });
}

bool BackgroundCommits::Replaced(size_t file) const {
  if (!m_state) return false;
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return file < m_state->done && m_state->entries[file].replaced;
}

BackgroundCommits::Failure BackgroundCommits::Why(size_t file) const {
  if (!m_state) return {};
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return file < m_state->done ? m_state->entries[file].why : Failure{};
}

void BackgroundCommits::FailThreadStartsForTests(bool fail) { g_failThreadStarts = fail; }

bool BackgroundCommits::FlushEarly(const File &file) {
  if (!HasThread() || !file.IsOpen()) return false;
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->early >= 0) return false;
    // A descriptor of its own: the writer may close the file before the thread comes to it.
    m_state->early = ::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (m_state->early < 0) return false;
  }
  m_state->changed.notify_all();
  return true;
}

bool BackgroundCommits::Take(File &file, std::string &temp, std::string &target) {
  if (!HasThread()) return false;
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->handed == m_state->room) return false;
    State::Entry &e = m_state->entries[m_state->handed];
    e.file = std::move(file);
    e.temp = std::move(temp);
    e.target = std::move(target);
    ++m_state->handed;
  }
  m_state->changed.notify_all();
  return true;
}

bool GetFileInfo(const WCHAR *path, FileInfo *info) {
  if (!path || !*path) return false;
  return StatNative(NativePath(path), info);
}

bool PathExists(const WCHAR *path) { return GetFileInfo(path, nullptr); }

bool IsDirectoryPath(const WCHAR *path) {
  FileInfo info;
  return GetFileInfo(path, &info) && info.isDirectory;
}

bool DeleteFileW(const WCHAR *path) {
  if (!path || !*path) return false;
  std::string native = NativePath(path);
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(native.c_str()) == 0;
}

bool MoveFileReplace(const WCHAR *from, const WCHAR *to) {
  if (!from || !to || !*from || !*to) return false;
  return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool CreateDirectoryW(const WCHAR *path) {
  if (!path || !*path) return false;
  return ::mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool RemoveDirectoryW(const WCHAR *path) {
  if (!path || !*path) return false;
  return ::rmdir(NativePath(path).c_str()) == 0;
}

std::u16string GetTempPath() {
  const char *t = getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  if (dir.back() != '/') dir.push_back('/');
  return Utf8ToUtf16(dir);
}

bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  // A pattern ending in ".*" also matches the names without that dot, as on the platform:
  // "*.*" matches every name and "plan.*" matches "plan".
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" &&
      WildcardMatch(pattern.substr(0, pattern.size() - 2), name))
    return true;
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == u'?' || ToLowerUnit(pattern[p]) == ToLowerUnit(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool FindFile::First(const WCHAR *pattern, FindData *data) {
  Close();
  if (!pattern || !*pattern) return false;
  std::u16string pat(pattern);
  for (auto &c : pat)
    if (c == u'\\') c = u'/';
  size_t slash = pat.rfind(u'/');
  std::u16string folder = slash == std::u16string::npos ? u"." : (slash == 0 ? u"/" : pat.substr(0, slash));
  std::u16string name = slash == std::u16string::npos ? pat : pat.substr(slash + 1);
  if (name.empty()) return false;
  m_folder = NativePath(folder);
  m_pattern = name;
  if (name.find_first_of(u"*?") == std::u16string::npos) {
    // No wildcard: the entry itself (an exact name first, then the folder is searched for
    // the name without regard to case).
    FileInfo info;
    if (StatNative(m_folder + "/" + NativePath(name), &info)) {
      if (data) {
        data->name = name;
        data->info = info;
      }
      m_single = true;
      return true;
    }
  }
  DIR *dir = opendir(m_folder.c_str());
  if (!dir) return false;
  m_dir = dir;
  if (Next(data)) return true;
  Close();
  return false;
}

bool FindFile::Next(FindData *data) {
  if (!m_dir) return false;
  DIR *dir = static_cast<DIR *>(m_dir);
  while (struct dirent *e = readdir(dir)) {
    std::u16string name = Utf8ToUtf16(e->d_name);
    if (!WildcardMatch(m_pattern, name)) continue;
    FileInfo info;
    if (!StatNative(m_folder + "/" + e->d_name, &info)) continue;
    if (data) {
      data->name = std::move(name);
      data->info = info;
    }
    return true;
  }
  return false;
}

void FindFile::Close() {
  if (m_dir) closedir(static_cast<DIR *>(m_dir));
  m_dir = nullptr;
  m_single = false;
}

} // namespace platform
