# The trees the examples of the README and the manual pages list, built in the fresh /tmp
# of their mount namespace (sourced by doc_examples_test.cpp). Every time is fixed; the
# zone is Europe/Berlin.
set -eu
umask 022

# stamp TIME PATH...: last write TIME, last access one day later at 09:30.
stamp() {
  local t=$1
  shift
  touch -h -m -d "$t" "$@"
  touch -h -a -d "$(date -d "$t" +%Y-%m-%d) 09:30 +1 day" "$@"
}
# bytes N TEXT: N bytes of TEXT repeated.
bytes() { yes "$2" | tr -d '\n' | head -c "$1"; }

# kandorex(1): OPTIONEN, SPALTEN, LINUX.
mkdir -p /tmp/beispiel/doku
cd /tmp/beispiel
printf 'Hallo Oma!\n' > brief.txt
printf 'Butter, Milch, Tee\n' > notiz.txt
printf '\211PNG\r\n\032\n\0\0\0\r' > bild.png
printf 'brief.txt Brief an Oma\r\nnotiz.txt Einkaufsliste\r\n' > DESCRIPT.ION
printf 'PS1=$\n' > .profil
mkfifo rohr
printf 'Kapitel 1\n' > doku/handbuch.txt
chmod a-w notiz.txt
stamp '2024-03-05 14:07:08' brief.txt notiz.txt bild.png DESCRIPT.ION .profil rohr doku/handbuch.txt doku .

# kandorex(1): MASKEN.
mkdir -p /tmp/masken
cd /tmp/masken
touch 'a*b.txt' Bericht1.txt Bericht2.txt Bericht10.txt bericht_a.txt Fotos.jpg LIESMICH Maier.doc \
  Makefile Mayer.txt Meier.txt Photos.jpg 'preis[1].txt' Schmidt.txt Schmitt.txt Smith.txt
stamp '2024-03-05 14:07:08' * .

# The README and kandorex-skript(7): a small home folder.
mkdir -p /tmp/demo/fotos /tmp/demo/briefe /tmp/demo/.cache
cd /tmp/demo
bytes 612 'Kandorex listet Dateien. ' > liesmich.txt
bytes 2380 'Sehr geehrter Herr Meier, ' > briefe/Meier.doc
bytes 1975 'Sehr geehrte Frau Mayer, ' > briefe/Mayer.doc
bytes 148 'Maier: Termin am Montag. ' > briefe/Maier.txt
bytes 96 'Schmidt: Rechnung. ' > briefe/Schmidt.txt
bytes 245760 'JPEG' > fotos/strand.jpg
bytes 131072 'JPEG' > fotos/katze.jpg
printf 'Strand und Katze, Sommer 2023\n' > fotos/notiz.txt
printf 'x\n' > .cache/index
stamp '2024-01-15 09:12:40' liesmich.txt
stamp '2023-11-02 16:45:10' briefe/Meier.doc
stamp '2023-11-03 08:20:00' briefe/Mayer.doc
stamp '2023-12-18 11:05:30' briefe/Maier.txt
stamp '2024-02-01 17:30:00' briefe/Schmidt.txt
stamp '2023-07-21 19:03:12' fotos/strand.jpg
stamp '2023-07-22 10:41:56' fotos/katze.jpg
stamp '2023-08-01 12:00:00' fotos/notiz.txt
stamp '2024-02-01 17:30:00' .cache/index .cache briefe fotos .

mkdir -p /tmp/home
cd /tmp
