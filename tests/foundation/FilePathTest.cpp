/*
 * Checks how a path string is split into drive, directory, name and extension, how files, folders
 * and listings on disk are reported, and how the handle scoper, the logger and the lock wrapper
 * behave. The disk tests create their files natively in a temporary folder of their own, then ask
 * the library about them through wide paths. Logger output is compared as raw bytes, and the lock
 * is probed from a second thread.
 */
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/CFilePath.h"
#include "foundation/CriticalSectionWrapper.h"
#include "foundation/FileLogger.h"
#include "foundation/FindFileHandleCloser.h"
#include "platform/TextCodec.h"
#include "tests/TempFolder.h"

using vrx_util::CFilePath;

TEST(FilePath, SplitTable) {
  struct Case {
    // directoryText is the drive, one backslash and the directory joined. With no drive and no
    // directory that leaves a lone "\"; for the server path, "\" plus "\server\share" gives back
    // both leading separators.
    const char16_t *path, *drive, *directory, *name, *extension, *directoryText, *fileName;
  } cases[] = {
      {u"C:\\data\\site\\plan.tix", u"C:", u"data\\site", u"plan", u"tix", u"C:\\data\\site", u"plan.tix"},
      {u"C:/data/site/plan.tix", u"C:", u"data/site", u"plan", u"tix", u"C:\\data/site", u"plan.tix"},
      {u"C:\\data/site\\plan.tix", u"C:", u"data/site", u"plan", u"tix", u"C:\\data/site", u"plan.tix"},
      {u"plan.tix", u"", u"", u"plan", u"tix", u"\\", u"plan.tix"},
      {u"C:\\data\\site\\plan", u"C:", u"data\\site", u"plan", u"", u"C:\\data\\site", u""},
      {u"C:plan.tix", u"C:", u"", u"plan", u"tix", u"C:\\", u"plan.tix"},
      {u"\\\\server\\share\\a.b.c", u"", u"\\server\\share", u"a.b", u"c", u"\\\\server\\share", u"a.b.c"},
      {u"C:\\data\\.hidden", u"C:", u"data", u"", u"hidden", u"C:\\data", u""},
      {u"C:\\data\\site\\", u"C:", u"data\\site", u"", u"", u"C:\\data\\site", u""},
      {u"C:\\dir.v2\\plan", u"C:", u"dir.v2", u"plan", u"", u"C:\\dir.v2", u""},
  };
  for (const Case &c : cases) {
    CFilePath p{CString(c.path)};
    SCOPED_TRACE(platform::Utf16ToUtf8(c.path));
    // The stored string keeps its slashes exactly as given; splitting does not normalise them.
    EXPECT_EQ(CString(c.path), static_cast<const CString &>(p));
    EXPECT_EQ(CString(c.drive), p.Drive());
    EXPECT_EQ(CString(c.directory), p.DirectoryOnly());
    EXPECT_EQ(CString(c.name), p.FileNameOnly());
    EXPECT_EQ(CString(c.extension), p.Extension());
    EXPECT_EQ(CString(c.directoryText), p.Directory());
    // The file name is empty unless both a name and an extension were found, so "plan" and
    // ".hidden" each give nothing here.
    EXPECT_EQ(CString(c.fileName), p.FileName());
  }
}

TEST(FilePath, CombineSetExtensionAndAssignment) {
  CFilePath p;
  EXPECT_EQ(CString(), static_cast<const CString &>(p));
  p.Combine(u"C:\\data", u"a.tix");
  EXPECT_EQ(CString(u"C:\\data\\a.tix"), static_cast<const CString &>(p));
  EXPECT_EQ(CString(u"data"), p.DirectoryOnly());
  EXPECT_EQ(CString(u"a"), p.FileNameOnly());

  // Assigning a string splits it again. Without an extension FileName() stays empty, until
  // SetExtension supplies one.
  p = CString(u"C:\\data\\site\\plan");
  EXPECT_EQ(CString(), p.FileName());
  p.SetExtension(u"tix");
  EXPECT_EQ(CString(u"C:\\data\\site\\plan.tix"), static_cast<const CString &>(p));
  EXPECT_EQ(CString(u"tix"), p.Extension());

  // An empty path leaves the earlier parts in place (so SetExtension brings them back).
  p = CString();
  EXPECT_EQ(CString(u"plan"), p.FileNameOnly());
  // The path is rebuilt from the kept parts, not from the current empty string, hence the old
  // drive and directory return.
  p.SetExtension(u"grx");
  EXPECT_EQ(CString(u"C:\\data\\site\\plan.grx"), static_cast<const CString &>(p));
}

// A name of 256 characters makes the whole split fail: even the drive stays empty, though the full
// string is kept. At 255 characters the split still works.
TEST(FilePath, OverlongPartsCannotBeSplit) {
  std::u16string name(256, u'n');
  CFilePath p{CString(u"C:\\data\\" + name + u".tix")};
  EXPECT_EQ(CString(u"C:\\data\\" + name + u".tix"), static_cast<const CString &>(p));
  EXPECT_EQ(CString(), p.Drive());
  EXPECT_EQ(CString(), p.DirectoryOnly());
  EXPECT_EQ(CString(), p.FileNameOnly());
  EXPECT_EQ(CString(), p.Extension());

  std::u16string fits(255, u'n');
  CFilePath q{CString(u"C:\\data\\" + fits + u".tix")};
  EXPECT_EQ(CString(fits), q.FileNameOnly());
}

TEST(FilePath, ExistingFoldersAndFiles) {
  TempFolder tmp;
  std::filesystem::create_directory(tmp.Native() + "/site");
  std::filesystem::create_directory(tmp.Native() + "/site.old");
  std::ofstream(tmp.Native() + "/site/plan.tix") << "x";

  // The temporary folder's own directory text, as the splitter stores it (without the
  // leading separator).
  CString base = CString::FromUtf8(tmp.Native().substr(1));

  // For a folder that exists, the last component counts as part of the directory, so name and
  // extension are empty.
  CFilePath folder{tmp.WideFile("site")};
  EXPECT_EQ(CString(), folder.Drive());
  EXPECT_EQ(base + u"\\site", folder.DirectoryOnly());
  EXPECT_EQ(CString(), folder.FileNameOnly());
  EXPECT_EQ(CString(), folder.Extension());
  EXPECT_TRUE(folder.IsDirectory());
  EXPECT_FALSE(folder.FileExists());
  EXPECT_FALSE(folder.IsFile());

  // The dot would otherwise split this into name "site" and extension "old"; being an existing
  // folder prevents that.
  CFilePath old{tmp.WideFile("site.old")};
  EXPECT_EQ(base + u"\\site.old", old.DirectoryOnly());
  EXPECT_EQ(CString(), old.Extension());

  CFilePath file{tmp.WideFile("site/plan.tix")};
  EXPECT_TRUE(file.FileExists());
  EXPECT_TRUE(file.IsFile());
  EXPECT_FALSE(file.IsDirectory());
  EXPECT_NE(0u, FileTimeToU64(file.GetCreationTime()));
  EXPECT_NE(0u, FileTimeToU64(file.GetLastAccessTime()));
  FILETIME t{};
  EXPECT_TRUE(CFilePath::GetFileCreationTime(tmp.WideFile("site/plan.tix"), t));
  EXPECT_TRUE(CFilePath::GetLastAccessTime(tmp.WideFile("site/plan.tix"), t));
  EXPECT_TRUE(CFilePath::FileExists(tmp.WideFile("site/plan.tix")));
  EXPECT_TRUE(CFilePath::IsDirectory(tmp.WideFile("site")));
  // Written with the library's own separator.
  EXPECT_TRUE(CFilePath::FileExists(tmp.Wide() + u"\\site\\plan.tix"));

  CFilePath missing{tmp.WideFile("site/none.tix")};
  EXPECT_FALSE(missing.FileExists());
  EXPECT_FALSE(missing.IsDirectory());
  EXPECT_EQ(0u, FileTimeToU64(missing.GetCreationTime()));
  // The nonzero start values show that a failed query leaves the caller's time unwritten, whereas
  // the member getter above returns zero.
  FILETIME untouched{1, 2};
  EXPECT_FALSE(CFilePath::GetFileCreationTime(tmp.WideFile("site/none.tix"), untouched));
  EXPECT_EQ(1u, untouched.dwLowDateTime);
}

TEST(FilePath, FilesInDirectory) {
  TempFolder tmp;
  std::filesystem::create_directory(tmp.Native() + "/sub");
  std::ofstream(tmp.Native() + "/a.tix") << "a";
  std::ofstream(tmp.Native() + "/B.TIX") << "b";
  std::ofstream(tmp.Native() + "/c.grx") << "c";

  // The file only fixes which folder is listed; the pattern decides what is returned.
  CFilePath p{tmp.WideFile("a.tix")};
  CString dir = p.Directory();
  std::vector<CString> all = p.GetFilesInDirectory(u"*");
  // "*" also yields ".", ".." and subfolders, so a caller that wants only files has to filter the
  // result.
  std::vector<CString> expected = {dir + u"\\.", dir + u"\\..", dir + u"\\sub", dir + u"\\a.tix", dir + u"\\B.TIX",
                                   dir + u"\\c.grx"};
  // Both lists are sorted so that the test does not depend on the order of the listing.
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, all);

  std::vector<CString> tix = p.GetFilesInDirectory(u"*.tix");
  std::sort(tix.begin(), tix.end());
  // The pattern ignores case, so B.TIX matches; upper case sorts before lower case, which puts it
  // first.
  EXPECT_EQ((std::vector<CString>{dir + u"\\B.TIX", dir + u"\\a.tix"}), tix);
  // Every entry names something that exists.
  for (const CString &f : tix) EXPECT_TRUE(CFilePath::FileExists(f));

  EXPECT_TRUE(p.GetFilesInDirectory(u"*.none").empty());
}

TEST(HandleScoper, ClosesValidHandlesOnly) {
  // Static because a member function of a local class cannot use the enclosing function's
  // automatic variables.
  static int closed = 0;
  struct CountingCloser {
    static void Close(HANDLE) { ++closed; }
  };
  // Its address merely serves as a handle that is neither null nor invalid; the closer counts and
  // never uses it.
  int dummy = 0;
  { vrx_util::HANDLEScoperBase<CountingCloser> h(&dummy); }
  EXPECT_EQ(1, closed);
  { vrx_util::HANDLEScoperBase<CountingCloser> h(nullptr); }
  { vrx_util::HANDLEScoperBase<CountingCloser> h(vrx_util::InvalidHandleValue()); }
  EXPECT_EQ(1, closed);
}

TEST(FileLogger, WritesAnsiTextWithCrLf) {
  TempFolder tmp;
  std::string name = tmp.Native() + "/log.txt";
  {
    // The inner scope destroys the logger before the file is read back.
    vrx_util::FileLogger log(name.c_str());
    ASSERT_TRUE(log.IsOpen());
    log.Write(u"first line\n");
    // In Windows-1252 the first character is E9 and the euro sign 80; the last has no code there
    // and becomes "?".
    log.Write(u"caf\u00E9 \u20AC \u4E2D");
    log.Write(u"\nend");
  }
  EXPECT_EQ("first line\r\ncaf\xE9 \x80 ?\r\nend", ReadAll(name));

  // Opening again truncates; a closed logger writes nothing.
  vrx_util::FileLogger log;
  EXPECT_FALSE(log.IsOpen());
  log.Write(u"lost");
  log.Open(name.c_str());
  log.Write(u"again");
  log.Close();
  log.Write(u"lost");
  EXPECT_EQ("again", ReadAll(name));

  // A name that cannot be opened leaves the logger closed; an empty one opens nothing.
  log.Open((tmp.Native() + "/missing/log.txt").c_str());
  EXPECT_FALSE(log.IsOpen());
  log.Open("");
  EXPECT_FALSE(log.IsOpen());
  vrx_util::FileLogger none(nullptr);
  EXPECT_FALSE(none.IsOpen());

  // The name is UTF-8; the text stays Windows-1252.
  const std::string utf8Name = "protokoll \xC3\xA4\xE2\x82\xAC.txt";
  vrx_util::FileLogger named((tmp.Native() + "/" + utf8Name).c_str());
  ASSERT_TRUE(named.IsOpen());
  // One byte, E4, is expected; UTF-8 text would have given C3 A4.
  named.Write(u"\u00E4");
  named.Close();
  EXPECT_EQ("\xE4", ReadAll(tmp.Native() + "/" + utf8Name));
}

TEST(CriticalSectionWrapper, ReentrantAndCopiesGetAFreshLock) {
  vrx_util::CriticalSectionWrapper cs;
  cs.Enter();
  cs.Enter(); // re-entrant
  vrx_util::CriticalSectionWrapper copy(cs);
  // Each flag starts as the opposite of what is expected, so a thread that stored nothing would
  // fail the test.
  std::atomic<bool> sourceFree{true}, copyFree{false};
  // Another thread has to try, since the owning thread would get in again by re-entrancy. Joining
  // first makes the results ready to read.
  std::thread([&] {
    sourceFree = cs.TryEnter();
    copyFree = copy.TryEnter();
    if (copyFree) copy.Leave();
  }).join();
  EXPECT_FALSE(sourceFree);
  EXPECT_TRUE(copyFree);
  // Two Enter calls need two Leave calls before another thread can get the lock.
  EXPECT_EQ(0, cs.Leave());
  EXPECT_EQ(0, cs.Leave());
  {
    vrx_util::AutoCriticalSection hold(cs);
    std::thread([&] { sourceFree = cs.TryEnter(); }).join();
    EXPECT_FALSE(sourceFree);
  }
  // Succeeds only if the guard released the lock at the end of its scope and the earlier Leave
  // calls balanced.
  std::thread([&] {
    sourceFree = cs.TryEnter();
    if (sourceFree) cs.Leave();
  }).join();
  EXPECT_TRUE(sourceFree);
}
