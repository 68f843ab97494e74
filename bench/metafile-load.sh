#!/usr/bin/env bash
# Hostile metafiles as the program meets them: the peak resident memory of a process loading
# each (the program's side; the drawing happens in the metafile player, bounded on its own),
# with how long the load took and how it ended, and the time of a second paint at 1920x1080
# of a picture of many records. The files: a text that closes the library's CDATA block and
# names files of the working directory, the same in a WMF's text, sixteen 5600x5600 pictures
# embedded, 2,000,000 rectangle records (48 MB), 100,000 of them, and 40,000 nested saves.
#   bench/metafile-load.sh            RUNS=5 paints by default, BUILD_DIR=build
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/bench-result.sh"
build=${BUILD_DIR:-$top/build}
runs=$(bench_size RUNS 5 2)

bench_build bench_metafile-load
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 5600x5600 xc:green "$work/big.png"
"$build/bench/metafile-load" write "$work" "$work/big.png"
# What a picture's text names, where the loading process is.
cd "$work"
mkfifo '#a'
cp big.png '#b'

peak_max=0
printf '%-22s %9s %9s  %s\n' file "peak MB" seconds result
for file in cdata.emf markup.wmf pictures.emf records-2000000.emf records-100000.emf saves.wmf; do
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
echo "goals: at most 300 MB loading any of them; a repaint at most 50 ms"
bench_result metafile-load-peak-memory "$peak_max" 300 MB "<=1.0"
bench_result metafile-repaint-1080p "$paint" 50 ms "<=1.0"
