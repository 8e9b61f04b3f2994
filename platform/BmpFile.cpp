/*
 * Turns .bmp bytes into an Image and back. On the way in, LoadBmpFile reads a whole file into
 * memory and hands the buffer to ReadBmp, which checks the headers and sizes before it creates the
 * picture. On the way out, WriteBmp24 builds the complete file in memory and SaveBmpFile passes it
 * to an atomic writer, whose Commit must come last. No state is kept between calls.
 */
#include "platform/BmpFile.h"

#include <climits>

#include "platform/ByteIO.h"
#include "platform/File.h"

namespace platform {

namespace {

constexpr uint16_t kSignature = 0x4D42; // "BM"
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitFields = 3;
// Files larger than this are refused before they are read: the largest picture accepted
// (Image::kMaxPixels of 4 bytes) with room for its headers.
constexpr int64_t kMaxFileSize = Image::kMaxPixels * 4 + 4096;

bool KnownInfoHeader(uint32_t size) { return size == 40 || size == 52 || size == 56 || size == 108 || size == 124; }

} // namespace

BmpStatus ReadBmp(const uint8_t *data, size_t size, Image &out) {
  if (!data || size < kFileHeaderSize) return BmpStatus::NotBmp;
  ByteReader r(data, size);
  if (r.U16() != kSignature) return BmpStatus::NotBmp;
  r.Skip(8); // file size and reserved fields: not trusted, not needed
  const uint32_t pixelOffset = r.U32();
  const uint32_t headerSize = r.U32();
  if (!r.Ok()) return BmpStatus::Truncated;
  if (!KnownInfoHeader(headerSize)) return BmpStatus::Unsupported;
  // The size was checked to be at least 14 above, so this subtraction cannot wrap.
  if (headerSize > size - kFileHeaderSize) return BmpStatus::Truncated;

  const int32_t width = r.I32();
  const int32_t height = r.I32();
  const uint16_t planes = r.U16();
  const uint16_t bits = r.U16();
  const uint32_t compression = r.U32();
  r.Skip(20); // image size, resolutions, colours used and important
  if (!r.Ok()) return BmpStatus::Truncated;

  // A negative height is legal and marks a top-down picture, so only zero and INT32_MIN, which has
  // no positive 32-bit counterpart, are refused.
  if (planes != 1 || width <= 0 || height == 0 || height == INT32_MIN) return BmpStatus::BadHeader;
  if (bits != 24 && bits != 32) return BmpStatus::Unsupported;
  size_t headersEnd = kFileHeaderSize + headerSize;
  if (compression == kCompressionBitFields) {
    // The three masks follow a 40-byte header and are its first fields in the longer ones.
    if (bits != 32) return BmpStatus::Unsupported;
    // Masks after a 40-byte header move the earliest pixel offset from 54 to 66; the longer
    // headers already count them in their own size.
    if (headerSize == kInfoHeaderSize) headersEnd += 12;
    if (headersEnd > size) return BmpStatus::Truncated;
    // The reader now stands at offset 54, where the masks lie in both layouts, so no seek is
    // needed.
    const uint32_t red = r.U32(), green = r.U32(), blue = r.U32();
    if (!r.Ok()) return BmpStatus::Truncated;
    if (red != 0x00FF0000 || green != 0x0000FF00 || blue != 0x000000FF) return BmpStatus::Unsupported;
  } else if (compression != kCompressionNone) {
    return BmpStatus::Unsupported;
  }

  const bool topDown = height < 0;
  const int64_t rows = topDown ? -static_cast<int64_t>(height) : height;
  if (!Image::SizeAllowed(width, rows)) return BmpStatus::TooLarge;
  // A gap between the headers and the pixels is accepted, an overlap is not.
  if (pixelOffset < headersEnd) return BmpStatus::BadHeader;
  // Rounds the row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // units, so 16 bytes with one of padding.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  // The offset is tested first so that size - pixelOffset cannot wrap. The last row must have its
  // padding present too.
  if (pixelOffset > size || stride * static_cast<uint64_t>(rows) > size - pixelOffset) return BmpStatus::Truncated;

  Image image(width, static_cast<int>(rows));
  const size_t bytesPerPixel = bits / 8;
  for (int64_t row = 0; row < rows; ++row) {
    const uint8_t *src = data + pixelOffset + static_cast<size_t>(row) * stride;
    // Image rows count from the top: in a bottom-up file of 3 rows, file row 0 goes to y = 2.
    const int y = static_cast<int>(topDown ? row : rows - 1 - row);
    COLORREF *dst = image.Row(y);
    for (int32_t x = 0; x < width; ++x, src += bytesPerPixel) dst[x] = RGB(src[2], src[1], src[0]);
  }
  // The caller's picture is replaced only here, so every earlier return leaves it unchanged.
  out = std::move(image);
  return BmpStatus::Ok;
}

BmpStatus LoadBmpFile(const WCHAR *path, Image &out) {
  File file;
  if (!path || !file.Open(path, FileAccess::Read, FileDisposition::OpenExisting)) return BmpStatus::FileError;
  const int64_t size = file.Size();
  if (size < 0) return BmpStatus::FileError;
  if (size > kMaxFileSize) return BmpStatus::TooLarge;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!file.ReadExact(bytes.data(), bytes.size())) return BmpStatus::FileError;
  return ReadBmp(bytes, out);
}

std::vector<uint8_t> WriteBmp24(const Image &image) {
  const size_t width = static_cast<size_t>(image.Width());
  const size_t height = static_cast<size_t>(image.Height());
  const size_t stride = BmpRowSize24(width);
  ByteWriter w(kBmpHeaderSize + stride * height);
  w.U16(kSignature);
  w.U32(static_cast<uint32_t>(kBmpHeaderSize + stride * height));
  w.U16(0);
  w.U16(0);
  w.U32(static_cast<uint32_t>(kBmpHeaderSize));
  w.U32(kInfoHeaderSize);
  w.I32(static_cast<int32_t>(width));
  w.I32(static_cast<int32_t>(height));
  w.U16(1);  // planes
  w.U16(24); // bits per pixel
  w.Zeros(24); // compression, image size, resolutions, colours used and important
  // The test comes before the decrement, so the unsigned counter visits 2, 1, 0 for a height of 3
  // and stops without wrapping.
  for (size_t row = height; row-- > 0;) {
    const COLORREF *src = image.Row(static_cast<int>(row));
    for (size_t x = 0; x < width; ++x) {
      w.U8(GetBValue(src[x]));
      w.U8(GetGValue(src[x]));
      w.U8(GetRValue(src[x]));
    }
    w.Zeros(stride - width * 3);
  }
  // Buffer() gives a reference to the writer's member, so without the move the whole file would be
  // copied.
  return std::move(w.Buffer());
}

bool SaveBmpFile(const WCHAR *path, const Image &image) {
  AtomicFileWriter writer;
  if (!path || !writer.Open(path)) return false;
  const std::vector<uint8_t> bytes = WriteBmp24(image);
  // Commit is reached only when the write succeeded.
  return writer.GetFile().Write(bytes.data(), bytes.size()) && writer.Commit();
}

} // namespace platform
