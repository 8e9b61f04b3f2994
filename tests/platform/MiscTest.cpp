#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Application.h"
#include "platform/ByteIO.h"
#include "platform/Collections.h"
#include "platform/Debug.h"
#include "platform/HostStrings.h"
#include "platform/LargeBlocks.h"
#include "platform/Progress.h"
#include "platform/Sync.h"
#include "platform/Window.h"
#include "platform/WindowMessages.h"

using namespace platform;

namespace {

struct Record {
  int32_t a;
  double b;
  WCHAR name[4];
};

TEST(Collections, ArrayBasics) {
  CArray<Record, const Record &> records;
  records.SetSize(2);
  records[1].a = 7;
  records[1].b = 1.5;
  records[1].name[0] = u'x';
  records.SetSize(1);
  records.SetSize(3); // the elements that come back are zero, not what was there before
  for (INT_PTR i = 0; i < records.GetSize(); ++i) {
    EXPECT_EQ(0, records[i].a);
    EXPECT_EQ(0.0, records[i].b);
    EXPECT_EQ(0, records[i].name[0]);
  }

  CDWordArray d;
  EXPECT_EQ(0, d.Add(10));
  EXPECT_EQ(1, d.Add(40));
  d.InsertAt(1, 20, 2);                     // 10 20 20 40
  d.InsertAt(5, 60);                        // past the end: grows with zeros, 10 20 20 40 0 60
  d.RemoveAt(1);                            // 10 20 40 0 60
  d.SetAtGrow(6, 70);                       // 10 20 40 0 60 0 70
  EXPECT_EQ((std::vector<uint32_t>{10, 20, 40, 0, 60, 0, 70}), d.vec());
  d.RemoveAt(3, 2);
  EXPECT_EQ((std::vector<uint32_t>{10, 20, 40, 0, 70}), d.vec());
  EXPECT_EQ(4, d.GetUpperBound());

  // An element of the array itself may be passed by reference while the array grows.
  CStringArray s;
  s.Add(CString(u"first, long enough not to fit any small-string buffer"));
  s.SetAtGrow(50, s[0]);
  s.InsertAt(60, s[0]);
  s.InsertAt(0, s[0], 3);
  EXPECT_EQ(s[0], s[53]);
  EXPECT_EQ(s[0], s[63]);
  EXPECT_TRUE(s[10].IsEmpty());
  CStringArray copy;
  copy.Copy(s);
  const INT_PTR before = copy.GetSize();
  EXPECT_EQ(before, copy.Append(s));
  EXPECT_EQ(2 * s.GetSize(), copy.GetSize());
  copy.RemoveAll();
  EXPECT_TRUE(copy.IsEmpty());
}

TEST(WindowMessages, SameNameSameIdentifier) {
  const UINT a = RegisterWindowMessageW(u"MachineControl.Test.Refresh");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(a, RegisterWindowMessageW(u"machinecontrol.test.REFRESH"));
  const UINT b = RegisterWindowMessageW(u"MachineControl.Test.\u00C4nderung");
  EXPECT_NE(a, b);
  EXPECT_EQ(b, RegisterWindowMessageW(u"MACHINECONTROL.TEST.\u00E4NDERUNG"));
  EXPECT_EQ(0u, RegisterWindowMessageW(u""));
  EXPECT_EQ(0u, RegisterWindowMessageW(nullptr));
}

TEST(Debug, SinkCapturesAndRestores) {
  std::vector<std::u16string> lines;
  DebugSink previous = SetDebugSink([&](const std::u16string &l) { lines.push_back(l); });
  OutputDebugStringW(u"ERROR: something\n");
  OutputDebugStringA("caf\xC3\xA9\n");
  OutputDebugStringW(nullptr);
  DebugSink mine = SetDebugSink(previous);
  EXPECT_TRUE(static_cast<bool>(mine));
  EXPECT_EQ((std::vector<std::u16string>{u"ERROR: something\n", u"caf\u00E9\n", u""}), lines);
}

TEST(Sync, CopyOfALockedSectionIsUnlocked) {
  CCriticalSection cs;
  CSingleLock lock(&cs, true);
  EXPECT_TRUE(lock.IsLocked());
  EXPECT_TRUE(cs.TryLock()); // re-entrant on the same thread
  cs.Unlock();
  CCriticalSection copy(cs);
  std::atomic<int> result{0};
  std::thread([&] {
    const bool original = cs.TryLock();
    const bool copied = copy.TryLock();
    if (original) cs.Unlock();
    if (copied) copy.Unlock();
    result = (original ? 1 : 0) + (copied ? 2 : 0);
  }).join();
  EXPECT_EQ(2, result.load());
  lock.Unlock();
  EXPECT_FALSE(lock.IsLocked());
}

TEST(ByteIO, FieldsAreLittleEndianAndReadsStayInBounds) {
  ByteWriter w;
  w.U16(0x0102);
  w.I32(-2);
  w.F64(0.5);
  w.NarrowField("abcdef", 4);
  w.WideField(u"xy", 4);
  w.PatchU16(0, 0xBEEF);
  w.PatchU32(100, 1);                      // outside: ignored
  w.PatchU32(static_cast<size_t>(-2), 1); // an offset that would wrap around: ignored
  const std::vector<uint8_t> expected = {0xEF, 0xBE, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F,
                                         'a',  'b',  'c',  0,    'x',  0,    'y', 0, 0, 0, 0, 0};
  EXPECT_EQ(expected, w.Buffer());

  ByteReader r(w.Buffer());
  EXPECT_EQ(0xBEEF, r.U16());
  EXPECT_EQ(-2, r.I32());
  EXPECT_EQ(0.5, r.F64());
  EXPECT_EQ("abc", r.NarrowField(4));
  EXPECT_EQ(u"xy", r.WideField(4));
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(0u, r.Remaining());
  EXPECT_EQ(0u, r.U32()); // past the end: zero and failed
  EXPECT_FALSE(r.Ok());

  ByteReader r2(w.Data(), 5);
  EXPECT_FALSE(r2.Skip(static_cast<size_t>(-1)));
  EXPECT_FALSE(r2.Ok());
  ByteReader r3(w.Data(), 5);
  EXPECT_EQ("", r3.NarrowField(6));
  EXPECT_FALSE(r3.Ok());
  ByteReader r4(w.Data(), 5);
  EXPECT_FALSE(r4.Seek(6));
  ByteReader r5(w.Data(), 5);
  EXPECT_EQ(r5.Take(2), w.Data());
  EXPECT_EQ(r5.Take(3), w.Data() + 2);
  EXPECT_EQ(r5.Take(1), nullptr); // past the end: failed
  EXPECT_FALSE(r5.Ok());
  EXPECT_TRUE(ByteReader(w.Data(), 5).Seek(5));
}

TEST(LargeBlocks, BlocksOfMallocAlignedFromTwoMegabytes) {
  // Below two megabytes a block of malloc; from there one that starts on a large page. Both
  // hold their bytes through realloc and are released by free.
  for (size_t bytes : {size_t{0}, size_t{100}, (size_t{2} << 20) - 1, size_t{2} << 20, (size_t{5} << 20) + 3}) {
    SCOPED_TRACE(bytes);
    auto *block = static_cast<unsigned char *>(AllocateLargeBlock(bytes));
    ASSERT_NE(block, nullptr);
    if (bytes >= (size_t{2} << 20)) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (uintptr_t{2} << 20), 0u);
    }
    for (size_t i = 0; i < bytes; i += 4093) block[i] = static_cast<unsigned char>(i);
    if (bytes) block[bytes - 1] = 0xA5;
    auto *grown = static_cast<unsigned char *>(std::realloc(block, bytes + (size_t{1} << 20)));
    ASSERT_NE(grown, nullptr);
    for (size_t i = 0; i + 1 < bytes; i += 4093) ASSERT_EQ(grown[i], static_cast<unsigned char>(i));
    if (bytes) {
      EXPECT_EQ(grown[bytes - 1], 0xA5);
    }
    std::free(grown);
  }
  // Advice on any block, or on none, changes nothing.
  std::vector<unsigned char> plain(size_t{6} << 20, 7);
  AdviseLargePages(plain.data(), plain.size());
  AdviseLargePages(nullptr, plain.size());
  EXPECT_EQ(plain.front(), 7);
  EXPECT_EQ(plain.back(), 7);
}

TEST(Progress, KeepsRangeAndPosition) {
  struct Recording : CProgressCtrl {
    std::vector<int> positions;
    int SetPos(int pos) override {
      positions.push_back(pos);
      return CProgressCtrl::SetPos(pos);
    }
  } bar;
  CProgressCtrl &base = bar;
  base.SetRange(0, 200);
  EXPECT_EQ(0, base.SetPos(50));
  EXPECT_EQ(50, base.SetPos(200));
  int lo = -1, hi = -1;
  base.GetRange(lo, hi);
  EXPECT_EQ(0, lo);
  EXPECT_EQ(200, hi);
  EXPECT_EQ((std::vector<int>{50, 200}), bar.positions);
}

// The host's string table: English defaults, texts of the host's own in their place.
TEST(HostStrings, DefaultsAndReplacements) {
  platform::ResetHostStrings();
  EXPECT_EQ(CString(u"\u00B0"), platform::LoadHostString(10036));
  EXPECT_EQ(CString(u"Tuesday"), platform::LoadHostString(10143));
  EXPECT_TRUE(platform::LoadHostString(9999).IsEmpty());
  platform::SetHostString(10143, u"Dienstag");
  platform::SetHostString(9999, u"host only");
  EXPECT_EQ(CString(u"Dienstag"), platform::LoadHostString(10143));
  EXPECT_EQ(CString(u"host only"), platform::LoadHostString(9999));
  platform::SetHostString(10143, nullptr);
  EXPECT_EQ(CString(u"Tuesday"), platform::LoadHostString(10143));
  platform::ResetHostStrings();
  EXPECT_TRUE(platform::LoadHostString(9999).IsEmpty());
}

// A handle leads back to its window while the window lives, and to nothing after.
TEST(Window, HandlesLeadBackToLivingWindows) {
  HWND gone;
  const CRect r(0, 0, 4, 4);
  {
    CWnd a, b;
    EXPECT_EQ(nullptr, a.GetSafeHwnd()); // no handle before the window is created
    ASSERT_TRUE(a.CreateHeadless(r, r));
    ASSERT_TRUE(b.CreateHeadless(r, r));
    EXPECT_NE(a.GetSafeHwnd(), b.GetSafeHwnd());
    EXPECT_EQ(&a, CWnd::FromHandle(a.GetSafeHwnd()));
    EXPECT_EQ(&b, CWnd::FromHandle(b.GetSafeHwnd()));
    gone = a.GetSafeHwnd();
  }
  EXPECT_EQ(nullptr, CWnd::FromHandle(gone));
  EXPECT_EQ(nullptr, CWnd::FromHandle(nullptr));
  CWnd c;
  ASSERT_TRUE(c.CreateHeadless(r, r));
  EXPECT_NE(gone, c.GetSafeHwnd()); // handles are not reused
  const HWND destroyed = c.GetSafeHwnd();
  c.DestroyWindow();
  EXPECT_EQ(nullptr, CWnd::FromHandle(destroyed));
}

TEST(Application, NameSetByTheHost) {
  platform::SetApplicationName(u"Pitstack");
  EXPECT_EQ(CString(u"Pitstack"), platform::GetApplicationName());
  platform::SetApplicationName(nullptr);
  EXPECT_TRUE(platform::GetApplicationName().IsEmpty());
}

// The arguments of the host's command line leave out the program's path, quoted or up to the
// first blank or tab, whatever it holds: a folder named "x -a" is no switch.
TEST(Application, ArgumentsLeaveOutTheProgramsPath) {
  const struct {
    const char16_t *line, *arguments;
  } cases[] = {
      {u"host.exe -a", u" -a"},
      {u"host.exe", u""},
      {u"host.exe\t-a b", u"\t-a b"},
      {u"\"C:\\x -a\\host.exe\"", u""},
      {u"\"C:\\x -a\\host.exe\" -a", u" -a"},
      {u"\"C:\\x -a\\host.exe\"-a", u"-a"},
      {u"\"/tmp/x -a/mc-convert", u""}, // no closing quote: all of it is the path
      {u"/tmp/x -a/mc-convert", u" -a/mc-convert"}, // unquoted, the path ends at its blank
      {u" -a", u" -a"},                            // an empty program path
      {u"\"\" -a", u" -a"},
      {u"", u""},
  };
  for (const auto &c : cases) {
    platform::SetApplicationCommandLine(c.line);
    EXPECT_EQ(CString(c.arguments), platform::GetApplicationArguments()) << CString(c.line).ToUtf8();
  }
  platform::SetApplicationCommandLine(nullptr);
  EXPECT_TRUE(platform::GetApplicationArguments().IsEmpty());
}

// The arguments one by one, as the Windows C runtime gives them to a program: a quoted path with
// blanks (and " -a" in a folder's name) is one argument; quotes are not kept, backslashes are
// but before a quote.
TEST(Application, ArgumentsOneByOne) {
  using List = std::vector<CString>;
  const struct {
    const char16_t *line;
    List arguments;
  } cases[] = {
      {u"host.exe", {}},
      {u"host.exe -a", {u"-a"}},
      {u"host.exe  \t -a\t b  ", {u"-a", u"b"}},
      {u"host.exe \"C:\\Jobs\\Site -a1\\design.xml\"", {u"C:\\Jobs\\Site -a1\\design.xml"}},
      {u"host.exe \"C:\\Jobs\\Site -a1\\design.xml\" -a", {u"C:\\Jobs\\Site -a1\\design.xml", u"-a"}},
      {u"\"C:\\x -a\\host.exe\" -ab x-a", {u"-ab", u"x-a"}},
      {u"host.exe \"-a\" -\"a\"", {u"-a", u"-a"}},                       // quotes are not kept
      {u"host.exe a\" b\"c d", {u"a bc", u"d"}},                          // a quoted part within
      {u"host.exe \"\" x", {u"", u"x"}},                                 // an empty argument
      {u"host.exe \"a \"\"b\"\" c\"", {u"a \"b\" c"}},                    // two quotes inside: one kept
      {u"host.exe C:\\a\\ b\\\\", {u"C:\\a\\", u"b\\\\"}},          // backslashes as they are
      {u"host.exe a\\\"b c\\\\\"d e\"", {u"a\"b", u"c\\d e"}},         // 2n+1 and 2n before a quote
      {u"host.exe \"open -a", {u"open -a"}},                               // no closing quote
  };
  for (const auto &c : cases) {
    platform::SetApplicationCommandLine(c.line);
    EXPECT_EQ(c.arguments, platform::GetApplicationArgumentList()) << CString(c.line).ToUtf8();
  }
  platform::SetApplicationCommandLine(nullptr);
  EXPECT_TRUE(platform::GetApplicationArgumentList().empty());
}

} // namespace
