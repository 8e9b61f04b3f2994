#include "foundation/CMemoryMap.h"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Conversions.h"
#include "foundation/SystemQueries.h"
#include "platform/CString.h"
#include "platform/File.h"

namespace vrx_util {

namespace {

// Names are drawn at random; after this many names in use the heap is used instead.
constexpr int kNameTries = 64;
// The file name is built in a buffer of this many characters, terminator included.
constexpr int kNameBuffer = 266;

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when the path still names the file that the descriptor has open.
bool PathIsFile(const std::string &path, int fd) {
  struct stat opened, named;
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(opened, named);
}

} // namespace

bool CMemoryMap::Create(uint32_t size) {
  Destroy();
  m_size = size;

  const CString folder = _tempFilePath();
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const uint16_t number = _random_uint16();
    CString name;
    name.Format(u"%s\\~%07i.mem", static_cast<const WCHAR *>(folder), static_cast<int>(number));
    if (name.GetLength() >= kNameBuffer) break; // the folder's path is too long for a name
    std::string path = platform::NativePath(static_cast<const WCHAR *>(name));
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST || errno == EINTR) continue;
      break; // the folder cannot be written
    }
    // The lock marks the file as live for CleanUp. Should another process's CleanUp have
    // got hold of the new file first, it is left to it and another name is drawn.
    struct stat st;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &st) != 0 || st.st_nlink == 0) {
      close(fd);
      continue;
    }
    m_file = fd;
    m_number = number;
    m_path = std::move(path);
    break;
  }

  if (m_file >= 0) {
    // The file's space is claimed before it is mapped: a full folder then gives the heap
    // block, not a fault on first touch of the view.
    if (size > 0 && posix_fallocate(m_file, 0, size) == 0) {
      void *view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_file, 0);
      if (view != MAP_FAILED) {
        m_data = view;
        m_mapped = true;
      }
    }
    if (!m_data) Destroy();
  }
  if (!m_data) m_data = new (std::nothrow) uint8_t[size]();
  return m_data != nullptr;
}

bool CMemoryMap::Destroy() {
  if (m_data) {
    if (m_mapped)
      munmap(m_data, m_size);
    else
      delete[] static_cast<uint8_t *>(m_data);
    m_data = nullptr;
    m_mapped = false;
  }
  if (m_file >= 0) {
    // Only the file this map made is deleted, never one that took its name since.
    if (PathIsFile(m_path, m_file)) unlink(m_path.c_str());
    close(m_file);
    m_file = -1;
    m_path.clear();
  }
  return true;
}

void CMemoryMap::CleanUp() {
  const CString folder = _tempFilePath();
  CString pattern = folder;
  pattern += u"\\~*.mem";
  platform::FindFile find;
  platform::FindData found;
  for (bool more = find.First(pattern, &found); more; more = find.Next(&found)) {
    if (found.info.isDirectory) continue;
    CString name = folder;
    name += u"\\";
    name += found.name.c_str();
    const std::string path = platform::NativePath(static_cast<const WCHAR *>(name));
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // A live map holds the lock on its file.
    struct stat st;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && PathIsFile(path, fd))
      unlink(path.c_str());
    close(fd);
  }
}

} // namespace vrx_util
