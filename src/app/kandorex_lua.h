// TKandorexLua: the script named with /s — the global table Kandorex.Parameter that tells it
// the settings of the run, and the hooks through which it takes part in the run.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "luaext/tbrixlua.h"
#include "scan/dir_scan.h"

namespace kx {

class TFileScan;

// The hooks a script may define, in the order TKandorexLua::FindHooks reports them.
enum THook : int {
  hkOnDirectory,
  hkOnFile,
  hkOnScanStart,
  hkOnScanFinished,
  hkOnSort,
  hkOnSortCsv,
  hkOnSortXml,
  hkOnFormatLine,
  hkOnFormatLineCsv,
  hkOnFormatLineXml,
  hkCount
};

class TKandorexLua : public TBrixLua {
 public:
  // The settings are read from `scan` when the state is opened.
  explicit TKandorexLua(const TFileScan& scan);

  // TBrixLua::Open, then the global table Kandorex. Throws when the table cannot be built.
  void Open() override;
  // The sink of the script's print: one line on standard error.
  void PrintOutput(const std::u16string& Msg);

  enum class TLoadResult { Ready, LoadFailed, RunFailed };
  // Loads the file as a chunk, runs it, then records in `defined` which hooks the globals
  // hold as functions. The stack is empty afterwards.
  TLoadResult LoadScript(const std::u16string& file, bool (&defined)[hkCount]);

  // The hooks. Each call looks the global up, pushes the arguments the function can see (as
  // many as it declares parameters, all for a vararg or C function), calls and reads the
  // result inside one protected call; any failure writes "Fehler bei Scriptausführung!" and
  // ends the program (ProgramExit{1}).
  void CallHook(THook hook);                           // OnScanStart, OnScanFinished
  bool CallOnDirectory(std::u16string_view path);      // Lua's truth of the result
  // The path in UTF-8 (handed over in narrow text); time (ScriptFileTime) and size come from
  // `entry`, read only when the hook sees them.
  bool CallOnFile(std::string_view utf8Path, TEntryData& entry);
  // The result as text into `out` (empty for nil, booleans, tables ...).
  void CallFormat(THook hook, std::span<const std::string_view> fields, std::span<const int32_t> widths,
                  bool title, std::string& out);
  // The result as an integer; a result that is none fails.
  int64_t CallCompare(THook hook, std::string_view a, std::string_view b);

 private:
  struct THookCall;
  void Call(THookCall& call);
  void CallHookFunction(lua_State* L, THookCall& call);
  int VisibleArguments(lua_State* L, THook hook);

  static constexpr int kMaxHookArguments = 3;
  // The function a hook's global held at its last call, and how many arguments it sees.
  struct THookFunction {
    const void* function = nullptr;
    int visible = 0;
  };

  const TFileScan& Scan;
  THookFunction HookFunctions[hkCount];
  std::string PathText;  // the path argument in narrow text, reused over the calls
  std::string Scratch;   // lines in narrow text where that is not UTF-8, reused likewise
};

}  // namespace kx
