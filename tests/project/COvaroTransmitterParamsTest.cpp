/*
 * Checks the station record on its own: its defaults, the mounting dimensions chosen by type, the
 * checksum, the channel lookup over a list and both ways of copying. The last test repeats the
 * lookup through a project, which holds the list and marks itself modified when the list is
 * replaced.
 */
#include "project/COvaroTransmitterParams.h"

#include <gtest/gtest.h>

#include "project/CPJXFile.h"

namespace {

TEST(COvaroTransmitterParams, DefaultsAndMountingByType) {
  COvaroTransmitterParams s;
  EXPECT_EQ(s.Channel, -1);
  EXPECT_EQ(s.BaudRate, 115200u);
  EXPECT_EQ(s.Enabled, 0u);
  EXPECT_EQ(s.Setting5, 1u);
  EXPECT_EQ(s.Type(), ovaro_Transmitter0);
  EXPECT_TRUE(geo_is_null(s.Position.northing) && geo_is_null(s.Position.easting) && geo_is_null(s.Position.elevation));
  struct Case {
    int type;
    double above, offset, base;
  } cases[] = {{0, 0.15, 0.093, 0.073}, {1, 0.13, 0.094, 0.073}, {2, 0.13, 0.094, 0.073}, {3, 0, 0, 0}, {-1, 0, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    // Types 0 to 2 have mounting dimensions; for 3 and -1 each dimension reads 0, while Type()
    // still returns the value that was set.
    s.SetType(static_cast<ovaro_TransmitterType>(c.type));
    EXPECT_EQ(s.Type(), c.type);
    EXPECT_EQ(s.OpticalCenterAboveMark(), c.above);
    EXPECT_EQ(s.MarkOffsetfromCenter(), c.offset);
    EXPECT_EQ(s.MarkAboveBase(), c.base);
  }
}

TEST(COvaroTransmitterParams, CheckSumOfWorkedBytes) {
  // The expected values agree with folding each byte in by XOR and then rotating the 8-bit sum
  // left by two: 0x01 gives 4, then 4 XOR 2 is 6, which rotates to 24. For abc the sum goes 0x85,
  // 0x9F, 0xF3.
  const unsigned char one[] = {0x01}, two[] = {0x01, 0x02}, abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(COvaroTransmitterParams::CheckSum(nullptr, 0), 0);
  EXPECT_EQ(COvaroTransmitterParams::CheckSum(one, 0), 0);
  EXPECT_EQ(COvaroTransmitterParams::CheckSum(one, 1), 4);
  EXPECT_EQ(COvaroTransmitterParams::CheckSum(two, 2), 24);
  EXPECT_EQ(COvaroTransmitterParams::CheckSum(abc, 3), 0xF3);
}

TEST(COvaroTransmitterParams, ChannelLookupSkipsStationsNotInUse) {
  std::vector<COvaroTransmitterParams> stations(4);
  stations[0].Channel = 5;
  stations[1].Channel = 5;
  stations[1].Enabled = 1;
  stations[2].Channel = -1;
  stations[2].Enabled = 1;
  // Station 0 has channel 5 too, but its Enabled is 0, so the answer is index 1.
  EXPECT_EQ(COvaroTransmitterParams::TransmitterOnChannel(stations, 5), 1);
  EXPECT_EQ(COvaroTransmitterParams::TransmitterOnChannel(stations, 0xFFFFFFFFu), 2); // -1 as 32 bits
  EXPECT_EQ(COvaroTransmitterParams::TransmitterOnChannel(stations, 7), -1);
  EXPECT_EQ(COvaroTransmitterParams::TransmitterOnChannel({}, 5), -1);
}

TEST(COvaroTransmitterParams, CopiesCarryEveryMember) {
  COvaroTransmitterParams s;
  s.Name = u"North";
  s.Description = u"mast";
  s.SettingBlock[79] = 9;
  s.Extra[2] = 1.5;
  s.ExtraFlag = 3;
  s.ExtraWord = 77;
  s.SetType(ovaro_Transmitter2);
  COvaroTransmitterParams assigned;
  assigned = s;
  const COvaroTransmitterParams copied(s);
  for (const COvaroTransmitterParams *c : {static_cast<const COvaroTransmitterParams *>(&assigned), &copied}) {
    EXPECT_EQ(c->Name, CString(u"North"));
    EXPECT_EQ(c->Description, CString(u"mast"));
    EXPECT_EQ(c->SettingBlock[79], 9);
    EXPECT_EQ(c->Extra[2], 1.5);
    EXPECT_EQ(c->ExtraFlag, 3);
    EXPECT_EQ(c->ExtraWord, 77u);
    EXPECT_EQ(c->Type(), ovaro_Transmitter2);
  }
}

TEST(COvaroTransmitterParams, TheProjectsStationList) {
  CPJXFile project;
  std::vector<COvaroTransmitterParams> stations(2);
  stations[1].Channel = 12;
  stations[1].Enabled = 1;
  project.SetOvaroStationData(stations);
  EXPECT_EQ(project.TransmitterOnChannel(12), 1);
  // Cleared first, so that the check below passes only if storing an empty list sets the flag
  // again.
  project.SetModifiedFlag(0);
  project.SetOvaroStationData({});
  EXPECT_TRUE(project.OvaroStationData().empty());
  EXPECT_EQ(project.IsModified(), 1);
  EXPECT_EQ(project.TransmitterOnChannel(12), -1);
}

} // namespace
