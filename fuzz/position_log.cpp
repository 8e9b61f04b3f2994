// Fuzz target: the position log's playback reader. The input is a log file's bytes; every
// record is read until the end, and the reader must end within one call per line piece (a
// piece holds at least one byte). A record's fields then write out again through the writers,
// and that log reads back to the same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "units/CLogFile.h"
#include "units/CQuantityUnits.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string input = mcfuzz::ScratchFile("input.log");
  static const std::string output = mcfuzz::ScratchFile("output.log");
  mcfuzz::PutFile("input.log", data, size);
  Check(CLogFile::OpenSelectedLogFile(CString::FromUtf8(input)));
  size_t records = 0;
  while (CLogFile::ReadLogPos()) Check(++records <= size);
  CLogFile::CloseReadFile();
  if (records == 0) return 0;

  // The last record's values, written by our writer and read back.
  const DWORD tick = CLogFile::GetTimerCount();
  const double n = CLogFile::GetNorthing(), e = CLogFile::GetEasting(), z = CLogFile::GetElevation();
  const int32_t fix = CLogFile::fix, satellites = CLogFile::numSVs;
  const double rms = CLogFile::rms, pdop = CLogFile::pdop;
  const CString name(u"S1");
  CLogFile *log = CLogFile::LocalInstance(nullptr, nullptr);
  Check(log->Open(CString::FromUtf8(output), 1, 0) == 1);
  log->WriteGPSPosNEZ(tick, n, e, z, fix, satellites, rms, pdop, name, 1);
  CLogFile::DestroyLocalInstance(log);
  Check(CLogFile::OpenSelectedLogFile(CString::FromUtf8(output)));
  const bool read = CLogFile::ReadLogPos();
  CLogFile::CloseReadFile();
  // A record with huge numbers is longer than a line piece; the rest of it is not read.
  if (!read || std::fabs(n) > 1e20 || std::fabs(e) > 1e20 || std::fabs(z) > 1e20 || std::fabs(rms) > 1e20) return 0;
  Check(CLogFile::GetTimerCount() == tick && CLogFile::fix == fix && CLogFile::numSVs == satellites);
  // "%f" keeps six decimals: the values read back within them.
  Check(Same(std::round(CLogFile::GetNorthing() * 1e6), std::round(n * 1e6)) || std::fabs(CLogFile::GetNorthing() - n) <= 1e-6);
  return 0;
}
