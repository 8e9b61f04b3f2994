#include "foundation/CMemoryMap.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/Profiler.h"
#include "tests/TempFolder.h"

using vrx_util::CMemoryMap;
namespace fs = std::filesystem;

namespace {

// Points the temporary folder at a fresh folder of its own for each test.
class CMemoryMapTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char *old = getenv("TMPDIR");
    m_hadTmpdir = old != nullptr;
    if (old) m_oldTmpdir = old;
    ASSERT_TRUE(m_folder.Ok());
    m_dir = m_folder.Native();
    SetTemp(m_dir);
  }
  void TearDown() override {
    if (m_hadTmpdir)
      setenv("TMPDIR", m_oldTmpdir.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  static void SetTemp(const fs::path &folder) { setenv("TMPDIR", folder.c_str(), 1); }

  // The names of the map files in the folder.
  std::vector<std::string> MapFiles() const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(m_dir)) {
      const std::string n = e.path().filename().string();
      bool match = n.size() == 12 && n[0] == '~' && n.compare(8, 4, ".mem") == 0;
      for (size_t i = 1; match && i < 8; ++i) match = n[i] >= '0' && n[i] <= '9';
      if (match) names.push_back(n);
    }
    return names;
  }
  static std::string NameOf(uint16_t number) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "~%07u.mem", static_cast<unsigned>(number));
    return buffer;
  }
  static bool AllZero(const void *p, size_t n) {
    auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; ++i)
      if (b[i]) return false;
    return true;
  }
  void Touch(const std::string &name) const { std::ofstream(m_dir / name) << "stale"; }

  TempFolder m_folder; // made before SetUp points the temporary folder at it
  fs::path m_dir;
  std::string m_oldTmpdir;
  bool m_hadTmpdir = false;
};

} // namespace

TEST_F(CMemoryMapTest, OneFileWhileTheMapLivesNoneAfterDestroy) {
  const uint32_t size = 1 << 20;
  CMemoryMap map;
  ASSERT_TRUE(map.Create(size));
  ASSERT_TRUE(map.IsMapped());
  void *data = map;
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(AllZero(data, size));

  const auto files = MapFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], NameOf(map.GetNumber()));
  EXPECT_EQ(fs::file_size(m_dir / files[0]), size);

  // The block is the file: what is written through the map is in the file.
  memcpy(static_cast<uint8_t *>(data) + size - 4, "abcd", 4);
  std::ifstream in(m_dir / files[0], std::ios::binary);
  in.seekg(size - 4);
  char tail[4] = {};
  in.read(tail, 4);
  EXPECT_EQ(std::string(tail, 4), "abcd");

  EXPECT_TRUE(map.Destroy());
  EXPECT_EQ(static_cast<void *>(map), nullptr);
  EXPECT_EQ(map.GetSize(), size);
  EXPECT_TRUE(MapFiles().empty());
  EXPECT_TRUE(map.Destroy());
}

TEST_F(CMemoryMapTest, CreateTwiceReleasesTheFirstBlock) {
  CMemoryMap map(4096);
  ASSERT_TRUE(map.IsMapped());
  const std::string first = NameOf(map.GetNumber());
  ASSERT_TRUE(map.Create(8192));
  const auto files = MapFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], NameOf(map.GetNumber()));
  EXPECT_EQ(fs::file_size(m_dir / files[0]), 8192u);
  EXPECT_EQ(map.GetSize(), 8192u);
  map.Destroy();
  EXPECT_TRUE(MapFiles().empty());

  // A size of 0 still gives a block.
  EXPECT_TRUE(map.Create(0));
  EXPECT_NE(static_cast<void *>(map), nullptr);
}

TEST_F(CMemoryMapTest, NoUsableFolderGivesAZeroedHeapBlock) {
  const fs::path regularFile = m_dir / "plain";
  std::ofstream(regularFile) << "x";
  // A path of more than 266 characters leaves no room for the file name.
  fs::path deep = m_dir / std::string(200, 'a') / std::string(80, 'b');
  fs::create_directories(deep);
  const fs::path folders[] = {m_dir / "missing", regularFile, deep};
  for (const fs::path &folder : folders) {
    SetTemp(folder);
    CMemoryMap map;
    ASSERT_TRUE(map.Create(100000)) << folder;
    EXPECT_FALSE(map.IsMapped());
    ASSERT_NE(static_cast<void *>(map), nullptr);
    EXPECT_TRUE(AllZero(map, 100000));
    memset(map, 0xEE, 100000);
    map.Destroy();
    EXPECT_EQ(static_cast<void *>(map), nullptr);
  }
  EXPECT_TRUE(fs::is_empty(deep));

  // A folder this process may not write to (only meaningful when not running as root).
  if (geteuid() != 0) {
    const fs::path locked = m_dir / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    SetTemp(locked);
    CMemoryMap map;
    EXPECT_TRUE(map.Create(4096));
    EXPECT_FALSE(map.IsMapped());
    fs::permissions(locked, fs::perms::owner_all);
  }
}

TEST_F(CMemoryMapTest, FileWithoutRoomGivesTheHeapBlock) {
  // A file size limit stands in for a full folder: the file's space cannot be claimed, and
  // the map falls back on the heap instead of faulting when the view is touched.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 65536;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  CMemoryMap map;
  const bool created = map.Create(1 << 20);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  ASSERT_TRUE(created);
  EXPECT_FALSE(map.IsMapped());
  EXPECT_TRUE(AllZero(map, 1 << 20));
  EXPECT_TRUE(MapFiles().empty());
}

TEST_F(CMemoryMapTest, TwoMapsKeepTheirOwnFiles) {
  CMemoryMap a(4096), b(4096);
  ASSERT_TRUE(a.IsMapped());
  ASSERT_TRUE(b.IsMapped());
  EXPECT_NE(a.GetNumber(), b.GetNumber());
  EXPECT_EQ(MapFiles().size(), 2u);
  memset(a, 1, 4096);
  memset(b, 2, 4096);
  EXPECT_EQ(static_cast<uint8_t *>(static_cast<void *>(a))[100], 1);

  a.Destroy();
  EXPECT_EQ(MapFiles(), std::vector<std::string>{NameOf(b.GetNumber())});

  // The name of b's file now names another file (b's was removed behind its back and the
  // name taken again): b's Destroy leaves that file alone.
  const fs::path path = m_dir / NameOf(b.GetNumber());
  fs::remove(path);
  std::ofstream(path) << "someone else's";
  b.Destroy();
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(CMemoryMapTest, CleanUpRemovesOnlyStaleFiles) {
  // Nothing to do.
  std::ofstream(m_dir / "keep.txt") << "x";
  Touch("~abc.memo");
  CMemoryMap::CleanUp();
  EXPECT_TRUE(fs::exists(m_dir / "keep.txt"));
  EXPECT_TRUE(fs::exists(m_dir / "~abc.memo"));

  // Files left by earlier runs go (the pattern takes no account of case); a live map's
  // file stays, whether CleanUp runs in this process or in another.
  Touch("~0000042.mem");
  Touch("~0000043.MEM");
  CMemoryMap live(4096);
  ASSERT_TRUE(live.IsMapped());
  const std::string liveName = NameOf(live.GetNumber());

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CMemoryMap::CleanUp();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(m_dir / "~0000042.mem"));
  EXPECT_FALSE(fs::exists(m_dir / "~0000043.MEM"));
  EXPECT_TRUE(fs::exists(m_dir / liveName));

  CMemoryMap::CleanUp();
  EXPECT_TRUE(fs::exists(m_dir / liveName));
  EXPECT_TRUE(fs::exists(m_dir / "keep.txt"));
  live.Destroy();
  EXPECT_FALSE(fs::exists(m_dir / liveName));
}

TEST(Profiler, CopiesGetFreshLocksAndAssignmentKeepsThem) {
  vrx_util::Profiler source;
  source.m_samples = {1, 2, 3};
  source.m_first = 4;
  source.m_second = 5;
  source.m_lock1.Enter();
  vrx_util::Profiler copy(source);
  EXPECT_EQ(copy.m_samples, source.m_samples);
  EXPECT_EQ(copy.m_first, 4);
  EXPECT_EQ(copy.m_second, 5);
  bool free = false;
  std::thread([&] {
    free = copy.m_lock1.TryEnter();
    if (free) copy.m_lock1.Leave();
  }).join();
  EXPECT_TRUE(free);

  vrx_util::Profiler target;
  target = source; // the source's lock is still held: assignment does not copy it
  EXPECT_EQ(target.m_samples, source.m_samples);
  std::thread([&] {
    free = target.m_lock1.TryEnter();
    if (free) target.m_lock1.Leave();
  }).join();
  EXPECT_TRUE(free);
  source.m_lock1.Leave();
}
