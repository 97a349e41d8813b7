// TBrixLua: the Lua state as scripts see it. Opening it also installs the extension library
// and records which names the fresh environment holds (the base variables and functions), so
// that later listings can tell a script's own globals from the library's. The names are
// made when first asked for, from a state of their own built as Open builds this one: a
// start that never reads them does not pay for them, and nothing a script adds to this
// state later ever counts among them.
#pragma once

#include <memory>
#include <string_view>

#include "lua/tlua.h"
#include "text/string_list.h"

namespace kx {

class TBrixLua : public TLua {
 public:
  TBrixLua() = default;
  ~TBrixLua() override;

  // TLua::Open, then Init, then the base snapshot (made when first read); the snapshot's
  // variables become the process-wide BaseTableNames (made when first read, too). Nothing
  // when already open. When TLua::Open fails its exception passes and no snapshot is set up;
  // when installing fails (only for lack of memory) the state is closed again and the error
  // thrown.
  void Open() override;

  // Installs the extension library into the open state.
  void Init();

  // Replaces package.path by templates built from the arguments: for each of ".", UserDir
  // and the program's folder (as allowed) that exists as a directory, "?" plus each extension
  // directly in it (AllowBaseDir) and in its subdirectory ScriptDirName when that exists;
  // with AllowInit also "?/init" (the system's separator) plus each extension. Extensions:
  // ";"-separated, "." added where missing, ".lua" when there is none. Opens the state when
  // needed; nothing when package is no table.
  void SetRequirePath(std::u16string_view UserDir, std::u16string_view ScriptDirName,
                      std::u16string_view Extensions, bool AllowBaseDir, bool AllowCurrentDir,
                      bool AllowProgDir, bool AllowInit);

  // Full names taken by the snapshot of Open: the variables directly in _G, the functions
  // at every depth. Null before Open. The first call makes them; when that fails (only for
  // lack of memory) the error is thrown and the next call tries again.
  const TStringList* BaseVariables() const;
  const TStringList* BaseFunctions() const;

 protected:
  struct TBaseSnapshot;
  // Shared with the process-wide BaseTableNames, which may be read after this object is gone.
  std::shared_ptr<TBaseSnapshot> FBaseSnapshot;
};

}  // namespace kx
