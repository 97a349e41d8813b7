#include "app/program.h"

#include <memory>
#include <new>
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
  bool statusShown = false;  // a status line may stand on standard error
  try {
    platform::PrepareLocalTime();
    auto scan = std::make_unique<TFileScan>();
    scan->Init(platform::ProgramArguments(argc, argv));
    if (scan->Err) return 0;
    statusShown = !scan->FlagQuiet;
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
  } catch (const std::bad_alloc&) {
    // Memory ran out in the lister's own work (hooks and the script's loading report their
    // own failures). An output file being saved was never committed. The report asks for no
    // memory: the lists are freed by now, but other processes may hold what they held.
    if (statusShown) ClearStatusLine();
    platform::WriteStderr("Nicht genug Arbeitsspeicher!");
    platform::WriteStderr(platform::ConsoleLineBreak());
    return 1;
  }
}

}  // namespace kx
