// The position log: a text file of machine positions and timings for the host. One process-wide
// log (Instance) and any number of local logs (LocalInstance), each with its own file and its
// own lock, so that several threads may write to one log: every writer holds the lock for its
// whole item, and a record and its line ends go to the file in one write.
//
// The file is narrow text in the ANSI code page (Windows-1252), lines ended by CR LF. Distances,
// heights and angles are written in the units of the settings the log was made with. Records:
//
//   $GPS <s> <fix> <SVs> <lat> <lon> <height> <rms> <pdop>        WriteGPSPos
//        seconds; packed latitude and longitude "DD.MMSSsssss" (12°34'56.789" is 12.345678900,
//        -0.5° is -00.300000000); height (vertical unit) and RMS (horizontal unit) as the units
//        show them with 3 decimals; PDOP "%.1f"
//   $GPS <ms> <fix> <SVs> <N> <E> <Z> <rms> <pdop> <sensor>        WriteGPSPosNEZ
//        "%lu %i %i %f %f %f %f %.1f %s":
//        $GPS 61000 4 9 100.500000 200.250000 3.125000 0.012000 1.5 S1
//   $LPS <ms> <N> <E> <Z> <sensor>                                 WriteLPSPosNEZ
//        "%lu %f %f %f %s"
//
// Numbers of the records are written with a point whatever the process's locale. A record is
// written whole however long its numbers or sensor name.
//
// Playback reads the records of a log file back, one per ReadLogPos call, into class statics
// that the host polls; it is not locked and serves one reader at a time. Lines are read in
// pieces of at most 99 characters (a longer line's further pieces do not begin with '$' and are
// passed over); the line end is not part of the last field; a record with fewer fields sets
// only those it has.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "platform/CString.h"
#include "platform/File.h"
#include "platform/WinTypes.h"

class CQuantityUnits;

class CLogFile {
public:
  virtual ~CLogFile(); // closes the file (without the closing banner)
  CLogFile(const CLogFile &) = delete;
  CLogFile &operator=(const CLogFile &) = delete;

  // ---- Instances ----

  // The process-wide log, made with `units` on the first call; later calls return it as it is.
  static CLogFile *Instance(CQuantityUnits *units);
  // The process-wide log, made on the first call with the process-wide units settings (kept in
  // m_singleton_units; the log never deletes them).
  static CLogFile *Instance();
  // Closes and deletes the process-wide log; nothing when there is none.
  static void DestroyInstance();
  // A new log with `units`; with a path it is opened on it (appending, banners on) and
  // "Local CLogFile opened" is written. Recorded until DestroyLocalInstance; logs still recorded
  // at unload are deleted then.
  static CLogFile *LocalInstance(CQuantityUnits *units, const WCHAR *path);
  // Closes (with its banner) and deletes a log made by LocalInstance; null, another log or one
  // already destroyed is left alone.
  static void DestroyLocalInstance(CLogFile *log);

  // ---- Writing (a closed log writes nothing; `count` line ends follow each item) ----

  bool IsOpen() const;
  // Opens the file for writing: anew when `overwrite` is non-zero, else at the end of what is
  // there (created when missing). With `banners` it writes a line end, "Logging enabled " with
  // the local date and time, and a line end; Close then writes "Logging disabled ". A file
  // already open is closed first. 1 when the file could be opened, else 0.
  int Open(const WCHAR *path, int overwrite, int banners);
  void Close();
  // A wide text in the ANSI code page; a text of more than 256 bytes there is written as nothing.
  void Text(const WCHAR *text, WORD count);
  // A narrow text, at most 256 characters of it.
  void SBText(const char *text, WORD count);
  // Milliseconds of the high-resolution counter, "%.1f".
  void Time(WORD count);
  void NewLine(WORD count);
  void Space(WORD count);
  void DWord(DWORD value, WORD count);
  // The distance in the horizontal unit with 3 decimals, the angle in the angle unit.
  void Distance(double metres, WORD count);
  void Angle(double radians, WORD count);
  void WriteGPSPos(DWORD milliseconds, double latitude, double longitude, double height, int fix, int numSVs,
                   double rms, double pdop, WORD count);
  void WriteGPSPosNEZ(DWORD milliseconds, double northing, double easting, double elevation, int fix, int numSVs,
                      double rms, double pdop, const CString &sensorName, WORD count);
  void WriteLPSPosNEZ(DWORD milliseconds, double northing, double easting, double elevation, const CString &sensorName,
                      WORD count);

  // ---- Playback ----

  // Opens a log file for reading (closing one that was open); false when it cannot be opened.
  static bool OpenSelectedLogFile(const CString &path);
  // Reads the next record into the statics below: "$GPS" sets the time field, fix, satellites,
  // position, RMS, PDOP and sensor name, "$LPS" the time field, position and sensor name; any
  // other '$' line changes nothing. Lines before a '$' line are passed over. True for every '$'
  // line read, false at the end of the file (or with no file open).
  static bool ReadLogPos();
  // Close the playback file: CloseLogFile tells whether the close succeeded (false when none was
  // open).
  static bool CloseLogFile();
  static void CloseReadFile();
  static double GetNorthing() { return m_Northing; }
  static double GetEasting() { return m_Easting; }
  static double GetElevation() { return m_Elevation; }
  static DWORD GetTimerCount() { return tickcount; }
  static CString GetSensorName() { return sensorName; }

  // The process-wide log and the units it was made with by Instance().
  static CLogFile *m_singleton;
  static CQuantityUnits *m_singleton_units;
  // The playback file and the fields of the last record read.
  static FILE *m_stream;
  static DWORD tickcount;
  static int32_t fix;
  static int32_t numSVs;
  static double m_Northing;
  static double m_Easting;
  static double m_Elevation;
  static double rms;
  static double pdop;
  static CString sensorName;
  static CString prefixstring; // not used by any operation
  static DWORD timercount;     // not used by any operation

protected:
  explicit CLogFile(CQuantityUnits *units);

private:
  // Writes bytes and `count` line ends in one write; the caller holds the lock.
  void Put(std::string_view bytes, WORD count);
  // A wide text in the ANSI code page, empty when it needs more than 256 bytes.
  static std::string Narrow(const WCHAR *text);

  mutable std::recursive_mutex m_lock;
  platform::File m_file;
  int64_t m_ticksPerMillisecond = 0;
  int64_t m_lastCounter = 0;
  int64_t m_frequency = 0;
  bool m_banners = false;
  CQuantityUnits *m_units;
};
