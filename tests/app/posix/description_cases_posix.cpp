// Without a mark, valid UTF-8 is UTF-8 here; other bytes are code page 850.
#include "app/description_cases.h"

namespace kxtest {

std::vector<DescriptionCase> UnmarkedDescriptionCases() {
  return {
      {"UTF-8 without mark", "DESCRIPT.ION", "k.txt K\xC3\xA4se\n", u"k.txt", u"K\u00E4se"},
      {"soft hyphen without mark", "DESCRIPT.ION", "AB\xC2\xAD.TXT breit\r\n", u"a\u00ADb.txt", u"breit"},
  };
}

}  // namespace kxtest
