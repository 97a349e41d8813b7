// math.constrain, math.map, os.shellexecute, os.sleep and os.ticks as scripts call them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "luaext_test_state.h"
#include "script_cases.h"
#include "test_support.h"

namespace kx {
namespace {

using kxtest::BrixState;

using Case = kxtest::ScriptCase;
using kxtest::ExpectResults;

// The lower bound is tested first, so with bounds 10 and 1 the value 5 is below 10 and returns 10
// before 1 is looked at. Three integers give an integer. A float or a numeric string anywhere
// gives a float, as '5' gives 5.0. math.mininteger against 0 returns 0.
TEST(MathFunctions, Constrain) {
  ExpectResults({
      {"return math.constrain(5, 1, 10)", "5"},
      {"return math.constrain(0, 1, 10)", "1"},
      {"return math.constrain(11, 1, 10)", "10"},
      {"return math.constrain(5, 10, 1)", "10"},  // bounds not ordered: the lower test wins
      {"return math.constrain(math.mininteger, 0, math.maxinteger)", "0"},
      // Any argument that is no integer takes the call to floats.
      {"return math.constrain(5, 1.0, 10)", "5.0"},
      {"return math.constrain('5', 1, 10)", "5.0"},
      {"return math.constrain(0.5, 1, 10)", "1.0"},
      {"return math.constrain(10.5, '1', 10)", "10.0"},
      {"return math.constrain(1, 'x', 3)", "error: snippet:1: bad argument #2 to 'constrain' (number expected, got string)"},
      {"return math.constrain(1, 2)", "error: snippet:1: bad argument #3 to 'constrain' (number expected, got no value)"},
      {"return math.constrain({}, 1, 2)", "error: snippet:1: bad argument #1 to 'constrain' (number expected, got table)"},
  });
}

// The integer cases agree with (x - inMin) * (outMax - outMin) / (inMax - inMin) + outMin, with
// the division truncating toward zero. For 7: 7*3=21 and 21/10 gives 2. For -5: -15/10 gives -1,
// not -2. For 5 over 10..0: -15/-10 gives 1. For 5 to 100..0: -500/10+100 gives 50.
TEST(MathFunctions, Map) {
  // math.maxinteger*2 wraps to -2, and math.mininteger/-1 wraps back to math.mininteger. Equal
  // input bounds raise an error for integers but give inf for a float, since 1.0/0 is inf.
  ExpectResults({
      {"return math.map(5, 0, 10, 0, 100)", "50"},
      {"return math.map(15, 0, 10, 0, 100)", "150"},  // no clamping
      {"return math.map(5, 0, 10, 100, 0)", "50"},
      {"return math.map(7, 0, 10, 0, 3)", "2"},  // multiplied first, then truncated
      {"return math.map(-5, 0, 10, 0, 3)", "-1"},
      {"return math.map(5, 10, 0, 0, 3)", "1"},
      // Integer arithmetic wraps as Lua's does, the one overflowing quotient included.
      {"return math.map(math.maxinteger, 0, 1, 0, 2)", "-2"},
      {"return math.map(math.mininteger, 0, -1, 0, 1)", "-9223372036854775808"},
      {"return math.map(1, 3, 3, 0, 1)", "error: snippet:1: math.map: empty input range"},
      {"return math.map(2.5, 0, 10, 0, 100)", "25.0"},
      {"return math.map('5', 0, 10, 0, 100)", "50.0"},
      {"return math.map(5, 0, 10, 0, 100.0)", "50.0"},
      {"return math.map(4.0, 3, 3, 0, 1)", "inf"},
      {"return math.map(1, 0, 10, 0, 'x')", "error: snippet:1: bad argument #5 to 'map' (number expected, got string)"},
      {"return math.map(1, 0, 10, 0)", "error: snippet:1: bad argument #5 to 'map' (number expected, got no value)"},
  });
}

// sleep returns nothing. Zero, negative and math.mininteger durations let the script go on, and a
// numeric string is accepted, but 1.5 is refused. ticks is a positive integer that does not go
// down across a sleep.
TEST(OsFunctions, SleepAndTicks) {
  ExpectResults({
      {"return select('#', os.sleep(1))", "0"},
      {"os.sleep(0) os.sleep(-5) os.sleep(math.mininteger) return 'back'", "back"},
      {"return select('#', os.sleep('2'))", "0"},
      {"os.sleep('x')", "error: snippet:1: bad argument #1 to 'sleep' (number expected, got string)"},
      {"os.sleep(1.5)", "error: snippet:1: bad argument #1 to 'sleep' (number has no integer representation)"},
      {"os.sleep()", "error: snippet:1: bad argument #1 to 'sleep' (number expected, got no value)"},
      {"local t = os.ticks() os.sleep(5) local u = os.ticks() return math.type(t), t > 0, u >= t",
       "integer, true, true"},
  });
}

// Only calls stopped by an argument check appear. The first two arguments are required strings,
// the third and fourth are strings that may be nil, and the fifth is an integer.
TEST(OsFunctions, ShellExecuteArgumentErrors) {
  ExpectResults({
      {"os.shellexecute('open')", "error: snippet:1: bad argument #2 to 'shellexecute' (string expected, got no value)"},
      {"os.shellexecute()", "error: snippet:1: bad argument #1 to 'shellexecute' (string expected, got no value)"},
      {"os.shellexecute('open', 'x', {})", "error: snippet:1: bad argument #3 to 'shellexecute' (string expected, got table)"},
      {"os.shellexecute('open', 'x', '', true)",
       "error: snippet:1: bad argument #4 to 'shellexecute' (string expected, got boolean)"},
      {"os.shellexecute('open', 'x', nil, nil, 'big')",
       "error: snippet:1: bad argument #5 to 'shellexecute' (number expected, got string)"},
      {"os.shellexecute('open', 'x', nil, nil, 1.5)",
       "error: snippet:1: bad argument #5 to 'shellexecute' (number has no integer representation)"},
  });
}

}  // namespace
}  // namespace kx
