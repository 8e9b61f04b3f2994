/*
 * Resolves a numeric id to a text in two layers: a map of texts set by the host, searched first,
 * and a constant table of English defaults, searched when the map has no entry. Setting and
 * resetting change the map alone, so a default shows again as soon as the host's entry for it is
 * gone. One mutex guards the map; the table never changes and is read without it.
 */
#include "platform/HostStrings.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace platform {

namespace {

// The pointers refer to string literals, which live as long as the program, so entries own
// nothing.
struct DefaultText {
  UINT id;
  const WCHAR *text;
};

// The English defaults, by id.
constexpr DefaultText kDefaults[] = {
    // Decimals of the precision choices.
    {10000, u"0"},
    {10003, u"0.0"},
    {10005, u"0.00"},
    {10006, u"0.000"},
    {10007, u"0.0000"},
    // Stationing.
    {10001, u"Distance"},
    {10002, u"Station 0+0"},
    {10004, u"Station 0+00"},
    {10158, u"Station 0+000"},
    // Area and volume.
    {10008, u"Acres"},
    {10028, u"\u00B3"}, // cubed mark
    {10029, u"Cubic metres"},
    {10030, u"Cubic yards"},
    {10061, u"Hectares"},
    {10131, u"Square feet"},
    {10132, u"Square metres"},
    {10133, u"\u00B2"}, // squared mark
    // Months, abbreviated months, days and the marks of dates and times.
    {10009, u"am"},
    {10010, u"Apr"},
    {10011, u"April"},
    {10012, u"Aug"},
    {10013, u"August"},
    {10033, u"Dec"},
    {10034, u"December"},
    {10049, u"Feb"},
    {10050, u"February"},
    {10056, u"Friday"},
    {10064, u"Jan"},
    {10065, u"January"},
    {10066, u"Jul"},
    {10067, u"July"},
    {10068, u"Jun"},
    {10069, u"June"},
    {10076, u"Mar"},
    {10077, u"March"},
    {10078, u"May"},
    {10082, u"Monday"},
    {10083, u"nd"},
    {10092, u"Nov"},
    {10093, u"November"},
    {10094, u"Oct"},
    {10095, u"October"},
    {10120, u"pm"},
    {10123, u"rd"},
    {10128, u"Saturday"},
    {10129, u"Sep"},
    {10130, u"September"},
    {10134, u"st"},
    {10137, u"Sunday"},
    {10139, u"th"},
    {10140, u"Thursday"},
    {10143, u"Tuesday"},
    {10146, u"Wednesday"},
    // Lengths and distances.
    {10023, u"Centimetres"},
    {10051, u"Feet"},
    {10052, u"Feet and inches"},
    {10062, u"Inches"},
    {10063, u"International feet"},
    {10079, u"Metres"},
    {10144, u"US survey feet"},
    // Angles, bearings and grades.
    {10032, u"Decimal degrees"},
    {10036, u"\u00B0"}, // degree mark
    {10041, u"Degrees, minutes, seconds"},
    {10042, u"Whole circle bearing"},
    {10057, u"Gons"},
    {10058, u"Gon bearing"},
    {10118, u"Percent"},
    {10121, u"Quadrant bearing"},
    {10125, u"Ratio 1:n"},
    {10126, u"Ratio n:1"},
    {10152, u"Zenith angle"},
    {10153, u"Vertical angle"},
    {10310, u"Per mille"},
    // Coordinate order, coordinate labels and dimension.
    {10043, u"Easting"},
    {10044, u"E:"},
    {10045, u"East, North"},
    {10046, u"Elevation"},
    {10047, u"Elev:"},
    {10086, u"Northing"},
    {10087, u"N:"},
    {10089, u"North, East"},
    {10147, u"X"},
    {10148, u"X = East, Y = North"},
    {10149, u"Y"},
    {10151, u"Z"},
    {10205, u"X = North, Y = East"},
    {10218, u"Easting difference"},
    {10219, u"dE:"},
    {10220, u"Northing difference"},
    {10221, u"dN:"},
    {10222, u"X difference"},
    {10223, u"Y difference"},
    {10224, u"Elevation difference"},
    {10225, u"dElev:"},
    {10226, u"Z difference"},
    {10272, u"2D"},
    {10273, u"3D"},
    // The text shown in place of a value too large to show.
    {10142, u"Overflow"},
};

// The mutex belongs to the map beside it: each function below that reads or changes the texts
// holds it while doing so.
struct Overrides {
  std::mutex mutex;
  std::map<UINT, CString> texts;
};

Overrides &TheOverrides() {
  static Overrides *o = new Overrides; // never destroyed: texts may be loaded from static destructors
  return *o;
}

} // namespace

CString LoadHostString(UINT id) {
  Overrides &o = TheOverrides();
  {
    // The lock ends with this block, before the defaults are searched. A text found here is copied
    // into the result while the lock is still held, so another thread may erase or replace the
    // entry straight afterwards.
    std::lock_guard<std::mutex> lock(o.mutex);
    auto it = o.texts.find(id);
    if (it != o.texts.end()) return it->second;
  }
  // A linear search, because the table is grouped by subject and not sorted by id: 10158 stands
  // before 10008, so a binary search would miss entries.
  auto it = std::find_if(std::begin(kDefaults), std::end(kDefaults), [id](const DefaultText &d) { return d.id == id; });
  return it != std::end(kDefaults) ? CString(it->text) : CString();
}

void SetHostString(UINT id, const WCHAR *text) {
  Overrides &o = TheOverrides();
  std::lock_guard<std::mutex> lock(o.mutex);
  // A pointer to an empty text is stored like any other and hides the default; a null pointer
  // removes the entry, and does nothing if there was none.
  if (text) o.texts[id] = CString(text);
  else o.texts.erase(id);
}

void ResetHostStrings() {
  Overrides &o = TheOverrides();
  std::lock_guard<std::mutex> lock(o.mutex);
  o.texts.clear();
}

} // namespace platform
