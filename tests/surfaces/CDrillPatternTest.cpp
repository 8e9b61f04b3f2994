// Drill patterns: defaults and type codes, hole geometry, the .dhx file written byte for byte
// as laid out and read back, and damaged or truncated files refused.
#include "surfaces/CDrillPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/foundation/FileTestSupport.h"
#include "tests/MathConstants.h"

namespace {

// Exercises drill patterns in memory and through their file: the file tests write a pattern to the
// test's folder, check or alter bytes at fixed offsets, and read the result back. Hole makes a
// hole from its index alone, so the expected hole can be made again after reading. Along a row of
// 25 the northing grows by 3, and each new row adds 4 to the easting: hole 317 is place 17 of row
// 12, with its collar at (1051, 2048, 296.83). No two collars share a plan position, so a
// closest-hole search has one answer. Indexes divisible by seven get a null diameter.
CDrillHole Hole(int i) {
  CGeoPoint top(1000.0 + 3.0 * (i % 25), 2000.0 + 4.0 * (i / 25), 300.0 - 0.01 * i);
  CGeoPoint toe(1000.5 + 3.0 * (i % 25), 2000.0 + 4.0 * (i / 25), 288.0);
  return CDrillHole(CString(u"H") + CString(std::to_string(i).c_str()), top, toe, i % 7 ? 0.089 + i * 1e-4 : geo_null);
}

class CDrillPatternTest : public FolderTest {};

TEST_F(CDrillPatternTest, DefaultsAndTypeCodes) {
  CDrillPattern p;
  EXPECT_EQ(p.Flags(), 0x04440001u);
  EXPECT_TRUE(p.IsRectangularGrid());
  EXPECT_FALSE(p.IsLinear() || p.IsStaggered());
  EXPECT_EQ(p.RowCount(), 0x7FFFFFFF);
  EXPECT_EQ(p.ColCount(), 0x7FFFFFFF);
  EXPECT_EQ(p.RowOriginOffset(), 1);
  EXPECT_EQ(p.AlignmentReference(), 0xFFFF);
  EXPECT_TRUE(geo_is_null(p.HoleBurden()));
  EXPECT_TRUE(p.empty());
  // The type replaces the old one in the low bits: 1 becomes 4, where merely setting the bit would
  // give 5. The codes higher in the word stay.
  p.SetPatternType(4);
  EXPECT_TRUE(p.IsStaggered());
  EXPECT_FALSE(p.IsRectangularGrid());
  EXPECT_EQ(p.Flags(), 0x04440004u);
  // Depth and direction codes share the flags word and are given and returned in place, not
  // shifted down. Setting the one must leave the other as it was.
  p.SetHoleDepthType(0x00800000);
  EXPECT_EQ(p.HoleDepthType(), 0x00800000u);
  EXPECT_EQ(p.HoleDirectionType(), 0x00040000u);
  geo_nee anywhere{0, 0, 0};
  // 0xFFFFFFFF is the answer for no hole, here because the pattern is empty.
  EXPECT_EQ(p.FindClosestTopOfHole(anywhere, 0.0, nullptr, nullptr, 0), 0xFFFFFFFFu);
}

TEST_F(CDrillPatternTest, HoleGeometry) {
  // Points are northing, easting, elevation. The dip is measured from the vertical, so straight
  // down gives 0 and level gives a quarter turn; the direction runs from north towards east.
  CGeoPoint top(0, 0, 100), down(0, 0, 90), east(0, 10, 100);
  CDrillHole vertical(CString(u"V"), top, down, 0.1);
  EXPECT_DOUBLE_EQ(vertical.Depth(), 10.0);
  EXPECT_DOUBLE_EQ(vertical.DipAngle(), 0.0);
  CDrillHole level(CString(u"L"), top, east, 0.1);
  EXPECT_DOUBLE_EQ(level.Direction(), kPi / 2);
  EXPECT_DOUBLE_EQ(level.DipAngle(), kPi / 2);
  // The plan offset of 3 and 4 is known, but without elevations there is no dip, and the result
  // must be null and not a number worked out from the null value.
  CGeoPoint flatTop(0, 0, geo_null), flatToe(3, 4, geo_null);
  CDrillHole unknown(CString(u"U"), flatTop, flatToe, geo_null);
  EXPECT_TRUE(geo_is_null(unknown.DipAngle()));
  EXPECT_TRUE(geo_is_null(CDrillHole().Diameter()));

  CDrillPattern p;
  p.push_back(vertical);
  p.push_back(level);
  EXPECT_DOUBLE_EQ(p.TotalHoleLength(), 20.0);
  EXPECT_EQ(p.TotalVolume(), 0.0);
}

TEST_F(CDrillPatternTest, PatternWithoutHolesIsTheHeaderAlone) {
  CDrillPattern p;
  p.SetName(u"Bench 3 with a name that is far longer than thirty-two");
  p.SetDescription(u"North face");
  p.HoleBurden() = 3.5;
  p.RowOriginOffset() = 2;
  p.RowStartLabel() = CString(u"A");
  p.HoleRL() = 312.25;
  p.Origin().SetGrid(100.0, 200.0, 300.0);
  ASSERT_TRUE(p.Write(Path("empty.dhx").c_str()));
  EXPECT_TRUE(p.FilePath().IsEmpty());

  Bytes f = Load(Path("empty.dhx"));
  // The header is 668 bytes and the hole RL's 8. Within it the name's count at 28 is followed by
  // 33 two-byte characters up to 96, the description's by 65 up to 228, and the directory's by 20
  // entries of 10 bytes up to 430.
  ASSERT_EQ(f.size(), 676u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(f.data())), "Varnel DHX");
  EXPECT_EQ(Get32(f, 16), 1u);
  EXPECT_EQ(Get32(f, 20), 2u);
  EXPECT_EQ(Get32(f, 24), 0x04440001u);
  EXPECT_EQ(Get16(f, 28), 33u);
  EXPECT_EQ(Get16(f, 96), 65u);
  EXPECT_EQ(Get16(f, 228), 20u);
  for (size_t at = 230; at < 430; ++at) ASSERT_EQ(f[at], 0) << at; // no entry
  EXPECT_EQ(Get16(f, 430), 122u);
  EXPECT_EQ(Get32(f, 432), 0u);
  EXPECT_EQ(GetF64(f, 436), 100.0);
  EXPECT_EQ(Get16(f, 460), 0xFFFFu); // an unset count's low 16 bits
  EXPECT_EQ(Get16(f, 464), 2u);
  EXPECT_EQ(GetF64(f, 468), 3.5);
  EXPECT_EQ(Get16(f, 528), u'A');
  EXPECT_EQ(GetF64(f, 668), 312.25);

  CDrillPattern back;
  back.SetFilePath(u"kept");
  ASSERT_TRUE(back.Read(Path("empty.dhx").c_str()));
  // The name is cut to 32 characters, as the 33rd place in the file is for the terminator.
  EXPECT_EQ(back.Name().GetLength(), 32);
  EXPECT_EQ(back.Description(), CString(u"North face"));
  // In memory an unset count is 0x7FFFFFFF, but the file keeps 16 bits of it, so it comes back as
  // 65535 and not as unset.
  EXPECT_EQ(back.RowCount(), 65535);
  EXPECT_EQ(back.ColCount(), 65535);
  EXPECT_EQ(back.RowOriginOffset(), 2);
  EXPECT_EQ(back.HoleBurden(), 3.5);
  EXPECT_TRUE(geo_is_null(back.HoleSpacing()));
  EXPECT_EQ(back.RowStartLabel(), CString(u"A"));
  EXPECT_EQ(back.HoleRL(), 312.25);
  EXPECT_EQ(back.Origin().Elevation(), 300.0);
  EXPECT_EQ(back.FilePath(), CString(u"kept"));
  EXPECT_TRUE(back.empty());

  WCHAR name[33], description[65];
  ASSERT_TRUE(dpattern_GetInternalName(Path("empty.dhx").c_str(), name, description));
  EXPECT_EQ(std::u16string(name).size(), 32u);
  EXPECT_EQ(std::u16string(description), u"North face");

  // A version 1.01 file: the header ends at 668 and has no hole RL.
  Bytes v101(f.begin(), f.begin() + 668);
  Put32(v101, 20, 1);
  Save(Path("v101.dhx"), v101);
  ASSERT_TRUE(back.Read(Path("v101.dhx").c_str()));
  // The pattern still held 312.25 from the read before, so null shows that Read clears a value the
  // older file lacks.
  EXPECT_TRUE(geo_is_null(back.HoleRL()));
  EXPECT_EQ(back.HoleBurden(), 3.5);
}

TEST_F(CDrillPatternTest, SixHundredHolesInBlocksOf256) {
  CDrillPattern p;
  p.SetName(u"Shot 17");
  for (int i = 0; i < 600; ++i) p.push_back(Hole(i));
  ASSERT_TRUE(p.Write(Path("p.dhx").c_str()));
  Bytes f = Load(Path("p.dhx"));
  ASSERT_EQ(f.size(), 73912u); // 676 + 3 x 12 + 600 x 122
  // The first directory entry takes ten bytes: a 16-bit 1, a 32-bit 12 and the offset of the first
  // block.
  EXPECT_EQ(Get16(f, 230), 1u);
  EXPECT_EQ(Get32(f, 232), 12u);
  EXPECT_EQ(Get32(f, 236), 676u);
  EXPECT_EQ(Get32(f, 432), 600u);
  // Each block is a 12-byte header and its records of 122 bytes, so the blocks start at 676, 31920
  // and 63164. The last is written only as long as its 88 holes need, which ends the file at
  // 73912.
  const uint32_t b1 = 676, b2 = b1 + 12 + 256 * 122, b3 = b2 + 12 + 256 * 122;
  struct {
    // 0xFFFFFFFE ends the chain in both directions.
    uint32_t at, next, prev, count;
  } blocks[] = {{b1, b2, 0xFFFFFFFE, 256}, {b2, b3, b1, 256}, {b3, 0xFFFFFFFE, b2, 88}};
  for (const auto &b : blocks) {
    EXPECT_EQ(Get32(f, b.at), b.next);
    EXPECT_EQ(Get32(f, b.at + 4), b.prev);
    EXPECT_EQ(Get32(f, b.at + 8), b.count);
  }
  // Hole 1's record: name, collar, toe, diameter as a float, a zero word.
  const size_t h1 = b1 + 12 + 122;
  EXPECT_EQ(Get16(f, h1), u'H');
  EXPECT_EQ(Get16(f, h1 + 2), u'1');
  EXPECT_EQ(GetF64(f, h1 + 66), 1003.0);
  EXPECT_EQ(GetF64(f, h1 + 82), 300.0 - 0.01);
  EXPECT_EQ(GetF64(f, h1 + 90), 1003.5);
  float d;
  memcpy(&d, f.data() + h1 + 114, 4);
  EXPECT_EQ(d, float(0.089 + 1e-4));
  EXPECT_EQ(Get32(f, h1 + 118), 0u);

  CDrillPattern back;
  ASSERT_TRUE(back.Read(Path("p.dhx").c_str()));
  ASSERT_EQ(back.size(), 600u);
  for (int i = 0; i < 600; ++i) {
    CDrillHole want = Hole(i);
    CDrillHole &got = back[i];
    ASSERT_EQ(got.Name(), want.Name()) << i;
    EXPECT_EQ(got.StartPt().Northing(), want.StartPt().Northing()) << i;
    EXPECT_EQ(got.StartPt().Elevation(), want.StartPt().Elevation()) << i;
    EXPECT_EQ(got.EndPt().Easting(), want.EndPt().Easting()) << i;
    // The file stores the diameter as a float, so the expected value is narrowed the same way
    // before comparing, while null must survive as null. Coordinates are stored as doubles and
    // come back exact.
    if (geo_is_null(want.Diameter()))
      EXPECT_TRUE(geo_is_null(got.Diameter())) << i;
    else
      EXPECT_EQ(got.Diameter(), double(float(want.Diameter()))) << i;
  }
  // The indexes hold every hole: the collar and the toe of hole 317.
  geo_nee top = Hole(317).StartPt().Grid(), toe = Hole(317).EndPt().Grid();
  EXPECT_EQ(back.FindClosestTopOfHole(top, 0.0, nullptr, nullptr, 0), 317u);
  EXPECT_EQ(back.FindClosestBottomOfHole(toe, 0.0, nullptr, nullptr, 0), 317u);
  // This lies 0.5 from the collar of hole 317 in plan and about 2.6 from that of hole 318. Its
  // elevation of 0 is some 297 below the collar, yet the hole is found within 2.0: height does not
  // count.
  geo_nee near{top.northing + 0.4, top.easting - 0.3, 0.0};
  EXPECT_EQ(back.FindClosestTopOfHole(near, 2.0, nullptr, nullptr, 0), 317u);

  // Copies index their own holes.
  CDrillPattern copy(back);
  EXPECT_EQ(copy.size(), 600u);
  EXPECT_EQ(copy.FindClosestTopOfHole(top, 0.0, nullptr, nullptr, 0), 317u);
  // Emptying the source must leave the copy's indexes working and must clear its own, or it would
  // still answer with a hole it no longer has.
  back.Reset();
  EXPECT_EQ(copy.FindClosestBottomOfHole(toe, 0.0, nullptr, nullptr, 0), 317u);
  EXPECT_EQ(back.FindClosestTopOfHole(top, 0.0, nullptr, nullptr, 0), 0xFFFFFFFFu);
}

TEST_F(CDrillPatternTest, DamagedAndTruncatedFilesAreRefused) {
  CDrillPattern p;
  for (int i = 0; i < 260; ++i) p.push_back(Hole(i));
  ASSERT_TRUE(p.Write(Path("g.dhx").c_str()));
  const Bytes good = Load(Path("g.dhx"));
  const uint32_t b1 = 676, b2 = b1 + 12 + 256 * 122;
  auto u32 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  struct Case {
    const char *what;
    size_t at;
    Bytes bytes;
    bool readable;
  };
  // Each case overwrites bytes in place, so the file keeps its length and only the named field
  // disagrees. With 260 holes the second block holds 4; claiming 3 there makes the blocks add up
  // to 259 against the header's 260.
  const Case cases[] = {
      {"header counts one hole more", 432, u32(261), false},
      {"header counts one hole fewer", 432, u32(259), false},
      {"header counts 2^32-1 holes", 432, u32(0xFFFFFFFF), false},
      {"a block holds more than its room", b1 + 8, u32(260), false},
      {"a block holds fewer", b2 + 8, u32(3), false},
      {"record size 121", 430, {121, 0}, false},
      {"record size 123", 430, {123, 0}, false},
      {"name size 40", 28, {40, 0}, false},
      {"description size 70", 96, {70, 0}, false},
      {"directory count 21", 228, {21, 0}, false},
      {"entry size 11", 232, u32(11), false},
      {"block next to itself", b1, u32(b1), false},
      {"block next past the end", b1, u32(uint32_t(good.size())), false},
      {"another magic", 7, {'G', 'R', 'X'}, false},
      {"previous offsets are not followed", b2 + 4, u32(12345), true},
  };
  for (const Case &c : cases) {
    Bytes file = good;
    std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(c.at));
    Save(Path("bad.dhx"), file);
    CDrillPattern back;
    // A hole is put in beforehand so that a refused read which had cleared or partly filled the
    // pattern would show in its size.
    back.push_back(Hole(1));
    EXPECT_EQ(back.Read(Path("bad.dhx").c_str()), c.readable) << c.what;
    if (!c.readable) {
      EXPECT_EQ(back.size(), 1u) << c.what; // the holes stay as they were
    }
  }

  // Ten holes announced, nine in the blocks.
  CDrillPattern ten;
  for (int i = 0; i < 9; ++i) ten.push_back(Hole(i));
  ASSERT_TRUE(ten.Write(Path("nine.dhx").c_str()));
  Bytes nine = Load(Path("nine.dhx"));
  Put32(nine, 432, 10);
  Save(Path("nine.dhx"), nine);
  EXPECT_FALSE(ten.Read(Path("nine.dhx").c_str()));

  // Every prefix of a small file, and a sweep of byte values over its header and block header.
  CDrillPattern few;
  few.SetName(u"Few");
  for (int i = 0; i < 5; ++i) few.push_back(Hole(i));
  ASSERT_TRUE(few.Write(Path("few.dhx").c_str()));
  const Bytes small = Load(Path("few.dhx"));
  CDrillPattern back;
  // The whole file must read first, or the refusals below would prove nothing about the cuts.
  ASSERT_TRUE(back.Read(Path("few.dhx").c_str()));
  Save(Path("cut.dhx"), small);
  // The file is shortened in place a byte at a time, from 1297 bytes down to the empty file. The
  // test decrements n after comparing, so the unsigned count reaches 0 inside the loop and stops
  // there.
  for (size_t n = small.size(); n-- > 0;) {
    std::filesystem::resize_file(platform::NativePath(Path("cut.dhx")), n);
    ASSERT_FALSE(back.Read(Path("cut.dhx").c_str())) << "cut at " << n;
  }
  // Many of these changes leave a readable file, for instance a different letter in the name, or a
  // 0 written over a 0. So no single result is asserted; the sweep checks that each of the 2752
  // reads returns and that some are refused.
  size_t refused = 0;
  for (size_t at = 0; at < 676 + 12; ++at)
    for (uint8_t v : {uint8_t(0), uint8_t(0xFF), uint8_t(0x80), uint8_t(small[at] ^ 1)}) {
      Bytes file = small;
      file[at] = v;
      Save(Path("x.dhx"), file);
      refused += !back.Read(Path("x.dhx").c_str());
    }
  EXPECT_GT(refused, 0u);
}

} // namespace
