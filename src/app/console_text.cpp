/*
 * Writes the program's messages to standard error: banner, help pages, error lines and the pause
 * prompt. Whether stdout and stderr are terminals is asked once per run and then cached. Each
 * error line goes through ForStderr, which replaces control characters only when stderr is a
 * terminal. The line break is added next, and the line is turned into narrow text before it is
 * written. A failure on stdout is reported and then ends the run with exit code 1, except that a
 * broken pipe is not reported.
 */
#include "app/program.h"
#include "app/console_text.h"

#include <cstdint>
#include <string>

#include "app/error_text.h"
#include "app/info_version.h"
#include "platform/narrow_text.h"
#include "platform/console.h"
#include "platform/date_time.h"
#include "platform/utf8.h"
#include "scan/dir_scan.h"

namespace kx {
namespace {

constexpr const char* kHelp[57] = {
    "Aufruf: KANDOREX pfad[;pfad2;...] maske[;maske2;...] [parameter]",
    "        (Parameter: /a[e]/b/c/csv/d[a|c|w][s][e]/e/f_/g/h/k",
    "                    /l[x]/q/r/s/v[v]/x/xml/?)",
    "",
    "        Fuer regulaere Ausdruecke die Dateimaske mit { und } einklammern.",
    "        Fuer unscharfe Suche die Dateimaske mit ( und ) einklammern und",
    "        mit :x den Vergleichsalgorithmus festlegen, z.B. \"(datei.txt:c)\".",
    "        Dabei gilt f\u00fcr x",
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

struct Terminals {
  bool out, err;
};

const Terminals& TerminalsOfRun() {
  // A function-local static, so the terminals are queried on the first call only; DetectTerminals
  // just forces that call early.
  static const Terminals t{platform::StdoutIsTerminal(), platform::StderrIsTerminal()};
  return t;
}

// The character at s[i]: `n` bytes shown as they are (`keep`) or as one '?'.
struct Step {
  size_t n;
  bool keep;
};

// Printable ASCII is kept, while ASCII controls and DEL become '?'. Other bytes are decoded as
// UTF-8: an invalid byte is replaced on its own, and a C1 control such as the two bytes C2 85
// becomes a single '?'.
Step Classify(std::string_view text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return {1, c >= 0x20 && c != 0x7F};
  platform::Utf8Char ch = platform::NextUtf8Char(text, i);
  if (!ch.valid) return {1, false};  // a stray byte, or one that never starts a character
  return {ch.bytes, ch.codePoint > 0x9F};  // U+0080..U+009F: C1 controls, one character
}

}  // namespace

void DetectTerminals() { TerminalsOfRun(); }
bool StdoutToTerminal() { return TerminalsOfRun().out; }
bool StderrToTerminal() { return TerminalsOfRun().err; }

// Most lines pass the scan and come back unchanged, with no copy. Otherwise the clean prefix is
// copied and the rest is replaced step by step, so "a\tb" becomes "a?b". The result may point into
// `scratch`, which must outlive it.
std::string_view TerminalSafe(std::string_view text, std::string& scratch) {
  auto s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  // Most lines are printable through and through: no copy then.
  for (;;) {
    while (i < n && s[i] >= 0x20 && s[i] < 0x7F) ++i;
    if (i == n) return text;
    Step st = Classify(text, i);
    if (!st.keep) break;
    i += st.n;
  }
  scratch.assign(text.data(), i);
  while (i < n) {
    Step st = Classify(text, i);
    if (st.keep)
      scratch.append(text.data() + i, st.n);
    else
      scratch += '?';
    i += st.n;
  }
  return scratch;
}

std::string_view ForStderr(std::string_view text, std::string& scratch) {
  // Redirected output keeps its bytes; only terminal output is made safe.
  return StderrToTerminal() ? TerminalSafe(text, scratch) : text;
}

void ClearStatusLine() { platform::WriteStderr(kClearStatusLine); }

void WriteErrLine(std::string_view text) {
  std::string scratch;
  // The text is copied into `line` because the view may point into `scratch`, and `scratch` is
  // passed again for the narrow conversion.
  std::string line(ForStderr(text, scratch));
  line += platform::ConsoleLineBreak();
  platform::WriteStderr(platform::Utf8AsNarrow(line, scratch));
}

void ReportStdoutFailure(std::error_code error) {
  // A broken pipe is not reported, but StdoutFailed still ends the run with code 1.
  if (error == std::errc::broken_pipe) return;
  WriteErrLine("Fehler beim Schreiben der Standardausgabe: " + ErrorReason(error));
}

void StdoutFailed(std::error_code error) {
  ReportStdoutFailure(error);
  throw ProgramExit{1};
}

void Banner(bool withContact) {
  TInfoVersion info;
  info.Execute();
  // The blank lines frame the version line.
  WriteErrLine("");
  WriteErrLine("Kandorex V" + platform::ToUtf8(info.ShortFileVersion) + " - " +
               platform::ToUtf8(info.LegalCopyright));
  if (withContact)
    WriteErrLine("         " + platform::ToUtf8(info.Mail) + "   " + platform::ToUtf8(info.Internet));
  WriteErrLine("");
}

void HelpText(bool full) {
  int lines = full ? 57 : 3;
  for (int i = 0; i < lines; ++i) {
    WriteErrLine(kHelp[i]);
    // The full help only: the pauses come after the 18th and 38th lines (indexes 17 and 37).
    if (full && (i + 1 == 18 || i + 1 == 38)) Pause();
  }
}

void Pause() {
  // The time is taken before the prompt is written, so the 250 ms run from the prompt.
  uint64_t t0 = platform::TickCountMs();
  platform::WriteStderr("Return fuer weiter...");
  // Characters already waiting (the line end of the previous pause) are consumed at once;
  // the pause ends with the first one that arrives 250 ms or later — or at the end of input.
  do {
    // A negative result is the end of input, which ends the pause at once.
    if (platform::ReadStdinChar() < 0) return;
  } while (platform::TickCountMs() - t0 < 250);
}

}  // namespace kx
