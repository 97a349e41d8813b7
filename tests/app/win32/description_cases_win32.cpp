// Without a mark, a description file is in the OEM code page (850 for the German setting the
// lane runs under), whatever the bytes.
#include "app/description_cases.h"

namespace kxtest {

std::vector<DescriptionCase> UnmarkedDescriptionCases() {
  return {
      {"UTF-8 without mark is read as 850", "DESCRIPT.ION", "k.txt K\xC3\xA4se\n", u"k.txt", u"K\u251C\u00F1se"},
  };
}

}  // namespace kxtest
