# Debian source packages for the libraries the project builds itself (sourced by
# tools/win32/deps.sh and tools/linux-deps.sh). Sources are fetched through a private apt
# configuration under build/deb-src (the system's own stays untouched) and unpacked, Debian
# patches applied, into build/deb-src/src/PACKAGE; remove that folder to fetch it anew.
# The caller defines say and die, and sets root to the project root.
deb_src=$root/build/deb-src
mkdir -p "$deb_src"/{src,logs}

# Private apt configuration: deb-src twins of the machine's enabled deb sources.
apt_dir=$deb_src/apt
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
          -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists"
          -o "Dir::Cache=$apt_dir/cache"
          -o "Acquire::Languages=none")
# As root, apt hands downloads to the _apt user, who cannot write into these root-owned folders:
# it warns and falls back to root. Root from the start, then.
if [ "$(id -u)" -eq 0 ]; then apt_opts+=(-o "APT::Sandbox::User=root"); fi

derive_sources() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : > "$apt_dir/sources.list"
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f" >> "$apt_dir/sources.list"
  done
  # deb822: keep each enabled stanza that has type deb, with its type turned into deb-src.
  : > "$apt_dir/sources.list.d/derived.sources"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (n && deb && !off) { for (i = 1; i <= n; i++) print lines[i]; print "" }
        n = 0; deb = 0; off = 0
      }
      /^#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      tolower($1) == "types:" {
        for (i = 2; i <= NF; i++) if ($i == "deb" || $i == "deb-src") deb = 1
        lines[++n] = "Types: deb-src"; next
      }
      tolower($1) == "enabled:" && tolower($2) == "no" { off = 1 }
      { lines[++n] = $0 }
      END { flush() }' "$f" >> "$apt_dir/sources.list.d/derived.sources"
  done
  [ -s "$apt_dir/sources.list" ] || [ -s "$apt_dir/sources.list.d/derived.sources" ] ||
    die "no deb entries in the system's apt sources to derive deb-src from"
}

apt_updated=0
apt_update() {
  [ $apt_updated = 1 ] && return
  derive_sources
  say "apt-get update (private deb-src lists)"
  # A source without source indices fails its part; what is needed is checked by apt-get source.
  apt-get "${apt_opts[@]}" -qq update >&2 || say "apt-get update reported errors; going on"
  apt_updated=1
}

# fetch SOURCE_PACKAGE: unpacks it (Debian patches applied) under build/deb-src/src/SOURCE_PACKAGE.
# Tries the versions the lists offer, newest first: a mirror may lack the files of the newest.
fetch() {
  local pkg=$1 dir=$deb_src/src/$1 log=$deb_src/logs/$1-fetch.log v versions
  if ls "$dir"/*.dsc >/dev/null 2>&1 && [ -n "$(srcdir "$pkg")" ]; then return; fi
  compgen -G "$apt_dir/lists/*_Sources*" >/dev/null || apt_update
  for _ in 1 2; do
    versions=$(apt-cache "${apt_opts[@]}" showsrc --only-source "$pkg" 2>/dev/null |
               sed -n 's/^Version: //p' | sort -u -V -r)
    : > "$log"
    for v in $versions; do
      say "apt-get source $pkg=$v"
      rm -rf "$dir"; mkdir -p "$dir"
      if (cd "$dir" && apt-get "${apt_opts[@]}" -q source "$pkg=$v") >> "$log" 2>&1; then return; fi
    done
    [ $apt_updated = 1 ] && break
    apt_update  # lists from an earlier run may be stale
  done
  cat "$log" >&2
  die "apt-get source $pkg failed (log: $log)"
}

srcdir() { find "$deb_src/src/$1" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n1; }
src_version() { sed -n 's/^Version: //p' "$deb_src/src/$1"/*.dsc | head -n1; }

