/*
 * Writes log items as narrow text and reads position records back into class statics. The public
 * writers take the instance's recursive lock, build their item and hand it to Put, which adds the
 * line ends and does nothing on a closed file. Open must succeed before anything is written; Close
 * adds the closing banner, which the destructor does not. Local logs are also recorded in a set
 * under its own mutex, which decides who may delete them. Playback shares no state with the
 * writers: OpenSelectedLogFile sets the static stream, then each ReadLogPos call overwrites the
 * statics with one record.
 */
#include "units/CLogFile.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/Conversions.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"
#include "platform/Time.h"
#include "units/CQuantityUnits.h"

CLogFile *CLogFile::m_singleton = nullptr;
CQuantityUnits *CLogFile::m_singleton_units = nullptr;
FILE *CLogFile::m_stream = nullptr;
DWORD CLogFile::tickcount = 0;
int32_t CLogFile::fix = 0;
int32_t CLogFile::numSVs = 0;
double CLogFile::m_Northing = 0;
double CLogFile::m_Easting = 0;
double CLogFile::m_Elevation = 0;
double CLogFile::rms = 0;
double CLogFile::pdop = 0;
CString CLogFile::sensorName;
CString CLogFile::prefixstring;
DWORD CLogFile::timercount = 0;

namespace {

constexpr size_t kTextLimit = 256; // bytes of a text item

// The local logs not yet destroyed; those left at unload are deleted then.
struct LocalLogs {
  std::mutex mutex;
  std::set<CLogFile *> logs;
  ~LocalLogs() {
    // Deleting runs only the destructor, so a log left until unload gets no "Logging disabled "
    // banner.
    for (CLogFile *log : logs) delete log;
  }
};
LocalLogs g_localLogs;

// A packed latitude or longitude: degrees, a point, two digits of minutes and the seconds in
// units of 0.00001 with seven digits.
std::string PackedAngle(double radians) {
  int degrees, minutes;
  double seconds;
  bool positive;
  _radtodms(radians, degrees, minutes, seconds, positive);
  // Checked before the cast below, because converting a NaN or infinity to int is undefined.
  if (!std::isfinite(seconds)) return "N/A";
  // The sign comes from the flag, as zero degrees could not carry it. Seconds are rounded to the
  // nearest unit and padded with zeros: 5.25 gives 525000.5, cut to 525000 and written 0525000.
  return platform::FormatNarrow(positive ? "%02i.%02i%07i" : "-%02i.%02i%07i", degrees, minutes,
                                static_cast<int>(seconds * 100000 + 0.5));
}

// The leading integer of a field, as the run-time's conversion to a 32-bit number gives it
// (held at the bounds of a 64-bit number, then taken modulo 2^32).
uint32_t FieldInteger(std::u16string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == u' ' || field[i] == u'\t')) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == u'+' || field[i] == u'-')) negative = field[i++] == u'-';
  uint64_t v = 0;
  for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9'; ++i)
    v = v > (UINT64_MAX - 9) / 10 ? UINT64_MAX : v * 10 + (field[i] - u'0');
  // Negation wraps in unsigned arithmetic, so "-1" becomes 4294967295, which the casts to int32_t
  // in ReadLogPos turn back into -1. A field without digits gives 0.
  return static_cast<uint32_t>(negative ? 0 - v : v);
}

double FieldDouble(std::u16string_view field) { return platform::ParseLeadingDouble(field, false); }

} // namespace

// ---- Instances ----

CLogFile::CLogFile(CQuantityUnits *units) : m_units(units) {}

CLogFile::~CLogFile() { m_file.Close(); }

CLogFile *CLogFile::Instance(CQuantityUnits *units) {
  if (!m_singleton) m_singleton = new CLogFile(units);
  return m_singleton;
}

CLogFile *CLogFile::Instance() {
  if (!m_singleton) {
    m_singleton_units = CQuantityUnits::Instance();
    m_singleton = new CLogFile(m_singleton_units);
  }
  return m_singleton;
}

// Close comes before delete because only Close writes the closing banner. The pointer is cleared
// so that a later Instance call makes a new log.
void CLogFile::DestroyInstance() {
  if (!m_singleton) return;
  m_singleton->Close();
  delete m_singleton;
  m_singleton = nullptr;
}

CLogFile *CLogFile::LocalInstance(CQuantityUnits *units, const WCHAR *path) {
  auto *log = new CLogFile(units);
  if (path) {
    // The result is not checked: when the file cannot be opened, the text below is dropped by Put
    // and the caller still gets a log, which IsOpen reports as closed.
    log->Open(path, 0, 1);
    log->SBText("Local CLogFile opened", 1);
  }
  std::lock_guard<std::mutex> lock(g_localLogs.mutex);
  g_localLogs.logs.insert(log);
  return log;
}

void CLogFile::DestroyLocalInstance(CLogFile *log) {
  {
    std::lock_guard<std::mutex> lock(g_localLogs.mutex);
    // Erasing from the set claims the log, so of two calls with the same pointer only one goes on
    // to delete it. The pointer is not dereferenced before that, and the mutex is released before
    // the file work below.
    if (!log || g_localLogs.logs.erase(log) == 0) return;
  }
  log->Close();
  delete log;
}

// ---- Writing ----

bool CLogFile::IsOpen() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_file.IsOpen();
}

int CLogFile::Open(const WCHAR *path, int overwrite, int banners) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Closes the file directly, not through Close, so a file replaced by a new Open gets no closing
  // banner. This happens even when the path is null or the new file fails to open.
  m_file.Close();
  using platform::FileDisposition;
  if (!path || !m_file.Open(path, platform::FileAccess::Write,
                            overwrite ? FileDisposition::CreateAlways : FileDisposition::OpenAlways))
    return 0;
  // OpenAlways leaves the position at the start of an existing file, where writing would overwrite
  // the old records.
  if (!overwrite) m_file.Seek(0, platform::SeekOrigin::End);
  platform::QueryPerformanceFrequency(&m_frequency);
  m_ticksPerMillisecond = m_frequency / 1000;
  m_banners = banners != 0;
  if (m_banners) {
    SYSTEMTIME now;
    platform::GetLocalTime(&now);
    WCHAR time[66] = {};
    if (m_units) m_units->FormatSystemTime(now, time, -1);
    // Takes the lock a second time on this thread, which is why the mutex is recursive.
    NewLine(1);
    Put("Logging enabled " + Narrow(time), 1);
  }
  return 1;
}

void CLogFile::Close() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_file.IsOpen()) return;
  // Must come before the file is closed, as Put writes nothing afterwards.
  if (m_banners) Put("Logging disabled ", 1);
  m_file.Close();
}

void CLogFile::Put(std::string_view bytes, WORD count) {
  if (!m_file.IsOpen()) return;
  // Text and line ends are joined first so that they reach the file in one write; a count of 2
  // adds four bytes.
  std::string out(bytes);
  for (WORD i = 0; i < count; ++i) out += "\r\n";
  m_file.Write(out.data(), out.size());
}

std::string CLogFile::Narrow(const WCHAR *text) {
  char narrow[kTextLimit + 1];
  return _tchar2char(text, narrow, static_cast<int>(kTextLimit));
}

void CLogFile::Text(const WCHAR *text, WORD count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  Put(Narrow(text), count);
}

void CLogFile::SBText(const char *text, WORD count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // strnlen stops at the limit, so a longer text is cut there and need not have a terminator
  // within it. Null writes just the line ends.
  Put(text ? std::string_view(text, strnlen(text, kTextLimit)) : std::string_view(), count);
}

void CLogFile::Time(WORD count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_file.IsOpen()) return;
  platform::QueryPerformanceCounter(&m_lastCounter);
  // With 10,000,000 ticks per second there are 10,000 per millisecond, so a counter of
  // 1,234,567,890 is written as 123456.8. The test avoids dividing by zero when the frequency is
  // below 1000.
  const double ms = m_ticksPerMillisecond > 0 ? static_cast<double>(m_lastCounter) / m_ticksPerMillisecond : 0.0;
  Put(platform::FormatNarrow("%.1f", ms), count);
}

void CLogFile::NewLine(WORD count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  Put({}, count);
}

void CLogFile::Space(WORD count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Here the count is the number of blanks; no line end follows.
  Put(std::string(count, ' '), 0);
}

void CLogFile::DWord(DWORD value, WORD count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  Put(platform::FormatNarrow("%lu", value), count);
}

void CLogFile::Distance(double metres, WORD count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Zero-filled, so a log made without units writes an empty item and its line ends.
  WCHAR text[66] = {};
  if (m_units) m_units->FormatHDistance(metres, 3, text, -1);
  Put(Narrow(text), count);
}

void CLogFile::Angle(double radians, WORD count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  WCHAR text[66] = {};
  if (m_units) m_units->FormatHAngle(radians, text, -1);
  Put(Narrow(text), count);
}

void CLogFile::WriteGPSPos(DWORD milliseconds, double latitude, double longitude, double height, int fixKind,
                           int satellites, double rmsValue, double pdopValue, WORD count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_file.IsOpen()) return;
  WCHAR heightText[66] = {}, rmsText[66] = {};
  if (m_units) {
    m_units->FormatVDistance(height, 3, heightText, -1);
    m_units->FormatHDistance(rmsValue, 3, rmsText, -1);
  }
  // Whole seconds, rounded down: 61999 ms is written as 61, whereas WriteGPSPosNEZ writes the
  // milliseconds unchanged.
  Put("$GPS " + platform::FormatNarrow("%lu %i %i %s %s %s %s %.1f", milliseconds / 1000, fixKind, satellites,
                                       PackedAngle(latitude).c_str(), PackedAngle(longitude).c_str(),
                                       Narrow(heightText).c_str(), Narrow(rmsText).c_str(), pdopValue),
      count);
}

void CLogFile::WriteGPSPosNEZ(DWORD milliseconds, double northing, double easting, double elevation, int fixKind,
                              int satellites, double rmsValue, double pdopValue, const CString &sensor, WORD count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_file.IsOpen()) return;
  Put("$GPS " + platform::FormatNarrow("%lu %i %i %f %f %f %f %.1f %s", milliseconds, fixKind, satellites, northing,
                                       easting, elevation, rmsValue, pdopValue, platform::Utf16ToCp1252(sensor.GetString()).c_str()),
      count);
}

void CLogFile::WriteLPSPosNEZ(DWORD milliseconds, double northing, double easting, double elevation,
                              const CString &sensor, WORD count) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_file.IsOpen()) return;
  Put("$LPS " + platform::FormatNarrow("%lu %f %f %f %s", milliseconds, northing, easting, elevation,
                                       platform::Utf16ToCp1252(sensor.GetString()).c_str()), count);
}

// ---- Playback ----

bool CLogFile::OpenSelectedLogFile(const CString &path) {
  CloseReadFile();
  // Binary mode leaves the CR of each line end in the data; ReadLogPos strips it.
  m_stream = std::fopen(platform::NativePath(path.view()).c_str(), "rb");
  return m_stream != nullptr;
}

bool CLogFile::ReadLogPos() {
  if (!m_stream) return false;
  // Pieces of at most 99 characters, as the line reader of the log's platform reads them.
  char piece[100];
  do {
    if (!std::fgets(piece, sizeof piece, m_stream)) return false;
  } while (piece[0] != '$');
  std::string_view bytes(piece);
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
  // The fields below are views into this string, so it must outlive them.
  const std::u16string line = platform::Cp1252ToUtf16(bytes);

  // At most 14 fields, split at blanks; the first is the tag, after its '$'.
  std::vector<std::u16string_view> fields;
  const std::u16string_view text(line);
  for (size_t i = 0; i < text.size() && fields.size() < 14;) {
    // Without a further blank, find returns npos and min turns it into the text's length, which
    // ends the loop after the last field. A run of blanks gives end equal to i and adds no field,
    // so "$LPS 5  1.5" splits into three.
    const size_t end = std::min(text.find(u' ', i), text.size());
    if (end > i) fields.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  // There is at least one field, since the '$' that ended the loop above is not a blank.
  fields[0].remove_prefix(1); // the line begins with '$'
  const size_t n = fields.size();
  // A field the record does not have leaves its value as it was.
  const auto number = [&](size_t k, double &value) {
    if (k < n) value = FieldDouble(fields[k]);
  };
  if (fields[0] == u"GPS") {
    if (n > 1) tickcount = FieldInteger(fields[1]);
    if (n > 2) fix = static_cast<int32_t>(FieldInteger(fields[2]));
    if (n > 3) numSVs = static_cast<int32_t>(FieldInteger(fields[3]));
    number(4, m_Northing);
    number(5, m_Easting);
    number(6, m_Elevation);
    number(7, rms);
    number(8, pdop);
    // Counting the tag as field 0, "$GPS 61000 4 9 100.5 200.25 3.125 0.012 1.5 S1" has ten fields
    // and the sensor is field 9. A record from WriteGPSPos has no sensor, so the earlier name
    // stays.
    if (n > 9) sensorName = CString(std::u16string(fields[9]));
  } else if (fields[0] == u"LPS") {
    // This record has no fix, satellites, RMS or PDOP, so those statics keep the values of an
    // earlier "$GPS" record.
    if (n > 1) tickcount = FieldInteger(fields[1]);
    number(2, m_Northing);
    number(3, m_Easting);
    number(4, m_Elevation);
    if (n > 5) sensorName = CString(std::u16string(fields[5]));
  }
  return true;
}

bool CLogFile::CloseLogFile() {
  if (!m_stream) return false;
  const bool closed = std::fclose(m_stream) == 0;
  // Cleared even when fclose reports failure, because the stream may not be used again after that
  // call.
  m_stream = nullptr;
  return closed;
}

void CLogFile::CloseReadFile() { CloseLogFile(); }
