// Ctrl-C in the middle of a save: the console's control handler removes the temporary file
// beside the target and clears the status line, and the old file stays whole.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/lister_harness.h"
#include "win32/test_support_win32.h"

namespace {

namespace fs = std::filesystem;
using kxe2e::P;

// True once a file other than `keep` in `folder` holds some bytes.
bool Written(const std::string& folder, const std::string& keep) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kxtest::Fs(folder), ec))
    if (e.path().filename() != keep && e.file_size(ec) > 0) return true;
  return false;
}

TEST(ListerInterrupt, CtrlCDuringASaveLeavesTheOldFileAndNoTemporaryFile) {
  if (!kxe2e::UnderWine())
    GTEST_SKIP() << "Ctrl-C is sent as Wine takes it (the host's SIGINT); the test's child has no console to send "
                    "the event through";
  kxtest::TempDir t;
  const std::string tree = t.Dir("tree"), out = t.Dir("out"), archive = P(out, "a.zip");
  t.File("tree/a.txt", "a");
  const std::string old = std::string("PK\x05\x06", 4) + std::string(18, '\0');  // an empty archive
  kxtest::WriteFile(archive, old);
  // Stored, 512 MB of a file with no data on disk take the save a few seconds.
  const std::string big = t.File("big.bin");
  {
    const std::wstring w = kxtest::Fs(big).wstring();
    HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = LONGLONG(512) << 20;
    const bool sized = SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    ASSERT_TRUE(sized);
  }
  const std::string script =
      t.File("z.lua", "function OnFile(p) local z = zip() z:open(" + kxe2e::LuaQuoted(archive) + ") z:add(" +
                          kxe2e::LuaQuoted(big) + ", 'big', true) print(z:close()) return true end");
  kxtest::StartedProgram run({KANDOREX_BIN, tree, "a.txt", "/s" + script}, "", "", kxe2e::Env());
  for (int i = 0; i < 6000 && run.Running() && !Written(out, "a.zip"); ++i) Sleep(10);
  ASSERT_TRUE(run.Running()) << "the save ended before it could be interrupted";
  ASSERT_TRUE(Written(out, "a.zip")) << "no temporary file was written within a minute";
  EXPECT_TRUE(run.InterruptThroughHost(kxtest::Utf8(kxtest::Fs(t.path()).filename())));
  const kxtest::RunResult r = run.Finish(60000);
  // Wine 8 ends a process on Ctrl-C with status 0 (Windows: STATUS_CONTROL_C_EXIT).
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(kxtest::Names(out), std::vector<std::string>{"a.zip"});
  EXPECT_TRUE(kxtest::ReadFile(archive) == old) << "the archive changed";
  EXPECT_EQ(kxe2e::FromConsole(r.err, "standard error"), kxe2e::Banner() + kxe2e::Status("") + kxe2e::kClearStatus);
}

}  // namespace
