// ICU's case data maps letters that the Windows system tables (CharUpperBuffW) leave alone
// in some versions (and in Wine).
#include "text/case_tables.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(CaseTables, UnicodeSingleUnitMappings) {
  EXPECT_EQ(LowerCase(u"ẞ"), u"ß");
  EXPECT_EQ(UpperCase(u"µ"), u"\u039c");
}

}  // namespace
}  // namespace kx
