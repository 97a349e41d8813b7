// Not on Windows: the lane's win32 thread-model g++ 12 has no std::thread, and two threads
// that meet a function-local static being built end in std::system_error (EDEADLK) there.
// The program itself starts no threads.
#include "scan/phonet.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/utf8.h"

namespace {

TEST(PhonetRules, TablesAreBuiltOnceAcrossThreads) {
  std::vector<std::u16string> results(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < results.size(); ++t)
    threads.emplace_back([&results, t] { results[t] = kx::Phonet(u"Müller-Lüdenscheidt", 0, true); });
  for (auto& th : threads) th.join();
  for (const auto& r : results) EXPECT_EQ(kx::platform::ToUtf8(r), "MÜLA LÜDNSHEIT");
}

}  // namespace
