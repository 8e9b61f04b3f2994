// Device-independent bitmap files (.bmp).
//
// Writing gives one layout only, byte for byte: a 14-byte file header and a 40-byte
// information header, then 24-bit pixel rows from the bottom row up, each pixel blue, green,
// red, each row padded with zero bytes to a multiple of 4 bytes (S = 3 x width rounded up):
//
//   offset size field                value
//   0      2    signature            "BM"
//   2      4    file size            54 + S x height
//   6      4    two reserved fields  0
//   10     4    pixel data offset    54
//   14     4    header size          40
//   18     4    width, height        as the picture (height positive: bottom-up)
//   26     2    planes               1
//   28     2    bits per pixel       24
//   30     24   compression, image size, resolutions, colours used and important: all 0
//
// Reading is for files from outside and trusts nothing in them. It takes uncompressed 24-bit
// and 32-bit pictures, bottom-up or top-down, with an information header of 40 bytes or one
// of its longer versions (52, 56, 108, 124 bytes); 32-bit pictures may also declare the
// standard bit fields (red 0xFF0000, green 0xFF00, blue 0xFF). The fourth byte of a 32-bit
// pixel is ignored. Every size and offset is checked against the data before it is used, and
// the picture must fit Image::kMaxPixels; anything else is refused with a status, never read
// past the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Image.h"
#include "platform/WinTypes.h"

namespace platform {

enum class BmpStatus {
  Ok,
  NotBmp,      // no "BM" signature, or shorter than the file header
  Truncated,   // a header or the pixel rows run past the end of the data
  BadHeader,   // sizes, planes or offsets that contradict each other
  Unsupported, // another header kind, bit depth or compression
  TooLarge,    // more pixels than Image::kMaxPixels
  FileError,   // the file could not be opened or read
};

inline constexpr size_t kBmpHeaderSize = 54;

// The row size of the 24-bit layout: 3 x width rounded up to a multiple of 4.
inline constexpr size_t BmpRowSize24(size_t width) { return (width * 3 + 3) & ~size_t{3}; }

BmpStatus ReadBmp(const uint8_t *data, size_t size, Image &out);
inline BmpStatus ReadBmp(const std::vector<uint8_t> &bytes, Image &out) { return ReadBmp(bytes.data(), bytes.size(), out); }
// The whole file; `out` is left alone unless the result is Ok.
BmpStatus LoadBmpFile(const WCHAR *path, Image &out);

// The 24-bit layout above.
std::vector<uint8_t> WriteBmp24(const Image &image);
// Writes the file without destroying the one that was there until everything is written.
bool SaveBmpFile(const WCHAR *path, const Image &image);

} // namespace platform
