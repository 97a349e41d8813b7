#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/TARGET/seed-*.

Usage: tests/fuzz/make_seeds.py KANDOREX_BINARY

Seeds come from the project itself: masks, description files and command lines from the
cases of the unit and end-to-end tests, zip archives and string lists written by the program's
own zip module and table.savestrings (hostile archives, which the module will not write, by
Python's zipfile). Regression inputs (files not named seed-*) are left alone.
"""
import io
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
ALPHABET = "*?+[]~-\\aAbBzZ09.\u00e4\u00c4\u00df\u0130 "


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def clear_seeds():
    for target in os.listdir(CORPUS) if os.path.isdir(CORPUS) else []:
        for name in os.listdir(os.path.join(CORPUS, target)):
            if name.startswith("seed-"):
                os.remove(os.path.join(CORPUS, target, name))


def wild(text):  # a text in the masks target's encoding (length byte, then symbols)
    out = bytes([len(text)])
    for c in text:
        if c in ALPHABET:
            out += bytes([ALPHABET.index(c)])
        else:
            out += bytes([0xF0]) + struct.pack(">H", ord(c))
    return out


def masks():
    cases = [  # (text, mask, simple): the comparison's documented edge cases
        ("", "", 0), ("abc", "*", 0), ("a", "*?", 0), ("ab", "*?", 0), ("ab", "?*", 0),
        ("a", "+", 0), ("a", "a+", 0), ("a+", "a+", 1), ("b", "[abc]", 0), ("a1", "[~0-9]*", 0),
        ("1a", "[~0-9]*", 0), ("z", "[~]", 0), ("a", "[]", 0), ("a12.9", "*[0-9].9", 0),
        ("a*b", "a\\*b", 0), ("ab[x", "*\\[x", 0), ("a\\b", "a\\*b", 1), ("a-", "a[a-]", 0),
        ("a", "[a", 0), ("a", "a\\", 0), ("\u00e4B", "[\u00c4-\u00c4]b", 0), ("aaab", "*a*ab", 0),
        ("]", "[\\]]", 0), ("~", "[\\~]", 0), ("b", "[a-\\]]", 0),
    ]
    for i, (text, mask, simple) in enumerate(cases):
        put("masks", "wild-%02d" % i, bytes([simple]) + wild(text) + wild(mask))
    lists = [
        (0x83, "*.txt;{^a.*\\.md$};(datei.txt:c)", ["a.md", "Datei.txt", "daitei.txt"]),
        (0x83, "(meier:m);(meyer:p);(maier:2);*.", ["Mayer", "README", "x.y"]),
        (0x81, "{(a+)+$};{[};{}", ["aaaaaaaaaaaaaaaaaaaaaaaaaab", "["]),
        (0x82, ";;;", ["x"]), (0x80, "*", ["x"]), (0x83, "(:c);();(x:99);({a})", ["a"]),
    ]
    for i, (mode, masklist, names) in enumerate(lists):
        data = bytes([mode]) + bytes([len(masklist.encode())]) + masklist.encode()
        for n in names:
            data += bytes([len(n.encode())]) + n.encode()
        put("masks", "list-%02d" % i, data)


def utf16(text, big):
    return (b"\xfe\xff" if big else b"\xff\xfe") + text.encode("utf-16-be" if big else "utf-16-le")


def descriptions():
    files = [
        (0, "a.txt", b"a.txt eins\r\n\"my file.txt\" Ferien 2016\r\n"),
        (0, "readme.txt", b"readme.txt\r\nreadme.txt  zwei\r\n"),
        (0, "big.txt", b"big.txt " + b"x" * 1100 + b"\r\n"),
        (0, "b.txt", b"a.txt eins\rb.txt zwei\rc.txt drei"),
        (0, "\u00e4.TXT", b"\xef\xbb\xbf\xc3\xa4.txt Gr\xc3\xbc\xc3\x9fe\r\n"),
        (0, "y.txt", utf16("x.txt eins\r\ny.txt Stra\u00dfe\r\n", False)),
        (0, "y.txt", utf16("y.txt \u20ac 5\r\n", True)),
        (1, "\u00f6l.txt", b"\x94l.txt K\x84se \x81ber\r\n"),
        (0, "y.txt", b"\xff\xfey\x00.\x00t\x00x\x00t\x00 \x00\x00\xd8b\x00"),
        (0, "big.txt", b"\xef\xbb\xbfbig.txt " + b"x" * 1023 + b"\xf0\x9f\x98\x80tail\r\n"),
        (0, "z.txt", b"\xef\xbb\xbfz.txt a\xff\xed\xa0\xbdb\r\n"),
        (0, "q", b"\"q"), (0, "", b"\xff\xfe\x00"), (0, "x y", b"\"x y\"\tTab\x04 4DOS\x00rest"),
    ]
    for i, (mode, asked, content) in enumerate(files):
        a = asked.encode()
        put("description", "%02d" % i, bytes([mode, len(a)]) + a + content)


def command_lines():
    lines = [
        [".", "*.txt", "/r", "/g"], ["/?"], [".", "*", "/a", "/b", "/c", "/d", "/dd", "/ds", "/e"],
        [".", "-lx16", "-csvout.csv", "/fs", "/ft", "/fg"], [".;..", "{^a.*$};(datei:c)", "/v", "/h"],
        ["%TEMP%", "*.", "/l-1"], ["/nichtda", "*"], [".", "/xout.xml", "/oliste.txt", "/k"],
        ["/", "*", "/l99999999999999999999"], [".", "/dx", "/fk", "/fl", "/fp", "/q", "/x"],
        ["", "\xff\xfe", "/"],
    ]
    for i, args in enumerate(lines):
        put("command_line", "%02d" % i, "\0".join(args).encode("utf-8", "surrogateescape"))


def run_script(kandorex, folder, script):
    path = os.path.join(folder, "seed.lua")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script)
    empty = os.path.join(folder, "empty")
    os.makedirs(empty, exist_ok=True)
    r = subprocess.run([kandorex, empty, "*.none", "/q", "/s" + path], capture_output=True, text=True)
    if r.returncode != 0 or "FEHLER" in r.stderr.upper() and "fehler beim" in r.stderr.lower():
        sys.exit("seed script failed: " + r.stderr)


def zips(kandorex, tmp):
    src = os.path.join(tmp, "src")
    os.makedirs(os.path.join(src, "sub"), exist_ok=True)
    for name, data in [("a.txt", b"eins\r\nzwei\r\n"), ("sub/b.bin", bytes(range(256)) * 4), ("leer", b"")]:
        with open(os.path.join(src, name), "wb") as f:
            f.write(data)
    run_script(kandorex, tmp, f"""
local src, out = [[{src}]], [[{tmp}]]
local z = zip()
assert(z:open(out .. "/plain.zip"))
z:add(src .. "/a.txt", "a.txt")
z:add(src .. "/sub/b.bin", "sub/b.bin", true)
z:add(src .. "/leer", "leer")
z:setcomment("Archivkommentar")
z:close()
assert(z:open(out .. "/named.zip"))
z:add(src .. "/a.txt", "\u00e4rger/\u00fcber.txt")
z:add(src .. "/sub/b.bin", "x")
z:close()
assert(z:open(out .. "/named.zip"))
z:setfilecomment(1, "Eintragskommentar")
z:close()
""")
    for name in ("plain.zip", "named.zip"):
        with open(os.path.join(tmp, name), "rb") as f:
            put("zip", name[:-4], f.read())
    hostile = [  # names the module refuses to extract, links, duplicates
        ("dotdot", [("../x.txt", b"raus"), ("a/../../y.txt", b"raus")]),
        ("absolute", [("/tmp/kx-fuzz-absolute.txt", b"raus"), ("\\\\srv\\x", b"x")]),
        ("backslash", [("..\\..\\z.txt", b"raus"), ("ok/\u00e4.txt", b"drin")]),
        ("duplicate", [("d.txt", b"eins"), ("d.txt", b"zwei"), ("d/", b"")]),
    ]
    for name, entries in hostile:
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
            for entry, data in entries:
                z.writestr(zipfile.ZipInfo(entry, (2020, 1, 2, 3, 4, 6)), data)
        put("zip", name, buf.getvalue())
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        info = zipfile.ZipInfo("link", (2020, 1, 1, 0, 0, 0))
        info.external_attr = (0o120777 << 16)
        info.create_system = 3
        z.writestr(info, "/etc/passwd")
        z.writestr("link/owned.txt", b"durch den Link")
    put("zip", "symlink", buf.getvalue())
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", allowZip64=True) as z:
        with z.open("big.txt", "w", force_zip64=True) as f:
            f.write(b"zip64")
    put("zip", "zip64", buf.getvalue())


def script_library():
    # Call sequences: function index, argument count, then per argument its kind and value.
    def text(s):
        return bytes([7, len(s)]) + s
    def path(i):
        return bytes([8, i])
    seeds = {
        "strings": bytes([0, 2]) + text(b"abc") + text(b"\xff\xfe") + bytes([3, 2]) + text(b"aXb")
        + bytes([3]) + bytes([14, 2]) + text(b"a;b;;c") + text(b";"),
        "numbers": bytes([24, 3, 2] + [0x7f] + [0xff] * 7 + [5, 0, 3, 10]) + bytes([25, 4, 5, 1, 5, 2, 4] + [0] * 8 + [3, 9]),
        "paths": bytes([54, 1]) + path(1) + bytes([52, 2]) + path(3) + path(2) + bytes([59, 2]) + path(1)
        + bytes([1, 1]) + bytes([60, 2]) + path(0) + bytes([1, 1]) + bytes([57, 2]) + path(3) + path(4)
        + bytes([56, 1]) + path(4) + bytes([58, 1]) + path(1),
        "lists": bytes([63, 2, 6, 3, 7, 1, 7, 2, 7, 0x81]) + path(4) + bytes([62, 1]) + path(4),
        "sleep": bytes([27, 26, 1, 3, 8]),
        "odd": bytes([45, 3, 8, 0x80, 8, 0x83, 8, 0x81]) + bytes([48, 1, 8, 0x87]) + bytes([61, 1]) + path(2)
        + bytes([54, 1, 8, 0x84]),
    }
    for name, data in seeds.items():
        put("script_library", name, data)


def string_lists(kandorex, tmp):
    run_script(kandorex, tmp, f"""
local out = [[{tmp}]]
table.savestrings({{"eins", "zwei", "", "dr\u00fcber", "tab\\there"}}, out .. "/plain.lst")
table.savestrings({{}}, out .. "/empty.lst")
""")
    for name in ("plain.lst", "empty.lst"):
        with open(os.path.join(tmp, name), "rb") as f:
            put("string_list", name[:-4], f.read())
    put("string_list", "utf16le", utf16("eins\r\nzwei\r\n\u20ac\r\n", False))
    put("string_list", "utf16be", utf16("eins\nzwei", True))
    put("string_list", "utf8mark", b"\xef\xbb\xbfeins\nzwei\rdrei\r\n")
    put("string_list", "mixed", b"a\rb\nc\r\n\r\nd\x00e\n\xff\xfe")
    put("string_list", "odd-utf16", b"\xff\xfea\x00\n")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    kandorex = os.path.abspath(sys.argv[1])
    clear_seeds()
    masks()
    descriptions()
    command_lines()
    script_library()
    with tempfile.TemporaryDirectory() as tmp:
        zips(kandorex, tmp)
    with tempfile.TemporaryDirectory() as tmp:
        string_lists(kandorex, tmp)


if __name__ == "__main__":
    main()
