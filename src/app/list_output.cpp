// Measuring, formatting, sorting, titling and writing the lists.
#include <algorithm>

#include "app/program.h"
#include "app/columns.h"
#include "app/console_text.h"
#include "app/error_text.h"
#include "app/file_scan.h"
#include "app/kandorex_lua.h"
#include "app/list_sort.h"
#include "platform/narrow_text.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/output_file.h"
#include "platform/utf8.h"

namespace kx {
namespace {

void AppendJoinedWithBars(std::string& out, std::string_view entry) {
  size_t at = out.size();
  out += entry;
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), kFieldSep, '|');
}

// The entry line as the outside sees it, its fields joined with "|" (`buf` is reused).
std::string_view JoinedWithBars(std::string_view entry, std::string& buf) {
  if (entry.find(kFieldSep) == std::string_view::npos) return entry;
  buf.clear();
  AppendJoinedWithBars(buf, entry);
  return buf;
}

[[noreturn]] void SaveFailed(const std::u16string& file, std::error_code error) {
  WriteErrLine("Fehler beim Speichern der Datei \"" + platform::ToUtf8(file) + "\": " + ErrorReason(error));
  throw ProgramExit{1};
}

}  // namespace

std::string TFileScan::List2Csv(std::string_view entry, bool Title) const {
  std::string out;
  List2CsvInto(entry, Title, out);
  return out;
}

void TFileScan::List2CsvInto(std::string_view entry, bool Title, std::string& out) const {
  if (LuaReady && HasOnFormatCsv) {
    SplitFields(entry, HookFields);
    Lua->CallFormat(hkOnFormatLineCsv, HookFields, MeasuredWidths(), Title, out);
    return;
  }
  // Every field quoted; quotation marks inside a field are doubled so that the file stays
  // readable as CSV whatever a name or description holds.
  out.clear();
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
}

std::span<const int32_t> TFileScan::MeasuredWidths() const {
  // Measuring raises the widths from the first field on, so the known ones lead. While
  // entries are collected none is known yet.
  size_t m = size_t(std::count_if(ColWidth.begin(), ColWidth.end(), [](int32_t w) { return w != -1; }));
  return std::span<const int32_t>(ColWidth.data(), m);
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

void TFileScan::FormatLine(std::string_view entry, std::string& out, bool title) const {
  SplitFields(entry, HookFields);
  if (LuaReady && HasOnFormat)
    Lua->CallFormat(hkOnFormatLine, HookFields, MeasuredWidths(), title, out);
  else
    DefaultLayout(HookFields, ColWidth, SizeFields, out);
}

void TFileScan::Output() {
  if (!FlagQuiet) ClearStatusLine();
  platform::SetInterruptText({});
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
  // The formatted lines are kept only where something must see them before they are
  // written: a script that formats them (each line formatted once, and a failing hook stops
  // the run before anything is written) or one that sorts them. Otherwise the list holds the
  // entry lines alone, is sorted by their layout, and each is formatted as it is written.
  const bool scriptFormats = LuaReady && HasOnFormat;
  const bool scriptSorts = FlagSort && LuaReady && HasOnSort;
  auto measure = [&](const std::string& formatted) {
    MaxLength = std::max(MaxLength, int32_t(platform::Utf16Length(formatted)));
  };
  if (scriptFormats || scriptSorts) {
    Liste.Rewrite([&](std::string_view line, std::string& out) {
      FormatLine(line, out);
      measure(out);
    });
    ListeFormatted = true;
  } else if (FlagTitle) {
    std::string formatted;
    for (std::string_view line : Liste) {
      FormatLine(line, formatted);
      measure(formatted);
    }
  }
  if (FlagSort) {
    if (!FlagQuiet) WriteErrLine("Sortiere Liste ...");
    // A script's comparison may be inconsistent: MergeSortLines copes with any answer.
    auto byHook = [&](TLineList& list, THook hook, bool bars) {
      std::string ta, tb;
      MergeSortLines(list.Lines(), [&](std::string_view a, std::string_view b) {
        if (bars) {
          a = JoinedWithBars(a, ta);
          b = JoinedWithBars(b, tb);
        }
        return Lua->CallCompare(hook, a, b);
      });
    };
    if (scriptSorts)
      byHook(Liste, hkOnSort, false);
    else if (ListeFormatted)
      SortLinesIgnoringCase(Liste.Lines(), false);
    else
      SortEntriesByLayout(Liste.Lines(), ColWidth, SizeFields);
    if (LuaReady && HasOnSortCsv)
      byHook(ListeCsv, hkOnSortCsv, false);
    else
      SortLinesIgnoringCase(ListeCsv.Lines(), false);
    if (LuaReady && HasOnSortXml)
      byHook(ListeXml, hkOnSortXml, true);
    else
      SortLinesIgnoringCase(ListeXml.Lines(), true);
  }
  std::vector<std::string> head;  // title and underline, written before the lines
  std::string shortTitle = BuildTitle(false);
  if (FlagTitle) {
    std::string title;
    FormatLine(shortTitle, title, true);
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
    // and files get the bytes exactly. Each line ends with a line feed alone, on every
    // system (messages on standard error end with the console's line break).
    bool terminal = StdoutToTerminal();
    std::string safe, narrow;
    auto check = [](std::error_code error) {
      if (error) StdoutFailed(error);
    };
    forEachLine([&](std::string_view l) {
      check(platform::WriteStdout(platform::Utf8AsNarrow(terminal ? TerminalSafe(l, safe) : l, narrow)));
      check(platform::WriteStdout("\n"));
      if (terminal) check(platform::FlushStdout());
    });
    return;
  }
  if (!FlagQuiet) WriteErrLine("Speichere Liste ...");
  std::string buf, narrow;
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
      ok = !(error = out.Write(platform::Utf8AsNarrow(buf, narrow)));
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
