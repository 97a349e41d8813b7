// Linux only: the separator follows the POSIX locale variables (LC_ALL, LC_NUMERIC, LANG),
// each tried in a fresh process started through /proc/self/exe.
#include "lua/lua_conventions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lua/lua_test_state.h"
#include "test_support.h"

namespace kx {
namespace {

using kxtest::LuaTestState;

// The separator is read once per process, so each locale setting gets a fresh process of
// this program, which only prints the text forms and ends before any test (and before the
// test environment pins the locale). Its settings come in KX_LOCALE_PROBE ("NAME=value", or
// "NAME" to unset, one a line).
[[maybe_unused]] const bool kLocaleProbe = [] {
  const char* settings = std::getenv("KX_LOCALE_PROBE");
  if (!settings) return false;
  std::string all = settings;
  for (size_t at = 0; at < all.size();) {
    size_t nl = std::min(all.find('\n', at), all.size());
    std::string line = all.substr(at, nl - at);
    size_t eq = line.find('=');
    if (eq == std::string::npos)
      kxtest::SetEnv(line, std::nullopt);
    else
      kxtest::SetEnv(line.substr(0, eq), line.substr(eq + 1));
    at = nl + 1;
  }
  {
    LuaTestState lua;
    // The process locale stays untouched.
    std::printf("probe:%s %s %s\n", lua.ValueText("'1.50'", true).c_str(), lua.ValueText("0.25", true).c_str(),
                std::setlocale(LC_NUMERIC, nullptr));
  }
  std::exit(0);
}();

TEST(LuaValueToStringLocale, DecimalSeparatorFollowsTheUsersLocale) {
  const struct {
    const char* settings;
    const char* expected;
  } cases[] = {
      {"LC_ALL=de_DE.UTF-8", "1,5 0,25"},
      {"LC_ALL=de_DE@euro", "1,5 0,25"},
      {"LC_ALL\nLC_NUMERIC=fr_FR.UTF-8\nLANG=en_US.UTF-8", "1,5 0,25"},
      {"LC_ALL=\nLC_NUMERIC=\nLANG=de_AT", "1,5 0,25"},  // empty counts as unset
      {"LC_ALL=en_US.UTF-8\nLC_NUMERIC=de_DE.UTF-8", "1.5 0.25"},
      {"LC_ALL=de_CH.UTF-8", "1.5 0.25"},  // Swiss German keeps the point: the locale's data decides
      {"LC_ALL=C\nLANG=de_DE.UTF-8", "1.5 0.25"},
      {"LC_ALL\nLC_NUMERIC\nLANG=POSIX", "1.5 0.25"},
      {"LC_ALL\nLC_NUMERIC\nLANG", "1.5 0.25"},
  };
  for (const auto& c : cases) {
    kxtest::RunResult r = kxtest::Run({"/proc/self/exe"}, "", "", {std::string("KX_LOCALE_PROBE=") + c.settings});
    EXPECT_EQ(r.status, 0) << c.settings;
    size_t at = r.out.find("probe:");
    ASSERT_NE(at, std::string::npos) << c.settings << "\n" << r.out << r.err;
    EXPECT_EQ(r.out.substr(at + 6, r.out.find('\n', at) - at - 6), std::string(c.expected) + " C") << c.settings;
  }
}

}  // namespace
}  // namespace kx
