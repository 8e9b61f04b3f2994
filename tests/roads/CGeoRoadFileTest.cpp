// The road file: the worked example byte for byte, the layout of written files, round trips,
// the records of older files, damaged files and failed writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/BlockFile.h"
#include "foundation/GeoConstants.h"
#include "geometry/CGeoArc.h"
#include "geometry/CGeoSpiral.h"
#include "platform/ByteIO.h"
#include "platform/TextCodec.h"
#include "roads/CGeoRoad.h"
#include "tests/MemoryLimit.h"
#include "tests/TempFolder.h"
#include "tests/roads/RoadFixtures.h"
#include "tests/roads/SameRoad.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace roadfixtures;

Bytes Load(const std::string &path) {
  const std::string s = ReadAll(path);
  return Bytes(s.begin(), s.end());
}

void Save(const std::string &path, const Bytes &b) { WriteAll(path, std::string(b.begin(), b.end())); }

uint32_t Get32(const Bytes &b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t Get16(const Bytes &b, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// One record of a file written directly: its type, fixed part and variable part.
struct Record {
  uint16_t type;
  Bytes data;
  Bytes extra = {};
};
Bytes Doubles(std::initializer_list<double> values) {
  platform::ByteWriter w;
  for (double v : values) w.F64(v);
  return w.Buffer();
}

class RoadFileTest : public ::testing::Test {
protected:
  std::string File(const std::string &name) const { return m_folder.File(name); }
  std::u16string Wide(const std::string &name) const { return m_folder.WideFile(name); }

  // A road file of the given version with the sections as given, written by the container.
  std::u16string WriteRaw(const std::string &name, uint32_t major, uint32_t minor,
                          const std::vector<std::pair<uint16_t, std::vector<Record>>> &sections) {
    blockfile::Writer out(georoad_HeaderLayout());
    EXPECT_TRUE(out.Create(Wide(name).c_str()));
    out.GetHeader().major = major;
    out.GetHeader().minor = minor;
    out.GetHeader().name = u"Raw";
    out.GetHeader().description = u"Old file";
    out.WriteHeader();
    for (const auto &[section, records] : sections) {
      blockfile::ChainWriter chain(out, blockfile::kRoadRecord, {.type = section});
      for (const Record &r : records) {
        Bytes payload = r.data;
        payload.insert(payload.end(), r.extra.begin(), r.extra.end());
        chain.WriteBlock(r.type, 1, static_cast<uint32_t>(r.data.size()), payload.data(), payload.size());
      }
    }
    EXPECT_TRUE(out.Commit());
    return Wide(name);
  }

  // A file of version 1.50 with records of every older kind, of a kind this reader does not
  // know, a spiral and an arc shorter than their layouts, and a template named by records 25.
  std::u16string OlderFile() {
    platform::ByteWriter app;
    app.WideField(u"Old", 33);
    app.F64(150.0);
    app.U32(geodef_LeftSide);
    platform::ByteWriter name25;
    name25.WideField(u"Shoulder", 33);
    name25.Zeros(16);
    platform::ByteWriter t21;
    t21.WideField(u"Old", 33);
    t21.U16(0);
    t21.U16(102);
    platform::ByteWriter element;
    Element(geotemp_SlopeAndWidth, 0.0, 2.0, 0, u"Edge").Encode(element);
    platform::ByteWriter spiral, arc;
    spiral.U32(1);
    spiral.U32(1);
    for (double v : {200.0, 40.0, 0.25}) spiral.F64(v); // 32 bytes: no second radius
    arc.U32(0);
    arc.F64(300.0);
    arc.F64(30.0); // 20 bytes: no entry azimuth
    return WriteRaw(
        "old.rwx", 1, 50,
        {{1,
          {{1, Doubles({0, 0, geo_null, 0.25, 0, 20})},
           {2, Doubles({0.25, 100})},
           {3, spiral.Buffer()},
           {4, arc.Buffer()},
           {40, Bytes(7, 0xAB)}}}, // a record type this reader does not know: skipped
         {2, {{10, Doubles({0})}, {11, Doubles({0, 10})}, {12, Doubles({100, 12, 40})}, {11, Doubles({170, 11})}}},
         {5,
          {{21, t21.Buffer()},
           {25, name25.Buffer()}, // names nothing: the template has no element yet
           {22, Doubles({-0.02, 3.5})},
           {25, name25.Buffer()},
           {27, Doubles({3.6, -0.1, 0.1, 0, 0})},
           {29, element.Buffer()}}},
         {3, {{20, app.Buffer()}, {20, app.Buffer()}}}});
  }

  TempFolder m_folder;
};

void ExpectEmpty(const CGeoRoad &road) {
  EXPECT_EQ(road.NumberHorizontalElements(), 0);
  EXPECT_EQ(road.NumberVerticalElements(), 0);
  EXPECT_EQ(road.NumberTemplates(), 0);
  EXPECT_EQ(road.NumberTemplateApplications(), 0);
}

TEST_F(RoadFileTest, WorkedExampleByteForByte) {
  CGeoRoad road;
  GoldenRoad(road);
  georoad_Error error = georoad_NoError;
  ASSERT_EQ(road.Write(Wide("r1.rwx").c_str(), &error), 1);
  EXPECT_EQ(road.IsModified(), 0);
  EXPECT_EQ(road.FilePath(), CString(Wide("r1.rwx")));

  Bytes want(448, 0);
  std::memcpy(want.data(), "Varnel RWX", 10);
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(want.data() + at, &v, 2); };
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(want.data() + at, &v, 4); };
  put32(16, 2);
  put32(20, 2);
  put16(28, 33);
  put16(30, u'R');
  put16(32, u'1');
  put16(96, 20);
  put16(98, 1);
  put32(100, 348);
  const uint8_t record1[] = {1, 0, 18, 0, 0, 0, 48, 0, 0, 0, 0x9E, 1, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
  std::copy(std::begin(record1), std::end(record1), want.begin() + 348);
  const Bytes pob = Doubles({1000.0, 2000.0, geo_null, 0.0, 0.0, 15.24});
  std::copy(pob.begin(), pob.end(), want.begin() + 366);
  const uint8_t record2[] = {2, 0, 18, 0, 0, 0, 16, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x5C, 1, 0, 0};
  std::copy(std::begin(record2), std::end(record2), want.begin() + 414);
  const Bytes line = Doubles({0.0, 100.0});
  std::copy(line.begin(), line.end(), want.begin() + 432);
  const Bytes file = Load(File("r1.rwx"));
  EXPECT_EQ(file, want);
  // The unset elevation of the point of beginning is stored as its bits.
  const uint8_t unset[] = {0xa4, 0xd1, 0x33, 0xf0, 0xac, 0x61, 0x0e, 0x00};
  EXPECT_TRUE(std::equal(std::begin(unset), std::end(unset), file.begin() + 382));

  CGeoRoad back;
  ASSERT_EQ(back.Read(Wide("r1.rwx").c_str(), &error), 1);
  EXPECT_EQ(back.Name(), CString(u"R1"));
  EXPECT_TRUE(geo_is_null(back.StartPtHorizontal().Elevation()));
  EXPECT_EQ(back.EndStationHorizontal(), 100.0);
  EXPECT_EQ(back.EndPtHorizontal().Northing(), 1100.0);
}

TEST_F(RoadFileTest, DirectoryOfWrittenFiles) {
  CGeoRoad empty;
  empty.SetName(u"Nothing");
  ASSERT_EQ(empty.Write(Wide("empty.rwx").c_str(), nullptr), 1);
  Bytes file = Load(File("empty.rwx"));
  ASSERT_EQ(file.size(), 348u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Get16(file, 98 + 6 * i), 0);
  CGeoRoad back;
  FullRoad(back);
  ASSERT_EQ(back.Read(Wide("empty.rwx").c_str(), nullptr), 1);
  ExpectEmpty(back);
  EXPECT_EQ(back.Name(), CString(u"Nothing"));

  // Without a profile: horizontal, templates, applications, then unused entries.
  CGeoRoad road;
  FullRoad(road);
  while (road.NumberVerticalElements()) road.DeleteNthVertical(0);
  ASSERT_EQ(road.Write(Wide("flat.rwx").c_str(), nullptr), 1);
  file = Load(File("flat.rwx"));
  const uint16_t order[] = {1, 5, 3};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Get16(file, 98 + 6 * i), i < 3 ? order[i] : 0) << i;

  // Every section's records: the first has no previous, the last no next, and every next points
  // just behind its record.
  for (int i = 0; i < 3; ++i) {
    uint32_t at = Get32(file, 100 + 6 * i), previous = 0xFFFFFFFEu;
    while (at != 0xFFFFFFFEu) {
      ASSERT_LT(at + 18, file.size());
      EXPECT_EQ(Get32(file, at + 2), 18u);
      EXPECT_EQ(Get32(file, at + 14), previous);
      const uint32_t next = Get32(file, at + 10);
      // The variable parts: a template's elements, the applications.
      const uint16_t type = Get16(file, at);
      const uint32_t size = Get32(file, at + 6);
      const uint32_t variable = type == 21 ? Get16(file, at + 18 + 66) * 102u : type == 31 ? Get16(file, at + 18) * 78u : 0;
      if (next != 0xFFFFFFFEu) {
        EXPECT_EQ(next, at + 18 + size + variable);
      } else {
        EXPECT_TRUE(i == 2 ? at + 18 + size + variable == file.size() : true);
      }
      previous = at;
      at = next;
    }
  }
  EXPECT_EQ(Get16(file, 348), 1); // the horizontal section comes first
}

TEST_F(RoadFileTest, FullRoadRoundTripsByteForByte) {
  CGeoRoad road;
  FullRoad(road);
  ASSERT_EQ(road.Write(Wide("a.rwx").c_str(), nullptr), 1);
  CGeoRoad back;
  georoad_Error error = georoad_NoError;
  ASSERT_EQ(back.Read(Wide("a.rwx").c_str(), &error), 1);
  EXPECT_EQ(back.IsModified(), 0);
  EXPECT_EQ(back.FilePath(), CString(Wide("a.rwx")));
  ExpectSameRoad(road, back);
  ASSERT_EQ(back.Write(Wide("b.rwx").c_str(), nullptr), 1);
  EXPECT_EQ(Load(File("a.rwx")), Load(File("b.rwx")));

  // The description written at 2.02 is read back, and given by the probe.
  EXPECT_EQ(back.Description(), CString(u"Every element, both sides"));
  WCHAR name[33] = {}, description[65] = {};
  ASSERT_EQ(georoad_GetInternalName(Wide("a.rwx").c_str(), name, description), 1);
  EXPECT_EQ(std::u16string(name), u"Full road \u00E9");
  EXPECT_EQ(std::u16string(description), u"Every element, both sides");
}

TEST_F(RoadFileTest, EveryTruncationFailsAndLeavesAnEmptyRoad) {
  CGeoRoad road;
  FullRoad(road);
  ASSERT_EQ(road.Write(Wide("full.rwx").c_str(), nullptr), 1);
  const size_t size = Load(File("full.rwx")).size();
  std::filesystem::copy_file(File("full.rwx"), File("cut.rwx"));
  CGeoRoad target;
  // Cut shorter and shorter in place (cheaper than writing each prefix anew).
  for (size_t n = size; n-- > 0;) {
    SCOPED_TRACE(n);
    std::filesystem::resize_file(File("cut.rwx"), n);
    FullRoad(target);
    georoad_Error error = georoad_NoError;
    ASSERT_EQ(target.Read(Wide("cut.rwx").c_str(), &error), 0);
    EXPECT_EQ(error, georoad_BadFile);
    ExpectEmpty(target);
  }
  georoad_Error error = georoad_NoError;
  EXPECT_EQ(target.Read(Wide("missing.rwx").c_str(), &error), 0);
  EXPECT_EQ(error, georoad_BadFile);
  WCHAR name[33] = u"untouched";
  EXPECT_EQ(georoad_GetInternalName(Wide("missing.rwx").c_str(), name, nullptr), 0);
  EXPECT_EQ(std::u16string(name), u"untouched");
}

TEST_F(RoadFileTest, RecordsOfOlderFiles) {
  const std::u16string path = OlderFile();
  CGeoRoad road;
  ASSERT_EQ(road.Read(path.c_str(), nullptr), 1);
  // Version 1.50: no description.
  EXPECT_TRUE(road.Description().IsEmpty());
  ASSERT_EQ(road.NumberHorizontalElements(), 3);
  CGeoEntrySpiral s;
  CGeoPoint start;
  double station, azimuth;
  ASSERT_EQ(road.GetNthHorizontal(1, georoad_EntrySpiral, station, start, azimuth, &s), 1);
  EXPECT_EQ(s.Radius2(), geo_straight_radius);
  EXPECT_EQ(station, 100.0);
  CGeoArc a;
  ASSERT_EQ(road.GetNthHorizontal(2, georoad_Arc, station, start, azimuth, &a), 1);
  EXPECT_EQ(a.Direction(), geodef_Left);
  EXPECT_NEAR(azimuth, s.ExitAzimuth(), 1e-12); // the running azimuth
  EXPECT_EQ(road.NumberVerticalElements(), 3);

  ASSERT_EQ(road.NumberTemplates(), 1);
  const CGeoTemplate &t = road.Templates()[0];
  ASSERT_EQ(t.NumberElements(), 3);
  CString feature;
  t.GetElementFeatureName(0, feature);
  EXPECT_EQ(feature, CString(u"Shoulder"));
  EXPECT_EQ(t.GetElementType(1), geotemp_Curb);
  EXPECT_EQ(t.Elements()[1].m_record.value3, 0.1);
  EXPECT_EQ(t.GetElementFlags(1), 3);
  t.GetElementFeatureName(2, feature);
  EXPECT_EQ(feature, CString(u"Edge"));

  // Two equal applications (one in the left list) at 150; a file before version 2 carries the
  // last one on to the end of the 3-D centreline.
  EXPECT_EQ(road.NumberTemplateApplications(), 3);
  ASSERT_EQ(road.LeftApplications().size(), 2u);
  EXPECT_EQ(road.LeftApplications()[1].Station(), road.Max3DCLStationing());
  EXPECT_EQ(road.LeftApplications()[1].TemplateName(), CString(u"Old"));
  EXPECT_TRUE(road.RightApplications().empty());
}

// A point of beginning that comes again after elements is not taken: the road is one chain from
// one point of beginning, as its file holds it when written, so that writing it and reading it
// back changes nothing.
TEST_F(RoadFileTest, PointOfBeginningAfterElements) {
  const std::u16string path = WriteRaw("twice.rwx", 2, 2,
                                       {{1,
                                         {{1, Doubles({0, 0, geo_null, 0.0, 0, 20})},
                                          {2, Doubles({0.3, 100})},
                                          {1, Doubles({500, 500, geo_null, 1e-300, 40, 20})},
                                          {2, Doubles({0.5, 50})}}}});
  CGeoRoad road;
  ASSERT_EQ(road.Read(path.c_str(), nullptr), 1);
  EXPECT_EQ(road.StartAzimuthHorizontal(), 0.3);
  EXPECT_EQ(road.StartStationHorizontal(), 0.0);
  EXPECT_EQ(road.HorzElementStartStation(1), 100.0);
  EXPECT_NEAR(road.HorzElementStartCoords(1).northing, 100 * std::cos(0.3), 1e-9);
  ASSERT_EQ(road.Write(Wide("a.rwx").c_str(), nullptr), 1);
  CGeoRoad back;
  ASSERT_EQ(back.Read(Wide("a.rwx").c_str(), nullptr), 1);
  ExpectSameRoad(road, back);
  ASSERT_EQ(back.Write(Wide("b.rwx").c_str(), nullptr), 1);
  EXPECT_EQ(Load(File("a.rwx")), Load(File("b.rwx")));
}

TEST_F(RoadFileTest, DamagedChainsAreRefused) {
  // A record whose fixed part is longer than its type's layout is read up to the layout.
  const std::u16string longRecord =
      WriteRaw("long.rwx", 2, 2, {{1, {{1, Doubles({0, 0, 0, 0, 0, 20, 99, 99})}, {2, Doubles({0, 10, 7, 7})}}}});
  CGeoRoad road;
  ASSERT_EQ(road.Read(longRecord.c_str(), nullptr), 1);
  EXPECT_EQ(road.EndStationHorizontal(), 10.0);

  // A chain that comes back to a record it has passed.
  Bytes file = Load(File("long.rwx"));
  const uint32_t first = Get32(file, 100);
  const uint32_t second = Get32(file, first + 10);
  std::memcpy(file.data() + second + 10, &first, 4);
  Save(File("loop.rwx"), file);
  georoad_Error error = georoad_NoError;
  EXPECT_EQ(road.Read(Wide("loop.rwx").c_str(), &error), 0);
  EXPECT_EQ(error, georoad_BadFile);
  ExpectEmpty(road);

  // A vertical element out of order in a stored profile fails the read.
  const std::u16string backwards =
      WriteRaw("backwards.rwx", 2, 2, {{2, {{10, Doubles({0})}, {11, Doubles({50, 1})}, {11, Doubles({40, 1})}}}});
  EXPECT_EQ(road.Read(backwards.c_str(), &error), 0);

  // A template count that runs past the file's end.
  platform::ByteWriter t21;
  t21.WideField(u"T", 33);
  t21.U16(500);
  t21.U16(102);
  const std::u16string shortTemplate = WriteRaw("short.rwx", 2, 2, {{5, {{21, t21.Buffer()}}}});
  EXPECT_EQ(road.Read(shortTemplate.c_str(), &error), 0);

  // Not a road file at all.
  WriteAll(File("text.rwx"), std::string(400, 'x'));
  EXPECT_EQ(road.Read(Wide("text.rwx").c_str(), &error), 0);
}

TEST_F(RoadFileTest, FailedWritesKeepThePreviousFile) {
  CGeoRoad road;
  GoldenRoad(road);
  ASSERT_EQ(road.Write(Wide("keep.rwx").c_str(), nullptr), 1);
  const Bytes before = Load(File("keep.rwx"));

  // More applications than the file's 16-bit count can hold: the write fails instead of wrapping.
  std::vector<CGeoTemplateApplication> many(65536, CGeoTemplateApplication(5, geodef_LeftSide, u"T", -1, 0.0001));
  road.AddTemplateApplications(many);
  road.SetFilePath(u"elsewhere");
  georoad_Error error = georoad_NoError;
  EXPECT_EQ(road.Write(Wide("keep.rwx").c_str(), &error), 0);
  EXPECT_EQ(error, georoad_CannotCreate);
  EXPECT_EQ(Load(File("keep.rwx")), before);
  EXPECT_EQ(road.FilePath(), CString(u"elsewhere"));
  EXPECT_EQ(m_folder.Entries().size(), 1u);

  error = georoad_NoError;
  EXPECT_EQ(road.Write(Wide("no-such-folder/x.rwx").c_str(), &error), 0);
  EXPECT_EQ(error, georoad_CannotCreate);
}

// Memory that runs out at any allocation of a read (counted from each in turn, on one thread), of
// a file of every record the writer writes and of one of the older records, into a new road and
// into one with content: the read either gets by and gives the road whole, or returns 0 with
// error 4 and an empty road, which reads the file whole again.
TEST_F(RoadFileTest, MemoryRunningOutAnywhereInAReadLeavesAnEmptyRoad) {
  CGeoRoad full;
  FullRoad(full);
  ASSERT_EQ(full.Write(Wide("full.rwx").c_str(), nullptr), 1);
  memlimit::OneThread oneThread;
  for (const std::u16string &path : {Wide("full.rwx"), OlderFile()}) {
    SCOPED_TRACE(platform::Utf16ToUtf8(path));
    CGeoRoad whole;
    ASSERT_EQ(whole.Read(path.c_str(), nullptr), 1);
    const uint64_t total = memlimit::CountAllocations([&] {
      CGeoRoad back;
      EXPECT_EQ(back.Read(path.c_str(), nullptr), 1);
    });
    uint64_t failed = 0;
    for (uint64_t at = 0; at < total && !HasFailure(); ++at) {
      SCOPED_TRACE(at);
      CGeoRoad back;
      if (at % 2) GoldenRoad(back);
      georoad_Error error = georoad_NoError;
      int result = 0;
      const bool ran = memlimit::FailingFrom(at, [&] { result = back.Read(path.c_str(), &error); });
      if (!ran || result == 1) {
        EXPECT_EQ(result, 1);
        ExpectSameRoad(whole, back);
        continue;
      }
      ++failed;
      EXPECT_EQ(error, georoad_NoMemory);
      ExpectEmpty(back);
      if (at % 5 == 0) {
        ASSERT_EQ(back.Read(path.c_str(), nullptr), 1);
        ExpectSameRoad(whole, back);
      }
    }
    EXPECT_GT(failed, total / 2);
  }
}

// Memory that runs out at any allocation of a write: the write either gets by and writes the file
// whole, or returns 0 with error 4, the target as it was, no temporary file beside it, and the
// road's file path and modified flag as they were.
TEST_F(RoadFileTest, MemoryRunningOutAnywhereInAWriteKeepsTheTarget) {
  CGeoRoad road;
  FullRoad(road);
  ASSERT_EQ(road.Write(Wide("whole.rwx").c_str(), nullptr), 1);
  const Bytes written = Load(File("whole.rwx"));
  CGeoRoad golden;
  GoldenRoad(golden);
  ASSERT_EQ(golden.Write(Wide("t.rwx").c_str(), nullptr), 1);
  const Bytes old = Load(File("t.rwx"));
  const std::u16string target = Wide("t.rwx");
  const std::set<std::string> entries = {"t.rwx", "whole.rwx"};

  memlimit::OneThread oneThread;
  const uint64_t total = memlimit::CountAllocations([&] { EXPECT_EQ(road.Write(target.c_str(), nullptr), 1); });
  uint64_t failed = 0;
  for (uint64_t at = 0; at < total && !HasFailure(); ++at) {
    SCOPED_TRACE(at);
    Save(File("t.rwx"), old);
    road.SetFilePath(u"before");
    road.SetModifiedFlag(1);
    georoad_Error error = georoad_NoError;
    int result = 0;
    const bool ran = memlimit::FailingFrom(at, [&] { result = road.Write(target.c_str(), &error); });
    EXPECT_EQ(m_folder.Entries(), entries);
    if (!ran || result == 1) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(Load(File("t.rwx")), written);
      EXPECT_EQ(std::u16string_view(road.FilePath()), target);
      EXPECT_EQ(road.IsModified(), 0);
      continue;
    }
    ++failed;
    EXPECT_EQ(error, georoad_NoMemory);
    EXPECT_EQ(Load(File("t.rwx")), old);
    EXPECT_EQ(std::u16string_view(road.FilePath()), u"before");
    EXPECT_EQ(road.IsModified(), 1);
  }
  EXPECT_GT(failed, total / 2);
}

} // namespace
