// TLua: one Lua state of the host, with the standard libraries, a print that reaches a sink
// of the host, chunks run under a traceback handler, and host functions and methods of host
// objects registered as Lua globals or preloaded packages.
#pragma once

#include "lua/lua_api.h"
#include "lua/lua_method.h"

#include <functional>
#include <string>
#include <string_view>

namespace kx {

// Receives one line of script output (no line end).
using TOnLuaPrint = std::function<void(const std::u16string& Msg)>;

class TLua : public LuaObject {
 public:
  TLua() = default;
  ~TLua() override;
  TLua(const TLua&) = delete;
  TLua& operator=(const TLua&) = delete;

  TOnLuaPrint FOnPrint;    // empty: print writes to standard output
  std::u16string FFilePath;  // put in front of every file name given to DoFile

  lua_State* LuaState() const { return FLuaState; }
  bool Opened() const { return FOpened; }

  // Loads the runtime when needed, creates the state, opens the standard libraries and
  // installs the print this object's class publishes. Nothing when already open; after a
  // failure (the runtime's exceptions propagate) the object is not open.
  virtual void Open();
  virtual void Close();

  // Statuses are the runtime's own (0 success, 2 run time, 3 syntax, 4 memory, 7 file ...).
  // On failure the message is left on top of the stack for the caller to remove.
  virtual int DoFile(std::u16string_view Filename);  // opens on demand
  virtual int DoString(std::u16string_view Value);   // opens on demand; no handler, all results kept
  virtual int DoChunk(lua_State* L, int Status);     // Status != 0: returned; else DoCall(L, 0, 0)
  virtual int DoCall(lua_State* L, int NArg, int NRes);  // under TracebackHandler
  virtual int Run();                                 // the function on top of FLuaState's stack

  virtual void DoPrint(const std::u16string& Msg);
  // The global print of the state: each argument through the global tostring, joined by TAB,
  // handed to DoPrint as one line.
  virtual int print(lua_State* L);

  // Appends a traceback to the error message (an error object's __tostring text stands alone).
  static int TracebackHandler(lua_State* L);

  // Published methods of TLua.
  static const LuaMethodTable kMethods;
  const LuaMethodTable& PublishedMethods() const override { return kMethods; }

  // Leaves a function on the stack that calls `Code` (a member function on `Data`, or a
  // class-level function).
  static void PushFunction(lua_State* L, LuaObject* Data, const LuaMethod* Code);

  // Registration: every function becomes a global of the state. Methods are looked up by
  // name in the published tables; a name that is not published gives a function that raises
  // an error when called.
  static void RegisterFunction(lua_State* L, lua_CFunction Func, std::u16string_view FuncName);
  void RegisterFunction(lua_CFunction Func, std::u16string_view FuncName);
  static void RegisterFunction(lua_State* L, LuaObject* Data, const LuaMethod* Code,
                               std::u16string_view FuncName);
  // Class-level functions of a class, known by its table of published methods. (A C++ class
  // function gets no class argument, so binding it to the class changes nothing.)
  static void RegisterFunction(lua_State* L, const LuaMethodTable& AClass, std::u16string_view Func,
                               std::u16string_view FuncName);
  static void RegisterClassFunction(lua_State* L, const LuaObject& AObject, std::u16string_view Func,
                                    std::u16string_view FuncName);
  void RegisterFunction(const LuaMethodTable& AClass, std::u16string_view Func);
  void RegisterFunction(const LuaMethodTable& AClass, std::u16string_view Func, std::u16string_view FuncName);
  // A published method of AObject's class, bound to AObject (by default to this object).
  static void RegisterFunction(lua_State* L, LuaObject& AObject, std::u16string_view Func,
                               std::u16string_view FuncName);
  void RegisterFunction(LuaObject& AObject, std::u16string_view Func, std::u16string_view FuncName);
  void RegisterFunction(LuaObject& AObject, std::u16string_view Func);
  void RegisterFunction(std::u16string_view Func);
  void RegisterFunction(std::u16string_view Func, std::u16string_view FuncName);

  // package.preload[PackageName]: a later require(PackageName) runs the loader. The package
  // library must be open.
  static void RegisterPackage(lua_State* L, std::u16string_view PackageName, lua_CFunction InitFunc);
  static void RegisterPackage(lua_State* L, LuaObject* Data, const LuaMethod* Code,
                              std::u16string_view PackageName);
  void RegisterPackage(std::u16string_view PackageName, lua_CFunction InitFunc);

 protected:
  // What Open builds: a new state (the runtime loaded when needed) with the standard
  // libraries and a print bound to Printer (null: one that has no object to reach), owned
  // by the caller, who closes it with ClosePooledState (lua/lua_pool.h).
  static lua_State* NewLibraryState(LuaObject* Printer, const LuaMethodTable& Methods);

  lua_State* FLuaState = nullptr;  // valid while FOpened
  bool FOpened = false;
};

}  // namespace kx
