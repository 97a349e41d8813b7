// The script library: byte-coded sequences of calls into the string functions, os.path, the
// math additions, os.ticks, os.sleep (its time capped at 0) and the string-list functions, each
// under lua_pcall, with arguments drawn from the input: invalid UTF-8, zero bytes, integer
// extremes, NaN, nil, tables. Path arguments come from fixed names inside the scratch folder and
// a few odd byte strings, never from raw input; os.shellexecute is left out. A Lua error is an
// answer; only a sanitizer report (or a crash) is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz_support.h"
#include "lua/lua_api.h"
#include "luaext/tbrixlua.h"

namespace {

enum ArgKind { kText, kPath, kFolder };  // what a call's string arguments are

struct Function {
  const char* table;  // "os.path" and the like
  const char* name;
  ArgKind strings;
};

constexpr Function kFunctions[] = {
    {"string", "append", kText}, {"string", "colognephonetic", kText}, {"string", "compare", kText},
    {"string", "comparewildcard", kText}, {"string", "delete", kText}, {"string", "deletefirst", kText},
    {"string", "deletelast", kText}, {"string", "endswith", kText}, {"string", "indexof", kText},
    {"string", "issame", kText}, {"string", "levenshtein", kText}, {"string", "metaphone", kText},
    {"string", "normalize", kText}, {"string", "phonetic", kText}, {"string", "split", kText},
    {"string", "splitfirst", kText}, {"string", "splitlast", kText}, {"string", "startswith", kText},
    {"string", "tokenlist", kText}, {"string", "tokenlistex", kText}, {"string", "translate", kText},
    {"string", "trim", kText}, {"string", "trimleft", kText}, {"string", "trimright", kText},
    {"math", "constrain", kText}, {"math", "map", kText}, {"os", "ticks", kText}, {"os", "sleep", kText},
    {"os.path", "basename", kPath}, {"os.path", "changedir", kPath}, {"os.path", "changeext", kPath},
    {"os.path", "dirname", kPath}, {"os.path", "drive", kPath}, {"os.path", "exists", kPath},
    {"os.path", "extension", kPath}, {"os.path", "filename", kPath}, {"os.path", "flags", kPath},
    {"os.path", "fullpath", kPath}, {"os.path", "isdir", kPath}, {"os.path", "isempty", kPath},
    {"os.path", "isfile", kPath}, {"os.path", "islink", kPath}, {"os.path", "isreadonly", kPath},
    {"os.path", "isrelativepath", kPath}, {"os.path", "join", kPath}, {"os.path", "relativepath", kPath},
    {"os.path", "size", kPath}, {"os.path", "split", kPath}, {"os.path", "splitdrive", kPath},
    {"os.path", "splitext", kPath}, {"os.path", "time", kPath}, {"os.path", "tmpdir", kPath},
    {"os.path", "copy", kPath}, {"os.path", "currentdir", kPath}, {"os.path", "mkdir", kPath},
    {"os.path", "move", kPath}, {"os.path", "remove", kPath}, {"os.path", "rename", kPath},
    {"os.path", "rmdir", kPath}, {"os.path", "list", kPath}, {"os.path", "listinfo", kPath},
    {"os.path", "chdir", kFolder},  // only into the scratch folder: relative names stay inside
    {"table", "loadstrings", kPath}, {"table", "savestrings", kPath},
};
constexpr size_t kFunctionCount = sizeof(kFunctions) / sizeof(kFunctions[0]);

// Names inside the work folder (made absolute per input) and odd byte strings. None reaches
// outside: the odd ones are relative, and the current folder is always inside the work folder.
constexpr const char* kInside[] = {"", "/a", "/a/b", "/a.txt", "/b.lst", "/c d", "/\xC3\xA4.txt",
                                   "/a/b/c.txt", "/link", "/*.txt", "/a/"};
constexpr size_t kInsideCount = sizeof(kInside) / sizeof(kInside[0]);
const std::string kOdd[] = {"", ".", "x\xFF\xFE", std::string("a\0b", 3), "*", "a;b", "?",
                            std::string(300, 'n'), "\xED\xA0\x80", "C:\\x", "\\\\srv\\x"};
constexpr size_t kOddCount = sizeof(kOdd) / sizeof(kOdd[0]);

void PushString(lua_State* L, kxfuzz::Reader& in, ArgKind kind, const std::string& work) {
  if (kind == kText) {
    const std::string s = in.Bytes(48);
    lua_pushlstring(L, s.data(), s.size());
    return;
  }
  const uint8_t pick = in.Byte();
  if (kind == kPath && (pick & 0x80)) {
    const std::string& s = kOdd[pick % kOddCount];
    lua_pushlstring(L, s.data(), s.size());
    return;
  }
  const std::string s = work + kInside[pick % kInsideCount];
  lua_pushlstring(L, s.data(), s.size());
}

void PushArgument(lua_State* L, kxfuzz::Reader& in, ArgKind kind, const std::string& work, int depth = 0) {
  switch (in.Byte() % 12) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, in.Byte() & 1); break;
    case 2: lua_pushinteger(L, lua_Integer(in.Bits64())); break;
    case 3: {
      static const lua_Integer kEdges[] = {0, 1, -1, 2, 255, 65535, 65536, INT32_MAX, INT32_MIN,
                                           std::numeric_limits<lua_Integer>::max(),
                                           std::numeric_limits<lua_Integer>::min()};
      lua_pushinteger(L, kEdges[in.Byte() % (sizeof(kEdges) / sizeof(kEdges[0]))]);
      break;
    }
    case 4: {
      const uint64_t bits = in.Bits64();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      lua_pushnumber(L, d);
      break;
    }
    case 5: {
      static const double kEdges[] = {NAN, INFINITY, -INFINITY, -0.0, 0.5, 1e308, -1e-308, 9.3e18};
      lua_pushnumber(L, kEdges[in.Byte() % (sizeof(kEdges) / sizeof(kEdges[0]))]);
      break;
    }
    case 6: {  // a table of a few values (strings of the call's kind, numbers, nested tables)
      const int n = in.Byte() % 5;
      lua_createtable(L, n, 0);
      for (int i = 1; i <= n; ++i) {
        if (depth < 2) {
          PushArgument(L, in, kind, work, depth + 1);
        } else {
          PushString(L, in, kind, work);
        }
        lua_rawseti(L, -2, i);
      }
      break;
    }
    default: PushString(L, in, kind, work); break;
  }
}

// Pushes the function named by `f`; false when the library has no such function.
bool PushFunction(lua_State* L, const Function& f) {
  const std::string table = f.table;
  lua_getglobal(L, table == "os.path" ? "os" : f.table);
  if (table == "os.path" && lua_istable(L, -1)) {
    lua_getfield(L, -1, "path");
    lua_remove(L, -2);
  }
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  lua_getfield(L, -1, f.name);
  lua_remove(L, -2);
  if (lua_isfunction(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string work = kxfuzz::ResetWork();
  kxfuzz::WriteFile(work + "/a.txt", "eins\r\nzwei\r\n");
  kx::TBrixLua lua;
  lua.FOnPrint = [](const std::u16string&) {};
  lua.Open();
  lua_State* L = lua.LuaState();
  kxfuzz::Reader in(data, size);
  // Long enough for sequences that build on earlier calls (files made, moved, listed, loaded);
  // tools/fuzz.sh lets inputs reach thousands of bytes.
  for (int calls = 0; calls < 256 && !in.Empty(); ++calls) {
    const Function& f = kFunctions[in.Byte() % kFunctionCount];
    if (!PushFunction(L, f)) kxfuzz::Fail("the library lacks", std::string(f.table) + "." + f.name);
    const bool sleep = std::strcmp(f.name, "sleep") == 0;
    const int argc = sleep ? 1 : in.Byte() % 5;
    if (sleep) {
      lua_pushinteger(L, 0);
    } else {
      for (int i = 0; i < argc; ++i) PushArgument(L, in, f.strings, work);
    }
    lua_pcall(L, argc, 0, 0);  // an error message is an answer
    lua_settop(L, 0);
  }
  lua.Close();
  kxfuzz::ResetWork();  // the current folder back to the scratch folder's work folder
  return 0;
}
