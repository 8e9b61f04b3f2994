// A project with every block type the writer allows is written, read back into a new project,
// compared with the original, and written again: the second file is byte for byte the first.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "geometry/CGeoPoint.h"
#include "platform/Parallel.h"
#include "platform/TextCodec.h"
#include "project/CPJXFile.h"
#include "project/CPJXTemplateProfile.h"
#include "roads/CGeoRoad.h"
#include "surfaces/CDrillPattern.h"
#include "surfaces/CGeoPlane.h"
#include "surfaces/CGeoTIN.h"
#include "surfaces/CGeoZGrid.h"
#include "tests/FixedClock.h"
#include "tests/TempFolder.h"
#include "tests/project/PjxTestFiles.h"
#include "tests/project/PjxTestProject.h"
#include "tests/project/ProjectTestSupport.h"

namespace {

// Every point's name, description, format, codes, position, flags, colour and time.
void ExpectSamePoints(CPJXFile &a, CPJXFile &b, uint16_t l) {
  ASSERT_EQ(a.NumberOfPoints(l, 1), b.NumberOfPoints(l, 1));
  for (uint32_t i = 0; i < a.NumberOfPoints(l, 1); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Text(a.PointName(l, i)), Text(b.PointName(l, i)));
    EXPECT_EQ(Text(a.PointDescription(l, i)), Text(b.PointDescription(l, i)));
    std::vector<CString> ca, cb;
    a.PointExtendedCodes(l, i, ca);
    b.PointExtendedCodes(l, i, cb);
    EXPECT_EQ(ca, cb);
    const std::u16string format = Text(a.PointExtendedCodeFormat(l, i));
    EXPECT_EQ(Text(b.PointExtendedCodeFormat(l, i)), format);
    const geo_nee &pa = a.PointNEZ(l, i), &pb = b.PointNEZ(l, i);
    EXPECT_EQ(pa.northing, pb.northing);
    EXPECT_EQ(pa.easting, pb.easting);
    EXPECT_EQ(pa.elevation, pb.elevation);
    // A point with extended texts (a format, codes) comes back with the flags of attributes
    // and of extended codes, as a point read from a file with them has.
    const uint32_t texts = !ca.empty() || !format.empty() ? pjxfile_PtAttributes | pjxfile_PtExtendedCodes : 0;
    EXPECT_EQ((a.PointFlags(l, i) & ~pjxfile_PtSelected) | texts, b.PointFlags(l, i));
    EXPECT_EQ(a.PointColorIdx(l, i), b.PointColorIdx(l, i));
    EXPECT_EQ(FileTimeToU64(a.PointCreationTime(l, i)), FileTimeToU64(b.PointCreationTime(l, i)));
  }
}

TEST(PjxRoundTrip, EveryBlockTypeReadsBackAndWritesTheSameBytes) {
  FixedClock clock;
  TempFolder dir;
  CPJXFile original;
  pjxtest::BuildFullProject(original);
  pjxfile_Error error = pjxfile_NoError;
  ASSERT_EQ(original.Write(dir.WideFile("a.pjx").c_str(), &error), 1) << error;

  CPJXFile read;
  ASSERT_EQ(read.Read(dir.WideFile("a.pjx").c_str(), &error, nullptr), 1) << error;
  EXPECT_EQ(Text(read.Name().GetString()), Text(original.Name().GetString()));
  EXPECT_EQ(Text(read.Description().GetString()), Text(original.Description().GetString()));
  EXPECT_EQ(read.HeaderDouble(), original.HeaderDouble());
  EXPECT_EQ(Text(read.WorkNestId().GetString()), Text(original.WorkNestId().GetString()));
  EXPECT_EQ(Text(read.OwnerId().GetString()), u"Owner");

  // Layers, points, polylines, labels, regions.
  ASSERT_EQ(read.NumberOfLayers(), original.NumberOfLayers());
  for (uint16_t l = 0; l < original.NumberOfLayers(); ++l) {
    SCOPED_TRACE(l);
    EXPECT_EQ(Text(read.LayerName(l)), Text(original.LayerName(l)));
    EXPECT_EQ(read.LayerColorIdx(l), original.LayerColorIdx(l));
    EXPECT_EQ(read.LayerState(l), original.LayerState(l));
    EXPECT_EQ(read.LayerAvoidanceProximity(l), original.LayerAvoidanceProximity(l));
    EXPECT_EQ(read.GetSymbol(l), original.GetSymbol(l));
    ExpectSamePoints(original, read, l);
    ASSERT_EQ(read.NumberOfPLines(l, 1), original.NumberOfPLines(l, 1));
    for (uint16_t k = 0; k < original.NumberOfPLines(l, 1); ++k) {
      ASSERT_EQ(read.PLineVCount(l, k), original.PLineVCount(l, k));
      EXPECT_EQ(read.PLineFlags(l, k), original.PLineFlags(l, k));
      EXPECT_EQ(read.PLineColorIdx(l, k), original.PLineColorIdx(l, k));
      for (uint16_t v = 0; v < original.PLineVCount(l, k); ++v) {
        EXPECT_EQ(read.PLineNEZ(l, k, v).northing, original.PLineNEZ(l, k, v).northing);
        EXPECT_EQ(read.PLineNEZ(l, k, v).easting, original.PLineNEZ(l, k, v).easting);
        EXPECT_EQ(read.PLineBulge(l, k, v), double(float(original.PLineBulge(l, k, v))));
      }
    }
    ASSERT_EQ(read.NumberOfLabels(l), original.NumberOfLabels(l));
    for (uint16_t k = 0; k < original.NumberOfLabels(l); ++k) {
      EXPECT_EQ(Text(read.LabelText(l, k)), Text(original.LabelText(l, k)));
      EXPECT_EQ(read.LabelNEZ(l, k).easting, original.LabelNEZ(l, k).easting);
      EXPECT_EQ(read.LabelSegmentCount(l, k), original.LabelSegmentCount(l, k));
    }
  }
  ASSERT_EQ(read.NumberOfRegions(), 1);
  EXPECT_EQ(read.Region(0)->Vertices.size(), original.Region(0)->Vertices.size());
  EXPECT_EQ(read.Region(0)->Id, 61);
  EXPECT_EQ(read.Region(0)->Layer, original.Region(0)->Layer);
  EXPECT_EQ(read.Region(0)->State, original.Region(0)->State);

  // Surfaces with their registry values (the file keeps them by kind: TINs, planes, alignments,
  // grids).
  ASSERT_EQ(read.Surfaces().size(), original.Surfaces().size());
  for (size_t s = 0; s < original.Surfaces().size(); ++s) {
    SCOPED_TRACE(s);
    const CPJXSurface &a = *original.Surfaces()[s];
    const CPJXSurface *found = nullptr;
    for (const CPJXSurface *r : read.Surfaces())
      if (r->m_id == a.m_id) found = r;
    ASSERT_NE(found, nullptr);
    const CPJXSurface &b = *found;
    EXPECT_EQ(b.Type(), a.Type());
    EXPECT_EQ(b.m_layer, a.m_layer);
    EXPECT_EQ(b.m_state, a.m_state);
    EXPECT_EQ(b.m_creationTime, a.m_creationTime);
  }
  EXPECT_EQ(read.CurrentTinIndex(), 0);
  const CGeoTIN &ta = *original.Tin(0), &tb = *read.Tin(0);
  EXPECT_EQ(tb.NumberOfPoints(), ta.NumberOfPoints());
  EXPECT_EQ(tb.NumberOfTriangles(), ta.NumberOfTriangles());
  EXPECT_EQ(tb.NumberOfRegions(), ta.NumberOfRegions());
  EXPECT_EQ(tb.NumberOfHoles(), ta.NumberOfHoles());
  EXPECT_EQ(tb.Area(), ta.Area());
  EXPECT_TRUE(tb.IndicesValid());
  EXPECT_EQ(read.Plane(0)->Perimeter().size(), original.Plane(0)->Perimeter().size());
  EXPECT_EQ(read.Alignment(0)->NumberHorizontalElements(), original.Alignment(0)->NumberHorizontalElements());
  EXPECT_EQ(read.Alignment(0)->NumberVerticalElements(), original.Alignment(0)->NumberVerticalElements());
  EXPECT_EQ(read.NumberOfProfiles(), original.NumberOfProfiles());
  // Grids both ways: every cell where it was, with its time.
  ASSERT_EQ(read.NumberOfGrids(), 2);
  for (uint16_t g = 0; g < 2; ++g) {
    CGeoZGrid &a = *original.Grid(g), &b = *read.Grid(g);
    ASSERT_EQ(b.DimensionX(), a.DimensionX());
    ASSERT_EQ(b.DimensionY(), a.DimensionY());
    EXPECT_EQ(b.GetType(), a.GetType());
    EXPECT_EQ(b.Created(), a.Created());
    EXPECT_EQ(b.LastCellUpdate(), a.LastCellUpdate());
    for (int c = 0; c < a.DimensionX(); ++c)
      for (int r = 0; r < a.DimensionY(); ++r) {
        EXPECT_EQ(b.GridElevation(c, r), a.GridElevation(c, r)) << c << "," << r;
        EXPECT_EQ(b.GridCellUpdateTime(c, r), a.GridCellUpdateTime(c, r)) << c << "," << r;
      }
  }

  // Patterns, calibration, stations, slots, comment, quick codes.
  ASSERT_EQ(read.NumberOfPatterns(), 1);
  EXPECT_EQ(read.Pattern(0)->size(), 2u);
  EXPECT_EQ(read.Pattern(0)->HoleBurden(), 3.0);
  EXPECT_EQ(read.Pattern(0)->m_id, 51);
  ASSERT_EQ(read.Transformation().NumberOfPoints(), 1);
  geotrans_CalibrationPoint cp;
  read.Transformation().GetNthPoint(0, &cp);
  EXPECT_EQ(cp.wgs84.latitude, 0.9);
  ASSERT_EQ(read.OvaroStationData().size(), 1u);
  EXPECT_EQ(Text(read.OvaroStationData()[0].Description.GetString()), u"Roof");
  EXPECT_EQ(read.WorkNestConnections()[1].number1, 1);
  EXPECT_EQ(Text(read.GetComment().GetString()), u"A comment for the whole project");
  ASSERT_EQ(read.NumberOfQuickCodes(), 1);
  EXPECT_EQ(read.QuickCode(0)->Texts.size(), 2u);
  EXPECT_EQ(read.NumberOfStringTables(), original.NumberOfStringTables());

  // Written again: the same bytes.
  ASSERT_EQ(read.Write(dir.WideFile("b.pjx").c_str(), &error), 1) << error;
  const std::string first = ReadAll(dir.File("a.pjx")), second = ReadAll(dir.File("b.pjx"));
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "first difference at byte " << i;
}

} // namespace

namespace {

using pjxtest::Encoder;
using pjxtest::Rec;
using pjxtest::Ref;

// Reads the file and saves it, three times over, the clock moving on between the cycles: from
// the first save on the bytes are the same.
void ExpectSavesStable(const std::vector<uint8_t> &bytes) {
  TempFolder dir;
  WriteAll(dir.File("in.pjx"), Encoder::AsString(bytes));
  std::string path = dir.File("in.pjx"), first;
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    FixedClock::Advance(86'400'000);
    CPJXFile p;
    pjxfile_Error error = pjxfile_NoError;
    ASSERT_EQ(p.Read(platform::Utf8ToUtf16(path).c_str(), &error, nullptr), 1) << error;
    const std::string out = "out" + std::to_string(cycle) + ".pjx";
    ASSERT_EQ(p.Write(dir.WideFile(out).c_str(), &error), 1) << error;
    path = dir.File(out);
    if (cycle == 0) first = ReadAll(path);
    else EXPECT_EQ(ReadAll(path), first);
  }
}

// A point given extended codes but neither a name nor a description keeps them through a save
// and a read, with a format and without; a point given nothing has no attributes.
TEST(PjxRoundTrip, CodesWithoutANameOrADescriptionAreKept) {
  FixedClock clock;
  CPJXFile original;
  const uint16_t l = original.CreateNewLayer(u"L", 1, nullptr, nullptr);
  const std::vector<CString> codes = {CString(u"north"), CString(u"B"), CString(u"3.5")};
  CGeoPoint at(100, 200, 10);
  ASSERT_EQ(1, original.AddPoint(nullptr, nullptr, at, l, pjxfile_PtGrid, 0, 0, nullptr, &codes));
  ASSERT_EQ(1, original.AddPoint(u"", u"", at, l, pjxfile_PtGrid, 0, 0, u"%s   %s   %06  ", &codes));
  ASSERT_EQ(1, original.AddPoint(nullptr, nullptr, at, l, pjxfile_PtGrid, 0, 0, nullptr, nullptr));
  EXPECT_EQ(original.PointFlags(l, 0) & 0x608u, 0x208u);
  EXPECT_EQ(original.PointFlags(l, 1) & 0x608u, 0x608u);
  EXPECT_EQ(original.PointFlags(l, 2) & 0x608u, 0u);
  TempFolder dir;
  ASSERT_EQ(1, original.Write(dir.WideFile("codes.pjx").c_str(), nullptr));
  CPJXFile read;
  ASSERT_EQ(1, read.Read(dir.WideFile("codes.pjx").c_str(), nullptr, nullptr));
  ExpectSamePoints(original, read, l);
  for (uint32_t i : {0u, 1u}) {
    std::vector<CString> kept;
    read.PointExtendedCodes(l, i, kept);
    EXPECT_EQ(kept, codes) << i;
  }
  EXPECT_EQ(Text(read.PointExtendedCodeFormat(l, 1)), u"%s   %s   %06  ");
  EXPECT_EQ(read.TotalDrilledDepth(l), 3.5);
}

// A point of 1960 (a valid time before 1970) with a description and codes whose feature-code
// records hold their own times, and points whose extended texts cannot be resolved (their
// references name no string), without and with a format.
std::vector<uint8_t> DamagedCodesFile() {
  Encoder e(2, 29);
  Rec layer = e.New(11);
  layer.Text(2, u"L").U16(136, 1);
  e.Add(11, layer);
  const uint64_t fileTime1960 = 116444736000000000ull - 3155328000000000ull;
  const auto point = [&](Ref attribute, uint32_t flags, uint64_t time) {
    e.Add(1, e.New(1).R(0, e.Coord(1, 2, 3)).R(6, attribute).U16(12, 0).U32(14, flags).U64(18, time));
  };
  const auto attribute = [&](Ref description, std::vector<Ref> texts) {
    Ref first{};
    for (size_t k = 0; k < texts.size(); ++k) {
      const Ref r = e.Add(31, e.New(31).R(0, texts[k]));
      if (k == 0) first = r;
    }
    return e.Add(5, e.New(5).R(0, Ref{}).R(6, description).U16(12, static_cast<uint16_t>(texts.size()))
                     .U16(14, first.block).U16(16, first.index));
  };
  const Ref old = e.String(u"Old"), x = e.String(u"X"), y = e.String(u"Y");
  point(attribute(old, {x, y}), 0x1 | 0x8 | 0x200, fileTime1960);
  e.Add(34, e.New(34).U16(0, 0).R(2, old).U64(8, 5000));
  e.Add(34, e.New(34).U16(0, 2).R(2, x).U64(8, 6000));
  e.Add(34, e.New(34).U16(0, 3).R(2, y).U64(8, 7000));
  const Ref nowhere{6, 0, 500};
  point(attribute(Ref{}, {nowhere, nowhere, nowhere}), 0x1 | 0x8 | 0x200, pjxtest::kRichFileTime);
  point(attribute(Ref{}, {nowhere, nowhere, nowhere}), 0x1 | 0x8 | 0x200 | 0x400, pjxtest::kRichFileTime);
  point(attribute(Ref{}, {x, nowhere}), 0x1 | 0x8 | 0x200 | 0x400, pjxtest::kRichFileTime);
  return e.Bytes();
}

// A project of more points than the reader takes at once, in three layers whose points alternate
// (one hidden), with names short and long or none, descriptions that repeat or change (in letters
// or case), deleted points, points of the stored selection sets and points with extended codes:
// read on one thread and on all, it is the project written, and it writes the same bytes.
TEST(PjxRoundTrip, ManyPointsReadAlikeOnOneThreadAndOnAll) {
  FixedClock clock;
  CPJXFile original;
  original.SetName(u"Many");
  for (const char16_t *name : {u"A", u"B", u"Hidden"}) original.CreateNewLayer(name, 3, nullptr, nullptr);
  original.SetLayerState(2, 0);
  const char16_t *descriptions[] = {u"Kerb", u"KERB", u"kerb", u"Peg", u"Manhole", u""};
  constexpr uint32_t kPoints = 140000;
  for (uint32_t i = 0; i < kPoints; ++i) {
    const uint16_t l = i % 7 == 0 ? 1 : i % 11 == 0 ? 2 : 0;
    std::u16string name = platform::Utf8ToUtf16(std::to_string(i));
    if (i % 9 == 0) name.clear();
    if (i % 13 == 0) name = u"A long name " + name;
    uint32_t flags = pjxfile_PtGrid;
    if (i % 29 == 0) flags |= pjxfile_PtDeleted;
    if (i % 31 == 0) flags |= pjxfile_PtInSet1;
    if (i % 37 == 0) flags |= pjxfile_PtInSet3;
    CGeoPoint p(1000 + i * 0.5, 2000 - i * 0.25, i % 100);
    const std::vector<CString> codes = {CString(u"1.5"), CString(platform::Utf8ToUtf16(std::to_string(i % 4)))};
    const bool extended = i % 1000 == 17 || i % 1000 == 18;
    ASSERT_EQ(1, original.AddPoint(name.c_str(), descriptions[i / 10 % 6], p, l, flags, pjxtest::kMillis + i / 10 * 1000,
                                   static_cast<uint8_t>(i % 200), extended ? u"%06 %01" : nullptr,
                                   extended ? &codes : nullptr));
  }
  TempFolder dir;
  ASSERT_EQ(1, original.Write(dir.WideFile("many.pjx").c_str(), nullptr));
  const std::string written = ReadAll(dir.File("many.pjx"));

  std::vector<std::unique_ptr<CPJXFile>> reads;
  for (unsigned threads : {1u, 0u}) {
    SCOPED_TRACE(threads);
    platform::SetWorkerThreadLimit(threads);
    reads.push_back(std::make_unique<CPJXFile>());
    CPJXFile &p = *reads.back();
    pjxfile_Error error = pjxfile_NoError;
    const int read = p.Read(dir.WideFile("many.pjx").c_str(), &error, nullptr);
    platform::SetWorkerThreadLimit(0);
    ASSERT_EQ(1, read);
    ASSERT_EQ(3, p.NumberOfLayers());
    for (uint16_t l = 0; l < 3; ++l) {
      SCOPED_TRACE(l);
      ExpectSamePoints(original, p, l);
      EXPECT_EQ(Text(original.LastPtName(l)), Text(p.LastPtName(l)));
      EXPECT_EQ(Text(original.NextPtName(l)), Text(p.NextPtName(l)));
      EXPECT_EQ(Text(original.LastPtDescriptor(l)), Text(p.LastPtDescriptor(l)));
    }
    for (uint16_t t = 0; t < original.NumberOfStringTables(); ++t)
      for (uint16_t k = 0; *original.StringTableText(t, k); ++k) {
        ASSERT_EQ(Text(original.StringTableText(t, k)), Text(p.StringTableText(t, k))) << t << " " << k;
        EXPECT_EQ(original.StringTableTime(t, original.StringTableText(t, k)),
                  p.StringTableTime(t, p.StringTableText(t, k)));
      }
    EXPECT_EQ(Text(original.LastPtExtendedCode(0)), Text(p.LastPtExtendedCode(0)));
    // The sets hold their points in the order of the file (layer by layer).
    const CPJXSelectionSet *set = p.Selection(pjxfile_SelectionSet1);
    std::vector<std::pair<uint16_t, uint32_t>> members, expected;
    for (INT_PTR k = 0; k < set->m_pointLayers.GetSize(); ++k) members.emplace_back(set->m_pointLayers[k], set->m_pointIndices[k]);
    for (uint16_t l = 0; l < 3; ++l)
      for (uint32_t k = 0; k < original.NumberOfPoints(l, 1); ++k)
        if (original.PointFlags(l, k) & pjxfile_PtInSet1) expected.emplace_back(l, k);
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(expected, members);
    // The sorted list is the one RebuildSortedPointList makes, and the points know their places.
    const auto listed = [](CPJXFile &q) {
      std::vector<std::tuple<uint16_t, uint32_t, int>> pairs;
      for (int k = 0; k < q.SortedList()->GetSize(); ++k)
        pairs.emplace_back(q.SortedList()->CallerLayer(k), q.SortedList()->CallerPointIndex(k),
                           q.PointListIndex(q.SortedList()->CallerLayer(k), q.SortedList()->CallerPointIndex(k)));
      for (uint16_t l = 0; l < 3; ++l)
        for (uint32_t k = 0; k < q.NumberOfPoints(l, 1); k += 101) pairs.emplace_back(l, k, q.PointListIndex(l, k));
      return pairs;
    };
    const auto asRead = listed(p);
    p.RebuildSortedPointList(1);
    EXPECT_TRUE(asRead == listed(p));
    ASSERT_EQ(1, p.Write(dir.WideFile("again.pjx").c_str(), nullptr));
    EXPECT_TRUE(written == ReadAll(dir.File("again.pjx")));
  }
}

// The point record's flags (u32 at 14 of a 26-byte record) of the file's first point: the point
// chain's directory entry (entries of 10 bytes from 194: type, header size, offset) and its
// first block's header of 18 bytes.
size_t FirstPointFlagsAt(const std::string &bytes) {
  uint16_t count = 0;
  std::memcpy(&count, bytes.data() + 192, 2);
  for (uint16_t k = 0; k < count; ++k) {
    uint16_t type = 0;
    uint32_t offset = 0;
    std::memcpy(&type, bytes.data() + 194 + 10 * k, 2);
    std::memcpy(&offset, bytes.data() + 194 + 10 * k + 6, 4);
    if (type == 1) return offset + 18 + 14;
  }
  return 0;
}

uint32_t HeaderCount(const std::string &bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// A point whose record holds a coordinate while its flags name no coordinate form (0x9 patched
// to 0x8) keeps its position through a save: the reader names the form it read from, as the
// writer writes a coordinate for each form named. Likewise a reference of another form; and a
// point without a coordinate names none, so that a save makes none up.
TEST(PjxRoundTrip, APointKeepsThePositionItWasReadWith) {
  FixedClock clock;
  TempFolder dir;
  CPJXFile original;
  const uint16_t l = original.CreateNewLayer(u"L", 1, nullptr, nullptr);
  CGeoPoint at(5000.5, 2000.25, 12.75);
  ASSERT_EQ(1, original.AddPoint(u"P1", nullptr, at, l, pjxfile_PtGrid | pjxfile_PtAttributes, pjxtest::kMillis, 0,
                                 nullptr, nullptr));
  ASSERT_EQ(1, original.Write(dir.WideFile("one.pjx").c_str(), nullptr));
  std::string bytes = ReadAll(dir.File("one.pjx"));
  const size_t flagsAt = FirstPointFlagsAt(bytes);
  ASSERT_NE(flagsAt, 0u);
  ASSERT_EQ(HeaderCount(bytes, flagsAt), 0x9u);
  const uint32_t patched = 0x8;
  std::memcpy(bytes.data() + flagsAt, &patched, 4);
  WriteAll(dir.File("patched.pjx"), bytes);

  CPJXFile read;
  ASSERT_EQ(1, read.Read(dir.WideFile("patched.pjx").c_str(), nullptr, nullptr));
  EXPECT_EQ(read.PointFlags(l, 0), 0x9u);
  ASSERT_EQ(1, read.Write(dir.WideFile("saved.pjx").c_str(), nullptr));
  CPJXFile back;
  ASSERT_EQ(1, back.Read(dir.WideFile("saved.pjx").c_str(), nullptr, nullptr));
  EXPECT_EQ(back.PointNEZ(l, 0).northing, 5000.5);
  EXPECT_EQ(back.PointNEZ(l, 0).easting, 2000.25);
  EXPECT_EQ(back.PointNEZ(l, 0).elevation, 12.75);
  EXPECT_EQ(back.PointFlags(l, 0), 0x9u);
  EXPECT_EQ(Text(back.PointName(l, 0)), u"P1");
  // The file the patched one saves as is the original's.
  EXPECT_TRUE(ReadAll(dir.File("saved.pjx")) == ReadAll(dir.File("one.pjx")));

  // Made by the encoder: the coordinate's form (0: none), the stored flags, the flags read.
  struct Case {
    const char *what;
    uint16_t form;
    uint32_t stored, read;
  } cases[] = {
      {"HVD coordinate, no form named", 3, 0x8, 0xA},
      {"WGS84 coordinate, the grid form named", 4, 0x9, 0xD},
      {"grid coordinate, all forms named", 2, 0xF, 0xF},
      {"no coordinate, the grid form named", 0, 0x9, 0x8},
      {"no coordinate, all forms named", 0, 0x7, 0x0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Encoder e(2, 29);
    e.Add(11, e.New(11).Text(2, u"L").U16(136, 1).F64(138, pjxtest::kLayerE).F64(146, pjxtest::kLayerN));
    const Ref coord = c.form ? e.Coord(1.5, -2.5, 7, c.form) : Ref{};
    e.Add(1, e.New(1).R(0, coord).U16(12, 0).U32(14, c.stored).U64(18, pjxtest::kRichFileTime));
    WriteAll(dir.File("case.pjx"), Encoder::AsString(e.Bytes()));
    CPJXFile p;
    ASSERT_EQ(1, p.Read(dir.WideFile("case.pjx").c_str(), nullptr, nullptr));
    EXPECT_EQ(p.PointFlags(0, 0), c.read);
    ASSERT_EQ(1, p.Write(dir.WideFile("case-saved.pjx").c_str(), nullptr));
    const std::string saved = ReadAll(dir.File("case-saved.pjx"));
    // One coordinate record of each form named (NEZ, HVD, WGS84 counts at 498, 502, 506).
    for (uint32_t form = 0; form < 3; ++form)
      EXPECT_EQ(HeaderCount(saved, 498 + 4 * form), (c.read >> form) & 1u) << form;
    CPJXFile q;
    ASSERT_EQ(1, q.Read(dir.WideFile("case-saved.pjx").c_str(), nullptr, nullptr));
    EXPECT_EQ(q.PointFlags(0, 0), c.read);
    const geo_nee &a = p.PointNEZ(0, 0), &b = q.PointNEZ(0, 0);
    if (c.form) {
      EXPECT_EQ(a.northing, pjxtest::kLayerN - 2.5);
      EXPECT_EQ(a.easting, pjxtest::kLayerE + 1.5);
    } else {
      EXPECT_EQ(a.northing, geo_null);
    }
    EXPECT_EQ(b.northing, a.northing);
    EXPECT_EQ(b.easting, a.easting);
    EXPECT_EQ(b.elevation, a.elevation);
  }
}

// A point with an extended-code format but no codes (flags 0x609, format "kerb") keeps the
// format through a save: the format alone is stored as a run of one extended text.
TEST(PjxRoundTrip, AFormatWithoutCodesIsKept) {
  FixedClock clock;
  Encoder e(2, 29);
  e.Add(11, e.New(11).Text(2, u"L").U16(136, 1).F64(138, pjxtest::kLayerE).F64(146, pjxtest::kLayerN));
  const Ref coord = e.Coord(1, 2, 3);
  const Ref format = e.Add(31, e.New(31).R(0, e.String(u"kerb")));
  const Ref attribute =
      e.Add(5, e.New(5).R(0, e.String(u"K1")).R(6, Ref{}).U16(12, 1).U16(14, format.block).U16(16, format.index));
  e.Add(1, e.New(1).R(0, coord).R(6, attribute).U16(12, 0).U32(14, 0x609).U64(18, pjxtest::kRichFileTime));
  TempFolder dir;
  WriteAll(dir.File("kerb.pjx"), Encoder::AsString(e.Bytes()));
  CPJXFile read;
  ASSERT_EQ(1, read.Read(dir.WideFile("kerb.pjx").c_str(), nullptr, nullptr));
  EXPECT_EQ(Text(read.PointExtendedCodeFormat(0, 0)), u"kerb");
  ASSERT_EQ(1, read.Write(dir.WideFile("saved.pjx").c_str(), nullptr));
  const std::string saved = ReadAll(dir.File("saved.pjx"));
  EXPECT_EQ(HeaderCount(saved, 1664), 1u); // one extended attribute
  EXPECT_EQ(HeaderCount(saved, FirstPointFlagsAt(saved)), 0x609u);
  CPJXFile back;
  ASSERT_EQ(1, back.Read(dir.WideFile("saved.pjx").c_str(), nullptr, nullptr));
  ExpectSamePoints(read, back, 0);
  std::vector<CString> codes;
  back.PointExtendedCodes(0, 0, codes);
  EXPECT_TRUE(codes.empty());
  ExpectSavesStable(e.Bytes());
}

TEST(PjxRoundTrip, ReadingAndSavingChangesNothingFromTheFirstSaveOn) {
  FixedClock clock;
  {
    SCOPED_TRACE("damaged codes");
    ExpectSavesStable(DamagedCodesFile());
    // The texts keep the times of their records; the unread codes stay, as empty codes.
    TempFolder dir;
    WriteAll(dir.File("d.pjx"), Encoder::AsString(DamagedCodesFile()));
    CPJXFile p;
    pjxfile_Error error = pjxfile_NoError;
    ASSERT_EQ(p.Read(dir.WideFile("d.pjx").c_str(), &error, nullptr), 1);
    EXPECT_EQ(p.StringTableTime(0, u"Old"), 5000u);
    EXPECT_EQ(p.StringTableTime(2, u"X"), 6000u);
    EXPECT_EQ(p.StringTableTime(3, u"Y"), 7000u);
    const size_t counts[] = {2, 3, 2, 1};
    for (uint32_t i = 0; i < 4; ++i) {
      std::vector<CString> codes;
      p.PointExtendedCodes(0, i, codes);
      EXPECT_EQ(codes.size(), counts[i]) << i;
    }
  }
  for (uint32_t v : {100u, 102u, 103u, 105u, 112u, 117u, 201u, 205u, 213u, 218u, 222u, 228u, 229u}) {
    SCOPED_TRACE(v);
    ExpectSavesStable(pjxtest::RichFile(v / 100, v % 100).Bytes());
  }
}

} // namespace
