// Linux only: placeholders whose Windows folder has no Linux equivalent.
#include "e2e/lister_harness.h"

namespace {

using kxe2e::Kx;

// A placeholder without a folder on this system expands to the empty text; its full path
// is empty as well, so it names no directory (and must not fall back to the current one).
TEST(ListerPathsAndMasks, PlaceholderWithoutFolderIsNoDirectory) {
  kxtest::TempDir t;
  t.File("a.txt");
  for (const char* path : {"%FAVORITES%", "%favorites%;."}) {
    SCOPED_TRACE(path);
    kxtest::RunResult r = Kx({path, "/q"}, t.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Verzeichnis existiert nicht!\n");
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
