#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string_view>

#include "platform/CString.h"
#include "platform/File.h"
#include "tests/TempFolder.h"

using namespace platform;

namespace {

TEST(File, NativePathTurnsBackslashesIntoSlashes) {
  EXPECT_EQ("C:/data/site/a.tix", NativePath(u"C:\\data\\site\\a.tix"));
  EXPECT_EQ("/tmp/x/~0001234.mem", NativePath(u"/tmp/x\\~0001234.mem"));
  EXPECT_EQ("/tmp/caf\xC3\xA9/\xF0\x9F\x98\x80", NativePath(u"/tmp/caf\u00E9\\\U0001F600"));
  EXPECT_EQ("", NativePath(static_cast<const WCHAR *>(nullptr)));
  const std::u16string temp = GetTempPath();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(u'/', temp.back());
}

// A host's narrow path is UTF-8: given as const char*, it names the file of that name.
TEST(File, NarrowPathNamesTheUtf8File) {
  TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const std::string name = "gel\xC3\xA4nde \xE2\x82\xAC\xF0\x9F\x98\x80.tix";
  WriteAll(dir.File(name), "bytes");
  const CString path = CString((dir.Native() + "\\" + name).c_str());
  File f;
  ASSERT_TRUE(f.Open(path, FileAccess::Read, FileDisposition::OpenExisting));
  char buffer[5];
  ASSERT_TRUE(f.ReadExact(buffer, sizeof buffer));
  EXPECT_EQ("bytes", std::string(buffer, sizeof buffer));
  f.Close();
  ASSERT_TRUE(f.Open(CString((dir.Native() + "/made \xC3\xA9.bin").c_str()), FileAccess::Write,
                     FileDisposition::CreateAlways));
  f.Close();
  EXPECT_EQ((std::set<std::string>{name, "made \xC3\xA9.bin"}), dir.Entries());
}

TEST(File, AtomicWriterReplacesTheTargetOnlyOnCommit) {
  TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const std::string target = dir.File("plan.tix");
  // The library names the file with a backslash; the writer finds it all the same.
  const std::u16string wideTarget = dir.Wide() + u"\\plan.tix";
  WriteAll(target, "old");

  { // Aborted.
    AtomicFileWriter w;
    ASSERT_TRUE(w.Open(wideTarget.c_str()));
    ASSERT_TRUE(w.GetFile().Write("new data", 8));
    EXPECT_EQ(2u, dir.Entries().size()); // the target and the new file beside it
    w.Abort();
    EXPECT_FALSE(w.Commit()); // nothing left to commit
  }
  EXPECT_EQ("old", ReadAll(target));
  EXPECT_EQ((std::set<std::string>{"plan.tix"}), dir.Entries());

  { // Destroyed without Commit.
    AtomicFileWriter w;
    ASSERT_TRUE(w.Open(wideTarget.c_str()));
    ASSERT_TRUE(w.GetFile().Write("new data", 8));
  }
  EXPECT_EQ("old", ReadAll(target));
  EXPECT_EQ((std::set<std::string>{"plan.tix"}), dir.Entries());

  { // Committed.
    AtomicFileWriter w;
    ASSERT_TRUE(w.Open(wideTarget.c_str()));
    ASSERT_TRUE(w.GetFile().Write("new data", 8));
    ASSERT_TRUE(w.Commit());
  }
  EXPECT_EQ("new data", ReadAll(target));
  EXPECT_EQ((std::set<std::string>{"plan.tix"}), dir.Entries());

  { // A new target.
    AtomicFileWriter w;
    ASSERT_TRUE(w.Open((dir.Wide() + u"/fresh.bin").c_str()));
    ASSERT_TRUE(w.Commit());
  }
  EXPECT_EQ("", ReadAll(dir.File("fresh.bin")));
  EXPECT_EQ((std::set<std::string>{"fresh.bin", "plan.tix"}), dir.Entries());

  // A folder that does not exist, or a folder as the target: refused, nothing created.
  AtomicFileWriter w;
  EXPECT_FALSE(w.Open((dir.Wide() + u"/missing/a.tix").c_str()));
  EXPECT_FALSE(w.Open((dir.Wide() + u"/").c_str()));
  EXPECT_FALSE(w.Open(u""));
  EXPECT_EQ((std::set<std::string>{"fresh.bin", "plan.tix"}), dir.Entries());
}

// Commits handed to a thread: Commit returns at once, and each file replaces its target once it
// is flushed, in the order handed over; one whose move fails (a folder of the target's name) is
// removed and the folder kept; a writer that aborts after early flushes leaves nothing; beyond
// the room, and outside a handover, a Commit is done at once; a handover ended gives the one
// before it back.
TEST(File, BackgroundCommitsReplaceTargetsBehindTheWriter) {
  TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  WriteAll(dir.File("a.bin"), "old a");
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("b.bin")));
  WriteAll(dir.File("b.bin/inside"), "kept");
  // Long enough for an early flush on the way, written a megabyte at a time.
  std::string longBytes(AtomicFileWriter::kEarlyFlush + 12345, '\0');
  for (size_t i = 0; i < longBytes.size(); ++i) longBytes[i] = static_cast<char>(i * 7 % 251);
  const auto write = [&](const std::string &name, std::string_view bytes, bool commit) {
    AtomicFileWriter w;
    if (!w.Open(dir.WideFile(name).c_str())) return false;
    for (size_t at = 0; at < bytes.size(); at += size_t{1} << 20) {
      const size_t n = std::min(size_t{1} << 20, bytes.size() - at);
      if (!w.GetFile().Write(bytes.data() + at, n)) return false;
      w.StartWriteBack(at, n);
    }
    return commit ? w.Commit() : (w.Abort(), true);
  };
  {
    BackgroundCommits commits(3);
    {
      BackgroundCommits::Handover handover(commits);
      EXPECT_TRUE(write("a.bin", "new a", true));
      EXPECT_TRUE(write("b.bin", "new b", true)); // handed over: its move fails later
      EXPECT_TRUE(write("c.bin", longBytes, true));
      EXPECT_TRUE(write("d.bin", longBytes, false));
      EXPECT_EQ(3u, commits.Handed());
      // No room left: at once.
      EXPECT_TRUE(write("e.bin", "e", true));
      EXPECT_EQ("e", ReadAll(dir.File("e.bin")));
      EXPECT_FALSE(write("b.bin", "at once", true));
    }
    commits.Wait();
    EXPECT_EQ(3u, commits.Handed());
    EXPECT_TRUE(commits.Replaced(0));
    EXPECT_FALSE(commits.Replaced(1));
    EXPECT_TRUE(commits.Replaced(2));
    EXPECT_FALSE(commits.Replaced(3));
    // Why the second did not: its move, and the system's error.
    using Step = BackgroundCommits::Failure::Step;
    EXPECT_EQ(Step::Move, commits.Why(1).step);
    EXPECT_EQ(EISDIR, commits.Why(1).error);
    EXPECT_EQ(Step::None, commits.Why(0).step);
    EXPECT_EQ(Step::None, commits.Why(3).step);
    EXPECT_EQ("new a", ReadAll(dir.File("a.bin")));
    EXPECT_EQ(longBytes, ReadAll(dir.File("c.bin")));
    // Outside a handover: at once.
    EXPECT_TRUE(write("f.bin", "f", true));
    EXPECT_EQ("f", ReadAll(dir.File("f.bin")));
    EXPECT_EQ(3u, commits.Handed());
  }
  EXPECT_EQ("kept", ReadAll(dir.File("b.bin/inside")));
  EXPECT_EQ((std::set<std::string>{"a.bin", "b.bin", "c.bin", "e.bin", "f.bin"}), dir.Entries());

  // Handovers one inside the other: the inner one's end gives the outer one back.
  BackgroundCommits outer(2), inner(2);
  {
    BackgroundCommits::Handover first(outer);
    EXPECT_TRUE(write("g.bin", "g", true));
    {
      BackgroundCommits::Handover second(inner);
      EXPECT_TRUE(write("h.bin", "h", true));
    }
    EXPECT_TRUE(write("i.bin", "i", true));
  }
  EXPECT_EQ(2u, outer.Handed());
  EXPECT_EQ(1u, inner.Handed());
  outer.Wait();
  inner.Wait();
  for (const char *name : {"g", "h", "i"}) EXPECT_EQ(name, ReadAll(dir.File(std::string(name) + ".bin")));
}

// Without a thread (none could be started) every commit is done at once, and so is every commit
// after the thread has ended; what was handed over before stays told.
TEST(File, BackgroundCommitsWithoutAThreadCommitAtOnce) {
  TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const auto write = [&](const std::string &name, const std::string &bytes) {
    AtomicFileWriter w;
    return w.Open(dir.WideFile(name).c_str()) && w.GetFile().Write(bytes.data(), bytes.size()) && w.Commit();
  };
  BackgroundCommits::FailThreadStartsForTests(true);
  {
    BackgroundCommits commits(2);
    BackgroundCommits::FailThreadStartsForTests(false);
    EXPECT_FALSE(commits.HasThread());
    BackgroundCommits::Handover handover(commits);
    EXPECT_TRUE(write("a.bin", "a"));
    EXPECT_EQ("a", ReadAll(dir.File("a.bin")));
    EXPECT_EQ(0u, commits.Handed());
  }
  BackgroundCommits commits(2);
  ASSERT_TRUE(commits.HasThread());
  {
    BackgroundCommits::Handover handover(commits);
    EXPECT_TRUE(write("b.bin", "b"));
    commits.EndThread();
    EXPECT_FALSE(commits.HasThread());
    EXPECT_TRUE(write("c.bin", "c"));
    EXPECT_EQ("c", ReadAll(dir.File("c.bin")));
  }
  EXPECT_EQ(1u, commits.Handed());
  commits.Wait();
  EXPECT_TRUE(commits.Replaced(0));
  EXPECT_EQ("b", ReadAll(dir.File("b.bin")));
}

TEST(File, ReadsWritesAndReportsShortReads) {
  TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const std::u16string path = dir.Wide() + u"\\data.bin";
  {
    File f;
    ASSERT_TRUE(f.Open(path.c_str(), FileAccess::Write, FileDisposition::CreateNew));
    ASSERT_TRUE(f.Write("0123456789", 10));
    EXPECT_EQ(10, f.Size());
  }
  File f;
  EXPECT_FALSE(f.Open(path.c_str(), FileAccess::Write, FileDisposition::CreateNew)); // exists
  EXPECT_FALSE(f.Open((dir.Wide() + u"/none").c_str(), FileAccess::Read, FileDisposition::OpenExisting));
  EXPECT_FALSE(f.Open(path.c_str(), FileAccess::Read, FileDisposition::TruncateExisting));
  EXPECT_FALSE(f.Open(dir.Wide().c_str(), FileAccess::Read, FileDisposition::OpenExisting)); // a folder
  ASSERT_TRUE(f.Open(path.c_str(), FileAccess::Read, FileDisposition::OpenExisting));

  char buf[16] = {};
  size_t got = 99;
  ASSERT_TRUE(f.Seek(4));
  EXPECT_TRUE(f.Read(buf, sizeof buf, &got)); // a short read at the end is no error
  EXPECT_EQ(6u, got);
  EXPECT_EQ("456789", std::string(buf, got));
  EXPECT_TRUE(f.Read(buf, sizeof buf, &got));
  EXPECT_EQ(0u, got);
  ASSERT_TRUE(f.Seek(-3, SeekOrigin::End));
  EXPECT_EQ(7, f.Tell());
  EXPECT_FALSE(f.ReadExact(buf, 4));
  ASSERT_TRUE(f.Seek(0));
  EXPECT_TRUE(f.ReadExact(buf, 10));
  EXPECT_FALSE(f.Write("x", 1)); // opened for reading
  EXPECT_FALSE(f.Seek(-1));
  f.Close();
  EXPECT_FALSE(f.Read(buf, 1, &got));
  EXPECT_EQ(0u, got);

  ASSERT_TRUE(f.Open(path.c_str(), FileAccess::ReadWrite, FileDisposition::OpenExisting));
  ASSERT_TRUE(f.Seek(3));
  ASSERT_TRUE(f.SetEnd());
  EXPECT_EQ(3, f.Size());
  f.Close();
  EXPECT_EQ("012", ReadAll(dir.File("data.bin")));

  FileInfo info;
  ASSERT_TRUE(GetFileInfo(path.c_str(), &info));
  EXPECT_FALSE(info.isDirectory);
  EXPECT_EQ(3u, info.size);
  EXPECT_GT(FileTimeToU64(info.lastWriteTime), 116444736000000000ull);
  EXPECT_TRUE(IsDirectoryPath(dir.Wide().c_str()));
  const std::u16string moved = dir.Wide() + u"\\moved.bin";
  EXPECT_TRUE(MoveFileReplace(path.c_str(), moved.c_str()));
  EXPECT_FALSE(PathExists(path.c_str()));
  EXPECT_FALSE(DeleteFileW(dir.Wide().c_str())); // not for folders
  EXPECT_TRUE(DeleteFileW(moved.c_str()));
  const std::u16string sub = dir.Wide() + u"\\sub";
  EXPECT_TRUE(CreateDirectoryW(sub.c_str()));
  EXPECT_FALSE(CreateDirectoryW(sub.c_str()));
  EXPECT_TRUE(RemoveDirectoryW(sub.c_str()));
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(File, WildcardMatchFollowsThePlatformRules) {
  struct Case {
    const char16_t *pattern;
    const char16_t *name;
    bool match;
  } cases[] = {
      {u"*.mem", u"~0001234.MEM", true}, {u"~*.mem", u"~0001234.mem", true}, {u"~*.mem", u"x0001234.mem", false},
      {u"*.*", u"README", true},         {u"*.*", u"a.b.c", true},           {u"*", u".", true},
      {u"*.tix", u"plan.tix.bak", false}, {u"plan.???", u"PLAN.TIX", true},  {u"plan.???", u"plan.ti", false},
      {u"*a*b*", u"xxaYYbzz", true},     {u"*a*b", u"ab_a", false},           {u"\u00C4*", u"\u00E4rger", true},
      {u"", u"", true},                  {u"", u"a", false},                 {u"?", u"", false},
      {u"plan.*", u"PLAN", true},        {u"plan.*", u"plan.tix", true},     {u"plan.*", u"planet", false},
      {u"a.*", u"a.", true},             {u"*.*x", u"abx", false},           {u"*.*x", u"a.bx", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(NativePath(c.pattern) + " ~ " + NativePath(c.name));
    EXPECT_EQ(c.match, WildcardMatch(c.pattern, c.name));
  }
}

TEST(File, FindFileSearchesWithoutRegardToCase) {
  TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  for (const char *name : {"Alpha.TXT", "beta.txt", "README", "gamma.dat"}) WriteAll(dir.File(name), name);
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("Sub")));

  auto find = [&](const std::u16string &pattern) {
    std::set<std::string> names;
    FindFile ff;
    FindData data;
    for (bool ok = ff.First((dir.Wide() + u"\\" + pattern).c_str(), &data); ok; ok = ff.Next(&data)) {
      names.insert(NativePath(data.name));
      if (data.name == u"Sub" || data.name == u"." || data.name == u"..") {
        EXPECT_TRUE(data.info.isDirectory);
      }
      if (data.name == u"README") {
        EXPECT_EQ(6u, data.info.size);
      }
    }
    return names;
  };
  using Names = std::set<std::string>;
  EXPECT_EQ((Names{"Alpha.TXT", "beta.txt"}), find(u"*.txt"));
  EXPECT_EQ((Names{".", "..", "Alpha.TXT", "README", "Sub", "beta.txt", "gamma.dat"}), find(u"*"));
  EXPECT_EQ((Names{".", "..", "Alpha.TXT", "README", "Sub", "beta.txt", "gamma.dat"}), find(u"*.*"));
  EXPECT_EQ((Names{"Alpha.TXT"}), find(u"a*"));
  EXPECT_EQ((Names{"beta.txt"}), find(u"?ETA.txt"));
  EXPECT_EQ((Names{"README"}), find(u"README"));  // no wildcard, exact name
  EXPECT_EQ((Names{"README"}), find(u"readme"));  // no wildcard, other case
  EXPECT_EQ((Names{"Sub"}), find(u"sub"));
  EXPECT_EQ(Names{}, find(u"missing*"));
  EXPECT_EQ(Names{}, find(u"missing"));

  FindFile ff;
  FindData data;
  EXPECT_FALSE(ff.First((dir.Wide() + u"/nofolder/*").c_str(), &data));
  EXPECT_FALSE(ff.First(u"", &data));
  EXPECT_FALSE(ff.IsOpen());
  EXPECT_FALSE(ff.Next(&data));
}

} // namespace
