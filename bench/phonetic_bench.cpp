// Throughput of the fuzzy-name primitives over file-name-like texts: names per second for
// each code function, the edit distance against a 10-character name, and a whole fuzzy
// mask test. Run pinned to one core, e.g. `taskset -c 1 ./phonetic_bench`.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scan/fuzzy_mask.h"
#include "scan/phonet.h"
#include "scan/phonetic.h"

namespace {

// One million names; RunOverNames wraps to the first name after the last, so long runs repeat
// them.
constexpr size_t kNameCount = 1000000;

// Deterministic names: one to three words of German and English syllables, joined by
// the usual separators, sometimes a number, mostly an extension.
std::vector<std::u16string> MakeNames() {
  static const char16_t* const kSyllables[] = {
      u"mei", u"er", u"mül", u"ler", u"schmidt", u"ber", u"ta", u"haus", u"bau", u"sche",
      u"ge", u"burt", u"tag", u"ur", u"laub", u"fo", u"to", u"rech", u"nung", u"brief",
      u"kon", u"to", u"aus", u"zug", u"über", u"sicht", u"kü", u"che", u"bäu", u"me",
      u"stra", u"ße", u"ein", u"la", u"dung", u"mee", u"ting", u"no", u"tes", u"re",
      u"port", u"draft", u"fi", u"nal", u"back", u"up", u"pho", u"ne", u"chris", u"toph",
      u"thom", u"as", u"phil", u"ipp", u"knight", u"wal", u"ker", u"sum", u"mer", u"win",
      u"ter", u"ö", u"ko", u"zeit", u"plan", u"lis", u"te", u"ak", u"ti", u"on"};
  // The empty entry leaves a name without an extension (one pick in 13), and ".JPG" adds an
  // uppercase variant.
  static const char16_t* const kExtensions[] = {u".txt", u".pdf", u".jpg", u".docx", u".xlsx",
                                                u".png", u".mp3", u".cpp", u".h",    u".zip",
                                                u".JPG", u".md",  u""};
  static const char16_t* const kSeparators[] = {u"", u"_", u" ", u"-"};
  // A fixed seed, so every run benchmarks the same names.
  std::mt19937 rng(20240601);
  // Takes the remainder of one draw; the bias for such small `n` is negligible here.
  auto pick = [&rng](size_t n) { return size_t(rng() % n); };
  std::vector<std::u16string> names;
  names.reserve(kNameCount);
  for (size_t i = 0; i < kNameCount; ++i) {
    std::u16string name;
    const size_t words = 1 + pick(3);
    // Chosen once per name, so all of a name's words share one separator; the empty one glues them
    // together.
    const char16_t* sep = kSeparators[pick(std::size(kSeparators))];
    for (size_t w = 0; w < words; ++w) {
      if (w) name += sep;
      const size_t syllables = 1 + pick(2);
      for (size_t s = 0; s < syllables; ++s) {
        std::u16string syl = kSyllables[pick(std::size(kSyllables))];
        // Half the first syllables are capitalised when they start with an ASCII lowercase letter
        // (minus 32 maps 'a'..'z' to 'A'..'Z'). Syllables starting with 'ü' or 'ö' stay lowercase.
        if (s == 0 && w == 0 && pick(2) && syl[0] >= u'a' && syl[0] <= u'z') syl[0] -= 32;
        name += syl;
      }
    }
    // One name in four gets two digits; with the empty separator "_" is used instead, giving for
    // example "Meier_07".
    if (pick(4) == 0) {
      name += sep[0] ? sep : u"_";
      name += std::u16string(1, u'0' + char16_t(pick(10))) + char16_t(u'0' + pick(10));
    }
    name += kExtensions[pick(std::size(kExtensions))];
    names.push_back(std::move(name));
  }
  return names;
}

// Built on the first call, outside any timed loop, and shared by all the benchmarks.
const std::vector<std::u16string>& Names() {
  static const std::vector<std::u16string> names = MakeNames();
  return names;
}

template <typename F>
void RunOverNames(benchmark::State& state, F&& f) {
  const auto& names = Names();
  size_t i = 0;
  // One name per iteration, so items per second equals names per second.
  for (auto _ : state) {
    f(names[i]);
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  // Computed once for all the benchmarks; the average name length lets names per second be read as
  // characters per second.
  static const double avgChars = [&names] {
    size_t total = 0;
    for (const auto& n : names) total += n.size();
    return double(total) / double(names.size());
  }();
  state.counters["avg_chars"] = avgChars;
}

void BM_Cologne(benchmark::State& state) {
  // Reused across iterations, so the conversion writes into memory it already has; DoNotOptimize
  // keeps the result from being discarded.
  std::u16string out;
  RunOverNames(state, [&](const std::u16string& n) {
    kx::ColognePhoneticTo(n, out);
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_Metaphone(benchmark::State& state) {
  std::u16string out;
  RunOverNames(state, [&](const std::u16string& n) {
    kx::MetaphoneTo(n, out);
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_PhonetFirst(benchmark::State& state) {
  std::u16string out;
  RunOverNames(state, [&](const std::u16string& n) {
    kx::PhonetTo(n, 0, true, out);
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_PhonetSecond(benchmark::State& state) {
  std::u16string out;
  RunOverNames(state, [&](const std::u16string& n) {
    kx::PhonetTo(n, 0, false, out);
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_Levenshtein10(benchmark::State& state) {
  // Ten characters, as the benchmark's name says.
  const std::u16string other = u"Meier_2019";
  RunOverNames(state, [&](const std::u16string& n) { benchmark::DoNotOptimize(kx::Levenshtein(n, other)); });
}

// A whole test of the default (phonet, extensions must agree) mask, as the scanner makes it.
void BM_FuzzyMaskDefault(benchmark::State& state) {
  // Compiled once before the loop, so only matching is timed.
  kx::FuzzyMask mask;
  kx::CompileFuzzyMask(u"(Müller.txt)", mask);
  RunOverNames(state, [&](const std::u16string& n) { benchmark::DoNotOptimize(kx::MatchFuzzyMask(n, mask)); });
}

BENCHMARK(BM_Cologne);
BENCHMARK(BM_Metaphone);
BENCHMARK(BM_PhonetFirst);
BENCHMARK(BM_PhonetSecond);
BENCHMARK(BM_Levenshtein10);
BENCHMARK(BM_FuzzyMaskDefault);

}  // namespace

BENCHMARK_MAIN();
