// Reading the command line into the lister's settings.
#include <algorithm>
#include <optional>

#include "app/program.h"
#include "app/columns.h"
#include "app/console_text.h"
#include "app/file_facts.h"
#include "app/file_scan.h"
#include "platform/file_system.h"
#include "platform/utf8.h"
#include "text/string_utils.h"

namespace kx {
namespace {

std::string AsciiUpper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return u;
}

// A file name given with an option: surrounding quotation marks go, the rest is made absolute.
std::u16string OptionFileName(std::string_view text) {
  std::string_view t = text;
  if (!t.empty() && t.front() == '"') t.remove_prefix(1);
  if (!t.empty() && t.back() == '"') t.remove_suffix(1);
  if (t.empty()) return {};
  return platform::FullPath(platform::FromUtf8(t));
}

}  // namespace

// Returns true when the option is recognised and well-formed.
bool TFileScan::ReadOption(const std::string& param, const std::string& parm) {
  auto addColumn = [&](int typ, int sub = 0, int len = 0, bool flag = false) {
    FuncList.push_back(TFuncType{typ, sub, len, flag});
  };
  std::string_view rest = std::string_view(parm).substr(2);  // after the option letter
  switch (parm[1]) {
    case '?':
      Banner(true);
      HelpText(true);
      return false;  // the run ends after the help; nothing is reported as wrong
    case 'A':
      addColumn(ckAttributes, 0, 0, parm.size() > 2 && parm[2] == 'E');
      return true;
    case 'B':
      addColumn(ckDescription);
      return true;
    case 'C':
      if (parm.rfind("/CSV", 0) == 0) {
        if (param.size() > 4) CsvFile = OptionFileName(std::string_view(param).substr(4));
      } else {
        addColumn(ckCrc32);
      }
      return true;
    case 'D': {
      TFuncType col{ckDate, 2, 0, false};
      bool timeChosen = false;
      for (char c : rest) {
        if (c == 'A' || c == 'C' || c == 'W') {
          if (!timeChosen) col.SubTyp = c == 'A' ? 0 : c == 'C' ? 1 : 2;
          timeChosen = true;
        } else if (c == 'E') {
          FlagDinDate = true;
        } else if (c == 'S') {
          FlagSecs = true;
        } else {
          return false;
        }
      }
      FuncList.push_back(col);
      return true;
    }
    case 'E':
      if (param.size() <= 2) return false;
      OutFile = OptionFileName(std::string_view(param).substr(2));
      return true;
    case 'F':
      if (rest.empty()) return false;
      for (char c : rest) {
        switch (c) {
          case 'G': FlagCase = TCaseMode::cmUpper; break;
          case 'K': FlagCase = TCaseMode::cmLower; break;
          case 'L': FlagNoDrive = true; break;
          case 'P': FlagSinglePath = true; break;
          case 'S': FlagSort = true; break;
          case 'T': FlagTitle = true; break;
          default: return false;
        }
      }
      return true;
    case 'G':
      addColumn(ckSize);
      return true;
    case 'H':
      DirectoryAttributes |= daIncludeHidden | daIncludeSystem;
      FileAttributes |= faIncludeHidden | faIncludeSystem;
      FlagHidden = true;
      return true;
    case 'K':
      addColumn(ckShortName);
      return true;
    case 'L': {
      bool hex = !rest.empty() && rest[0] == 'X';
      if (hex) rest.remove_prefix(1);
      // A negative count would ask for less than nothing: refused like any malformed count.
      std::optional<int32_t> n = ParseInteger(platform::FromUtf8(rest));
      if (rest.empty() || !n || *n < 0) return false;
      addColumn(ckContent, 0, *n, hex);
      return true;
    }
    case 'Q':
      FlagQuiet = true;
      return true;
    case 'R':
      Subdirectories = true;
      return true;
    case 'S':
      if (param.size() <= 2) return false;
      LuaFile = OptionFileName(std::string_view(param).substr(2));
      return true;
    case 'V':
      FlagDirs = true;
      if (parm.size() > 2 && parm[2] == 'V') FlagDirsOnly = true;
      return true;
    case 'X':
      if (parm.rfind("/XML", 0) == 0) {
        if (param.size() <= 4) return false;
        XmlFile = OptionFileName(std::string_view(param).substr(4));
      } else {
        addColumn(ckNameHex);
      }
      return true;
    default:
      return false;
  }
}

void TFileScan::ReadPathList(const std::string& param) {
  ScanPaths = param;
  Directories = SplitString(platform::FromUtf8(param), u";", true, true, true);
  for (size_t i = 0; i < Directories.Count(); ++i) {
    std::u16string dir = platform::FullPath(ExpandFolderNames(Directories[i]));
    Directories[i] = dir;
    if (!platform::DirectoryExists(dir)) {
      WriteErrLine("Verzeichnis existiert nicht!");
      throw ProgramExit{1};
    }
  }
}

void TFileScan::Init(const std::vector<std::string>& args) {
  for (const std::string& param : args) {
    Err = true;
    std::string parm = AsciiUpper(param);
    // Where "/" separates folders, "-" starts options too, and "/home/me" is a path, not an
    // option: a "/" parameter naming an existing entry. Elsewhere options start with "/" only.
    const bool slashPaths = platform::NativePathStyle().separator == u'/';
    bool isOption = parm.size() >= 2 && (parm[0] == '/' || (slashPaths && parm[0] == '-'));
    if (isOption && slashPaths && parm[0] == '/') {
      std::string first = param.substr(0, param.find(';'));
      if (platform::GetAttributes(platform::FromUtf8(first)) != platform::kInvalidAttributes) isOption = false;
    }
    if (isOption) {
      parm[0] = '/';
      Err = !ReadOption(param, parm);
      if (parm[1] == '?') return;  // help shown; Err stays true so the run ends
    } else {
      Err = false;
      if (ScanPaths.empty()) {
        ReadPathList(param);
      } else {
        SetFileName(platform::FromUtf8(param));
      }
    }
    if (Err) {
      Banner(false);
      WriteErrLine("Falscher Aufrufparameter \"" + param + "\"");
      HelpText(false);
      return;
    }
  }
  if (ScanPaths.empty()) {
    Directories.Clear();
    Directories.Add(platform::CurrentDirectory());
  }
  Err = false;
  // Only a short-name column reads short names; on Windows the walk asks for them per entry.
  ShortNames = std::any_of(FuncList.begin(), FuncList.end(), [](const TFuncType& c) { return c.Typ == ckShortName; });
  LoadScript();  // before the banner: a script that fails ends the run without it
  if (Err) return;
  if (!FlagQuiet) Banner(false);
}

}  // namespace kx
