#include "luaext/tbrixlua.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "lua/lua_conventions.h"
#include "lua/lua_introspection.h"
#include "lua/lua_pool.h"
#include "lua/lua_protect.h"
#include "luaext/register_extensions.h"
#include "luaext/zip_module.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "text/path.h"
#include "text/string_utils.h"

namespace kx {
namespace {

// Runs step(L) as one protected call: outside one a Lua error (here only a lack of memory)
// would end the process. Its message comes back as an exception.
template <class F>
void RunOrThrow(lua_State* L, F& step) {
  if (RunProtected(L, step) != LUA_OK) {
    const char* msg = lua_tostring(L, -1);
    std::string text = msg ? msg : "error object is not a string";
    lua_pop(L, 1);
    throw std::runtime_error(text);
  }
}

// D, a separator, N, by AddPathSeparator's rules. The separator is the system's: on Linux "/"
// both here and in the package template "?/init" (as Lua's own default path writes them; "\"
// would be an ordinary name character there and never match a folder).
std::u16string JoinTemplate(std::u16string_view dir, std::u16string_view name) {
  return AddPathSeparator(dir) + std::u16string(name);
}

// ";"-separated pieces, each trimmed and given its leading "."; ".lua" when the text has
// no piece at all (blank pieces are pieces: they give no extension).
std::vector<std::u16string> RequireExtensions(std::u16string_view text) {
  std::vector<std::u16string> out;
  bool anyPiece = false;
  size_t from = 0;
  while (from <= text.size()) {
    size_t to = text.find(u';', from);
    if (to == std::u16string_view::npos) to = text.size();
    if (to > from) {
      anyPiece = true;
      std::u16string ext = Trim(text.substr(from, to - from));
      if (!ext.empty()) out.push_back(ext.front() == u'.' ? ext : u"." + ext);
    }
    from = to + 1;
  }
  if (!anyPiece) out.push_back(u".lua");
  return out;
}

void InstallExtensions(lua_State* L) {
  auto install = [](lua_State* S) {
    RegisterExtensions(S);
    RegisterZipModule(S);
  };
  RunOrThrow(L, install);
}

}  // namespace

// The base names, made once from a state of their own that is built as Open builds one and
// closed again.
struct TBrixLua::TBaseSnapshot {
  std::unique_ptr<TStringList> FBaseVariables;
  std::unique_ptr<TStringList> FBaseFunctions;

  void Take() {
    if (FBaseVariables) return;
    std::unique_ptr<lua_State, decltype(&ClosePooledState)> state(NewLibraryState(nullptr, TLua::kMethods),
                                                                   &ClosePooledState);
    InstallExtensions(state.get());
    std::unique_ptr<TLua_ValueInfo> root;
    auto snapshot = [&](lua_State* L) { root = TLua_ValueInfo::ReadGlobals(L); };
    RunOrThrow(state.get(), snapshot);
    state.reset();
    auto vars = std::make_unique<TStringList>();
    auto funcs = std::make_unique<TStringList>();
    if (root) {
      const TStringList none;  // every table counts as a variable here
      *vars = root->GetNameList(1, 1, true, false, none);
      *funcs = root->GetNameList(1, -1, false, true, none);
    }
    FBaseFunctions = std::move(funcs);
    FBaseVariables = std::move(vars);
  }
};

TBrixLua::~TBrixLua() = default;

void TBrixLua::Open() {
  if (FOpened) return;
  TLua::Open();
  try {
    Init();
    auto snapshot = std::make_shared<TBaseSnapshot>();
    TLua_ValueInfo::DeferBaseTableNames([snapshot] {
      snapshot->Take();
      return *snapshot->FBaseVariables;
    });
    FBaseSnapshot = std::move(snapshot);
  } catch (...) {
    Close();
    throw;
  }
}

const TStringList* TBrixLua::BaseVariables() const {
  if (!FBaseSnapshot) return nullptr;
  FBaseSnapshot->Take();
  return FBaseSnapshot->FBaseVariables.get();
}

const TStringList* TBrixLua::BaseFunctions() const {
  if (!FBaseSnapshot) return nullptr;
  FBaseSnapshot->Take();
  return FBaseSnapshot->FBaseFunctions.get();
}

void TBrixLua::Init() { InstallExtensions(FLuaState); }

void TBrixLua::SetRequirePath(std::u16string_view UserDir, std::u16string_view ScriptDirName,
                              std::u16string_view Extensions, bool AllowBaseDir, bool AllowCurrentDir,
                              bool AllowProgDir, bool AllowInit) {
  if (!FOpened) Open();
  const std::u16string userDir = Trim(UserDir), scriptDirName = Trim(ScriptDirName);
  const std::vector<std::u16string> extensions = RequireExtensions(Extensions);
  const std::u16string initName = std::u16string(u"?") + platform::NativePathStyle().separator + u"init";

  std::vector<std::u16string> dirs;
  if (AllowCurrentDir) dirs.push_back(u".");
  if (!userDir.empty()) dirs.push_back(userDir);
  if (AllowProgDir) dirs.emplace_back(DirectoryPart(platform::ExecutablePath()));

  std::u16string path;
  auto append = [&](const std::u16string& dir, const std::u16string& name) {
    for (const std::u16string& ext : extensions) {
      if (!path.empty()) path += u';';
      path += JoinTemplate(dir, name + ext);
    }
  };
  // Templates of one folder: plain modules first, then packages.
  auto appendFolder = [&](const std::u16string& dir) {
    append(dir, u"?");
    if (AllowInit) append(dir, initName);
  };
  for (const std::u16string& dir : dirs) {
    if (!platform::DirectoryExists(dir)) continue;
    if (AllowBaseDir) appendFolder(dir);
    if (!scriptDirName.empty()) {
      const std::u16string scriptDir = JoinTemplate(dir, scriptDirName);
      if (platform::DirectoryExists(scriptDir)) appendFolder(scriptDir);
    }
  }

  const std::string narrow = platform::WideToNarrow(path);
  auto store = [&](lua_State* L) {
    if (lua_getglobal(L, "package") == LUA_TTABLE) {
      lua_pushlstring(L, narrow.data(), narrow.size());
      lua_setfield(L, -2, "path");
    }
    lua_pop(L, 1);
  };
  RunOrThrow(FLuaState, store);
}

}  // namespace kx
