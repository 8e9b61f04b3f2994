// Resection: the position of an instrument station from observations to known points
// (horizontal directions, zenith angles and, optionally, slope distances). A first position
// comes in closed form (three directions, or two distances); weighted least squares with the
// orientation of the direction set eliminated refines it; the station elevation is the mean
// of the height observations. The host fills the observation list and calls Calculate.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/CGeoMatrix.h"
#include "geometry/GeoTypes.h"
#include "platform/WinTypes.h"

// Flags of an observation.
inline constexpr uint16_t georesect_UseElevation = 0x8; // use for the station elevation
inline constexpr uint16_t georesect_Distance = 0x10;    // the slope distance was measured
inline constexpr uint16_t georesect_Enabled = 0x20;     // takes part

// One observation.
struct georesect_Item {
  geo_nee target;       // known grid position of the observed point
  geo_hvd observation;  // direction, zenith angle (radians) and slope distance (metres)
  double targetHeight;  // height of the target above the known point
  double spare;         // not read by the resection
  WCHAR name[33];       // zero-terminated name of the observed point
  uint16_t flags;
};

enum georesect_Error : int32_t {
  georesect_ErrorTooFew = 1,     // too few usable observations, or no first position
  georesect_ErrorAdjustment = 2, // the least-squares adjustment failed
};

class CGeoResect {
public:
  CGeoResect() = default;
  CGeoResect(const CGeoResect &other) = default;
  CGeoResect &operator=(const CGeoResect &other) = default;
  virtual ~CGeoResect() = default;

  int AddItem(georesect_Item &item);
  // 0 when the index is not below the count, else 1.
  int DeleteItem(int index);
  int GetItem(int index, georesect_Item &out);
  int SetItem(int index, georesect_Item &item);
  const georesect_Item *Item(int index);
  int NumberOfItems() const { return static_cast<int>(m_items.size()); }
  int Enabled(int index);
  void Enable(int index);
  void Disable(int index);

  // The station from the enabled observations; scale is the grid scale factor that turns
  // horizontal ground distances into grid distances (grid = ground / scale). 1 on success with
  // the station and the standard deviations of its coordinates (at least 0.001; the elevation
  // and its precision are geo_null without height observations); 0 with error set.
  int Calculate(double scale, geo_nee &station, geo_nee &precision, georesect_Error &error);

protected:
  int CalcSeedPoint(georesect_Item *items, int count, geo_nee &seed);
  int CalcLeastSquares(georesect_Item *items, int count, geo_nee &station, geo_nee &precision);
  int BuildNormalEq(CGeoMatrix &normal, georesect_Item *items, int count, geo_nee &station);
  int SolveNormalEq(CGeoMatrix &normal, int redundancy, geo_nee &correction, geo_nee &precision);
  double DirCenteringError(double distance, double centering);

private:
  std::vector<georesect_Item> m_items;
  double m_scale = 1.0; // grid scale factor of the calculation under way
};
