/*
 * Writes position records and small text items through CLogFile into a private folder, then
 * compares the file's exact bytes or plays them back through the static read functions. The
 * fixture supplies units in metres and drops the state shared by the whole process after each
 * test: the singleton log and the playback file. Most tests build a Log in an inner block, so it
 * is destroyed before the content is compared. Playback stores each record's fields in static
 * members, where a field missing from a record keeps its earlier value.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "FixedClock.h"
#include "FuzzSeed.h"
#include "TempFolder.h"
#include "UnitsTestSupport.h"
#include "units/CLogFile.h"

namespace {

// The file order differs from the order of WriteGPSPosNEZ's arguments: fix 4 and satellite count 9
// come after the time, ahead of the coordinates. Coordinates and rms get six decimals, pdop one.
const std::string kNezLine = "$GPS 61000 4 9 100.500000 200.250000 3.125000 0.012000 1.5 S1\r\n";

// A log test: a private folder, units in metres, and no logs or playback file left behind.
class LogTest : public UnitsTest {
protected:
  // A failed folder check ends SetUp early and skips the test body, but TearDown still runs, with
  // units still null.
  void SetUp() override {
    UnitsTest::SetUp();
    ASSERT_TRUE(folder.Ok());
    units = CQuantityUnits::LocalInstance();
    units->SetHorizontalDistance(units_hdMetres);
    units->SetVerticalDistance(units_vdMetres);
  }
  // The singleton log goes before the units because a test may have created it with them, as
  // BannersAndLocalLogs does.
  void TearDown() override {
    CLogFile::DestroyInstance();
    CLogFile::CloseReadFile();
    CQuantityUnits::DestroyLocalInstance(units);
    UnitsTest::TearDown();
  }
  std::u16string Path(const char *name = "positions.log") const { return folder.WideFile(name); }
  std::string Content(const char *name = "positions.log") const { return ReadAll(folder.File(name)); }

  // As a member it outlives TearDown, so the playback file is let go before the folder object is
  // destroyed.
  TempFolder folder;
  CQuantityUnits *units = nullptr;
};

// A log made for one test.
class Log {
public:
  // Without a path the log starts closed and the test must call Open. The units must outlive this
  // object.
  explicit Log(CQuantityUnits *units, const WCHAR *path = nullptr) : m_log(CLogFile::LocalInstance(units, path)) {}
  ~Log() { CLogFile::DestroyLocalInstance(m_log); }
  CLogFile *operator->() const { return m_log; }
  CLogFile *get() const { return m_log; }

private:
  CLogFile *m_log;
};

TEST_F(LogTest, PositionRecordsAndTheirReadBack) {
  {
    Log log(units);
    // Opened with 1 and 0, the log adds no banner lines, so the content can be compared byte for
    // byte.
    ASSERT_EQ(1, log->Open(Path().c_str(), 1, 0));
    log->WriteGPSPosNEZ(61000, 100.5, 200.25, 3.125, 4, 9, 0.012, 1.5, u"S1", 1);
    log->WriteLPSPosNEZ(5, 1.5, 2.5, 3.5, u"L1", 1);
    // The time is cut to whole seconds, 61999 giving 61. Angles become degrees, minutes and
    // seconds run together: 12 34 56.789 gives 12.345678900, and minus half a degree gives -00.3.
    // The last argument counts line ends, hence the empty line that playback meets later.
    log->WriteGPSPos(61999, Dms(12, 34, 56.789), -Dms(0.5), 3.125, 2, 7, 0.0125, 0.25, 2);
  }
  EXPECT_EQ(kNezLine + "$LPS 5 1.500000 2.500000 3.500000 L1\r\n" +
                "$GPS 61 2 7 12.345678900 -00.300000000 3.125m 0.013m 0.2\r\n\r\n",
            Content());

  ASSERT_TRUE(CLogFile::OpenSelectedLogFile(CString(Path().c_str())));
  ASSERT_TRUE(CLogFile::ReadLogPos());
  EXPECT_EQ(61000u, CLogFile::GetTimerCount());
  EXPECT_EQ(4, CLogFile::fix);
  EXPECT_EQ(9, CLogFile::numSVs);
  EXPECT_EQ(100.5, CLogFile::GetNorthing());
  EXPECT_EQ(200.25, CLogFile::GetEasting());
  EXPECT_EQ(3.125, CLogFile::GetElevation());
  EXPECT_EQ(0.012, CLogFile::rms);
  EXPECT_EQ(1.5, CLogFile::pdop);
  EXPECT_EQ(CString(u"S1"), CLogFile::GetSensorName()); // without the line end
  // The local position leaves the satellite fields as they were.
  ASSERT_TRUE(CLogFile::ReadLogPos());
  EXPECT_EQ(5u, CLogFile::GetTimerCount());
  EXPECT_EQ(1.5, CLogFile::GetNorthing());
  EXPECT_EQ(3.5, CLogFile::GetElevation());
  EXPECT_EQ(CString(u"L1"), CLogFile::GetSensorName());
  EXPECT_EQ(4, CLogFile::fix);
  EXPECT_EQ(0.012, CLogFile::rms);
  ASSERT_TRUE(CLogFile::ReadLogPos());
  EXPECT_EQ(61u, CLogFile::GetTimerCount());
  EXPECT_FALSE(CLogFile::ReadLogPos()); // the empty line is passed over, then the end
  EXPECT_TRUE(CLogFile::CloseLogFile());
  EXPECT_FALSE(CLogFile::CloseLogFile());
  EXPECT_FALSE(CLogFile::ReadLogPos());
}

TEST_F(LogTest, PlaybackOfOddLines) {
  const std::string longLine = "$GPS 7 1 1 1 1 1 1 1 " + std::string(120, 'x') + "\r\n";
  WriteAll(folder.File("odd.log"), "Logging enabled\r\nnot a record\r\n"
                                   "$GPS 5\r\n"                 // a short record
                                   "$XYZ 1 2 3\r\n"             // not a position
                                   "$GPS 4294967295 -3 12 1e3 -2.5 0 0 0 a b c d e f g\r\n" +
                                       longLine + "$LPS 9 4 5 6 L\xE9\r\n");
  ASSERT_TRUE(CLogFile::OpenSelectedLogFile(CString(folder.WideFile("odd.log").c_str())));
  CLogFile::m_Northing = 42;
  ASSERT_TRUE(CLogFile::ReadLogPos());
  EXPECT_EQ(5u, CLogFile::GetTimerCount());
  EXPECT_EQ(42, CLogFile::GetNorthing()); // not in the record: unchanged
  // This call consumes the "$XYZ" line: it succeeds, yet the time of the record before it stays.
  ASSERT_TRUE(CLogFile::ReadLogPos());
  EXPECT_EQ(5u, CLogFile::GetTimerCount());
  ASSERT_TRUE(CLogFile::ReadLogPos());
  // The largest 32-bit time survives, the exponent form 1e3 is accepted, and the name is the first
  // word alone: "b c d e f g" is dropped.
  EXPECT_EQ(4294967295u, CLogFile::GetTimerCount());
  EXPECT_EQ(-3, CLogFile::fix);
  EXPECT_EQ(1000, CLogFile::GetNorthing());
  EXPECT_EQ(-2.5, CLogFile::GetEasting());
  EXPECT_EQ(CString(u"a"), CLogFile::GetSensorName());
  // A line of more than 99 characters: its first piece is read, the rest passed over.
  ASSERT_TRUE(CLogFile::ReadLogPos());
  EXPECT_EQ(7u, CLogFile::GetTimerCount());
  // The text before the name, "$GPS 7" to the last space, takes 21 of the 99 characters, leaving
  // 78 of the 120 x's.
  EXPECT_EQ(99 - 21, CLogFile::GetSensorName().GetLength());
  ASSERT_TRUE(CLogFile::ReadLogPos());
  EXPECT_EQ(CString(u"L\u00E9"), CLogFile::GetSensorName());
  EXPECT_FALSE(CLogFile::ReadLogPos());

  WriteAll(folder.File("none.log"), "no records\r\nat all\r\n");
  // No close is needed first: odd.log is still open after its end was reached, and opening another
  // file takes its place.
  ASSERT_TRUE(CLogFile::OpenSelectedLogFile(CString(folder.WideFile("none.log").c_str())));
  EXPECT_FALSE(CLogFile::ReadLogPos());
  EXPECT_FALSE(CLogFile::OpenSelectedLogFile(CString(folder.WideFile("missing.log").c_str())));
}

TEST_F(LogTest, SmallWriters) {
  {
    Log log(units);
    ASSERT_EQ(1, log->Open(Path().c_str(), 1, 0));
    log->Text(u"caf\u00E9", 0);
    log->Space(2);
    log->SBText("narrow", 1);
    log->DWord(4294967295u, 1);
    log->Distance(12.3456, 1);
    // Seconds are rounded to whole numbers with carry: 59.6 becomes 60, which runs through the
    // minutes and gives 60 degrees 00'00".
    log->Angle(Dms(59, 59, 59.6), 1);
    // The two writers differ at the limit: Text drops an overlong string entirely, while SBText
    // keeps its first 256 characters.
    log->Text(std::u16string(257, u'a').c_str(), 1); // too long: nothing but the line end
    log->SBText(std::string(300, 'b').c_str(), 1);   // at most 256 characters
    log->NewLine(2);
  }
  // The literal is split after \xB0 because a hex escape would otherwise swallow the zeros that
  // follow.
  EXPECT_EQ("caf\xE9  narrow\r\n4294967295\r\n12.346m\r\n60\xB0"
            "00'00\"\r\n\r\n" +
                std::string(256, 'b') + "\r\n\r\n\r\n",
            Content());
  // This log is still open when its file is read below, so the written text must reach the file
  // without a close.
  Log timed(units);
  ASSERT_EQ(1, timed->Open(Path("time.log").c_str(), 1, 0));
  timed->Time(1);
  // Milliseconds with one decimal: digits, a point, one digit, the line end.
  const std::string time = Content("time.log");
  const size_t point = time.find('.');
  ASSERT_NE(std::string::npos, point) << time;
  EXPECT_GT(point, 0u);
  EXPECT_EQ(std::string::npos, time.substr(0, point).find_first_not_of("0123456789")) << time;
  // For "123.4" and a line end, the point is at 3 and the size is 7: one digit, CR and LF follow
  // the point.
  EXPECT_EQ(point + 4, time.size()) << time;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(time[point + 1])) && time.substr(point + 2) == "\r\n") << time;
}

TEST_F(LogTest, AClosedLogWritesNothing) {
  WriteAll(folder.File("positions.log"), "old\r\n");
  Log log(units);
  EXPECT_FALSE(log->IsOpen());
  log->WriteGPSPosNEZ(1, 1, 1, 1, 1, 1, 1, 1, u"S", 1);
  log->Text(u"x", 1);
  log->Close();
  ASSERT_EQ(1, log->Open(Path().c_str(), 0, 1));
  log->Close();
  // Taken after the close, so it includes whatever opening and closing wrote; the second Close and
  // the late SBText must add nothing.
  const std::string closed = Content();
  log->Close();
  log->SBText("after", 1);
  EXPECT_EQ(closed, Content());
  EXPECT_EQ(0, log->Open(folder.WideFile("no/such/folder.log").c_str(), 1, 1));
  EXPECT_FALSE(log->IsOpen());
}

// Banners: the local date and time after "Logging enabled ", appended after what was there.
TEST_F(LogTest, BannersAndLocalLogs) {
  const char *oldTz = std::getenv("TZ");
  // Copied because the later setenv may invalidate the pointer that getenv returned.
  const std::string savedTz = oldTz ? oldTz : "";
  setenv("TZ", "UTC0", 1);
  // Makes the C library take up the new zone, so that the banner shows the fixed clock's midnight
  // as 12:00am.
  tzset();
  FixedClock clock; // 2026-01-01 00:00 UTC, a Thursday
  WriteAll(folder.File("positions.log"), "old line\r\n");
  // Passing a path opens the file at once, keeps the old line and writes the banner; destroying
  // the log adds the "Logging disabled" line.
  CLogFile *log = CLogFile::LocalInstance(units, Path().c_str());
  log->WriteLPSPosNEZ(1, 2, 3, 4, u"L", 1);
  CLogFile::DestroyLocalInstance(log);
  CLogFile::DestroyLocalInstance(log); // no longer recorded: left alone
  CLogFile::DestroyLocalInstance(nullptr);
  if (oldTz) setenv("TZ", savedTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_EQ("old line\r\n\r\nLogging enabled Thursday, January 1st, 2026, 12:00am\r\n"
            "Local CLogFile opened\r\n$LPS 1 2.000000 3.000000 4.000000 L\r\nLogging disabled \r\n",
            Content());
  // A local log that is another's singleton is not destroyed through DestroyLocalInstance.
  CLogFile *single = CLogFile::Instance(units);
  CLogFile::DestroyLocalInstance(single);
  EXPECT_EQ(single, CLogFile::Instance());
}

TEST_F(LogTest, TheProcessWideLogTakesTheProcessWideUnits) {
  CLogFile *log = CLogFile::Instance();
  EXPECT_EQ(CQuantityUnits::Instance(), CLogFile::m_singleton_units);
  // Units passed once the singleton exists do not replace it or its units.
  EXPECT_EQ(log, CLogFile::Instance(units));
  ASSERT_EQ(1, log->Open(Path().c_str(), 1, 0));
  // Two feet go in as metres and come out as 2.000'. With the fixture's metre units the text would
  // end in m instead.
  log->Distance(CQuantityUnits::Instance()->HDistanceToMetres(2), 0); // US survey feet
  CLogFile::DestroyInstance();
  EXPECT_EQ(nullptr, CLogFile::m_singleton);
  EXPECT_EQ("2.000'", Content());
}

// Records of any length are written whole, and read back as far as a line piece goes.
TEST_F(LogTest, LongRecordsAreWrittenWhole) {
  const std::u16string longName(300, u'n');
  {
    Log log(units);
    ASSERT_EQ(1, log->Open(Path().c_str(), 1, 0));
    log->WriteGPSPosNEZ(1, 1e300, -1e300, 0, 0, 0, 0, 0, longName.c_str(), 1);
  }
  const std::string content = Content();
  // Only the line end may follow the 300 n's, which shows that the tail of the record was not cut.
  EXPECT_EQ(content.size(), content.find(std::string(300, 'n')) + 300 + 2);
  // Each number prints 301 digits, a point and six decimals, so the text takes about 630
  // characters and fits.
  char huge[700];
  std::snprintf(huge, sizeof huge, "$GPS 1 0 0 %f %f ", 1e300, -1e300);
  EXPECT_EQ(0u, content.find(huge));
}

// Two threads writing to one log: the file holds only whole records.
TEST_F(LogTest, TwoThreadsWriteWholeLines) {
  constexpr int kRecords = 500;
  {
    Log log(units);
    ASSERT_EQ(1, log->Open(Path().c_str(), 1, 0));
    // Both threads share one log and differ only in the sensor name, so each line can be credited
    // to its writer.
    auto writer = [&](const char16_t *name) {
      for (int i = 0; i < kRecords; ++i) log->WriteGPSPosNEZ(61000, 100.5, 200.25, 3.125, 4, 9, 0.012, 1.5, name, 1);
    };
    std::thread a(writer, u"S1"), b(writer, u"S2");
    a.join();
    b.join();
  }
  const std::string content = Content();
  std::string second = kNezLine;
  second.replace(second.find("S1"), 2, "S2");
  int first = 0, other = 0;
  for (size_t pos = 0; pos < content.size();) {
    const size_t end = content.find("\r\n", pos);
    ASSERT_NE(std::string::npos, end);
    const std::string line = content.substr(pos, end + 2 - pos);
    if (line == kNezLine) ++first;
    else if (line == second) ++other;
    else FAIL() << "a broken line: " << line;
    pos = end + 2;
  }
  // The order of the lines is left open, but full counts show that no record was lost.
  EXPECT_EQ(kRecords, first);
  EXPECT_EQ(kRecords, other);
}

// The seeds of the position log's fuzz target: a log as our writers make it.
TEST_F(LogTest, FuzzSeedsAreWhatTheWritersMake) {
  {
    Log log(units);
    ASSERT_EQ(1, log->Open(Path().c_str(), 1, 0));
    // Written as plain text, since a real banner would carry the current time and change the seed
    // on each run.
    log->SBText("Logging enabled Thursday, January 1st, 2026, 12:00am", 1);
    log->WriteGPSPosNEZ(61000, 100.5, 200.25, 3.125, 4, 9, 0.012, 1.5, u"S1", 1);
    log->WriteLPSPosNEZ(5, 1.5, 2.5, 3.5, u"L1", 1);
    log->WriteGPSPos(61999, Dms(12, 34, 56.789), -Dms(0.5), 3.125, 2, 7, 0.0125, 0.25, 1);
    // Edge values: the largest time, a coordinate that just reaches the sixth decimal, and a name
    // with spaces and a non-ASCII letter.
    log->WriteGPSPosNEZ(4294967295u, -1e6, 1e-6, 0, 0, 12, 0.5, 9.9, u"Receiver \u00E9 1", 1);
    log->SBText("Logging disabled ", 1);
  }
  CheckFuzzSeed("position_log", "records.log", Content());
}

} // namespace
