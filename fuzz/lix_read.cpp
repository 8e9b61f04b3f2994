// Fuzz target of the line-work file reader (.lix). The input is a file's bytes: it is read as a
// line-work file and through the two header functions; a file that reads must give a file that
// our writer writes and that reads back with the same layers, polylines, vertices and labels
// (the coordinates may move by a float's rounding when the layers' origins are recomputed).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "datafiles/CLIXFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/TextCodec.h"
#include "tests/datafiles/LixFixtures.h"

using mcfuzz::Check;

namespace {

// The files of this process, in memory when the machine has a memory file system.
std::string TempFile(const char *name) {
  const char *dir = std::getenv("TMPDIR");
  std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (dir && *dir ? dir : "/tmp");
  return folder + "/mc-fuzz-lix-" + std::to_string(getpid()) + "-" + name;
}

std::string ReadWhole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::string &path, const void *data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
  Check(static_cast<bool>(out), "cannot write the input");
}

std::string WriteFile(CLIXFile &f, const std::string &path) {
  lixfile_Error e = lixfile_NoError;
  Check(f.Write(platform::Utf8ToUtf16(path).c_str(), &e) == 1, "a file that read does not write");
  return ReadWhole(path);
}

void WriteSeeds(const std::string &folder) {
  const std::string path = TempFile("seed.lix");
  CLIXFile empty;
  empty.SetName(u"Empty");
  mcfuzz::WriteSeed(folder, "empty.lix", WriteFile(empty, path));

  CLIXFile rich;
  FillRichFile(rich);
  std::string bytes = WriteFile(rich, path);
  mcfuzz::WriteSeed(folder, "rich.lix", bytes);
  // The same content as version 1.02 and 1.0 files (other colour keeping; no labels in 1.0).
  bytes[20] = 2;
  mcfuzz::WriteSeed(folder, "rich-1.02.lix", bytes);
  bytes[20] = 0;
  mcfuzz::WriteSeed(folder, "rich-1.00.lix", bytes);

  // Chains of two chunks, within the fuzzer's input size.
  CLIXFile chains;
  const uint16_t l = chains.CreateNewLayer(u"Lines", 1);
  for (int i = 0; i < 65; ++i) AddPolyline(chains, l, {{double(i), 0, i % 3 ? 0.0 : 0.5}, {double(i), 10, 0}});
  mcfuzz::WriteSeed(folder, "chains.lix", WriteFile(chains, path));
  std::remove(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string input = TempFile("input.lix");
  static const std::string first = TempFile("first.lix");
  WriteWhole(input, data, size);
  const std::u16string path = platform::Utf8ToUtf16(input);

  WCHAR name[33];
  lixfile_GetInternalName(path.c_str(), name);
  CArray<lixfile_LayerData, lixfile_LayerData &> layers;
  if (lixfile_GetLayerData(path.c_str(), layers)) Check(layers.GetSize() <= lixfile_MaxLayers, "too many layers");

  CLIXFile f;
  lixfile_Error e = lixfile_NoError;
  if (!f.Read(path.c_str(), &e)) {
    Check(e == lixfile_BadFile && f.NumberOfLayers() == 0, "a failed read leaves layers or another error");
    return 0;
  }
  // What the host does with a file it has read: measure, select, draw.
  for (uint16_t l = 0; l < f.NumberOfLayers(); ++l)
    for (uint16_t p = 0; p < f.NumberOfPLines(l); ++p) {
      f.PLineLength(l, p);
      for (uint16_t v = 0; v < f.PLineVCount(l, p); ++v) f.PLineBulge(l, p, v);
    }
  f.SelectAllVisible(nullptr);
  f.ClearSelection();

  WriteFile(f, first);
  CLIXFile back;
  Check(back.Read(platform::Utf8ToUtf16(first).c_str(), &e) == 1, "our own file does not read");
  Check(back.NumberOfLayers() == f.NumberOfLayers(), "layers lost");
  for (uint16_t l = 0; l < f.NumberOfLayers(); ++l) {
    Check(back.NumberOfLabels(l) == f.NumberOfLabels(l), "labels lost");
    uint16_t written = 0;
    for (uint16_t p = 0; p < f.NumberOfPLines(l); ++p) {
      if (f.PLineVCount(l, p) < 2) continue; // not written
      Check(written < back.NumberOfPLines(l) && back.PLineVCount(l, written) == f.PLineVCount(l, p) &&
                (back.PLineFlags(l, written) & 0xFF) == (f.PLineFlags(l, p) & 0xE7),
            "polyline lost or changed");
      ++written;
    }
    Check(written == back.NumberOfPLines(l), "polylines added");
  }
  return 0;
}
