// os.shellexecute: the desktop shell where the system has one (ShellExecuteW on Windows, which
// is the job: running what the script names). Elsewhere a program is started directly with its
// parameters and a document, folder or URL goes to the desktop's default application, never
// through a command shell, so no character of a script's text is interpreted by one.
#include "luaext/os_functions.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "lua/lua_conventions.h"
#include "lua/lua_protect.h"
#include "platform/date_time.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "text/token_list.h"

namespace kx {
namespace {

bool IsOpenVerb(std::u16string_view verb) {
  constexpr std::u16string_view kOpen = u"open";
  return verb.empty() || std::ranges::equal(verb, kOpen, [](char16_t a, char16_t b) {
           return (a >= u'A' && a <= u'Z' ? char16_t(a + 32) : a) == b;
         });
}

// "scheme:" as URLs begin (RFC 3986): a letter, then letters, digits, "+", "-" or ".".
bool HasUrlScheme(std::u16string_view text) {
  auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  const size_t colon = text.find(u':');
  if (colon == std::u16string_view::npos || colon < 2 || !letter(text[0])) return false;
  return std::all_of(text.begin() + 1, text.begin() + colon, [&](char16_t c) {
    return letter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
  });
}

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

// Where the system has no shell to ask: only the verb "open" (or none) has a counterpart, the
// show-window code has none.
// `file` is taken from the current folder, as `directory` is only the started program's.
bool ShellExecute(const std::u16string& operation, const std::u16string& file, const std::u16string& parameters,
                  const std::u16string& directory) {
  if (!IsOpenVerb(operation)) return false;
  if (!directory.empty() && !platform::DirectoryExists(directory)) return false;
  const std::error_code ec = platform::StartProgram(file, SplitParameters(parameters), directory);
  if (!ec) return true;
  bool document;
  if (ec == std::errc::permission_denied || ec == std::errc::executable_format_error)
    document = true;  // there, but no program: a document or a folder
  else if (ec == std::errc::no_such_file_or_directory)
    document = platform::GetAttributes(file) != platform::kInvalidAttributes || HasUrlScheme(file);
  else
    document = false;
  return document && !platform::OpenWithDefaultApplication(file);
}

int os_shellexecute(lua_State* L) {
  const std::string operation = LuaCheckString(L, 1);
  const std::string file = LuaCheckString(L, 2);
  const std::string parameters = LuaOptString(L, 3, "");
  const std::string directory = LuaOptString(L, 4, "");
  const lua_Integer show = luaL_optinteger(L, 5, 1);
  LuaClearStack(L);
  const std::u16string op = LuaNarrowToWide(operation), f = LuaNarrowToWide(file),
                       params = LuaNarrowToWide(parameters), dir = LuaNarrowToWide(directory);
  if (auto done = platform::RunShellOperation(op, f, params, dir, int32_t(show))) return LuaReturnBoolean(L, *done);
  return LuaReturnBoolean(L, ShellExecute(op, f, params, dir));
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
