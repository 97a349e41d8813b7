// Masks: CompareWildcard in both syntaxes against the tests' reference matcher (small inputs,
// so its unbounded tries stay cheap), the case-folding form against the folded texts, and
// mask lists with regular-expression and fuzzy items.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/utf8.h"
#include "scan/mask_list.h"
#include "scan/wildcard.h"
#include "scan/wildcard_reference.h"
#include "text/case_tables.h"

namespace {

using Text = std::u16string;

// Characters that matter to masks come up often; 0xF0 and above take the next two bytes as
// any code unit (surrogates included).
Text Decode(kxfuzz::Reader& in, size_t max) {
  static const char16_t kAlphabet[] = u"*?+[]~-\\aAbBzZ09.\u00E4\u00C4\u00DF\u0130 ";
  constexpr size_t kLetters = sizeof(kAlphabet) / sizeof(kAlphabet[0]) - 1;
  Text out;
  size_t n = in.Byte() % (max + 1);
  while (n-- > 0 && !in.Empty()) {
    const uint8_t b = in.Byte();
    if (b >= 0xF0) {
      out += char16_t(in.Byte() << 8 | in.Byte());
    } else {
      out += kAlphabet[b % kLetters];
    }
  }
  return out;
}

std::string Show(const Text& t) { return kx::platform::ToUtf8(t); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxfuzz::Reader in(data, size);
  const uint8_t mode = in.Byte();
  if (mode & 0x80) {
    // A mask list with wildcards, {regular expressions} and (fuzzy) items, tested against a
    // few names: any list compiles or is refused, any name gets an answer.
    const std::string list = in.Bytes(200);
    const bool regex = mode & 1, phonetic = mode & 2;
    auto masks = kx::MaskList::Compile(kx::platform::FromUtf8(list), regex, phonetic);
    while (!in.Empty()) {
      const std::string name = in.Bytes(64);
      if (masks) masks->Matches(kx::platform::FromUtf8(name));
    }
    return 0;
  }
  const bool simple = mode & 1;
  const Text text = Decode(in, 12);
  const Text mask = Decode(in, 10);
  const bool got = kx::CompareWildcard(text, mask, false, simple);
  if (got != kxtest::wildcard_reference::CompareWildcard(text, mask, false, simple))
    kxfuzz::Fail(simple ? "simple wildcard differs from the reference:" : "extended wildcard differs from the reference:",
                 "text \"" + Show(text) + "\" mask \"" + Show(mask) + "\" gave " + (got ? "true" : "false"));
  // Case folding is upper-casing both sides, then comparing exactly.
  const bool folded = kx::CompareWildcard(text, mask, true, simple);
  if (folded != kx::CompareWildcard(kx::UpperCase(text), kx::UpperCase(mask), false, simple))
    kxfuzz::Fail("folded comparison differs from comparing the upper-cased texts:",
                 "text \"" + Show(text) + "\" mask \"" + Show(mask) + "\"");
  return 0;
}
