#!/bin/bash
# Fax-look rendering benchmark: our pipeline beside Ghostscript's fax device on a corpus of
# real PDFs from Debian documentation packages (about 200 pages: Latin and CJK manuals, vector
# figures, screenshots, US Letter, landscape pages, a form).
#
#   bench/render/run.sh [BUILD_DIR]
#
# Downloads the packages (apt-get download) and the cut corpus into a cache folder outside the
# repository (ORMELIND_BENCH_CACHE, default ~/.cache/ormelind-bench); installs ghostscript for
# the reference when it is missing. BUILD_DIR (default build-bench) is configured as Release.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
cache=${ORMELIND_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ormelind-bench}
mkdir -p "$cache/debs" "$cache/root" "$cache/corpus" "$cache/out"

packages=(debian-reference-ja debian-reference-zh-cn developers-reference-ja asymptote-doc
          gnuplot-doc xfig-doc grace octave-doc cups-filters)
# document (inside the unpacked packages) : pages taken from its start
corpus=(
    usr/share/debian-reference/debian-reference.ja.pdf:30
    usr/share/debian-reference/debian-reference.zh-cn.pdf:20
    usr/share/developers-reference/ja/developers-reference.pdf:20
    usr/share/doc/asymptote/asymptote.pdf:30
    usr/share/doc/asymptote/CAD.pdf:7
    usr/share/doc/asymptote/asyRefCard.pdf:3
    usr/share/doc/gnuplot/gnuplot.pdf:30
    usr/share/doc/xfig/xfig_ref_en.pdf:20
    usr/share/doc/xfig/xfig-howto.pdf:24
    usr/share/doc/grace/Tutorial.pdf:17
    usr/share/doc/octave/refcard-letter.pdf:3
    usr/share/cups/data/form_english.pdf:1
    usr/share/cups/data/default-testpage.pdf:1
)

if ! command -v gs >/dev/null; then
    echo "installing ghostscript for the reference"
    apt-get install -y -qq ghostscript >/dev/null
fi
if [ ! -f "$cache/unpacked" ]; then
    (cd "$cache/debs" && apt-get download -qq "${packages[@]}")
    for deb in "$cache"/debs/*.deb; do dpkg-deb -x "$deb" "$cache/root"; done
    gunzip -kf "$cache/root/usr/share/doc/grace/Tutorial.pdf.gz"
    touch "$cache/unpacked"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORMELIND_BUILD_TESTS=OFF -Wno-dev >/dev/null
cmake --build "$build" --target bench_render >/dev/null
bench=$build/bin/bench_render

specs=()
for entry in "${corpus[@]}"; do specs+=("$cache/root/${entry%%:*}:${entry##*:}"); done
rm -f "$cache"/corpus/*.pdf
"$bench" --cut "$cache/corpus" "${specs[@]}" >/dev/null
docs=("$cache"/corpus/*.pdf)

# name pages ms ms/page bytes bytes/page -> "median ms/page, mean bytes/page, pages"
summary() {
    awk -F'\t' '$1 != "peak-rss-kib" && $2 > 0 { print $4 "\t" $2 "\t" $5 }' "$1" | sort -g | awk -F'\t' '
        { v[NR] = $1; pages += $2; bytes += $3 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
              printf "median %.1f ms/page, mean %.1f KiB/page over %d pages", m, bytes / pages / 1024, pages }'
}
peak() { awk -F'\t' '$1 == "peak-rss-kib" { printf "%.0f MB", $2 / 1024 }' "$1"; }

echo "== Ghostscript (gs -sDEVICE=tiffg4 -r288, one process per document)"
: >"$cache/gs.tsv"
for doc in "${docs[@]}"; do
    out="$cache/out/$(basename "$doc" .pdf).tif"
    start=$(date +%s%N)
    gs -q -dNOPAUSE -dBATCH -sDEVICE=tiffg4 -r288 -sOutputFile="$out" "$doc" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    pages=$(gs -q -dNODISPLAY -dNOSAFER -c "($doc) (r) file runpdfbegin pdfpagecount = quit" 2>/dev/null)
    ms=$(( (end - start) / 1000000 ))
    bytes=$(stat -c %s "$out")
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$(basename "$doc")" "$pages" "$ms" \
        "$(awk -v a="$ms" -v b="$pages" 'BEGIN { printf "%.2f", a / b }')" "$bytes" \
        "$(awk -v a="$bytes" -v b="$pages" 'BEGIN { printf "%.0f", a / b }')" >>"$cache/gs.tsv"
done
echo "   $(summary "$cache/gs.tsv")"

run() { # label, output file, arguments...
    local label=$1 file=$2; shift 2
    "$@" >"$file"
    echo "== $label"
    echo "   $(summary "$file"), peak $(peak "$file")"
}
run "ours, type 0 (threshold index 2), all cores" "$cache/ours-t0.tsv" "$bench" --type 0 --index 2 "${docs[@]}"
run "ours, type 1 (error diffusion), all cores" "$cache/ours-t1.tsv" "$bench" --type 1 "${docs[@]}"
run "ours, type 0, one core" "$cache/ours-one.tsv" taskset -c 0 "$bench" --threads 1 --type 0 --index 2 "${docs[@]}"

echo "== memory in the page count (one core, type 1)"
octave="$cache/root/usr/share/doc/octave/octave.pdf"
for n in 2 200; do
    "$bench" --cut "$cache/out" "$octave:$n" >/dev/null && mv "$cache/out/octave.pdf" "$cache/out/octave-$n.pdf"
    taskset -c 0 "$bench" --threads 1 --type 1 "$cache/out/octave-$n.pdf" >"$cache/mem-$n.tsv"
    echo "   $n pages: peak $(peak "$cache/mem-$n.tsv")"
done
