// The wide case table comes from the system's tables; Wine's leave ẞ and µ alone (ICU maps
// them to ß and Μ), so only what every Windows maps is asserted.
#include "text/case_tables.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(CaseTables, SystemTableMappings) {
  EXPECT_EQ(UpperCase(u"ÿàœ"), u"ŸÀŒ");
  EXPECT_EQ(LowerCase(u"ŸÀŒ"), u"ÿàœ");
  EXPECT_EQ(UpperCase(u"ß"), u"ß");
}

}  // namespace
}  // namespace kx
