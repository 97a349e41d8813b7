// Description files: any bytes as DESCRIPT.ION (byte-order marks, code page 850, UTF-8, odd
// lengths), looked up for a few names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/file_facts.h"
#include "fuzz_support.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kxfuzz::Reader in(data, size);
  const uint8_t mode = in.Byte();
  const std::string asked = in.Bytes(40);  // a name to look up, beside fixed ones
  const std::string work = kxfuzz::ResetWork();
  kxfuzz::WriteFile(work + ((mode & 1) ? "/descript.ion" : "/DESCRIPT.ION"), in.Rest());
  const std::u16string folder = kx::platform::FromUtf8(work) + u"/";
  for (const std::u16string& name : {kx::platform::FromUtf8(asked), std::u16string(u"a.txt"),
                                     std::u16string(u"\u00E4.TXT"), std::u16string(u"x y")}) {
    const std::u16string description = kx::ReadDescription(folder + name);
    if (description.size() > 2 * 1024) kxfuzz::Fail("description longer than 1024 characters");
  }
  return 0;
}
