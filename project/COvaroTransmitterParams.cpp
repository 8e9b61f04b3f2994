/*
 * Keeps the behaviour of a transmitter station record: copying it, giving the mounting distances
 * of its type, finding a station by channel and summing bytes. The three distance methods share
 * one table lookup keyed by TransmitterType. The search and the checksum are static and work only
 * on what they are passed.
 */
#include "project/COvaroTransmitterParams.h"

#include <algorithm>
#include <iterator>

namespace {

struct Mounting {
  double opticalCenterAboveMark, markOffsetFromCenter, markAboveBase;
};
// Indexed by the transmitter type, so the rows must stay in the order of ovaro_TransmitterType.
constexpr Mounting kMountings[] = {{0.15, 0.093, 0.073}, {0.13, 0.094, 0.073}, {0.13, 0.094, 0.073}};
constexpr Mounting kNoMounting{0.0, 0.0, 0.0};

const Mounting &MountingOf(ovaro_TransmitterType type) {
  // A type below 0 or past the last row gets the zero mounting instead of a read outside the
  // table.
  return type >= 0 && type < static_cast<int32_t>(std::size(kMountings)) ? kMountings[type] : kNoMounting;
}

unsigned char RotateLeft2(unsigned char a) { return static_cast<unsigned char>((a << 2 | a >> 6) & 0xFF); }

} // namespace

const COvaroTransmitterParams &COvaroTransmitterParams::operator=(const COvaroTransmitterParams &other) {
  // Fields are copied by hand here but not in the defaulted copy constructor, so a new field must
  // be added to this list as well.
  if (this != &other) {
    Enabled = other.Enabled;
    Setting1 = other.Setting1;
    Setting2 = other.Setting2;
    Setting3 = other.Setting3;
    Channel = other.Channel;
    Name = other.Name;
    Position = other.Position;
    Setting4 = other.Setting4;
    Setting5 = other.Setting5;
    BaudRate = other.BaudRate;
    Description = other.Description;
    std::copy(std::begin(other.SettingBlock), std::end(other.SettingBlock), SettingBlock);
    std::copy(std::begin(other.Extra), std::end(other.Extra), Extra);
    Setting6 = other.Setting6;
    Setting7 = other.Setting7;
    TransmitterType = other.TransmitterType;
    ExtraFlag = other.ExtraFlag;
    ExtraWord = other.ExtraWord;
  }
  return *this;
}

double COvaroTransmitterParams::OpticalCenterAboveMark() const { return MountingOf(TransmitterType).opticalCenterAboveMark; }
double COvaroTransmitterParams::MarkOffsetfromCenter() const { return MountingOf(TransmitterType).markOffsetFromCenter; }
double COvaroTransmitterParams::MarkAboveBase() const { return MountingOf(TransmitterType).markAboveBase; }

int COvaroTransmitterParams::TransmitterOnChannel(const std::vector<COvaroTransmitterParams> &stations,
                                                  unsigned int channel) {
  for (size_t i = 0; i < stations.size(); ++i)
    if (stations[i].Enabled && static_cast<uint32_t>(stations[i].Channel) == channel) return static_cast<int>(i);
  return -1;
}

unsigned char COvaroTransmitterParams::CheckSum(const unsigned char *data, int length) {
  if (!data || length <= 0) return 0;
  unsigned char a = 0;
  for (int i = 0; i < length; ++i) a = static_cast<unsigned char>(RotateLeft2(a) ^ data[i]);
  // For the bytes 0x81, 0x01: a becomes 0x81, then 0x06 xor 0x01 = 0x07, and this last turn gives
  // 0x1C.
  return RotateLeft2(a);
}
