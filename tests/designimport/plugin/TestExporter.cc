// An export plug-in for the tests: its exporter takes a while, then leaves a file beside the
// design path, so a test can tell that the worker ran to its end in the plug-in's code.
#include <chrono>
#include <fstream>
#include <thread>

#include "imex/IEDrivers.h"

namespace {

class SlowExporter : public IExporter {
public:
  using IExporter::IExporter;
  EIEResult Export() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ofstream(m_path.ToUtf8() + ".done") << "done";
    return eIESuccessWithContent;
  }
};

} // namespace

extern "C" __attribute__((visibility("default"))) IExporter *MakeExporter(CIEData *data, const CVrxStringT &path,
                                                                         EExportType type) {
  return new SlowExporter(data, path, type);
}
