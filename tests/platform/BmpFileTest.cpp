/*
 * Checks BMP writing and reading against bytes laid out by hand. SmallPicture supplies one known
 * picture that the tests compare with, while HandMade builds files the writer itself does not
 * produce: top-down rows, 32-bit pixels, bit fields, longer headers and broken fields. The tests
 * go from the exact bytes in memory, through accepted variants and refused input, to the same
 * round trip on disk.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/BmpFile.h"
#include "platform/ByteIO.h"
#include "tests/TempFolder.h"

using namespace platform;

namespace {

// A 3 x 2 picture: rows of 9 bytes padded to 12.
Image SmallPicture() {
  // All 18 channel values differ, so a swapped channel, pixel or row makes a comparison fail.
  Image image(3, 2);
  image.SetPixel(0, 0, RGB(1, 2, 3));
  image.SetPixel(1, 0, RGB(4, 5, 6));
  image.SetPixel(2, 0, RGB(7, 8, 9));
  image.SetPixel(0, 1, RGB(10, 11, 12));
  image.SetPixel(1, 1, RGB(13, 14, 15));
  image.SetPixel(2, 1, RGB(16, 17, 18));
  return image;
}

// A file with the given information header values and `pixels` after a 54-byte header (or
// after the three masks of a bit-field file).
std::vector<uint8_t> HandMade(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                              const std::vector<uint8_t> &pixels, uint32_t headerSize = 40, uint16_t planes = 1) {
  const bool masks = compression == 3;
  // The pixels start after the 14-byte file header, the information header and any separate masks:
  // 14 + 40 + 12 = 66 for bit fields with a 40-byte header. With a 124-byte header the masks lie
  // inside it, giving 14 + 124 = 138.
  const uint32_t offset = 14 + headerSize + (masks && headerSize == 40 ? 12 : 0);
  ByteWriter w;
  w.U16(0x4D42);
  w.U32(static_cast<uint32_t>(offset + pixels.size()));
  w.U32(0);
  w.U32(offset);
  w.U32(headerSize);
  w.I32(width);
  w.I32(height);
  w.U16(planes);
  w.U16(bits);
  w.U32(compression);
  // Fills the last five 32-bit fields of the 40-byte header, so what follows starts at byte 54.
  w.Zeros(20);
  if (masks) {
    w.U32(0x00FF0000);
    w.U32(0x0000FF00);
    w.U32(0x000000FF);
    // The masks already used bytes 40 to 52 of the longer header. The subtraction is unsigned, so
    // a longer header with masks must have at least 52 bytes; without masks the least is 40.
    if (headerSize > 40) w.Zeros(headerSize - 52);
  } else {
    w.Zeros(headerSize - 40);
  }
  w.Bytes(pixels.data(), pixels.size());
  return w.Buffer();
}

TEST(BmpFile, WritesTheLayoutByteForByteAndReadsItBack) {
  const std::vector<uint8_t> bytes = WriteBmp24(SmallPicture());
  const std::vector<uint8_t> expected = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                     // file header
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,                   // size, width, height, planes, bits
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // compression .. important colours
      12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0,                        // bottom row first, blue green red
      3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0,                                 // then the top row
  };
  EXPECT_EQ(expected, bytes);
  Image back;
  ASSERT_EQ(BmpStatus::Ok, ReadBmp(bytes, back));
  EXPECT_EQ(SmallPicture(), back);
}

TEST(BmpFile, ReadsTopDownAnd32BitPictures) {
  // The same picture as 32 bits per pixel, top row first, with and without bit fields and
  // with a longer header; the fourth byte of each pixel is ignored.
  const std::vector<uint8_t> topDown = {3, 2, 1, 0xAA, 6, 5, 4, 0xAA, 9, 8, 7, 0xAA, 12, 11, 10, 0, 15, 14, 13, 0, 18, 17, 16, 0};
  for (const auto &file : {HandMade(3, -2, 32, 0, topDown), HandMade(3, -2, 32, 3, topDown),
                           HandMade(3, -2, 32, 3, topDown, 124), HandMade(3, -2, 32, 0, topDown, 108)}) {
    // A fresh image for each variant, so a picture left by the one before cannot make the
    // comparison pass.
    Image image;
    ASSERT_EQ(BmpStatus::Ok, ReadBmp(file, image));
    EXPECT_EQ(SmallPicture(), image);
  }
  // 24 bits, top-down.
  const std::vector<uint8_t> rows24 = {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0, 12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0};
  Image image;
  ASSERT_EQ(BmpStatus::Ok, ReadBmp(HandMade(3, -2, 24, 0, rows24), image));
  EXPECT_EQ(SmallPicture(), image);
}

TEST(BmpFile, RefusesWhatItCannotReadWithoutReadingPastTheData) {
  const std::vector<uint8_t> fine = WriteBmp24(SmallPicture());
  // Every shorter prefix of a good file is refused.
  for (size_t n = 0; n < fine.size(); ++n) {
    // Starts with a recognisable pixel, so that a failed read which clears or partly fills the
    // output is noticed.
    Image image(1, 1, RGB(9, 9, 9));
    std::vector<uint8_t> prefix(fine.begin(), fine.begin() + static_cast<ptrdiff_t>(n)); // exact size for the leak checker
    EXPECT_NE(BmpStatus::Ok, ReadBmp(prefix.data(), prefix.size(), image)) << n;
    EXPECT_EQ(Image(1, 1, RGB(9, 9, 9)), image) << "the output is left alone";
  }
  // Exactly two padded rows of a 3-pixel-wide 24-bit picture, 2 * 12 bytes; a third row would need
  // 36.
  const std::vector<uint8_t> pixels(24, 0);
  std::vector<uint8_t> notBmp = fine;
  notBmp[0] = 'X';
  std::vector<uint8_t> offsetInHeader = fine;
  // Byte 10 is the low byte of the pixel offset: 54 becomes 40, which is before the headers end.
  offsetInHeader[10] = 40;
  std::vector<uint8_t> offsetPastEnd = fine;
  // Two bytes set to 0xFF make the offset 65535, far beyond the 78 bytes of the file.
  offsetPastEnd[10] = 0xFF;
  offsetPastEnd[11] = 0xFF;
  std::vector<uint8_t> coreHeader = fine;
  // Byte 14 is the low byte of the information header's size, so 40 becomes 12.
  coreHeader[14] = 12;
  struct Case {
    const char *what;
    std::vector<uint8_t> file;
    BmpStatus status;
  } cases[] = {
      {"signature", notBmp, BmpStatus::NotBmp},
      {"8 bits", HandMade(3, 2, 8, 0, pixels), BmpStatus::Unsupported},
      {"run-length compression", HandMade(3, 2, 24, 1, pixels), BmpStatus::Unsupported},
      {"bit fields at 24 bits", HandMade(3, 2, 24, 3, pixels), BmpStatus::Unsupported},
      {"core header", coreHeader, BmpStatus::Unsupported},
      {"two planes", HandMade(3, 2, 24, 0, pixels, 40, 2), BmpStatus::BadHeader},
      {"zero width", HandMade(0, 2, 24, 0, pixels), BmpStatus::BadHeader},
      {"negative width", HandMade(-3, 2, 24, 0, pixels), BmpStatus::BadHeader},
      {"zero height", HandMade(3, 0, 24, 0, pixels), BmpStatus::BadHeader},
      {"smallest height", HandMade(3, INT_MIN, 24, 0, pixels), BmpStatus::BadHeader},
      {"pixels inside the header", offsetInHeader, BmpStatus::BadHeader},
      {"pixels past the end", offsetPastEnd, BmpStatus::Truncated},
      {"rows past the end", HandMade(3, 3, 24, 0, pixels), BmpStatus::Truncated},
      {"huge picture", HandMade(INT_MAX, INT_MAX, 32, 0, pixels), BmpStatus::TooLarge},
      {"too many pixels", HandMade(1 << 14, 1 << 13, 24, 0, pixels), BmpStatus::TooLarge},
  };
  // The oversized pictures also carry just 24 pixel bytes, yet expect TooLarge: the size limit
  // must be reported ahead of Truncated. The smallest height is refused as it has no positive
  // counterpart in 32 bits.
  for (const Case &c : cases) {
    Image image;
    EXPECT_EQ(c.status, ReadBmp(c.file, image)) << c.what;
    EXPECT_TRUE(image.Empty()) << c.what;
  }
}

TEST(BmpFile, FilesRoundTrip) {
  TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  const std::u16string path = dir.WideFile("picture.bmp");
  ASSERT_TRUE(SaveBmpFile(path.c_str(), SmallPicture()));
  const std::string onDisk = ReadAll(dir.File("picture.bmp"));
  const std::vector<uint8_t> expected = WriteBmp24(SmallPicture());
  // Building the string from iterators keeps the zero bytes, which a C string would end at.
  EXPECT_EQ(std::string(expected.begin(), expected.end()), onDisk);
  Image image;
  ASSERT_EQ(BmpStatus::Ok, LoadBmpFile(path.c_str(), image));
  EXPECT_EQ(SmallPicture(), image);
  EXPECT_EQ(BmpStatus::FileError, LoadBmpFile(dir.WideFile("missing.bmp").c_str(), image));
  // These 20 bytes are shorter than the headers, but the wrong signature decides the status, not
  // the length.
  WriteAll(dir.File("text.bmp"), "not a picture at all");
  EXPECT_EQ(BmpStatus::NotBmp, LoadBmpFile(dir.WideFile("text.bmp").c_str(), image));
}

} // namespace
