/*
 * Runs one Lua state per TLua object and binds host code into it. Open builds the state through
 * NewLibraryState, which loads the runtime, opens the standard libraries and installs print as a
 * closure over this object. DoFile and Run execute chunks through DoCall, which places
 * TracebackHandler beneath the function; DoString calls without it. Host functions reach Lua as
 * closures over MethodThunk that carry an object pointer and a method entry, set as globals by
 * RegisterFunction or stored in package.preload by RegisterPackage. Open and Close change the
 * state pointer and FOpened together.
 */
#include "lua/tlua.h"

#include "lua/lua_pool.h"
#include "lua/lua_protect.h"
#include "lua/lua_runtime.h"
#include "platform/console.h"
#include "platform/narrow_text.h"
#include "platform/utf8.h"

#include <memory>
#include <new>
#include <system_error>

namespace kx {

// Script text, names and paths given to the runtime are narrow text.

namespace {

constexpr LuaMethod kTLuaMethods[] = {Published<&TLua::print>("print")};

// Upvalue 1: the object (may be null for a class-level function), upvalue 2: the method entry.
int CallMethod(lua_State* L) {
  auto* data = static_cast<LuaObject*>(const_cast<void*>(lua_topointer(L, lua_upvalueindex(1))));
  auto* code = static_cast<const LuaMethod*>(lua_topointer(L, lua_upvalueindex(2)));
  // An error is raised when there is no entry (a name that was not published) or when a member
  // method has no object, which is what PushClassFunction leaves for a class function that does
  // not exist.
  if (!code || (!code->classFunction && !data)) return luaL_error(L, "no published method to call");
  return code->classFunction ? code->classFunction(L) : code->method(*data, L);
}
constexpr lua_CFunction MethodThunk = Protected<CallMethod>;

void SetGlobal(lua_State* L, std::u16string_view name) { lua_setglobal(L, platform::WideToNarrow(name).c_str()); }

// Func of a class: its own class-level function, or a thunk that says it has none.
void PushClassFunction(lua_State* L, const LuaMethodTable& table, std::u16string_view func) {
  // Lookup is by narrow name. A class function that is found is pushed as a plain C function with
  // no upvalues; otherwise the closure gets a null object, so calling it reaches the error in
  // CallMethod.
  const LuaMethod* m = FindMethod(table, platform::WideToNarrow(func));
  if (m && m->classFunction)
    lua_pushcfunction(L, m->classFunction);
  else
    TLua::PushFunction(L, nullptr, m);
}

}  // namespace

const LuaMethodTable TLua::kMethods{nullptr, kTLuaMethods};

// Qualified, so the call binds to TLua's Close; on an object that is already closed it does
// nothing.
TLua::~TLua() { TLua::Close(); }

lua_State* TLua::NewLibraryState(LuaObject* Printer, const LuaMethodTable& Methods) {
  if (!LuaLibraryLoaded()) LoadLuaLibrary();
  // A call, not the function's address: where the runtime is loaded, its names are calls.
  std::unique_ptr<lua_State, decltype(&ClosePooledState)> state(NewPooledState(), &ClosePooledState);
  if (!state) throw std::bad_alloc();
  // A throw from here leaves through the unique_ptr, whose deleter closes the state; release hands
  // ownership over only once print is installed.
  luaL_openlibs(state.get());
  RegisterFunction(state.get(), Printer, FindMethod(Methods, "print"), u"print");
  return state.release();
}

void TLua::Open() {
  if (FOpened) return;
  // PublishedMethods is virtual, so a derived class's table decides which print is installed.
  // FOpened is set only after the state exists, so a throw leaves the object closed.
  FLuaState = NewLibraryState(this, PublishedMethods());
  FOpened = true;
}

void TLua::Close() {
  if (!FOpened) return;
  FOpened = false;
  ClosePooledState(FLuaState);
  FLuaState = nullptr;
}

int TLua::DoFile(std::u16string_view Filename) {
  if (!FOpened) Open();
  // The prefix is joined without a separator: u"scripts/" and u"init.lua" give
  // u"scripts/init.lua", while a prefix without a trailing separator runs into the name.
  std::u16string path = FFilePath;
  path += Filename;
  // The runtime opens the file by its narrow name; a name the narrow encoding cannot hold
  // would name another file, or none.
  std::string name;
  if (!platform::WideToNarrowExact(path, name)) {
    lua_pushfstring(FLuaState, "cannot open %s: the name has characters the system code page lacks", name.c_str());
    return LUA_ERRFILE;
  }
  const int status = luaL_loadfilex(FLuaState, name.c_str(), nullptr);
  return DoChunk(FLuaState, status);
}

int TLua::DoString(std::u16string_view Value) {
  if (!FOpened) Open();
  int status = luaL_loadstring(FLuaState, platform::WideToNarrow(Value).c_str());
  if (status == LUA_OK) status = lua_pcall(FLuaState, 0, LUA_MULTRET, 0);
  return status;
}

int TLua::DoChunk(lua_State* L, int Status) {
  if (Status != LUA_OK) return Status;
  return DoCall(L, 0, 0);
}

int TLua::DoCall(lua_State* L, int NArg, int NRes) {
  // base is the index of the called function. With the function at 3 and arguments at 4 and 5, top
  // is 5 and base is 3; the handler is inserted at 3, which moves the function to 4. After the
  // call the handler sits below the results or the message, and removing it restores the caller's
  // layout.
  const int base = lua_gettop(L) - NArg;
  lua_pushcfunction(L, TracebackHandler);
  lua_insert(L, base);
  const int status = lua_pcall(L, NArg, NRes, base);
  lua_remove(L, base);
  return status;
}

int TLua::Run() { return DoChunk(FLuaState, LUA_OK); }

int TLua::TracebackHandler(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) {
    // A __tostring that yields a string is returned as the whole message, with no traceback.
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
    msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  luaL_traceback(L, L, msg, 1);
  return 1;
}

void TLua::DoPrint(const std::u16string& Msg) {
  if (FOnPrint) {
    FOnPrint(Msg);
    return;
  }
  std::string line = platform::WideToNarrow(Msg);
  line += platform::ConsoleLineBreak();
  if (std::error_code ec = platform::WriteStdout(line)) throw std::system_error(ec, "print");
}

int TLua::print(lua_State* L) {
  const int n = lua_gettop(L);
  // tostring is fetched once and stays at index n + 1 above the arguments; each round calls a copy
  // of it.
  lua_getglobal(L, "tostring");
  std::string line;
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    const char* s = lua_tolstring(L, -1, nullptr);
    if (!s) return luaL_error(L, "\"tostring\" must return a string to \"print\"");
    if (i > 1) line += '\t';
    line += s;  // up to the first zero byte
    lua_pop(L, 1);
  }
  DoPrint(platform::NarrowToWide(line));
  return 0;
}

void TLua::PushFunction(lua_State* L, LuaObject* Data, const LuaMethod* Code) {
  // Light userdata: Lua neither owns nor tracks these pointers, so Data and Code must outlive
  // every call of the closure.
  lua_pushlightuserdata(L, Data);
  lua_pushlightuserdata(L, const_cast<LuaMethod*>(Code));
  lua_pushcclosure(L, MethodThunk, 2);
}

void TLua::RegisterFunction(lua_State* L, lua_CFunction Func, std::u16string_view FuncName) {
  lua_register(L, platform::WideToNarrow(FuncName).c_str(), Func);
}

void TLua::RegisterFunction(lua_CFunction Func, std::u16string_view FuncName) {
  RegisterFunction(FLuaState, Func, FuncName);
}

void TLua::RegisterFunction(lua_State* L, LuaObject* Data, const LuaMethod* Code, std::u16string_view FuncName) {
  PushFunction(L, Data, Code);
  SetGlobal(L, FuncName);
}

void TLua::RegisterFunction(lua_State* L, const LuaMethodTable& AClass, std::u16string_view Func,
                            std::u16string_view FuncName) {
  PushClassFunction(L, AClass, Func);
  SetGlobal(L, FuncName);
}

void TLua::RegisterClassFunction(lua_State* L, const LuaObject& AObject, std::u16string_view Func,
                                 std::u16string_view FuncName) {
  RegisterFunction(L, AObject.PublishedMethods(), Func, FuncName);
}

void TLua::RegisterFunction(const LuaMethodTable& AClass, std::u16string_view Func) {
  RegisterFunction(FLuaState, AClass, Func, Func);
}

void TLua::RegisterFunction(const LuaMethodTable& AClass, std::u16string_view Func, std::u16string_view FuncName) {
  RegisterFunction(FLuaState, AClass, Func, FuncName);
}

void TLua::RegisterFunction(lua_State* L, LuaObject& AObject, std::u16string_view Func,
                            std::u16string_view FuncName) {
  RegisterFunction(L, &AObject, FindMethod(AObject.PublishedMethods(), platform::WideToNarrow(Func)), FuncName);
}

void TLua::RegisterFunction(LuaObject& AObject, std::u16string_view Func, std::u16string_view FuncName) {
  RegisterFunction(FLuaState, AObject, Func, FuncName);
}

void TLua::RegisterFunction(LuaObject& AObject, std::u16string_view Func) {
  RegisterFunction(FLuaState, AObject, Func, Func);
}

void TLua::RegisterFunction(std::u16string_view Func) { RegisterFunction(FLuaState, *this, Func, Func); }

void TLua::RegisterFunction(std::u16string_view Func, std::u16string_view FuncName) {
  RegisterFunction(FLuaState, *this, Func, FuncName);
}

namespace {

// Pushes the loader first, then stores it in package.preload.
template <class PushLoader>
void Preload(lua_State* L, std::u16string_view packageName, PushLoader pushLoader) {
  const std::string name = platform::WideToNarrow(packageName);
  // The stack holds package, then package.preload, then the loader; lua_setfield(-2) pops the
  // loader into preload, and lua_pop(2) removes both tables.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  pushLoader();
  lua_setfield(L, -2, name.c_str());
  lua_pop(L, 2);
}

}  // namespace

void TLua::RegisterPackage(lua_State* L, std::u16string_view PackageName, lua_CFunction InitFunc) {
  Preload(L, PackageName, [&] { lua_pushcfunction(L, InitFunc); });
}

void TLua::RegisterPackage(lua_State* L, LuaObject* Data, const LuaMethod* Code, std::u16string_view PackageName) {
  // The loader is a method closure, so require runs Code on Data, or runs Code's class-level
  // function.
  Preload(L, PackageName, [&] { PushFunction(L, Data, Code); });
}

void TLua::RegisterPackage(std::u16string_view PackageName, lua_CFunction InitFunc) {
  RegisterPackage(FLuaState, PackageName, InitFunc);
}

}  // namespace kx
