// os.shellexecute: the desktop shell where the system has one (ShellExecuteW on Windows, which
// is the job: running what the script names); the platform decides what stands in for it
// elsewhere, never a command shell, so no character of a script's text is interpreted by one.
#include "luaext/os_functions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "lua/lua_conventions.h"
#include "lua/lua_protect.h"
#include "luaext/file_predicates.h"
#include "platform/date_time.h"
#include "platform/process.h"
#include "text/token_list.h"

namespace kx {
namespace {

// Parameters split as a command line: blanks separate, double quotes group (and go).
std::vector<std::u16string> SplitParameters(std::u16string_view parameters) {
  TTokenList tokens(parameters);
  tokens.SetDelimiters(u" \t\r\n");
  tokens.SetWhiteSpaces(u" \t\r\n");
  tokens.SetQuotationMarks(u"\"");
  tokens.SetUseQuotationMarks(true);
  std::vector<std::u16string> args;
  for (int i = 0, n = tokens.Count(); i < n; ++i) args.push_back(tokens.Token(i));
  return args;
}

int os_shellexecute(lua_State* L) {
  const std::string operation = LuaCheckString(L, 1);
  const std::string file = LuaCheckString(L, 2);
  const std::string parameters = LuaOptString(L, 3, "");
  const std::string directory = LuaOptString(L, 4, "");
  const lua_Integer show = luaL_optinteger(L, 5, 1);
  LuaClearStack(L);
  platform::ShellRequest request{platform::NarrowToWide(operation), platform::NarrowToWide(file), platform::NarrowToWide(parameters),
                                 platform::NarrowToWide(directory), {}, int32_t(show)};
  // Nothing is started for a text the system would see cut short.
  for (const std::u16string* text : {&request.operation, &request.file, &request.parameters, &request.directory})
    if (HoldsZeroChar(*text)) return LuaReturnBoolean(L, false);
  request.arguments = SplitParameters(request.parameters);
  return LuaReturnBoolean(L, platform::ExecuteShellRequest(request));
}

int os_sleep(lua_State* L) {
  const lua_Integer ms = luaL_checkinteger(L, 1);
  if (ms > 0) platform::SleepMs(static_cast<uint32_t>(std::min<lua_Integer>(ms, kMaxSleepMs)));
  return 0;
}

int os_ticks(lua_State* L) { return LuaReturnInteger(L, static_cast<int64_t>(platform::TickCountMs())); }

}  // namespace

// Installed through kProtectedTable: each function runs whole under the protection wrapper.
constexpr luaL_Reg kOsEntries[] = {
    {"shellexecute", os_shellexecute},
    {"sleep", os_sleep},
    {"ticks", os_ticks},
    {nullptr, nullptr},
};
const luaL_Reg* const kOsFunctions = kProtectedTable<kOsEntries>.data();

const LuaIntegerConstant kOsShowConstants[7] = {
    {"SHOWNORMAL", 1}, {"SHOWMINIMIZED", 2}, {"SHOWMAXIMIZED", 3}, {"SHOWNOACTIVATE", 4},
    {"SHOWMINNOACTIVE", 7}, {"SHOWNA", 8}, {"SHOWDEFAULT", 10},
};

}  // namespace kx
