// TFileScan: the lister — a directory scanner that collects one entry line per accepted
// file or directory and writes the lists at the end of the run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_facts.h"
#include "app/line_list.h"
#include "scan/dir_scan.h"
#include "text/string_list.h"

namespace kx {

struct TFuncType {
  int32_t Typ = 0;     // column kind 1..8 (TColumnKind)
  int32_t SubTyp = 0;  // dates: 0 last access, 1 creation, 2 last write
  int32_t Len = 0;     // byte count of the content column
  bool Flag = false;   // extra attributes / hexadecimal content
};

enum class TCaseMode { cmNone, cmUpper, cmLower };

class TKandorexLua;

// Entry lines keep their fields apart: fields are joined with kFieldSep, a character no
// file name, column text or description can hold, so a "|" inside a name never shifts a
// column. Lines are narrow (UTF-8) text to keep large lists small.
inline constexpr char kFieldSep = '\0';

class TFileScan : public TBrixDirScan {
 public:
  TFileScan();
  ~TFileScan() override;

  // Reads the command line; leaves Err true when the run must end.
  void Init(const std::vector<std::string>& args);
  void ScanStart();
  void ScanFinished();
  void CheckFile(const std::u16string& path, TEntryData& data, bool CheckDir);
  void Output();
  // The CSV form of one entry line (fields separated by kFieldSep).
  std::string List2Csv(std::string_view entry, bool Title) const;
  void FormatXml(TLineList& ListeXml, std::string_view Titel) const;

  std::string ScanPaths;
  TStringList Directories;
  TLineList Liste;  // entry lines; formatted lines once Output has formatted them
  TLineList ListeCsv;
  TLineList ListeXml;
  std::u16string OutFile, CsvFile, XmlFile, LuaFile;
  std::array<int32_t, 100> ColWidth;
  bool FlagDirs = false, FlagDirsOnly = false, FlagHidden = false, FlagQuiet = false;
  bool FlagSort = false, FlagSecs = false, FlagTitle = false;
  TCaseMode FlagCase = TCaseMode::cmNone;
  bool FlagNoDrive = false, FlagSinglePath = false, FlagDinDate = false;
  bool Err = false;
  int32_t MaxLength = 0;
  std::vector<TFuncType> FuncList;
  std::unique_ptr<TKandorexLua> Lua;  // the script host; only while a script runs
  bool LuaReady = false;
  bool HasOnDir = false, HasOnFile = false, HasOnScanStart = false, HasOnScanFinished = false;
  bool HasOnSort = false, HasOnSortCsv = false, HasOnSortXml = false;
  bool HasOnFormat = false, HasOnFormatCsv = false, HasOnFormatXml = false;

 private:
  bool ReadOption(const std::string& param, const std::string& upper);
  void ReadPathList(const std::string& param);
  void DirectoryHandler(const std::u16string& path, TEntryData& data, bool& use);
  void ShowStatus();
  bool StatusShown = false;  // a status line stands on standard error, to be cleared
  std::string BuildTitle(bool longForm) const;
  // Loads the script named by LuaFile (when it exists); sets Err when that fails.
  void LoadScript();
  void FormatLine(std::string_view entry, std::string& out, bool title = false) const;
  void List2CsvInto(std::string_view entry, bool Title, std::string& out) const;
  // The measured widths as the format hooks get them: the entries that are not -1.
  std::span<const int32_t> MeasuredWidths() const;
  void WriteLists(const std::vector<std::string>& head);
  DescriptionReader Descriptions;
  bool ListeFormatted = false;  // Liste holds formatted lines (else they are formatted when written)
  std::vector<bool> SizeFields;  // per field index: a size column (right-aligned)
  mutable std::vector<std::string_view> HookFields;  // the fields handed to a format hook
  std::string CsvLine;  // reused for each entry's CSV line
  std::string PathUtf8;  // reused for each entry's path handed to OnFile
};

}  // namespace kx
