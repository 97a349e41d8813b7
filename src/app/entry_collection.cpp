// Turning found directories and files into entry lines.
#include <algorithm>

#include "app/columns.h"
#include "app/content_ahead.h"
#include "app/console_text.h"
#include "app/file_scan.h"
#include "app/kandorex_lua.h"
#include "lua/script_time.h"
#include "platform/narrow_text.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/file_system.h"
#include "platform/utf8.h"
#include "text/case_tables.h"
#include "text/path.h"

namespace kx {
namespace {

// Compared ignoring case and a trailing separator on either side.
bool IsStartDirectory(std::u16string_view path, std::u16string_view start) {
  return SameText(RemoveTrailingSeparator(path), RemoveTrailingSeparator(start));
}

}  // namespace

TFileScan::TFileScan() {
  Subdirectories = false;
  ColWidth.fill(-1);
  OnProcessDirectory = [this](const std::u16string& path, TEntryData& data, bool& use) {
    DirectoryHandler(path, data, use);
  };
  OnProcessFile = [this](const std::u16string& path, TEntryData& data) {
    if (!FlagDirsOnly) CheckFile(path, data, false);
  };
}

TFileScan::~TFileScan() = default;

void TFileScan::ScanStart() {
  if (LuaReady && HasOnScanStart) Lua->CallHook(hkOnScanStart);
  // Only now may folders be read ahead, and only where no hook sees or changes the tree
  // while the walk goes on.
  ReadAhead = !(LuaReady && (HasOnDir || HasOnFile));
  FileDataWanted = std::any_of(FuncList.begin(), FuncList.end(),
                               [](const TFuncType& c) { return KindInfo(c.Typ).fromFindData; });
  DirectoryDataWanted = FileDataWanted && FlagDirs;
  FileDataWanted = FileDataWanted && !FlagDirsOnly;
  // File contents too: checksums and short heads, read after the find data (so that reading
  // never moves an access time the line shows).
  PrepareFile = nullptr;
  if (!FlagDirsOnly && std::any_of(FuncList.begin(), FuncList.end(), ReadsAhead)) {
    PrepareFile = [cols = FuncList](platform::DirectorySearch& s, std::string& out) {
      return PrepareContent(cols, s, out);
    };
  }
}

void TFileScan::ScanFinished() {
  if (LuaReady && HasOnScanFinished) Lua->CallHook(hkOnScanFinished);
}

void TFileScan::DirectoryHandler(const std::u16string& path, TEntryData& data, bool& use) {
  // The script may veto the directory: then it is neither listed nor entered.
  if (LuaReady && HasOnDir) use = Lua->CallOnDirectory(path);
  if (!use) return;
  if (FlagDirs && !IsStartDirectory(path, Directory())) CheckFile(path, data, true);
  if (!FlagQuiet) ShowStatus();
}

void TFileScan::ShowStatus() {
  constexpr size_t kWidth = 70;  // UTF-16 units of the folder shown
  std::u16string_view cur = CurDirectory();
  if (cur.size() > kWidth) {
    size_t from = cur.size() - kWidth;
    // Never from inside a surrogate pair: one unit less, the blank below keeps the width.
    if (cur[from] >= 0xDC00 && cur[from] <= 0xDFFF && cur[from - 1] >= 0xD800 && cur[from - 1] <= 0xDBFF)
      ++from;
    cur.remove_prefix(from);
  }
  std::string path;
  platform::AppendUtf8(cur, path);
  path.append(kWidth - cur.size(), ' ');
  std::string scratch;
  std::string line = "Scanne: ";
  line += ForStderr(path, scratch);
  line += '\r';
  if (!StatusShown) {
    // A run interrupted from here on clears the line first, as Output would.
    platform::SetInterruptText(kClearStatusLine);
    StatusShown = true;
  }
  platform::WriteStderr(platform::Utf8AsNarrow(line, scratch));
}

void TFileScan::CheckFile(const std::u16string& path, TEntryData& data, bool CheckDir) {
  // Take the entry's facts before the script or any column reads the file: reading it moves
  // its access time. Otherwise the hook fetches them only when it sees time or size.
  for (const TFuncType& col : FuncList) {
    if (KindInfo(col.Typ).fromFindData) {
      data.Get();
      break;
    }
  }
  // The path in UTF-8 is made once for the hook and the line.
  const bool hook = LuaReady && HasOnFile;
  if (hook) {
    PathUtf8.clear();
    platform::AppendUtf8(path, PathUtf8);
    if (!Lua->CallOnFile(PathUtf8, data)) return;
  }
  std::u16string_view text = path;
  if (FlagNoDrive && text.size() >= 2 && text[1] == u':') text.remove_prefix(2);
  std::string line;
  line.reserve(text.size() + 16 * FuncList.size() + 8);
  if (FlagSinglePath) {
    // Directory part without its last separator (a root keeps it), name part.
    platform::AppendUtf8(DirectoryPart(text), line);
    line += kFieldSep;
    platform::AppendUtf8(NamePart(text), line);
  } else if (hook && text.size() == path.size()) {
    line += PathUtf8;
  } else {
    platform::AppendUtf8(text, line);
  }
  PreparedContent prepared(data.Prepared());
  ColumnSettings settings{FlagSecs, FlagDinDate, &Descriptions, data.Prepared() ? &prepared : nullptr};
  for (const TFuncType& col : FuncList) AppendColumn(line, path, data, col, settings);
  if (FlagCase != TCaseMode::cmNone) {
    std::u16string w = platform::FromUtf8(line);
    line = platform::ToUtf8(FlagCase == TCaseMode::cmUpper ? UpperCase(w) : LowerCase(w));
  }
  if (!CsvFile.empty()) {
    List2CsvInto(line, false, CsvLine);
    if (!CsvLine.empty()) ListeCsv.Add(CsvLine);  // a script's empty CSV line drops it
  }
  if (!XmlFile.empty()) ListeXml.Add(line);
  Liste.Add(line);
}

}  // namespace kx
