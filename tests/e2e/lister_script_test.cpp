// Scripts named with /s: loading, the table Kandorex.Parameter, the ten hooks, and how a
// failing script ends the run.
#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "lister_harness.h"

namespace {

using kxe2e::Kx;
using kxe2e::P;
namespace fs = std::filesystem;

const std::string kHookFailed = "Fehler bei Scriptausf\u00fchrung!\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines without the blanks that pad them to the widest path.
std::string Unpadded(const std::string& text) {
  std::string out;
  for (std::string line : Lines(text)) {
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

// A scanned tree (scripts and output files live outside it).
struct Tree {
  kxtest::TempDir t, aside;
  std::string T;
  Tree() : T(t.path()) {
    t.File("a.txt", "abc");
    t.File("big.txt", std::string(2000, 'x'));
    t.File("p.txt", "12|45");
    t.File("sub/c.txt", "c");
    t.File(".git/g.txt", "g");
    kxe2e::MarkHidden(t / ".git");
  }
  // The /s parameter of a script with this text.
  std::string Script(const std::string& text, const std::string& name = "s.lua") const {
    return "/s" + aside.File(name, text);
  }
  std::string Out(const std::string& name) const { return aside / name; }
};

TEST(ListerScript, LoadingFailuresEndTheRunBeforeTheBanner) {
  Tree tr;
  struct Case {
    std::string script, err;
  };
  const Case cases[] = {
      {"x = = 1", "Fehler beim Laden des Scripts!\n"},
      {"print('ran') error('boom')", "ran\nFehler beim Compilieren des Scripts!\n"},
      // Looking the hooks up goes through _G's __index, which raises.
      {"setmetatable(_G, {__index = function() error('no') end})", "Fehler beim Compilieren des Scripts!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto r = Kx({tr.T, "*.txt", tr.Script(c.script)});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);  // no banner, nothing scanned
    EXPECT_EQ(r.status, 0);
  }
  // A script file that does not exist, or a folder, is ignored: the list comes as without /s.
  for (const std::string& s : {"/s" + tr.Out("none.lua"), "/s" + tr.aside.path()}) {
    auto r = Kx({tr.T, "a.txt", "/q", s});
    EXPECT_EQ(r.out, P(tr.T, "a.txt\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // print writes one line per call to standard error; the banner follows the main chunk.
  auto r = Kx({tr.T, "a.txt", tr.Script("print('a', 1) print() print(nil, true)")});
  EXPECT_EQ(r.out, P(tr.T, "a.txt\n"));
  EXPECT_EQ(r.err.substr(0, 14), "a\t1\n\nnil\ttrue\n");
  EXPECT_EQ(r.err.substr(14, kxe2e::Banner().size()), kxe2e::Banner());
  EXPECT_EQ(r.status, 0);
}

TEST(ListerScript, ParameterTableDescribesTheRun) {
  Tree tr;
  const std::string dump =
      "local p, keys = Kandorex.Parameter, {}\n"
      "for k in pairs(p) do keys[#keys + 1] = k end\n"
      "table.sort(keys)\n"
      "for _, k in ipairs(keys) do print(k .. '=' .. (math.type(p[k]) or type(p[k])) .. ':' .. tostring(p[k])) end\n";
  const std::string flags =  // the Boolean keys every run has, all false
      "DinDate=boolean:false\nHidden=boolean:false\n";
  struct Case {
    std::vector<std::string> args;
    std::string cwd, expected;
  };
  const Case cases[] = {
      // Options only: no path, no mask, no output file.
      {{"/q"},
       tr.T,
       "DinDate=boolean:false\nHidden=boolean:false\nMask=string:\nNoDrive=boolean:false\nPath=string:\n"
       "Quiet=boolean:true\nRecursive=boolean:false\nShowDirs=boolean:false\nShowDirsOnly=boolean:false\n"
       "ShowSeconds=boolean:false\nSinglePath=boolean:false\nSort=boolean:false\nTitle=boolean:false\n"},
      // Every setting; the path as typed, the mask trimmed, the file names absolute, the
      // content length of the last content column.
      {{"sub;.", "  *.txt ", "/r", "/vv", "/h", "/q", "/fs", "/dse", "/ft", "/fl", "/fp", "/fg", "/eout.txt",
        "/csvout.csv", "/xmlout.xml", "/k", "/ae", "/b", "/da", "/dc", "/g", "/l4", "/lx8", "/c", "/x"},
       tr.T,
       "Attributes=boolean:true\nAttributesNtfs=boolean:true\nCRC32=boolean:true\nContent=boolean:true\n"
       "ContentHex=boolean:true\nContentLength=integer:8\nCsvFile=string:" + P(tr.T, "out.csv\n") +
       "Date=boolean:true\nDateAccess=boolean:true\nDateCreate=boolean:true\nDateWrite=boolean:true\n"
       "Description=boolean:true\nDinDate=boolean:true\nHexFileName=boolean:true\nHidden=boolean:true\n"
       "Mask=string:*.txt\nNoDrive=boolean:true\nOutFile=string:" + P(tr.T, "out.txt\nPath=string:sub;.\n") +
       "Quiet=boolean:true\nRecursive=boolean:true\nShortName=boolean:true\nShowDirs=boolean:true\n"
       "ShowDirsOnly=boolean:true\nShowSeconds=boolean:true\nSinglePath=boolean:true\nSize=boolean:true\n"
       "Sort=boolean:true\nTitle=boolean:true\nUpperCase=boolean:true\nXmlFile=string:" + P(tr.T, "out.xml\n")},
      {{tr.T, "/q", "/a", "/l16", "/fk", "/v"},
       "",
       "Attributes=boolean:true\nContent=boolean:true\nContentLength=integer:16\n" + flags +
           "LowerCase=boolean:true\nMask=string:\nNoDrive=boolean:false\nPath=string:" + tr.T +
           "\nQuiet=boolean:true\nRecursive=boolean:false\nShowDirs=boolean:true\nShowDirsOnly=boolean:false\n"
           "ShowSeconds=boolean:false\nSinglePath=boolean:false\nSort=boolean:false\nTitle=boolean:false\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.push_back(tr.Script(dump));
    auto r = Kx(args, c.cwd);
    EXPECT_EQ(r.err, c.expected);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(ListerScript, OnDirectoryAndOnFileChooseTheEntries) {
  Tree tr;
  const std::string T = tr.T;
  const std::string all = P(T, "a.txt\n") + P(T, "big.txt\n") + P(T, "p.txt\n");
  struct Case {
    std::string script;
    std::vector<std::string> opts;
    std::string out;
  };
  const Case cases[] = {
      {"function OnFile(p, t, s) return s > 1000 end", {"/r"}, P(T, "big.txt\n")},
      // A vetoed folder is neither listed nor entered.
      {"function OnDirectory(p) return not p:find('[/\\\\]%.git$') end", {"/r", "/h", "/v"},
       P(T, "a.txt\n") + P(T, "big.txt\n") + P(T, "p.txt\n") + P(T, "sub\n") + P(T, "sub/c.txt\n")},
      {"function OnDirectory(p) return p ~= " + kxe2e::LuaQuoted(P(T, "sub")) + " end", {"/r", "/v"}, all},
      {"function OnDirectory(p) return p ~= " + kxe2e::LuaQuoted(T) + " end", {"/r"}, ""},
      // Lua's truth: 0 and "" keep an entry, nil, false and no result drop it.
      {"function OnFile() return 0 end", {}, all},
      {"function OnFile() return '' end", {}, all},
      {"function OnFile() return nil end", {}, ""},
      {"function OnFile() return false end", {}, ""},
      {"function OnFile() end", {}, ""},
      // With /vv OnFile sees the folders about to be listed, and only them.
      {"function OnFile(p) assert(p == " + kxe2e::LuaQuoted(P(T, "sub")) + ") return true end", {"/r", "/vv"},
       P(T, "sub\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<std::string> args{T, "*", "/q", "/fs", tr.Script(c.script)};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    auto r = Kx(args);
    EXPECT_EQ(Unpadded(r.out), c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // The vetoed start folder shows no status line.
  auto r = Kx({T, "*", tr.Script("function OnDirectory() return false end")});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kxe2e::Banner() + kxe2e::kClearStatus + "Keine Dateien gefunden!\n");
}

TEST(ListerScript, OnFileAndOnDirectoryArguments) {
  kxtest::TempDir t, aside;
  const std::string T = t.path();
  kxtest::SetTimes(t.File("a.txt", "abc"), kxe2e::Mtime(), kxe2e::Atime());
  kxtest::SetTimes(t.File("old.txt"), 297043200, 297043200);  // 1979-06-01: no DOS date
  const std::string huge = t.File("huge.bin");
  fs::resize_file(huge, 5368709120);  // sparse
  kxtest::SetTimes(huge, kxe2e::Mtime(), kxe2e::Atime());
  t.Dir("sub");
  const std::string script =
      "function OnDirectory(p) print('dir', p) return true end\n"
      "function OnFile(p, t, s) print(p, math.type(t), t, math.type(s), s) return true end\n";
  auto r = Kx({T, "a.txt;old.txt;huge.bin", "/q", "/r", "/s" + aside.File("s.lua", script)});
  EXPECT_EQ(r.status, 0);
  // Local time on the DOS clock (14:07:09 becomes 14:07:08), counted as seconds since 1970.
  const std::vector<std::string> got = Lines(r.err);
  EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()),
            (std::multiset<std::string>{"dir\t" + T, "dir\t" + P(T, "sub"),
                                        P(T, "a.txt\tinteger\t1457186828\tinteger\t3"),
                                        P(T, "old.txt\tinteger\t-2209161600\tinteger\t0"),
                                        P(T, "huge.bin\tinteger\t1457186828\tinteger\t5368709120")}))
      << r.err;
}

// A hook gets the arguments it can see: all three when it takes "...", and a hook that
// replaces itself is asked again (the new function sees the size the old one did not).
TEST(ListerScript, OnFileSeesWhatItDeclares) {
  Tree tr;
  const std::string T = tr.T;
  struct Case {
    std::string script, out, err;
  };
  const Case cases[] = {
      {"function OnFile(...) print(select('#', ...), math.type((select(2, ...))), (select(3, ...))) return true end",
       P(T, "a.txt\n") + P(T, "big.txt\n") + P(T, "p.txt\n"), "3\tinteger\t2000\n3\tinteger\t3\n3\tinteger\t5\n"},
      {"function OnFile(p) OnFile = function(p, t, s) return s > 1000 end return p:find('big') ~= nil end",
       P(T, "big.txt\n"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto r = Kx({T, "*", "/q", "/fs", tr.Script(c.script)});
    EXPECT_EQ(Unpadded(r.out), c.out);
    std::vector<std::string> err = Lines(r.err);
    std::sort(err.begin(), err.end());
    std::string sorted;
    for (const std::string& line : err) sorted += line + "\n";
    EXPECT_EQ(sorted, c.err);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(ListerScript, FormatHooks) {
  Tree tr;
  const std::string T = tr.T;
  const std::string W = std::to_string(T.size() + 8);  // the longest path field
  // The fields stay apart even where one holds "|" (the content of p.txt).
  auto r = Kx({T, "*.txt", "/q", "/g", "/l3", "/ft", "/fs",
               tr.Script("function OnFormatLine(f, w, title)\n"
                         "  return table.concat(f, ';') .. '#' .. table.concat(w, ',') .. '#' .. tostring(title)\n"
                         "end")});
  const std::vector<std::string> lines{"Datei;Gr.;Inh.#" + W + ",4,3#true", P(T, "a.txt;3;abc#") + W + ",4,3#false",
                                       P(T, "big.txt;2000;xxx#") + W + ",4,3#false",
                                       P(T, "p.txt;5;12|#") + W + ",4,3#false"};
  size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  EXPECT_EQ(r.out, lines[0] + "\n" + std::string(longest, '-') + "\n" + lines[1] + "\n" + lines[2] + "\n" +
                       lines[3] + "\n");
  EXPECT_EQ(r.status, 0);

  // A result is taken as text: numbers in Lua's form, anything else as the empty line.
  struct Case {
    std::string result, out;
  };
  for (const Case& c : {Case{"42", "42\n"}, Case{"1.5", "1.5\n"}, Case{"'x'", "x\n"}, Case{"nil", "\n"},
                        Case{"true", "\n"}, Case{"{}", "\n"}}) {
    auto r2 = Kx({T, "a.txt", "/q", tr.Script("function OnFormatLine() return " + c.result + " end")});
    EXPECT_EQ(r2.out, c.out) << c.result;
  }

  // The CSV hook: during collection without widths, for the title with the measured ones;
  // an empty result drops the line.
  auto r3 = Kx({T, "*.txt", "/q", "/g", "/ft", "/fs", "/csv" + tr.Out("l.csv"),
                tr.Script("function OnFormatLineCsv(f, w, title)\n"
                          "  if f[1]:find('big') then return '' end\n"
                          "  return table.concat(f, ',') .. '#' .. #w .. '#' .. tostring(title)\n"
                          "end")});
  EXPECT_EQ(r3.status, 0);
  EXPECT_EQ(kxe2e::ReadList(tr.Out("l.csv")),
            "Datei,Gr.#2#true\r\n" + P(T, "a.txt,3#0#false\r\n") + P(T, "p.txt,5#0#false\r\n"));
}

TEST(ListerScript, SortHooks) {
  Tree tr;
  const std::string T = tr.T;
  // Descending; results as integer, numeric string and integral float.
  auto r = Kx({T, "*.txt", "/q", "/g", "/fs", "/e" + tr.Out("l.txt"), "/csv" + tr.Out("l.csv"),
               "/xml" + tr.Out("l.xml"),
               tr.Script("local function desc(a, b) return a < b and 1 or a > b and -1 or 0 end\n"
                         "OnSort = desc\n"
                         "function OnSortCsv(a, b) return tostring(desc(a, b)) end\n"
                         "function OnSortXml(a, b)\n"
                         "  assert(a:find('|', 1, true) and b:find('|', 1, true))\n"  // joined with "|"
                         "  return desc(a, b) + 0.0\n"
                         "end")});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(kxe2e::ReadList(tr.Out("l.txt")), P(T, "p.txt       5\r\n") + P(T, "big.txt  2000\r\n") +
                                                   P(T, "a.txt       3\r\n"));
  EXPECT_EQ(kxe2e::ReadList(tr.Out("l.csv")),
            "\"" + P(T, "p.txt\";\"5\"\r\n\"") + P(T, "big.txt\";\"2000\"\r\n\"") + P(T, "a.txt\";\"3\"\r\n"));
  EXPECT_EQ(kxe2e::ReadList(tr.Out("l.xml")), P(T, "p.txt|5\r\n") + P(T, "big.txt|2000\r\n") + P(T, "a.txt|3\r\n"));
}

// A comparison that is no order at all costs the order, never a line.
TEST(ListerScript, InconsistentComparisonKeepsEveryLine) {
  kxtest::TempDir t, aside;
  std::set<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    snprintf(name, sizeof name, "n%03d.txt", i);
    expected.insert(t.File(name));
  }
  const std::string csvFile = aside / "l.csv", xmlFile = aside / "l.xml";
  for (const std::string result : {"math.random(-1, 1)", "0", "1", "#a - #b + math.random(-5, 5)"}) {
    SCOPED_TRACE(result);
    auto r = Kx({t.path(), "*.txt", "/q", "/fs", "/csv" + csvFile, "/xml" + xmlFile,
                 "/s" + aside.File("s.lua", "math.randomseed(7)\n"
                                            "function OnSort(a, b) return " + result + " end\n"
                                            "OnSortCsv, OnSortXml = OnSort, OnSort\n")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const std::string& file : {csvFile, xmlFile}) {
      std::vector<std::string> lines = Lines(kxtest::ReadFile(file));
      ASSERT_EQ(lines.size(), expected.size());
      std::set<std::string> got;
      for (std::string l : lines) {
        l.pop_back();  // CR
        if (l.front() == '"') l = l.substr(1, l.size() - 2);
        got.insert(l);
      }
      EXPECT_EQ(got, expected);
    }
  }
  // The column list on standard output too.
  auto r = Kx({t.path(), "*.txt", "/q", "/fs",
               "/s" + aside.File("s.lua", "function OnSort() return math.random(-1, 1) end")});
  std::vector<std::string> lines = Lines(r.out);
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
  EXPECT_EQ(lines.size(), expected.size());
}

// Every failing hook: the message, status 1, no list anywhere, earlier files untouched and no
// temporary file left.
TEST(ListerScript, FailingHookEndsTheRunWithoutOutput) {
  Tree tr;
  struct Case {
    std::string script;
    bool console;  // the hook also runs when the list goes to standard output
    std::vector<std::string> opts;
  };
  const Case cases[] = {
      {"function OnScanStart() error('x') end", true, {}},
      {"function OnScanFinished() error('x') end", true, {}},
      {"function OnDirectory(p) if p:find('sub') then error('x') end return true end", true, {}},
      {"function OnFile(p) if p:find('big') then error({}) end return true end", true, {}},
      // Replaced after loading by something that is no function.
      {"function OnFile() OnFile = 1 return true end", true, {}},
      // Looking the hook up raises through _G's __index.
      {"function OnFile() OnFile = nil setmetatable(_G, {__index = function() error('x') end}) return true end",
       true, {}},
      // The third line fails: the two before it must not have been written (also unsorted).
      {"local n = 0 function OnFormatLine(f) n = n + 1 if n == 3 then error('x') end return f[1] end", true, {}},
      {"function OnFormatLine(f, w, title) if title then error('x') end return f[1] end", true, {"/ft"}},
      {"function OnFormatLineCsv(f, w, title) if title then error('x') end return f[1] end", false, {"/ft"}},
      {"function OnSort() return 'abc' end", true, {"/fs"}},
      {"function OnSort() return 0.5 end", true, {"/fs"}},
      {"function OnSort() end", true, {"/fs"}},
      {"function OnSortCsv() error('x') end", false, {"/fs"}},
      {"function OnSortXml() return {} end", false, {"/fs"}},
  };
  const std::string old = "old\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    for (const char* f : {"l.txt", "l.csv", "l.xml"}) kxtest::WriteFile(tr.Out(f), old);
    const std::string script = tr.Script(c.script);
    std::vector<std::string> base{tr.T, "*.txt", "/q", "/r", "/g", script};
    base.insert(base.end(), c.opts.begin(), c.opts.end());
    std::vector<std::string> toFiles = base;
    for (const std::string o : {"/e", "/csv", "/xml"})
      toFiles.push_back(o + tr.Out(o == "/e" ? "l.txt" : o == "/csv" ? "l.csv" : "l.xml"));
    auto r = Kx(toFiles);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kHookFailed);
    EXPECT_EQ(r.status, 1);
    for (const char* f : {"l.txt", "l.csv", "l.xml"}) EXPECT_EQ(kxe2e::ReadList(tr.Out(f)), old) << f;
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(tr.aside.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"l.csv", "l.txt", "l.xml", "s.lua"}));
    if (c.console) {
      auto r2 = Kx(base);
      EXPECT_EQ(r2.out, "");
      EXPECT_EQ(r2.err, kHookFailed);
      EXPECT_EQ(r2.status, 1);
    }
  }
}

}  // namespace
