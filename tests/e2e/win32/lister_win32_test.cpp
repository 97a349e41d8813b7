// Windows only: placeholders from the registry, paths beyond MAX_PATH, a closed pipe on
// standard output, and the bytes of the narrow code page.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/lister_harness.h"
#include "win32/test_support_win32.h"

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
  auto extended = [](const std::string& path) { return std::string("\\\\?\\").append(path); };
  std::string deepest = t.path();
  for (int i = 0; i < 40; ++i) {
    if (i == 0 || i == 39)
      kxtest::WriteFile(extended(P(deepest, std::string("f").append(std::to_string(i)).append(".txt"))), "123456789");
    if (i < 39) {
      deepest = P(deepest, std::string("folder_with_a_longish_name_").append(std::to_string(100 + i)));
      ASSERT_TRUE(CreateDirectoryW(Wide(extended(deepest)).c_str(), nullptr)) << GetLastError();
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
// "ä" is the byte E4. List lines on standard output end with a line feed alone, messages on
// standard error and lines of output files with CR LF.
TEST(ListerWin32, NarrowTextIsTheAnsiCodePage) {
  kxtest::TempDir t, out;
  t.File("\xC3\xA4.txt", "x");
  auto r = kxe2e::KxRaw({t.path(), "/q", "/e" + (out / "l.txt")});
  EXPECT_EQ(kxtest::ReadFile(out / "l.txt"), P(t.path(), "\xE4.txt") + "\r\n");
  r = kxe2e::KxRaw({t.path(), "/q"});
  EXPECT_EQ(r.out, P(t.path(), "\xE4.txt") + "\n");
  r = kxe2e::KxRaw({t.path(), "/q", "/s" + out.File("s.lua", "print('\xE4') print('b')")});
  EXPECT_EQ(r.err, "\xE4\r\nb\r\n");
}

// The content column takes the file's bytes as ANSI characters: they come back as they were
// in every narrow output, the five bytes 1252 leaves undefined and a UTF-8 pair included;
// a script sees one character per byte.
TEST(ListerWin32, ContentBytesAreAnsiCharacters) {
  kxtest::TempDir t, out;
  const std::string bytes = "Gr\xF6\xDF" "e \x80\x81\x8D\x8F\x90\x9D\xC3\xA4";  // "Größe €", then "ä" in UTF-8
  t.File("c.txt", bytes);
  const std::string name = P(t.path(), "c.txt"), len = "/l" + std::to_string(bytes.size());
  auto r = kxe2e::KxRaw({t.path(), "/q", len});
  EXPECT_EQ(r.out, name + "  " + bytes + "\n");
  r = kxe2e::KxRaw({t.path(), "/q", len, "/e" + (out / "l.txt"), "/csv" + (out / "l.csv"), "/xml" + (out / "l.xml")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(kxtest::ReadFile(out / "l.txt"), name + "  " + bytes + "\r\n");
  EXPECT_EQ(kxtest::ReadFile(out / "l.csv"), "\"" + name + "\";\"" + bytes + "\"\r\n");
  EXPECT_EQ(kxtest::ReadFile(out / "l.xml"), name + "|" + bytes + "\r\n");
  r = kxe2e::KxRaw({t.path(), "/q", len, "/s" + out.File("s.lua", "function OnFormatLine(f) return f[2] .. '|' .. #f[2] end")});
  EXPECT_EQ(r.out, bytes + "|" + std::to_string(bytes.size()) + "\n");
}

// A script and the module it runs through dofile, in a folder with umlauts: the runtime opens
// them by their ANSI names, and what they print is ANSI text. Kandorex.Parameter.Path is the
// path parameter in ANSI, a folder the script can use. A script whose name the ANSI code page
// cannot hold (Cyrillic here) ends with the load message.
TEST(ListerWin32, ScriptPathsAreAnsi) {
  kxtest::TempDir t;
  const std::string dir = t.Dir("Gr\xC3\xBC\xC3\x9F" "e"), folder = t.Dir("\xC3\x96rdner");  // Grüße, Ördner
  const std::string module = P(dir, "Modul\xC3\xBC.lua");
  kxtest::WriteFile(module, "print('Gr\xFC\xDF" "e aus dem Modul')");
  std::string ansi;
  const std::string script =
      t.File("Gr\xC3\xBC\xC3\x9F" "e/Pr\xC3\xBC" "fung.lua",
             "dofile(" + kxe2e::LuaQuoted(std::string(kx::platform::Utf8AsNarrow(module, ansi))) + ")\n"
             "print(Kandorex.Parameter.Path, os.path.isdir(Kandorex.Parameter.Path))");
  auto r = Kx({folder, "/q", "/s" + script});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Gr\xC3\xBC\xC3\x9F" "e aus dem Modul\n" + folder + "\ttrue\n");
  const std::string cyrillic = t.File("\xD0\x9F\xD1\x80.lua", "print('geladen')");  // Пр.lua
  r = Kx({folder, "/q", "/s" + cyrillic});
  EXPECT_EQ(r.err, "Fehler beim Laden des Scripts!\n");
  EXPECT_EQ(r.out, "");
}

// The lines of a listing without the blanks that pad them, sorted.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A folder link back to an ancestor (under Wine one of the host's, which Wine shows as a
// reparse point with tag 0 and follows whatever the flags say) is reported, never entered:
// the walk ends, each entry listed once.
TEST(ListerWin32, LinkBackToAnAncestorEndsTheWalk) {
  kxtest::TempDir t;
  t.File("loop/a/f.txt", "x");
  kxtest::MakeFolderLink("..", P(t.path(), "loop/a/up"));
  auto r = Kx({P(t.path(), "loop"), "*", "/r", "/v", "/q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{P(t.path(), "loop/a"), P(t.path(), "loop/a/f.txt"),
                                                     P(t.path(), "loop/a/up")}));
}

// "\\?\C:\" lists the drive's root as "C:\" does (cutting its last "\" would leave the volume).
TEST(ListerWin32, VerbatimDriveRootListsTheDrive) {
  const std::string drive = kxtest::TempDir().path().substr(0, 2);
  auto plain = Kx({drive + "\\", "*", "/vv", "/q"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_NE(plain.out, "");
  // Each line with the prefix (the padded column grows by as much).
  std::string verbatim = "\\\\?\\" + plain.out;
  for (size_t at = verbatim.find('\n'); at != std::string::npos && at + 1 < verbatim.size(); at = verbatim.find('\n', at + 1))
    verbatim.insert(at + 1, "\\\\?\\");
  auto r = Kx({"\\\\?\\" + drive + "\\", "*", "/vv", "/q"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, verbatim);
}

}  // namespace
