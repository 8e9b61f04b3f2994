/*
 * Converts text to Windows-1252 and writes it to one stdio stream, null while closed.
 */
#include "foundation/FileLogger.h"

#include <string>

#include "platform/File.h"
#include "platform/TextCodec.h"

namespace vrx_util {

FileLogger::FileLogger(const char *fileName) { Open(fileName); }

FileLogger::~FileLogger() { Close(); }

void FileLogger::Open(const char *fileName) {
  // Comes before the name check, so a null or empty name still closes the current log.
  Close();
  if (!fileName || !*fileName) return;
  std::string native = platform::NativePath(platform::Utf8ToUtf16(fileName));
  m_stream = std::fopen(native.c_str(), "wb");
}

void FileLogger::Close() {
  if (m_stream) {
    std::fclose(m_stream);
    // Lets the destructor call Close again without a second fclose.
    m_stream = nullptr;
  }
}

void FileLogger::Write(const CString &text) {
  if (!m_stream) return;
  std::string narrow = platform::Utf16ToCp1252(text.view());
  std::string out;
  // Spare room for 16 added carriage returns before the string must grow.
  out.reserve(narrow.size() + 16);
  for (char c : narrow) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  std::fwrite(out.data(), 1, out.size(), m_stream);
}

} // namespace vrx_util
