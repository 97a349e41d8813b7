// Linux only: /dev/full, SIGPIPE, pseudo-terminals and names that are not UTF-8.
#include <csignal>

#include "e2e/lister_harness.h"
#include "posix/test_support_posix.h"

namespace {

using kxe2e::Banner;
using kxe2e::kClearStatus;
using kxe2e::Kx;
using kxe2e::Status;

std::vector<std::string> Argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv{KANDOREX_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

TEST(ListerConsole, FailingStandardOutputEndsTheRunWithItsReason) {
  kxtest::TempDir t;
  t.File("f.txt", "x");
  const std::string head = Status("") + kClearStatus + "Gefundene Dateien: 1\nFormatiere Liste ...\n";
  const std::string failed = "Fehler beim Schreiben der Standardausgabe: Kein Speicherplatz auf dem Datentraeger\n";
  for (bool quiet : {false, true}) {
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", KANDOREX_BIN, t.path()};
    if (quiet) argv.push_back("/q");
    auto r = kxtest::Run(argv, "", "", kxe2e::Env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, quiet ? failed : Banner() + head + failed);
  }
}

TEST(ListerConsole, ClosedPipeEndsTheRunQuietly) {
  kxtest::TempDir t;
  t.File("f.txt", "x");
  for (bool quiet : {false, true}) {
    std::vector<std::string> args{t.path()};
    if (quiet) args.push_back("/q");
    SCOPED_TRACE(quiet);
    // By the signal as usual; where the caller ignores it, by the failed write: status 1.
    auto r = kxtest::RunIntoClosedPipe(Argv(args), false, "", kxe2e::Env());
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    auto ignored = kxtest::RunIntoClosedPipe(Argv(args), true, "", kxe2e::Env());
    EXPECT_EQ(ignored.status, 1);
    for (const std::string& err : {r.err, ignored.err}) {
      EXPECT_EQ(err, quiet ? "" : Banner() + Status("") + kClearStatus + "Gefundene Dateien: 1\nFormatiere Liste ...\n");
    }
  }
}

TEST(ListerConsole, TerminalsAreShownNoControlCharacters) {
  kxtest::TempDir t;
  // ESC [2J clears a terminal, ESC [31m sets its colour, BEL rings; CR and LF break lines;
  // 0x9B (a raw byte) and C2 9B (U+009B) are CSI to some terminals.
  const std::string dirName = "d\x1b[2J\x07" "e", shownDir = "d?[2J?e";
  const std::string name = "a\x1b[31mred\r\n\x9b\x7f\xc2\x9b\xc3\xbc\xf0\x9f\x98\x80.txt";
  const std::string shownName = "a?[31mred?????\xc3\xbc\xf0\x9f\x98\x80.txt";
  const std::string D = t.Dir(dirName);
  t.File(dirName + "/" + name, "x");
  t.Dir(dirName + "/s");
  const std::string safeD = t / shownDir;
  auto err = [](const std::string& dir) {
    return Banner() + Status("") + Status(dir) + kClearStatus + "Gefundene Dateien: 1\nFormatiere Liste ...\nFertig!\n";
  };
  for (bool outTty : {true, false}) {
    for (bool errTty : {true, false}) {
      SCOPED_TRACE(std::to_string(outTty) + std::to_string(errTty));
      auto r = kxtest::RunOnTerminal(Argv({D, "/r"}), outTty, errTty, "", kxe2e::Env());
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, outTty ? safeD + "/" + shownName + "\n" : D + "/" + name + "\n");
      EXPECT_EQ(r.err, err(errTty ? safeD : D));
    }
  }

  // Messages that echo what was typed.
  const std::string badOut = t / "no\x1b" "dir/x.txt";
  const struct {
    std::vector<std::string> args;
    std::string raw, shown;
    int status;
  } messages[] = {
      {{t.path(), "-\x1b[2J\x9b"}, "Falscher Aufrufparameter \"-\x1b[2J\x9b\"\n",
       "Falscher Aufrufparameter \"-?[2J?\"\n", 0},
      {{D, "/q", "/e" + badOut}, "Fehler beim Speichern der Datei \"" + badOut + "\": ",
       "Fehler beim Speichern der Datei \"" + t / "no?dir/x.txt" + "\": ", 1},
  };
  for (const auto& m : messages) {
    SCOPED_TRACE(::testing::PrintToString(m.args));
    auto shown = kxtest::RunOnTerminal(Argv(m.args), false, true, "", kxe2e::Env());
    auto raw = Kx(m.args);
    EXPECT_EQ(shown.status, m.status);
    EXPECT_EQ(raw.status, m.status);
    EXPECT_NE(shown.err.find(m.shown), std::string::npos) << shown.err;
    EXPECT_NE(raw.err.find(m.raw), std::string::npos) << raw.err;
  }
}

// An escaped byte (a name that is not UTF-8) is one unit, never half of a pair.
TEST(ListerConsole, StatusLineKeepsAnEscapedByte) {
  kxtest::TempDir t;
  const std::string name = "\xff" + std::string(69, 'a');
  t.Dir(name + "/s");
  auto r = Kx({t.path(), "/r"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, Banner() + Status("") + Status(t.path()) + "Scanne: " + name + "\r" + kClearStatus +
                       "Keine Dateien gefunden!\n");
}

}  // namespace
