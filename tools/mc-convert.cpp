// mc-convert: converts one design file into the machine-control data files.
//
//   mc-convert [--plugins <folder>] [-a] <design file> <output path>
//
// The output path is a folder ending in "/" (the files are named after the design) or a path
// whose last part names the files. With -a an existing project file is merged into rather than
// replaced. Prints the conversion's messages as they come, then the files written and the
// result (2: files written; 0: nothing to write or a failure). The exit status is 0 for the
// result 2, else 1.
#include <cstdio>
#include <string>

#include "designimport/CXMLtoQX7R.h"
#include "foundation/SystemQueries.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

namespace {

class PrintMessages : public CIECallback {
public:
  void operator()(CIEMessageDefs *m) override {
    // Progress positions and ranges are many and say little on a console.
    if (m->kind == eMsgPosition || m->kind == eMsgRange) return;
    std::printf("message kind %d code %d", m->kind, m->code);
    if (!m->text.IsEmpty()) std::printf(": %s", m->text.ToUtf8().c_str());
    std::printf("\n");
  }
};

int Usage() {
  std::fprintf(stderr, "usage: mc-convert [--plugins <folder>] [-a] <design file> <output path>\n");
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  std::string plugins = MC_DEFAULT_PLUGIN_DIR;
  std::string design, output;
  std::string commandLine = argv[0];
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--plugins" && i + 1 < argc) {
      plugins = argv[++i];
      continue;
    }
    if (arg == "-a") {
      commandLine += " -a";
    } else if (design.empty()) {
      design = arg;
    } else if (output.empty()) {
      output = arg;
    } else {
      return Usage();
    }
  }
  if (design.empty() || output.empty()) return Usage();

  // The parser plug-ins are found in the host's program folder.
  _setVarnelExePath(platform::Utf8ToUtf16(plugins).c_str());
  platform::SetApplicationCommandLine(platform::Utf8ToUtf16(commandLine).c_str());
  platform::SetMessageBoxHandler([](const std::u16string &text, const std::u16string &, UINT) {
    std::fprintf(stderr, "box: %s\n", platform::Utf16ToUtf8(text).c_str());
    return platform::IDOK;
  });

  PrintMessages messages;
  CXMLtoQX7R converter;
  int result = converter.ReadOutRWXFiles(platform::Utf8ToUtf16(design).c_str(),
                                         platform::Utf8ToUtf16(output).c_str(), &messages);
  for (const CString &file : converter.WrittenFiles()) std::printf("written %s\n", file.ToUtf8().c_str());
  std::printf("result %d\n", result);
  return result == 2 ? 0 : 1;
}
