#include "app/program.h"

#include <memory>
#include <string>
#include <vector>

#include "app/console_text.h"
#include "app/file_scan.h"
#include "platform/console.h"
#include "platform/date_time.h"
#include "platform/environment.h"

namespace kx {

int RunProgram(int argc, char** argv) {
  DetectTerminals();
  if (argc <= 1) {
    Banner(false);
    HelpText(false);
    return 0;
  }
  try {
    platform::PrepareLocalTime();
    auto scan = std::make_unique<TFileScan>();
    scan->Init(platform::ProgramArguments(argc, argv));
    if (scan->Err) return 0;
    scan->ScanStart();
    for (const std::u16string& dir : scan->Directories) {
      scan->SetDirectory(dir);
      if (!scan->Execute()) return 0;  // nothing is written
    }
    scan->ScanFinished();
    scan->Output();
    if (std::error_code error = platform::FlushStdout()) StdoutFailed(error);
    return 0;
  } catch (const ProgramExit& e) {
    // What is still buffered goes out here, where a failure can still be told.
    if (std::error_code error = platform::FlushStdout()) {
      ReportStdoutFailure(error);
      return e.status != 0 ? e.status : 1;
    }
    return e.status;
  }
}

}  // namespace kx
