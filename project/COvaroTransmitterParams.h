// A laser beam transmitter station set up on the site: its name, radio channel, type, position
// and settings, and the fixed mounting geometry of the three transmitter types. The project
// keeps a list of them (CPJXFile::OvaroStationData) and stores it in its file.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/GeoTypes.h"
#include "platform/CString.h"

enum ovaro_TransmitterType : int32_t {
  ovaro_Transmitter0 = 0,
  ovaro_Transmitter1 = 1,
  ovaro_Transmitter2 = 2,
};

class COvaroTransmitterParams {
public:
  // Not in use, no channel (-1), type 0, unset position, 115200 baud, Setting5 1, everything
  // else zero or empty.
  COvaroTransmitterParams() = default;
  COvaroTransmitterParams(const COvaroTransmitterParams &) = default;
  const COvaroTransmitterParams &operator=(const COvaroTransmitterParams &other);
  virtual ~COvaroTransmitterParams() = default;

  void SetType(ovaro_TransmitterType type) { TransmitterType = type; }
  ovaro_TransmitterType Type() const { return TransmitterType; }
  // The mounting geometry of the type (metres): the optical centre above the mark, the mark's
  // offset from the centre, the mark above the base; 0 for a type other than 0, 1 and 2.
  double OpticalCenterAboveMark() const;
  double MarkOffsetfromCenter() const;
  double MarkAboveBase() const;

  // The index of the first station in use (Enabled non-zero) on the channel; -1 when none.
  static int TransmitterOnChannel(const std::vector<COvaroTransmitterParams> &stations, unsigned int channel);
  // A one-byte checksum: a = 0; for each byte b, a = rotl2(a) xor b; the result is rotl2(a),
  // rotl2 turning the byte left by two bits. No bytes give 0.
  static unsigned char CheckSum(const unsigned char *data, int length);

  uint32_t Enabled = 0;  // the station is in use
  uint32_t Setting1 = 0; // kept and stored, not interpreted
  uint32_t Setting2 = 0;
  double Setting3 = 0.0;
  int32_t Channel = -1; // radio channel; -1 none
  CString Name;         // at most 32 characters in the file
  geo_nee Position{geo_null, geo_null, geo_null};
  double Setting4 = 0.0;
  uint32_t Setting5 = 1;
  uint32_t BaudRate = 115200; // not stored in the project file
  CString Description;       // at most 31 characters when read from the file
  uint8_t SettingBlock[80] = {};
  double Extra[4] = {geo_null, geo_null, geo_null, geo_null}; // kept in memory only
  uint32_t Setting6 = 0;
  uint32_t Setting7 = 0;
  ovaro_TransmitterType TransmitterType = ovaro_Transmitter0;
  uint8_t ExtraFlag = 0;  // kept in memory only
  uint32_t ExtraWord = 0; // kept in memory only
};
