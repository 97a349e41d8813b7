// What a run tells on standard error: banner, help with its pauses, status lines, the
// progress messages and their silence under /q.
#include <regex>

#include "lister_harness.h"

namespace {

using kxe2e::Banner;
using kxe2e::kClearStatus;
using kxe2e::Kx;
using kxe2e::P;
using kxe2e::Status;

// The full help, one entry per line without its newline; FullHelpPausesTwiceAndEndsTheRun loops
// over exactly 57 entries, so adding or removing an entry means changing the array size and that
// loop bound together.
const char* const kFullHelp[57] = {
    "Aufruf: KANDOREX pfad[;pfad2;...] maske[;maske2;...] [parameter]",
    "        (Parameter: /a[e]/b/c/csv/d[a|c|w][s][e]/e/f_/g/h/k",
    "                    /l[x]/q/r/s/v[v]/x/xml/?)",
    "",
    "        Fuer regulaere Ausdruecke die Dateimaske mit { und } einklammern.",
    "        Fuer unscharfe Suche die Dateimaske mit ( und ) einklammern und",
    "        mit :x den Vergleichsalgorithmus festlegen, z.B. \"(datei.txt:c)\".",
    "        Dabei gilt f\xC3\xBCr x",
    "            c       Koelner Phonetik",
    "                    Vergleich nach Klangbild, optimiert fuer Deutsch.",
    "            C       Koelner Phonetik",
    "                    Vergleich nach Klangbild, optimiert fuer Deutsch. Die",
    "                    Dateierweiterung muss jedoch genau uebereinstimmen.",
    "            m       Metaphone",
    "                    Vergleich nach Klangbild, optimiert fuer Englisch.",
    "            M       Metaphone",
    "                    Vergleich nach Klangbild, optimiert fuer Englisch. Die",
    "                    Dateierweiterung muss jedoch genau uebereinstimmen.",
    "            p       Eigener Phonetikalgorithmus",
    "                    Vergleich nach Klangbild, optimiert fuer Deutsch.",
    "            P       Eigener Phonetikalgorithmus",
    "                    Vergleich nach Klangbild, optimiert fuer Deutsch. Die",
    "                    Dateierweiterung muss jedoch genau uebereinstimmen.",
    "            1 - 20  Levenshtein-Distanz",
    "                    Je kleiner der Wert, desto genauer muss die Ueberein-",
    "                    stimmung sein. Wird ein negativer Wert uebergeben, so",
    "                    muss die Dateierweiterung genau uebereinstimmen.",
    "        (wird :x nicht angegeben gilt als Vorgabe P)",
    "",
    "        Beschreibung der Parameter:",
    "        /a[e]           = Attribute anzeigen (e=zus. NTFS Attribute)",
    "        /b              = Beschreibung (4DOS/4NT) anzeigen",
    "        /c              = Checksumme (CRC32) anzeigen",
    "        /csvdatei       = Ergebnisdatei im CSV Format",
    "        /d[a|c|w][s][e] = Datum anzeigen (a=Zugriff, c=Erstellung, w=Schreiben)",
    "                          (s=Sekunden anzeigen)",
    "                          (e=Anzeige nach DIN EN 28601 jahr-monat-tag)",
    "        /edatei         = Ergebnisdatei mit Spalten",
    "        /f_             = Liste formatieren, fuer _ gilt:",
    "                          g = Dateinamen in Grossbuchstaben",
    "                          k = Dateinamen in Kleinbuchstaben",
    "                          l = Laufwerk weglassen",
    "                          p = Pfad und Dateiname in getrennten Spalten",
    "                          s = Liste sortieren",
    "                          t = Listenueberschrift",
    "        /g              = Groesse anzeigen",
    "        /h              = Versteckte und Systemdateien anzeigen",
    "        /k              = Kurze (DOS) Dateinamen anzeigen",
    "        /l[x]n          = Die ersten n Bytes auslesen und [hexadez.] anzeigen",
    "        /q              = Keine Statusmeldungen",
    "        /r              = Unterverzeichnisse durchsuchen",
    "        /sdatei         = Scriptdatei (Lua)",
    "        /v              = Verzeichnisse anzeigen",
    "        /vv             = Nur Verzeichnisse anzeigen, keine Dateien",
    "        /x              = Dateinamen hexadezimal anzeigen",
    "        /xmldatei       = Ergebnisdatei im XML Format",
    "        /?              = Diese Hilfe anzeigen",
};

// Without arguments the run prints only the banner and the short help to standard error, writes
// nothing to standard output and still ends with status 0.
TEST(ListerMessages, NoArgumentsShowBannerAndShortHelp) {
  auto r = Kx({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Banner() + kxe2e::kShortHelp);
  // The version line is checked by shape only: "Kandorex V1.23 - x" matches, while "Kandorex V1.2
  // - x" fails because exactly two digits must follow the dot.
  EXPECT_TRUE(std::regex_match(kxe2e::VersionLine(), std::regex(R"(Kandorex V\d+\.\d\d - .+)"))) << r.err;
}

// The full help ends the run before anything else happens, whether the pauses read a Return or
// meet the end of standard input.
TEST(ListerMessages, FullHelpPausesTwiceAndEndsTheRun) {
  kxtest::TempDir t;
  t.File("f.txt", "x");
  std::string help;
  for (int i = 0; i < 57; ++i) {
    help += std::string(kFullHelp[i]) + "\n";
    // The prompt follows the 18th and 38th entries (i is 17 and 37) and carries no newline of its
    // own, so the next help entry follows it directly in the captured text.
    if (i + 1 == 18 || i + 1 == 38) help += "Return fuer weiter...";
  }
  struct Case {
    std::vector<std::string> args;
    std::string input;
  };
  // These cases cover input at its end, two Returns, options after /? that are never parsed, and a
  // start path before /? that is never scanned.
  const Case cases[] = {
      {{"/?"}, ""},  // standard input at its end: each pause ends by itself
      {{"/?"}, "\n\n"},
      {{"/g", "/?", "/dx", "nope"}, ""},  // nothing after the help is read
      {{t.path(), "/?"}, ""},             // nothing is scanned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = Kx(c.args, t.path(), c.input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The contact line holds the mail and internet entries of the version information.
    std::vector<std::string> lines;
    // The loop takes at most the first three lines of standard error: a starts each line and b is
    // its newline, so with "\nV...\nC...\n" the lines are "", the version line and the contact
    // line.
    for (size_t a = 0, b; lines.size() < 3 && (b = r.err.find('\n', a)) != std::string::npos; a = b + 1)
      lines.push_back(r.err.substr(a, b - a));
    ASSERT_EQ(lines.size(), 3u);
    // The contact line comes from the run itself, so only its shape is fixed: nine blanks, one run
    // of non-blanks, three blanks and one more run.
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"( {9}\S+ {3}\S+)"))) << lines[2];
    // Since lines[2] is copied from the output, this comparison pins everything else: the leading
    // empty line, the version, the blank line and the help with its two prompts.
    EXPECT_EQ(r.err, "\n" + kxe2e::VersionLine() + "\n" + lines[2] + "\n\n" + help);
  }
}

// Three folders (one empty, one with a single file, and one with a file and a subfolder) drive
// each summary variant: no entries, files, folders only, both, sorting and saving.
TEST(ListerMessages, ProgressAndSummaryLines) {
  kxtest::TempDir t, out;
  const std::string E = t.Dir("empty"), one = t.Dir("one"), mix = t.Dir("mix");
  t.File("one/f.txt", "x");
  t.File("mix/f.txt", "x");
  t.Dir("mix/sub");
  const std::string found = "Formatiere Liste ...\n";
  struct Case {
    std::vector<std::string> args;
    std::string err, out;
  };
  // Under /vv a folder holding only a file still counts as nothing found. Listed names are padded
  // to the widest name, so "sub" gets two blanks to match the five characters of "f.txt".
  const Case cases[] = {
      {{E}, Status("") + kClearStatus + "Keine Dateien gefunden!\n", ""},
      {{E, "/v"}, Status("") + kClearStatus + "Keine Dateien/Verzeichnisse gefunden!\n", ""},
      {{E, "/vv"}, Status("") + kClearStatus + "Keine Verzeichnisse gefunden!\n", ""},
      {{one, "/vv"}, Status("") + kClearStatus + "Keine Verzeichnisse gefunden!\n", ""},
      {{one, "*.none"}, Status("") + kClearStatus + "Keine Dateien gefunden!\n", ""},
      {{one}, Status("") + kClearStatus + "Gefundene Dateien: 1\n" + found + "Fertig!\n", P(one, "f.txt\n")},
      {{mix, "/vv"},
       Status("") + Status(mix) + kClearStatus + "Gefundene Verzeichnisse: 1\n" + found + "Fertig!\n",
       P(mix, "sub\n")},
      {{mix, "/v", "/fs"},
       Status("") + Status(mix) + kClearStatus + "Gefundene Dateien/Verzeichnisse: 2\n" + found +
           "Sortiere Liste ...\nFertig!\n",
       P(mix, "f.txt\n") + P(mix, "sub  \n")},
      // The second start folder's own status shows the folder read last.
      {{one + ";" + mix, "/fs"},
       Status("") + Status(one) + Status(mix) + kClearStatus + "Gefundene Dateien: 2\n" + found +
           "Sortiere Liste ...\nFertig!\n",
       P(mix, "f.txt\n") + P(one, "f.txt\n")},
      {{one, "/e" + out / "l.txt"},
       Status("") + kClearStatus + "Gefundene Dateien: 1\n" + found + "Speichere Liste ...\nFertig!\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = Kx(c.args);
    // The banner is prepended here so the cases list only what follows it.
    EXPECT_EQ(r.err, Banner() + c.err);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 0);
    // /q silences all of it and leaves the list alone.
    std::vector<std::string> quiet = c.args;
    quiet.push_back("/q");
    // The same arguments are run again with /q appended; the result r is reused for that run.
    r = Kx(quiet);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 0);
  }
  // "/q" alone lists the current folder.
  auto r = Kx({"/q"}, one);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, P(one, "f.txt\n"));
}

// Each status line is "Scanne: " plus at most 70 characters of the folder path, padded with blanks
// to 70 and ended by a carriage return, so the next status line overwrites it.
TEST(ListerMessages, StatusLineShowsTheLast70CharactersOfTheFolderBeingRead) {
  kxtest::TempDir t;
  // A name of 80 characters makes the folder's path longer than 70, so only its tail can appear.
  const std::string longName(80, 'L');
  const std::string L = t.Dir(longName);
  t.Dir(P(longName, "deeper"));
  auto r = Kx({t.path(), "/r"});
  // The last 70 characters of L are all 'L', because the name alone is 80 characters long.
  const std::string tail = L.substr(L.size() - 70);
  // Three status lines are expected: the empty one (70 blanks), the start folder padded with
  // blanks up to 70 characters, and the tail of the long folder.
  EXPECT_EQ(r.err, Banner() + "Scanne: " + std::string(70, ' ') + "\r" +                      //
                       "Scanne: " + t.path() + std::string(70 - t.path().size(), ' ') + "\r" +  //
                       "Scanne: " + tail + "\r" + kClearStatus + "Keine Dateien gefunden!\n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
