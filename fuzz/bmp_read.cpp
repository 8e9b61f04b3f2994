// Fuzz target of the BMP reader: any input is either refused with a status or gives a picture
// that the writer writes and the reader reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/BmpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  platform::Image image;
  if (platform::ReadBmp(data, size, image) != platform::BmpStatus::Ok) return 0;
  if (image.Empty()) abort();
  const std::vector<uint8_t> written = platform::WriteBmp24(image);
  platform::Image back;
  if (platform::ReadBmp(written, back) != platform::BmpStatus::Ok || !(back == image)) abort();
  return 0;
}
