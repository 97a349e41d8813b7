// Measuring, formatting, sorting, titling and writing the lists.
#include <algorithm>
#include <numeric>

#include "app/columns.h"
#include "app/console_text.h"
#include "app/file_scan.h"
#include "platform/platform.h"

namespace kx {
namespace {

const char* ColumnTitle(const TFuncType& col, bool longForm) {
  switch (col.Typ) {
    case 1: return longForm ? "Kurzname" : "Kurz";
    case 2: return longForm ? "Attribute" : "Att.";
    case 3: return longForm ? "Beschreibung" : "Beschr.";
    case 4:
      if (col.SubTyp == 0) return longForm ? "Datum_Zugriff" : "Datum (A)";
      if (col.SubTyp == 1) return longForm ? "Datum_Erstellt" : "Datum (C)";
      return longForm ? "Datum_Geschrieben" : "Datum (W)";
    case 5: return longForm ? "Groesse" : "Gr.";
    case 6: return longForm ? "Inhalt" : "Inh.";
    case 7: return "CRC32";
    case 8: return longForm ? "Name_Hex" : "Name (Hex.)";
  }
  return "";
}

// Sorts lines by the platform's case-insensitive, locale-aware order of `text(line)`.
template <class TextOf>
void SortLines(std::vector<std::string>& lines, TextOf text) {
  std::vector<std::string> keys(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) keys[i] = platform::SortKey(platform::Widen(text(lines[i])), true);
  std::vector<uint32_t> order(lines.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  keys.clear();
  keys.shrink_to_fit();
  std::vector<std::string> sorted;
  sorted.reserve(lines.size());
  for (uint32_t i : order) sorted.push_back(std::move(lines[i]));
  lines.swap(sorted);
}

std::string JoinedWithBars(std::string_view entry) {
  std::string s(entry);
  std::replace(s.begin(), s.end(), kFieldSep, '|');
  return s;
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

void TFileScan::FormatXml(std::vector<std::string>& ListeXml, std::string_view Titel) const {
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

std::string TFileScan::FormatLine(std::string_view entry) const {
  // (A script's OnFormatLine hook takes over here once scripts can be loaded.)
  thread_local std::vector<std::string_view> fields;
  static std::vector<bool> isSize;
  size_t pathFields = FlagSinglePath ? 2 : 1;
  if (isSize.size() != pathFields + FuncList.size()) {
    isSize.assign(pathFields + FuncList.size(), false);
    for (size_t k = 0; k < FuncList.size(); ++k) isSize[pathFields + k] = FuncList[k].Typ == 5;
  }
  SplitFields(entry, fields);
  std::string out;
  DefaultLayout(fields, ColWidth, isSize, out);
  return out;
}

void TFileScan::Output() {
  if (!FlagQuiet) platform::WriteStderr(std::string(70, ' ') + "\r");
  if (Liste.empty()) {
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
                 std::to_string(Liste.size()));
    WriteErrLine("Formatiere Liste ...");
  }
  // Measure every field once; then format in one pass with known widths.
  std::vector<std::string_view> fields;
  for (const std::string& line : Liste) {
    SplitFields(line, fields);
    for (size_t j = 0; j < fields.size() && j < ColWidth.size(); ++j) {
      int32_t len = int32_t(Utf16Length(fields[j]));
      if (len > ColWidth[j]) ColWidth[j] = len;
    }
  }
  for (std::string& line : Liste) {
    line = FormatLine(line);
    MaxLength = std::max(MaxLength, int32_t(Utf16Length(line)));
  }
  if (FlagSort) {
    if (!FlagQuiet) WriteErrLine("Sortiere Liste ...");
    auto self = [](const std::string& s) -> std::string_view { return s; };
    SortLines(Liste, self);
    SortLines(ListeCsv, self);
    SortLines(ListeXml, JoinedWithBars);
  }
  std::string shortTitle = BuildTitle(false);
  if (FlagTitle) {
    std::string title = FormatLine(shortTitle);
    MaxLength = std::max(MaxLength, int32_t(Utf16Length(title)));
    Liste.insert(Liste.begin(), std::move(title));
    Liste.insert(Liste.begin() + 1, std::string(size_t(MaxLength), '-'));
    if (!CsvFile.empty()) {
      std::string csv = List2Csv(shortTitle, true);
      if (!csv.empty()) ListeCsv.insert(ListeCsv.begin(), std::move(csv));
    }
  }
  if (!XmlFile.empty()) FormatXml(ListeXml, BuildTitle(true));
  WriteLists();
  if (!FlagQuiet) WriteErrLine("Fertig!");
}

void TFileScan::WriteLists() {
  if (OutFile.empty() && CsvFile.empty() && XmlFile.empty()) {
    bool perLine = platform::StdoutIsTerminal();
    for (const std::string& line : Liste) {
      platform::WriteStdout(line);
      platform::WriteStdout("\n");
      if (perLine) platform::FlushStdout();
    }
    platform::FlushStdout();
    return;
  }
  if (!FlagQuiet) WriteErrLine("Speichere Liste ...");
  auto save = [](const std::u16string& file, const std::vector<std::string>& lines, bool bars) {
    if (file.empty()) return;
    size_t total = 0;
    for (const auto& l : lines) total += l.size() + 2;
    std::string data;
    data.reserve(total);
    for (const auto& l : lines) {
      data += bars ? JoinedWithBars(l) : l;
      data += "\r\n";
    }
    std::string error;
    if (!platform::WriteFileReplacing(file, data, error)) {
      WriteErrLine("Fehler beim Speichern der Datei \"" + platform::Narrow(file) + "\": " + error);
      throw ProgramExit{1};
    }
  };
  save(OutFile, Liste, false);
  save(CsvFile, ListeCsv, false);
  save(XmlFile, ListeXml, true);
}

}  // namespace kx
