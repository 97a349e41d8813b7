// The lister's script: the global table Kandorex, loading, and the one procedure by which
// every hook is called.
#include "app/kandorex_lua.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "app/columns.h"
#include "app/console_text.h"
#include "app/file_scan.h"
#include "app/program.h"
#include "lua/lua_conventions.h"
#include "lua/lua_protect.h"
#include "lua/script_time.h"
#include "platform/file_system.h"
#include "platform/narrow_text.h"
#include "platform/utf8.h"

namespace kx {
namespace {

// Indexed by THook, so the order must match the enum: LoadScript and CallHookFunction find each
// global through its hook index.
constexpr const char* kHookNames[hkCount] = {
    "OnDirectory", "OnFile",    "OnScanStart",  "OnScanFinished",  "OnSort",
    "OnSortCsv",   "OnSortXml", "OnFormatLine", "OnFormatLineCsv", "OnFormatLineXml",
};

// Leaves the global Kandorex holding the subtable Parameter. The file names and the case keys are
// set only when they apply, so a script reads nil for absent ones. Each column kind in FuncList
// sets its own true key, and two columns of one kind set the same key.
void BuildParameterTable(lua_State* L, const TFileScan& s) {
  lua_newtable(L);  // Kandorex
  LuaPushText(L, std::string_view("Parameter"));
  lua_newtable(L);
  LuaSetTableString(L, "Path", platform::FromUtf8(s.ScanPaths));  // the parameter as given, in narrow text
  LuaSetTableString(L, "Mask", s.FileName());
  LuaSetTableBoolean(L, "Recursive", s.Subdirectories);
  LuaSetTableBoolean(L, "ShowDirs", s.FlagDirs);
  LuaSetTableBoolean(L, "ShowDirsOnly", s.FlagDirsOnly);
  LuaSetTableBoolean(L, "Hidden", s.FlagHidden);
  LuaSetTableBoolean(L, "Quiet", s.FlagQuiet);
  LuaSetTableBoolean(L, "Sort", s.FlagSort);
  LuaSetTableBoolean(L, "ShowSeconds", s.FlagSecs);
  LuaSetTableBoolean(L, "Title", s.FlagTitle);
  LuaSetTableBoolean(L, "NoDrive", s.FlagNoDrive);
  LuaSetTableBoolean(L, "SinglePath", s.FlagSinglePath);
  LuaSetTableBoolean(L, "DinDate", s.FlagDinDate);
  if (!s.OutFile.empty()) LuaSetTableString(L, "OutFile", s.OutFile);
  if (!s.CsvFile.empty()) LuaSetTableString(L, "CsvFile", s.CsvFile);
  if (!s.XmlFile.empty()) LuaSetTableString(L, "XmlFile", s.XmlFile);
  if (s.FlagCase == TCaseMode::cmUpper) LuaSetTableBoolean(L, "UpperCase", true);
  if (s.FlagCase == TCaseMode::cmLower) LuaSetTableBoolean(L, "LowerCase", true);
  for (const TFuncType& col : s.FuncList) {
    switch (col.Typ) {
      case ckShortName: LuaSetTableBoolean(L, "ShortName", true); break;
      case ckAttributes:
        LuaSetTableBoolean(L, "Attributes", true);
        if (col.Flag) LuaSetTableBoolean(L, "AttributesNtfs", true);
        break;
      case ckDescription: LuaSetTableBoolean(L, "Description", true); break;
      case ckDate:
        LuaSetTableBoolean(L, "Date", true);
        // A SubTyp of 0 gives DateAccess and 1 gives DateCreate; any other value gives DateWrite.
        LuaSetTableBoolean(L, col.SubTyp == 0 ? "DateAccess" : col.SubTyp == 1 ? "DateCreate" : "DateWrite", true);
        break;
      case ckSize: LuaSetTableBoolean(L, "Size", true); break;
      case ckContent:
        LuaSetTableBoolean(L, "Content", true);
        LuaSetTableInteger(L, "ContentLength", col.Len);
        if (col.Flag) LuaSetTableBoolean(L, "ContentHex", true);
        break;
      case ckCrc32: LuaSetTableBoolean(L, "CRC32", true); break;
      case ckNameHex: LuaSetTableBoolean(L, "HexFileName", true); break;
    }
  }
  // The stack holds Kandorex, "Parameter" and the inner table at this point; lua_settable stores
  // the pair into Kandorex at -3 and pops both.
  lua_settable(L, -3);  // Kandorex.Parameter
  lua_setglobal(L, "Kandorex");
}

[[noreturn]] void HookFailed() {
  // Only reached after Call has restored the stack top. ProgramExit{1} then ends the run.
  WriteErrLine("Fehler bei Scriptausf\u00fchrung!");
  throw ProgramExit{1};
}


}  // namespace

// Everything one hook call needs and gives; the arguments are views of the caller's data,
// so a call allocates nothing of its own.
struct TKandorexLua::THookCall {
  // Selects which arguments CallHookFunction pushes and which of the result fields it fills.
  enum TArgs { None, Path, File, Format, Compare };
  THook hook;
  TArgs args = None;
  std::string_view a{}, b{};   // path; the two lines to compare
  TEntryData* entry = nullptr;  // File: time and size, fetched only when the hook sees them
  std::span<const std::string_view> fields{};
  std::span<const int32_t> widths{};
  bool title = false;
  // Results.
  bool truth = false;
  int64_t order = 0;
  std::string* text = nullptr;
};

TKandorexLua::TKandorexLua(const TFileScan& scan) : Scan(scan) {
  // Routes the script's print to PrintOutput, which writes one line to standard error.
  FOnPrint = [this](const std::u16string& Msg) { PrintOutput(Msg); };
}

void TKandorexLua::Open() {
  // A second Open does nothing. If TBrixLua::Open leaves the state closed, this returns quietly,
  // and TFileScan::LoadScript then runs without a script. A failed table build closes the state
  // and throws, and TFileScan::LoadScript catches that.
  if (FOpened) return;
  TBrixLua::Open();
  if (!FOpened) return;
  auto build = [this](lua_State* L) { BuildParameterTable(L, Scan); };
  if (RunProtected(FLuaState, build) != LUA_OK) {
    Close();
    throw std::runtime_error("the table Kandorex cannot be built");
  }
  LuaClearStack(FLuaState);
}

void TKandorexLua::PrintOutput(const std::u16string& Msg) { WriteErrLine(platform::ToUtf8(Msg)); }

TKandorexLua::TLoadResult TKandorexLua::LoadScript(const std::u16string& file, bool (&defined)[hkCount]) {
  lua_State* L = FLuaState;
  // The runtime opens the file by its narrow name: one the narrow encoding cannot hold names
  // no file (it would name another one, or none).
  std::string name;
  if (!platform::WideToNarrowExact(file, name)) return TLoadResult::LoadFailed;
  // One protected call for all three steps; what failed follows from how far it came.
  TLoadResult failure = TLoadResult::LoadFailed;
  bool ok = false;
  auto load = [&](lua_State* S) {
    if (luaL_loadfilex(S, name.c_str(), nullptr) != LUA_OK) return;
    // Set only once loading has succeeded. A file that cannot be read or compiled therefore
    // reports LoadFailed, and an error while the chunk runs reports RunFailed.
    failure = TLoadResult::RunFailed;
    if (lua_pcall(S, 0, 0, 0) != LUA_OK) return;
    LuaClearStack(S);
    for (int h = 0; h < hkCount; ++h) {
      // A global that is missing or is no function counts as undefined.
      defined[h] = lua_getglobal(S, kHookNames[h]) == LUA_TFUNCTION;
      lua_pop(S, 1);
    }
    ok = true;
  };
  const int status = RunProtected(L, load);
  LuaClearStack(L);
  // Both conditions are needed: the protected call can succeed while the body returned early, and
  // then `failure` tells how far it came.
  return status == LUA_OK && ok ? TLoadResult::Ready : failure;
}

void TKandorexLua::Call(THookCall& call) {
  lua_State* L = FLuaState;
  const int top = lua_gettop(L);
  auto body = [this, &call](lua_State* S) { CallHookFunction(S, call); };
  const int status = RunProtected(L, body);
  // Restoring the top discards whatever the hook left, so every call starts from the same stack.
  lua_settop(L, top);
  if (status != LUA_OK) HookFailed();
}

// The hook function on top of the stack: how many arguments it can see. Asked once per
// function; the registry keeps the function known, so its address names no other.
int TKandorexLua::VisibleArguments(lua_State* L, THook hook) {
  THookFunction& known = HookFunctions[hook];
  const void* function = lua_topointer(L, -1);
  if (function != known.function) {
    // This copy is stored in the registry under the address of the hook's THookFunction entry.
    // That keeps the function alive, so a collected function's address can never match a new one.
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &known);
    lua_Debug ar{};
    // lua_getinfo with ">" pops this second copy, leaving the function itself on top for the call.
    lua_pushvalue(L, -1);
    lua_getinfo(L, ">u", &ar);
    known.function = function;
    // A vararg function sees all three arguments; otherwise its parameter count is capped at
    // three, so `function OnFile(p, t)` gets the path and the time.
    known.visible = ar.isvararg ? kMaxHookArguments : std::min<int>(ar.nparams, kMaxHookArguments);
  }
  return known.visible;
}

void TKandorexLua::CallHookFunction(lua_State* L, THookCall& c) {
  // The global is looked up anew at every call, so a script that reassigns a hook gets its new
  // function. VisibleArguments then measures that function again.
  if (lua_getglobal(L, kHookNames[c.hook]) != LUA_TFUNCTION) luaL_error(L, "hook is no function");
  const int visible = c.args == THookCall::None ? 0 : VisibleArguments(L, c.hook);
  // Only the arguments the function can see are made; the rest would be dropped unseen.
  int nargs = 0;
  switch (c.args) {
    case THookCall::None:
      break;
    case THookCall::Path:
    case THookCall::File:
      if (visible < 1) break;
      LuaPushText(L, c.a);
      ++nargs;
      if (c.args == THookCall::Path || visible < 2) break;
      {
        // Reached only when the hook sees at least two arguments, so a one-parameter OnFile never
        // makes the entry fetch its find data.
        const platform::TFindData& found = c.entry->Get();
        lua_pushinteger(L, lua_Integer(ScriptFileTime(found.LastWriteTime)));
        ++nargs;
        if (visible < 3) break;
        lua_pushinteger(L, lua_Integer(found.Size()));
        ++nargs;
      }
      break;
    case THookCall::Format:
      if (visible < 1) break;
      // The fields go in as a 1-based array, converted from UTF-8 to the narrow encoding through
      // Scratch.
      lua_createtable(L, int(c.fields.size()), 0);
      for (size_t i = 0; i < c.fields.size(); ++i) {
        LuaPushText(L, platform::Utf8AsNarrow(c.fields[i], Scratch));
        lua_rawseti(L, -2, lua_Integer(i + 1));
      }
      ++nargs;
      if (visible < 2) break;
      LuaReturnIntegerArray(L, c.widths);
      ++nargs;
      if (visible < 3) break;
      lua_pushboolean(L, c.title);
      ++nargs;
      break;
    case THookCall::Compare:
      if (visible < 1) break;
      LuaPushText(L, platform::Utf8AsNarrow(c.a, Scratch));
      ++nargs;
      if (visible < 2) break;
      LuaPushText(L, platform::Utf8AsNarrow(c.b, Scratch));
      ++nargs;
      break;
  }
  // Hooks without arguments get no result. The others get exactly one, so a function that returns
  // nothing leaves nil at -1.
  const int nresults = c.args == THookCall::None ? 0 : 1;
  lua_call(L, nargs, nresults);
  switch (c.args) {
    case THookCall::None:
      break;
    case THookCall::Path:
    case THookCall::File:
      // Lua's truth: only nil and false are false, so 0 or "" accepts the entry.
      c.truth = lua_toboolean(L, -1) != 0;
      break;
    case THookCall::Format: {
      size_t len = 0;
      const int type = lua_type(L, -1);
      // A number is converted to its text. Any other type clears `out`.
      const char* s = type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tolstring(L, -1, &len) : nullptr;
      if (s)
        c.text->assign(platform::NarrowAsUtf8(std::string_view(s, len), Scratch));
      else
        c.text->clear();
      break;
    }
    case THookCall::Compare: {
      int isInteger = 0;
      // A float with an integral value, such as 3.0, converts. Anything else raises an error
      // inside the protected call, which ends the run through HookFailed.
      c.order = int64_t(lua_tointegerx(L, -1, &isInteger));
      if (!isInteger) luaL_error(L, "sort result is no integer");
      break;
    }
  }
}

void TKandorexLua::CallHook(THook hook) {
  THookCall call{hook};
  Call(call);
}

bool TKandorexLua::CallOnDirectory(std::u16string_view path) {
  // The path is converted into PathText, which outlives the call, so the view stored in `call`
  // stays valid.
  PathText.clear();
  platform::AppendWideAsNarrow(path, PathText);
  THookCall call{hkOnDirectory, THookCall::Path, PathText};
  Call(call);
  return call.truth;
}

bool TKandorexLua::CallOnFile(std::string_view utf8Path, TEntryData& entry) {
  THookCall call{hkOnFile, THookCall::File, platform::Utf8AsNarrow(utf8Path, PathText)};
  call.entry = &entry;
  Call(call);
  return call.truth;
}

void TKandorexLua::CallFormat(THook hook, std::span<const std::string_view> fields, std::span<const int32_t> widths,
                              bool title, std::string& out) {
  THookCall call{hook, THookCall::Format};
  call.fields = fields;
  call.widths = widths;
  call.title = title;
  call.text = &out;
  Call(call);
}

int64_t TKandorexLua::CallCompare(THook hook, std::string_view a, std::string_view b) {
  // The two lines go in as UTF-8; CallHookFunction converts them to narrow text.
  THookCall call{hook, THookCall::Compare, a, b};
  Call(call);
  return call.order;
}

}  // namespace kx

namespace kx {

void TFileScan::LoadScript() {
  // When no script is given, or the file is missing, LuaReady stays false and Err untouched.
  if (LuaFile.empty() || !platform::FileExists(LuaFile)) return;  // no script, no message
  auto fail = [&](const char* message) {
    WriteErrLine(message);
    // Drops the host, so no hook can be called afterwards, and sets Err so the run ends.
    Lua.reset();
    Err = true;
  };
  try {
    Lua = std::make_unique<TKandorexLua>(*this);
    Lua->Open();
  } catch (const std::exception&) {
    fail("Fehler beim Laden des Scripts!");
    return;
  }
  if (!Lua->Opened()) {  // the host is not there: the run goes on without a script
    Lua.reset();
    return;
  }
  bool defined[hkCount] = {};
  switch (Lua->LoadScript(LuaFile, defined)) {
    case TKandorexLua::TLoadResult::LoadFailed:
      fail("Fehler beim Laden des Scripts!");
      return;
    case TKandorexLua::TLoadResult::RunFailed:
      fail("Fehler beim Compilieren des Scripts!");
      return;
    case TKandorexLua::TLoadResult::Ready:
      break;
  }
  // The Has flags are set only when the script is ready. Every later hook call checks LuaReady and
  // its own flag.
  LuaReady = true;
  HasOnDir = defined[hkOnDirectory];
  HasOnFile = defined[hkOnFile];
  HasOnScanStart = defined[hkOnScanStart];
  HasOnScanFinished = defined[hkOnScanFinished];
  HasOnSort = defined[hkOnSort];
  HasOnSortCsv = defined[hkOnSortCsv];
  HasOnSortXml = defined[hkOnSortXml];
  HasOnFormat = defined[hkOnFormatLine];
  HasOnFormatCsv = defined[hkOnFormatLineCsv];
  HasOnFormatXml = defined[hkOnFormatLineXml];
}

}  // namespace kx
