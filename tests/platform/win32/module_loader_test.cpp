// The in-memory DLL loader, on a small DLL of its own (fixture/test_module.cpp) that this test
// program carries as its resource KXTESTMODULE, the way the program carries the Lua runtime.
#include "platform/module_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::platform {
namespace {

std::vector<std::byte> Fixture() {
  const auto bytes = ExecutableResource(u"KXTESTMODULE");
  if (!bytes) return {};
  return {bytes->begin(), bytes->end()};
}

template <class F>
F* Export(const MemoryModule& m, std::string_view name) {
  return reinterpret_cast<F*>(m.Symbol(name));
}

TEST(ExecutableResource, BytesOfANamedResource) {
  const auto bytes = ExecutableResource(u"KXTESTMODULE");
  ASSERT_TRUE(bytes);
  ASSERT_GT(bytes->size(), 1024u);
  EXPECT_EQ((*bytes)[0], std::byte{'M'});
  EXPECT_EQ((*bytes)[1], std::byte{'Z'});
  EXPECT_FALSE(ExecutableResource(u"KXNOSUCHRESOURCE"));
}

TEST(MemoryModule, ExportsByNameInAnyCaseAndByOrdinal) {
  MemoryModule m;
  ASSERT_FALSE(m.Load(Fixture()));
  ASSERT_TRUE(m.Loaded());
  void* add = m.Symbol("KxAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)(int, int)>(add)(2, 3), 5);
  EXPECT_EQ(m.Symbol("kxadd"), add);
  EXPECT_EQ(m.Symbol("KXADD"), add);
  EXPECT_EQ(m.Symbol(uint16_t(5)), add);  // the module's ordinals run from 5 to 12
  EXPECT_EQ(m.Symbol(uint16_t(12)), m.Symbol("KxGuarded"));
  for (std::string_view name : {"KxAd", "KxAddX", ""}) EXPECT_EQ(m.Symbol(name), nullptr) << name;
  for (uint16_t ordinal : {0, 4, 13, 65535}) EXPECT_EQ(m.Symbol(ordinal), nullptr) << ordinal;

  EXPECT_EQ(Export<int()>(m, "KxInitialised")(), 42);        // DllMain built its static objects
  EXPECT_EQ(Export<int()>(m, "KxImportedByOrdinal")(), 7007);  // an import bound by ordinal

  m.Free();
  EXPECT_FALSE(m.Loaded());
  EXPECT_EQ(m.Symbol("KxAdd"), nullptr);
}

// The first copy takes the preferred base; the second lands elsewhere and must be relocated:
// its table of string addresses then points into its own image, and its data is its own.
TEST(MemoryModule, SecondCopyIsRelocated) {
  const std::vector<std::byte> image = Fixture();
  MemoryModule a, b;
  ASSERT_FALSE(a.Load(image));
  ASSERT_FALSE(b.Load(image));
  ASSERT_NE(a.Symbol("KxWord"), b.Symbol("KxWord"));
  const char* word = Export<const char*(int)>(b, "KxWord")(2);
  EXPECT_STREQ(word, "two");
  const auto distance = [](const void* p, const void* q) {
    return std::llabs(static_cast<const char*>(p) - static_cast<const char*>(q));
  };
  EXPECT_LT(distance(word, b.Symbol("KxWord")), distance(word, a.Symbol("KxWord")));
  EXPECT_LT(distance(word, b.Symbol("KxWord")), std::ptrdiff_t(image.size()) * 4);

  auto nextA = Export<int()>(a, "KxNext");
  auto nextB = Export<int()>(b, "KxNext");
  EXPECT_EQ(nextA(), 1);
  EXPECT_EQ(nextA(), 2);
  EXPECT_EQ(nextB(), 1);
  a.Free();  // b must not depend on anything of a
  EXPECT_STREQ(Export<const char*(int)>(b, "KxWord")(1), "one");
  EXPECT_EQ(nextB(), 2);
}

// Without the module's unwind table registered, any of these ends the process.
TEST(MemoryModule, ExceptionsUnwindThroughTheModuleFrames) {
  MemoryModule m;
  ASSERT_FALSE(m.Load(Fixture()));
  auto catchInside = Export<int(int)>(m, "KxCatchInside");
  EXPECT_EQ(catchInside(12), 12);
  EXPECT_EQ(catchInside(-1), -1);

  // As a Lua error crosses a host function: thrown in the module, through a host frame (whose
  // destructor runs), caught in the module.
  static void (*moduleThrow)(const char*);
  moduleThrow = Export<void(const char*)>(m, "KxThrow");
  struct Counted {
    int* count;
    ~Counted() { ++*count; }
  };
  int hostUnwound = 0, moduleUnwound = 0;
  auto body = [](void* count) {
    Counted c{static_cast<int*>(count)};
    moduleThrow("through the host");
  };
  auto guarded = Export<int(void (*)(void*), void*, int*)>(m, "KxGuarded");
  EXPECT_EQ(guarded(body, &hostUnwound, &moduleUnwound), 1);
  EXPECT_EQ(hostUnwound, 1);
  EXPECT_EQ(moduleUnwound, 1);

  // And out of the module into the host.
  try {
    moduleThrow("to the host");
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "to the host");
  }
}

TEST(MemoryModule, RefusesDamagedImages) {
  const std::vector<std::byte> good = Fixture();
  ASSERT_GT(good.size(), 0x400u);
  uint32_t ntOffset;  // e_lfanew
  std::memcpy(&ntOffset, good.data() + 0x3C, 4);
  const auto put16 = [](std::vector<std::byte>& image, size_t at, uint16_t value) {
    std::memcpy(image.data() + at, &value, 2);
  };
  const auto get16 = [&](size_t at) {
    uint16_t v;
    std::memcpy(&v, good.data() + at, 2);
    return v;
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<std::byte>&)> damage;
  };
  const Case cases[] = {
      {"empty", [](auto& image) { image.clear(); }},
      {"cut in the headers", [&](auto& image) { image.resize(ntOffset + 64); }},
      {"cut in the sections", [](auto& image) { image.resize(image.size() / 2); }},
      {"no MZ", [](auto& image) { image[0] = std::byte{'X'}; }},
      {"no PE signature", [&](auto& image) { image[ntOffset + 1] = std::byte{'X'}; }},
      {"machine i386", [&](auto& image) { put16(image, ntOffset + 4, 0x014C); }},
      {"optional header of PE32", [&](auto& image) { put16(image, ntOffset + 24, 0x010B); }},
      {"not a DLL", [&](auto& image) { put16(image, ntOffset + 22, get16(ntOffset + 22) & ~0x2000); }},
  };
  for (const Case& c : cases) {
    std::vector<std::byte> image = good;
    c.damage(image);
    MemoryModule m;
    ASSERT_FALSE(m.Load(good)) << c.what;
    EXPECT_EQ(m.Load(image), std::errc::executable_format_error) << c.what;
    EXPECT_FALSE(m.Loaded()) << c.what;  // the module loaded before is gone too
    EXPECT_EQ(m.Symbol("KxAdd"), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace kx::platform
