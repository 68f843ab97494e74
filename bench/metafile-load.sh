#!/usr/bin/env bash
# Hostile metafiles as the program meets them: the peak resident memory of a process loading
# each (the program's side; the drawing happens in the metafile player, bounded on its own),
# with how long the load took and how it ended, and the time of a second paint at 1920x1080
# of a picture of many records. The files: a text that closes the library's CDATA block and
# names files of the working directory, the same in a WMF's text, sixteen 5600x5600 pictures
# embedded, 2,000,000 rectangle records (48 MB), 100,000 of them, 40,000 nested saves, a 2 KB
# polygon of 500 points between y = -32768 and 32767 (WMF and EMF), and 120 cycles of 1,000
# saves each undone by one restore (721 KB). The last two are timed beside ImageMagick drawing
# the same WMF (its libwmf delegate).
#   bench/metafile-load.sh            RUNS=5 by default, CYCLES=120, BUILD_DIR=build
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/bench-result.sh"
build=${BUILD_DIR:-$top/build}
runs=$(bench_size RUNS 5 2)
cycles=$(bench_size CYCLES 120 20)

bench_build bench_metafile-load
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 5600x5600 xc:green "$work/big.png"
"$build/bench/metafile-load" write "$work" "$work/big.png" "$cycles"
# What a picture's text names, where the loading process is.
cd "$work"
mkfifo '#a'
cp big.png '#b'

peak_max=0
printf '%-22s %9s %9s  %s\n' file "peak MB" seconds result
for file in cdata.emf markup.wmf pictures.emf records-2000000.emf records-100000.emf saves.wmf zigzag.wmf \
  zigzag.emf saves-cycles.wmf; do
  read -r peak seconds result < <("$build/bench/metafile-load" peak "$work/$file" 2>/dev/null)
  printf '%-22s %9.1f %9.2f  %s\n' "$file" "$peak" "$seconds" "${result#*\": }"
  peak_max=$(awk -v a="$peak_max" -v b="$peak" 'BEGIN { print (b > a ? b : a) }')
done

# Two million records cannot be drawn within the player's memory; the picture of many records
# that loads is the one painted.
paints=()
for ((run = 0; run < runs; run++)); do
  paints+=("$("$build/bench/metafile-load" paint "$work/records-100000.emf" 2>/dev/null)")
done
paint=$(printf '%s\n' "${paints[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "second paint at 1920x1080 of the 100,000-record picture: $paint ms (median of $runs)"

# Whole loads, each in a process of its own as the program's first load of a file, beside
# ImageMagick turning the same WMF into a picture.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.4f", b - a }'; }
load_seconds() { "$build/bench/metafile-load" peak "$1" 2>/dev/null | awk '{ print $2 }'; }
peer_seconds() { local start; start=$(now); convert "$1" png:/dev/null 2>/dev/null; elapsed "$start"; }
declare -A ours peer
for file in zigzag.wmf zigzag.emf saves-cycles.wmf; do
  times=()
  for ((run = 0; run < runs; run++)); do times+=("$(load_seconds "$work/$file")"); done
  ours[$file]=$(median "${times[@]}")
done
for file in zigzag.wmf saves-cycles.wmf; do
  times=()
  # ImageMagick takes half a minute over the full cycles: once is enough.
  repeats=$runs
  [ "$file" = saves-cycles.wmf ] && repeats=1
  for ((run = 0; run < repeats; run++)); do times+=("$(peer_seconds "$work/$file")"); done
  peer[$file]=$(median "${times[@]}")
done
printf '%-22s %10s %14s\n' file "ours s" "ImageMagick s"
for file in zigzag.wmf zigzag.emf saves-cycles.wmf; do
  printf '%-22s %10.3f %14.3f\n' "$file" "${ours[$file]}" "${peer[$file]:-${peer[zigzag.wmf]}}"
done
echo "goals: at most 300 MB loading any of them; a repaint at most 50 ms; the polygon drawn in at most"
echo "0.2 s (ImageMagick's own time, measured here, allowing 1.5 times it); the $cycles save cycles refused"
echo "with their reason in a tenth of ImageMagick's drawing of them"
bench_result metafile-load-peak-memory "$peak_max" 300 MB "<=1.0"
bench_result metafile-repaint-1080p "$paint" 50 ms "<=1.0"
bench_result metafile-zigzag-polygon-wmf "${ours[zigzag.wmf]}" "${peer[zigzag.wmf]}" s "<=1.5"
bench_result metafile-zigzag-polygon-emf "${ours[zigzag.emf]}" "${peer[zigzag.wmf]}" s "<=1.5"
bench_result metafile-savedc-cycles "${ours[saves-cycles.wmf]}" "${peer[saves-cycles.wmf]}" s "<=0.1"
