// Measuring, formatting, sorting, titling and writing the lists.
#include <algorithm>

#include "app/program.h"
#include "app/columns.h"
#include "app/console_text.h"
#include "app/error_text.h"
#include "app/file_scan.h"
#include "app/list_sort.h"
#include "platform/console.h"
#include "platform/output_file.h"
#include "platform/utf8.h"

namespace kx {
namespace {

void AppendJoinedWithBars(std::string& out, std::string_view entry) {
  size_t at = out.size();
  out += entry;
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), kFieldSep, '|');
}

[[noreturn]] void SaveFailed(const std::u16string& file, std::error_code error) {
  WriteErrLine("Fehler beim Speichern der Datei \"" + platform::Narrow(file) + "\": " + ErrorReason(error));
  throw ProgramExit{1};
}

}  // namespace

std::string TFileScan::List2Csv(std::string_view entry, bool Title) const {
  // (A script's OnFormatLineCsv hook takes over here once scripts can be loaded.)
  // Every field quoted; quotation marks inside a field are doubled so that the file stays
  // readable as CSV whatever a name or description holds.
  std::string out;
  out.reserve(entry.size() + 8);
  out += '"';
  for (char c : entry) {
    if (c == kFieldSep) {
      out += "\";\"";
    } else {
      if (c == '"') out += '"';
      out += c;
    }
  }
  out += '"';
  return out;
}

void TFileScan::FormatXml(TLineList& ListeXml, std::string_view Titel) const {
  // The file named with /xml holds the raw entry lines; no further layout is applied.
  (void)ListeXml;
  (void)Titel;
}

std::string TFileScan::BuildTitle(bool longForm) const {
  std::string t;
  const char* nameTitle = FlagDirsOnly ? (longForm ? "Verzeichnis" : "Verz.")
                          : FlagDirs   ? (longForm ? "Datei_Verzeichnis" : "Datei/Verz.")
                                       : "Datei";
  if (FlagSinglePath) {
    t += "Pfad";
    t += kFieldSep;
  }
  t += nameTitle;
  for (const TFuncType& col : FuncList) {
    t += kFieldSep;
    t += ColumnTitle(col, longForm);
  }
  return t;
}

void TFileScan::FormatLine(std::string_view entry, std::string& out) const {
  // (A script's OnFormatLine hook takes over here once scripts can be loaded.)
  thread_local std::vector<std::string_view> fields;
  SplitFields(entry, fields);
  DefaultLayout(fields, ColWidth, SizeFields, out);
}

void TFileScan::Output() {
  if (!FlagQuiet) platform::WriteStderr(std::string(70, ' ') + "\r");
  if (Liste.Empty()) {
    if (!FlagQuiet)
      WriteErrLine(FlagDirsOnly ? "Keine Verzeichnisse gefunden!"
                   : FlagDirs   ? "Keine Dateien/Verzeichnisse gefunden!"
                                : "Keine Dateien gefunden!");
    return;
  }
  if (!FlagQuiet) {
    WriteErrLine((FlagDirsOnly ? std::string("Gefundene Verzeichnisse: ")
                  : FlagDirs   ? std::string("Gefundene Dateien/Verzeichnisse: ")
                               : std::string("Gefundene Dateien: ")) +
                 std::to_string(Liste.Count()));
    WriteErrLine("Formatiere Liste ...");
  }
  size_t pathFields = FlagSinglePath ? 2 : 1;
  SizeFields.assign(pathFields + FuncList.size(), false);
  for (size_t k = 0; k < FuncList.size(); ++k) SizeFields[pathFields + k] = KindInfo(FuncList[k].Typ).rightAligned;

  // Measure every field once; then every line is formatted in one pass with known widths.
  std::vector<std::string_view> fields;
  for (std::string_view line : Liste) {
    SplitFields(line, fields);
    for (size_t j = 0; j < fields.size() && j < ColWidth.size(); ++j) {
      int32_t len = int32_t(platform::Utf16Length(fields[j]));
      if (len > ColWidth[j]) ColWidth[j] = len;
    }
  }
  // The formatted lines are kept only when they must be sorted; otherwise they are formatted
  // again as they are written, which keeps one copy of the list in memory instead of two.
  std::string formatted;
  if (FlagSort || FlagTitle) {
    TLineList kept;
    for (std::string_view line : Liste) {
      FormatLine(line, formatted);
      MaxLength = std::max(MaxLength, int32_t(platform::Utf16Length(formatted)));
      if (FlagSort) kept.Add(formatted);
    }
    if (FlagSort) {
      Liste = std::move(kept);
      ListeFormatted = true;
    }
  }
  if (FlagSort) {
    if (!FlagQuiet) WriteErrLine("Sortiere Liste ...");
    SortLinesIgnoringCase(Liste.Lines(), false);
    SortLinesIgnoringCase(ListeCsv.Lines(), false);
    SortLinesIgnoringCase(ListeXml.Lines(), true);
  }
  std::vector<std::string> head;  // title and underline, written before the lines
  std::string shortTitle = BuildTitle(false);
  if (FlagTitle) {
    std::string title;
    FormatLine(shortTitle, title);
    MaxLength = std::max(MaxLength, int32_t(platform::Utf16Length(title)));
    head.push_back(std::move(title));
    head.push_back(std::string(size_t(MaxLength), '-'));
    if (!CsvFile.empty()) {
      std::string csv = List2Csv(shortTitle, true);
      if (!csv.empty()) ListeCsv.Insert(0, csv);
    }
  }
  if (!XmlFile.empty()) FormatXml(ListeXml, BuildTitle(true));
  WriteLists(head);
  // The list must have reached standard output before the run calls itself done.
  if (std::error_code error = platform::FlushStdout()) StdoutFailed(error);
  if (!FlagQuiet) WriteErrLine("Fertig!");
}

void TFileScan::WriteLists(const std::vector<std::string>& head) {
  std::string line;
  // Calls `emit` with every line of the column list, title first.
  auto forEachLine = [&](auto&& emit) {
    for (const std::string& h : head) emit(std::string_view(h));
    for (std::string_view l : Liste) {
      if (ListeFormatted) {
        emit(l);
      } else {
        FormatLine(l, line);
        emit(std::string_view(line));
      }
    }
  };
  if (OutFile.empty() && CsvFile.empty() && XmlFile.empty()) {
    // A terminal gets each line at once, and no control character of a name raw; pipes
    // and files get the bytes exactly.
    bool terminal = StdoutToTerminal();
    std::string safe;
    auto check = [](std::error_code error) {
      if (error) StdoutFailed(error);
    };
    forEachLine([&](std::string_view l) {
      check(platform::WriteStdout(terminal ? TerminalSafe(l, safe) : l));
      check(platform::WriteStdout("\n"));
      if (terminal) check(platform::FlushStdout());
    });
    return;
  }
  if (!FlagQuiet) WriteErrLine("Speichere Liste ...");
  std::string buf;
  std::error_code error;
  auto save = [&](const std::u16string& file, auto&& eachLine) {
    if (file.empty()) return;
    platform::OutputFile out;
    if ((error = out.Open(file))) SaveFailed(file, error);
    bool ok = true;
    eachLine([&](std::string_view l, bool bars) {
      if (!ok) return;
      buf.clear();
      if (bars)
        AppendJoinedWithBars(buf, l);
      else
        buf += l;
      buf += "\r\n";
      ok = !(error = out.Write(buf));
    });
    if (!ok || (error = out.Commit())) SaveFailed(file, error);
  };
  save(OutFile, [&](auto&& put) { forEachLine([&](std::string_view l) { put(l, false); }); });
  save(CsvFile, [&](auto&& put) {
    for (std::string_view l : ListeCsv) put(l, false);
  });
  save(XmlFile, [&](auto&& put) {
    for (std::string_view l : ListeXml) put(l, true);
  });
}

}  // namespace kx
