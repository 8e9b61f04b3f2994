// The road file's reader. Any input is either refused (result 0, error 2, an empty road) or gives
// a road that the writer writes and the reader reads back, and writing that again gives the
// same bytes. The name probe answers for every input without harm.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/BlockFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/TextCodec.h"
#include "roads/CGeoRoad.h"
#include "tests/TempFolder.h"
#include "tests/roads/RoadFixtures.h"

using mcfuzz::Check;

namespace {

std::string InFolder(const char *name) { return mcfuzz::ScratchFile(name); }
std::u16string Wide(const std::string &path) { return platform::Utf8ToUtf16(path); }

// Every seed passes through the same scratch file, seed.rwx, so the write must succeed before the
// bytes are read back; otherwise the previous road's bytes would be stored under the new name.
void SeedOf(CGeoRoad &road, const std::string &folder, const char *name) {
  Check(road.Write(Wide(InFolder("seed.rwx")).c_str(), nullptr) == 1, "seed written");
  mcfuzz::WriteSeed(folder, name, ReadAll(InFolder("seed.rwx")));
}

// Seeds: roads written by the road writer, and a file of older record types written by the
// block container.
void WriteSeeds(const std::string &folder) {
  CGeoRoad road;
  SeedOf(road, folder, "empty.rwx");
  roadfixtures::GoldenRoad(road);
  SeedOf(road, folder, "golden.rwx");
  roadfixtures::FullRoad(road);
  // Works on the full road left by the step above, so the order of the seeds matters. Index 0 is
  // deleted until the count reaches zero, which leaves a road with horizontal elements and
  // templates but no vertical ones.
  SeedOf(road, folder, "full.rwx");
  while (road.NumberVerticalElements()) road.DeleteNthVertical(0);
  road.DeleteNthHorizontal(2, 1);
  SeedOf(road, folder, "no-profile.rwx");

  blockfile::Writer out(georoad_HeaderLayout());
  Check(out.Create(Wide(InFolder("old.rwx")).c_str()), "old seed created");
  out.GetHeader().major = 1;
  out.GetHeader().minor = 10;
  out.GetHeader().name = u"Old";
  out.WriteHeader();
  // Packs one block: an optional 32-bit lead, then the values as 64-bit floats. hasLead is
  // separate from lead so that a lead of 0 can still be written. For example, {150, 30} with lead
  // 1 gives 4 + 2 * 8 = 20 bytes.
  auto record = [](blockfile::ChainWriter &chain, uint16_t type, std::initializer_list<double> values,
                   uint32_t lead = 0, bool hasLead = false) {
    platform::ByteWriter w;
    if (hasLead) w.U32(lead);
    for (double v : values) w.F64(v);
    chain.WriteBlock(type, 1, static_cast<uint32_t>(w.Size()), w.Data(), w.Size());
  };
  {
    // Each chain lives in its own braces, so its writer is destroyed before the next chain starts
    // on the same file and before Commit.
    blockfile::ChainWriter chain(out, blockfile::kRoadRecord, {.type = 1});
    record(chain, 1, {100, 200, 0, 0.5, 0, 20});
    record(chain, 2, {0.5, 50});
    record(chain, 4, {150, 30}, 1, true);
  }
  {
    blockfile::ChainWriter chain(out, blockfile::kRoadRecord, {.type = 2});
    record(chain, 10, {0});
    record(chain, 11, {0, 10});
    record(chain, 13, {40, 12, 20});
    record(chain, 11, {80, 11});
  }
  {
    blockfile::ChainWriter chain(out, blockfile::kRoadRecord, {.type = 5});
    record(chain, 22, {-0.02, 3.5});
    record(chain, 27, {3.6, -0.1, 0.1, 0, 0});
    record(chain, 24, {0.5, 0.4, 1});
    // Built by hand because this block starts with a fixed text field and ends with an integer,
    // which the record helper cannot lay out.
    platform::ByteWriter app;
    app.WideField(u"", 33);
    app.F64(10);
    app.U32(3);
    chain.WriteBlock(20, 1, static_cast<uint32_t>(app.Size()), app.Data(), app.Size());
  }
  Check(out.Commit(), "old seed written");
  mcfuzz::WriteSeed(folder, "old-records.rwx", ReadAll(InFolder("old.rwx")));
}

bool Empty(const CGeoRoad &road) {
  return road.NumberHorizontalElements() == 0 && road.NumberVerticalElements() == 0 && road.NumberTemplates() == 0 &&
         road.NumberTemplateApplications() == 0;
}

// A road the file's 16-bit counts cannot hold is refused by the writer.
bool Storable(const CGeoRoad &road) {
  // 0xFFFF itself still fits: 65535 applications pass and 65536 do not. The same limit holds for
  // the elements of each single template, not for their sum.
  if (road.NumberTemplateApplications() > 0xFFFF) return false;
  for (const CGeoTemplate &t : road.Templates())
    if (t.NumberElements() > 0xFFFF) return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  mcfuzz::HandleSeedOption(argc, argv, WriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input = InFolder("input.rwx"), first = InFolder("first.rwx"), second = InFolder("second.rwx");
  WriteAll(input, std::string(reinterpret_cast<const char *>(data), size));

  WCHAR name[33] = {}, description[65] = {};
  // Runs ahead of the full read, so it also sees the inputs that Read refuses. Its result is not
  // checked, since either answer is allowed.
  georoad_GetInternalName(Wide(input).c_str(), name, description);

  CGeoRoad road;
  // The road is filled before the read so that the emptiness check below means something: a
  // refused read has to clear old contents, which a fresh road could not show.
  roadfixtures::GoldenRoad(road);
  georoad_Error error = georoad_NoError;
  if (!road.Read(Wide(input).c_str(), &error)) {
    Check(error == georoad_BadFile, "a refused file gives error 2");
    Check(Empty(road), "a refused file leaves an empty road");
    return 0;
  }
  // Taken before Write is called, so the counts compared later are those that were read.
  CGeoRoad copy(road);
  if (!Storable(road)) {
    Check(road.Write(Wide(first).c_str(), nullptr) == 0, "an unstorable road is refused");
    return 0;
  }
  Check(road.Write(Wide(first).c_str(), nullptr) == 1, "a read road is written");
  CGeoRoad back;
  Check(back.Read(Wide(first).c_str(), &error) == 1, "a written road reads back");
  Check(back.NumberHorizontalElements() == copy.NumberHorizontalElements() &&
            back.NumberVerticalElements() == copy.NumberVerticalElements() &&
            back.NumberTemplates() == copy.NumberTemplates() &&
            back.NumberTemplateApplications() == copy.NumberTemplateApplications(),
        "a written road reads back whole");
  Check(back.Write(Wide(second).c_str(), nullptr) == 1, "a road read back is written");
  // The two outputs are compared with each other and not with the input, whose bytes may differ
  // from what the writer produces. This also covers contents that the four counts above cannot
  // show.
  Check(ReadAll(first) == ReadAll(second), "writing a road read back gives the same bytes");
  return 0;
}
