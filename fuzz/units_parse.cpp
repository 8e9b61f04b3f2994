// Fuzz target: the parsers of typed values of the units settings. The first bytes choose the
// units (bearings, distances, length, grade, precision), the rest is the typed text (UTF-8).
// Every parser must return (no endless folding of huge values), and what it returns must format
// into edit and display texts within the buffer rule and, for a finite value, read back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/GeoConstants.h"
#include "platform/CString.h"
#include "units/CQuantityUnits.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A buffer with a guard after the 65 units that length -1 may fill.
struct Buffer {
  WCHAR text[65];
  WCHAR guard = u'#';
};

void CheckBuffer(const Buffer &b) {
  Check(b.guard == u'#');
  size_t n = 0;
  while (n < 65 && b.text[n]) ++n;
  Check(n <= 64);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  CQuantityUnits *u = CQuantityUnits::LocalInstance();
  u->SetBearings(units_Bearings(data[0] & 3));
  u->SetHorizontalDistance(units_HorizontalDistance((data[0] >> 2) & 3));
  u->SetVerticalDistance(units_VerticalDistance((data[0] >> 4) & 3));
  u->SetGrade(units_Grade((data[0] >> 6) & 3));
  u->SetLength(units_Length(data[1] % 5));
  u->SetDistancePrecision(units_Precision((data[1] / 5) % 5));
  u->SetAngles(units_Angles(data[2] % 3));
  u->SetCoords(units_Coords((data[2] / 3) & 3));
  const CString text = CString::FromUtf8(std::string_view(reinterpret_cast<const char *>(data + 3), size - 3));

  const double bearing = u->ParseBearing(text);
  const double distance = u->ParseDistance(text);
  const double vertical = u->ParseVDistance(text);
  const double length = u->ParseLength(text);
  const double grade = u->ParseGrade(text);
  const double latitude = u->ParseLatitude(text);
  const double longitude = u->ParseLongitude(text);
  u->ParseFloatQuantity(text, units_TypeVerticalDistance);

  // Packed bearings are brought into one turn; gons and degrees are taken as typed.
  const bool packed = u->Bearings() == units_brgWholeCircle || u->Bearings() == units_brgQuadrant;
  if (packed && !geo_is_null(bearing)) Check(bearing >= 0 && bearing < 2 * M_PI);
  if (!geo_is_null(latitude)) Check(std::fabs(latitude) <= M_PI / 2);
  if (!geo_is_null(longitude)) Check(std::fabs(longitude) <= M_PI);

  Buffer b;
  const int decimals = data[1] % 9;
  for (double v : {bearing, distance, vertical, length, grade, latitude}) {
    u->FormatAngleForEdit(v, b.text, -1);
    CheckBuffer(b);
    u->FormatHDistanceForEdit(v, decimals, b.text, -1);
    CheckBuffer(b);
    u->FormatHDistance(v, decimals, b.text, -1);
    CheckBuffer(b);
    u->FormatLengthForEdit(v, decimals, b.text, -1);
    CheckBuffer(b);
    u->FormatStationing(v, decimals, b.text, -1);
    CheckBuffer(b);
    u->FormatBearing(v, b.text, -1, decimals);
    CheckBuffer(b);
    u->FormatHAngle(v, b.text, -1);
    CheckBuffer(b);
    u->FormatGrade(v, decimals, b.text, -1);
    CheckBuffer(b);
    u->FormatGradeForEdit(v, decimals, b.text, -1);
    CheckBuffer(b);
    u->FormatLatitude(v, b.text, 7);
    CheckBuffer(b);
    CString out;
    u->FormatLatitudeForEdit(v, out);
    u->FormatXOrdinate(geo_nee{v, v, v}, out, 1, data[2] & 1);
    CQuantityUnits::RoundToDecimal(v, static_cast<int16_t>(data[1]) - 128);
  }
  // A bearing's edit text reads back as the same bearing (to the second it shows).
  if (packed && !geo_is_null(bearing)) {
    u->FormatAngleForEdit(bearing, b.text, -1);
    const double again = u->ParseBearing(b.text);
    const double diff = std::fabs(std::remainder(again - bearing, 2 * M_PI));
    Check(diff < 1e-5);
  }
  CQuantityUnits::DestroyLocalInstance(u);
  return 0;
}
