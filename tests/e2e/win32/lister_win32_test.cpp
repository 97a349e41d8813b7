// Windows only: placeholders from the registry, paths beyond MAX_PATH, a closed pipe on
// standard output, and the bytes of the narrow code page.
#include <windows.h>

#include <string>

#include "e2e/lister_harness.h"

namespace {

using kxe2e::Kx;
using kxe2e::P;

std::wstring Wide(const std::string& utf8) {
  std::wstring w(utf8.size(), L'\0');
  w.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), int(w.size()))));
  return w;
}

// The placeholder names the folder the user's settings give, not the current folder.
TEST(ListerWin32, PlaceholderFolderComesFromTheSettings) {
  kxtest::TempDir t;
  t.File("a.txt");
  auto r = Kx({"%FAVORITES%", "/q", "/h"}, t.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find(P(t.path(), "a.txt")), std::string::npos) << r.out;
}

// 40 folders of 30 characters: paths of about 1300 characters, made through "\\?\".
TEST(ListerWin32, TreeDeeperThanMaxPath) {
  kxtest::TempDir t;
  std::string deepest = t.path();
  for (int i = 0; i < 40; ++i) {
    if (i == 0 || i == 39) kxtest::WriteFile("\\\\?\\" + P(deepest, "f" + std::to_string(i) + ".txt"), "123456789");
    if (i < 39) {
      deepest = P(deepest, "folder_with_a_longish_name_" + std::to_string(100 + i));
      ASSERT_TRUE(CreateDirectoryW(Wide("\\\\?\\" + deepest).c_str(), nullptr)) << GetLastError();
    }
  }
  ASSERT_GT(deepest.size(), size_t(MAX_PATH));
  auto r = Kx({t.path(), "*.txt", "/r", "/q", "/c"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string first = P(t.path(), "f0.txt"), last = P(deepest, "f39.txt");
  EXPECT_EQ(r.out, first + std::string(last.size() - first.size(), ' ') + "  CBF43926\n" + last + "  CBF43926\n");
  // A start path beyond MAX_PATH, given as it is. (Wine corrupts memory when such a path
  // becomes the current folder, so no case runs in it.)
  r = Kx({deepest, "*.txt", "/q", "/c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, last + "  CBF43926\n");
}

// A pipe whose reading end is closed ends the run quietly with status 1, as an ignored
// SIGPIPE does on Linux.
TEST(ListerWin32, ClosedPipeOnStandardOutput) {
  kxtest::TempDir t, aside;
  t.File("f.txt", "x");
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &sa, 0));
    CloseHandle(readEnd);
    const std::string errFile = aside / "err.txt";
    HANDLE err = CreateFileW(Wide(errFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    std::wstring line = L"\"" + Wide(KANDOREX_BIN) + L"\" \"" + Wide(t.path()) + L"\"" + (quiet ? L" /q" : L"");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = INVALID_HANDLE_VALUE;
    si.hStdOutput = writeEnd;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
    CloseHandle(writeEnd);
    CloseHandle(err);
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 1u);
    std::string text = kxe2e::FromConsole(kxtest::ReadFile(errFile), "standard error");
    const std::string head = quiet ? "" : kxe2e::Banner() + kxe2e::Status("") + kxe2e::kClearStatus +
                                              "Gefundene Dateien: 1\nFormatiere Liste ...\n";
    EXPECT_EQ(text, head);
  }
}

// Standard output, standard error and output files carry the ANSI code page (1252 here):
// "ä" is the byte E4; console lines end with CR LF.
TEST(ListerWin32, NarrowTextIsTheAnsiCodePage) {
  kxtest::TempDir t, out;
  t.File("\xC3\xA4.txt", "x");
  auto r = kxe2e::KxRaw({t.path(), "/q", "/e" + (out / "l.txt")});
  EXPECT_EQ(kxtest::ReadFile(out / "l.txt"), P(t.path(), "\xE4.txt") + "\r\n");
  r = kxe2e::KxRaw({t.path(), "/q"});
  EXPECT_EQ(r.out, P(t.path(), "\xE4.txt") + "\r\n");
  r = kxe2e::KxRaw({t.path(), "/q", "/s" + out.File("s.lua", "print('\xE4')")});
  EXPECT_EQ(r.err, "\xE4\r\n");
}

}  // namespace

// A folder link back to an ancestor is reported but never entered: the walk ends, each file
// listed once. (Wine 8 makes no symbolic links — CreateSymbolicLinkW reports success and
// creates nothing — so there only the walk of the tree without the link is shown.)
TEST(ListerWin32, LinkBackToAnAncestorEndsTheWalk) {
  kxtest::TempDir t;
  t.File("d/e/f.txt", "x");
  const std::string link = P(t.path(), "d/e/loop");
  const bool made = CreateSymbolicLinkW(Wide(link).c_str(), Wide(P(t.path(), "d")).c_str(),
                                        SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged create */) &&
                    GetFileAttributesW(Wide(link).c_str()) != INVALID_FILE_ATTRIBUTES;
  auto r = Kx({t.path(), "*.txt", "/r", "/q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, P(t.path(), "d/e/f.txt") + "\n") << (made ? "with the link" : "without a link (Wine)");
}
