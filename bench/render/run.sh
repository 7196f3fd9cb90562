#!/bin/bash
# Fax-look rendering benchmark: our pipeline beside Ghostscript's fax device on a corpus of
# real PDFs from Debian documentation packages (about 200 pages: Latin and CJK manuals, vector
# figures, screenshots, US Letter, landscape pages, a form).
#
#   bench/render/run.sh [BUILD_DIR]
#
# Both are measured the same way: a fresh process per document, wall and CPU time taken from
# outside, the programs interleaved document by document, ROUNDS rounds (default 5), the
# median reported. Ours runs on all cores and on one core (pinned, one worker). The figure of
# a warm process (every document rendered once before, as in the application) is reported
# beside it. The machine's load average is recorded before every document; on a busy machine
# the CPU times (user + system) are the steadier comparison.
#
# Downloads the packages (apt-get download) and the cut corpus into a cache folder outside the
# repository (ORMELIND_BENCH_CACHE, default ~/.cache/ormelind-bench); installs ghostscript for
# the reference when it is missing. BUILD_DIR (default build-bench) is configured as Release.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
rounds=${ROUNDS:-5}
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

TIMEFORMAT='%3R %3U %3S'
load() { cut -d' ' -f1 /proc/loadavg; }
# Runs a command, appends "round doc program wall cpu load peak-MB" to times.tsv; the peak
# resident memory is the one our bench reports of itself (0 for Ghostscript).
measure() { # round, doc name, program label, command...
    local round=$1 name=$2 label=$3 before t peak
    shift 3
    before=$(load)
    t=$( { time "$@" >"$cache/run.out" 2>/dev/null; } 2>&1 ) || true
    read -r wall user sys <<<"$t"
    peak=$(awk -F'\t' '$1 == "peak-rss-kib" { printf "%.0f", $2 / 1024 }' "$cache/run.out")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$round" "$name" "$label" "$wall" \
        "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')" "$before" "${peak:-0}" >>"$cache/times.tsv"
}

# Page counts from one plain run of ours.
"$bench" --threads 1 "${docs[@]}" | awk -F'\t' '$1 !~ /-kib$/ { print $1 "\t" $2 }' >"$cache/pages.tsv"

echo "== cold, one process per document: $rounds rounds, interleaved (load average before each run)"
: >"$cache/times.tsv"
for round in $(seq "$rounds"); do
    for doc in "${docs[@]}"; do
        name=$(basename "$doc")
        out="$cache/out/${name%.pdf}.tif"
        gs_run() { gs -q -dNOPAUSE -dBATCH -sDEVICE=tiffg4 -r288 -sOutputFile="$out" "$doc"; }
        ours_all() { "$bench" --type 0 --index 2 "$doc"; }
        ours_one() { taskset -c "$(( round % $(nproc) ))" "$bench" --threads 1 --type 0 --index 2 "$doc"; }
        # Alternate who goes first, so neither always meets a cache the other warmed.
        if (( round % 2 )); then
            measure "$round" "$name" gs gs_run; measure "$round" "$name" all ours_all
            measure "$round" "$name" one ours_one
        else
            measure "$round" "$name" one ours_one; measure "$round" "$name" all ours_all
            measure "$round" "$name" gs gs_run
        fi
    done
done

echo "== warm, one process for all documents (every document rendered once before), $rounds rounds"
: >"$cache/warm.tsv"
for round in $(seq "$rounds"); do
    "$bench" --warm --type 0 --index 2 "${docs[@]}" | awk -F'\t' -v r="$round" '$1 !~ /-kib$/ { print r "\t" $1 "\t" $3 }' >>"$cache/warm.tsv"
done

# Median per document and program; the table in ms/page.
awk -F'\t' '
    function median(key,   n, i, j, t, a) {
        n = split(vals[key], a, " ")
        for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    FILENAME ~ /pages.tsv$/ { pages[$1] = $2; next }
    FILENAME ~ /warm.tsv$/ { vals[$2 SUBSEP "warm"] = vals[$2 SUBSEP "warm"] " " $3 / 1000; next }
    {
        vals[$2 SUBSEP $3] = vals[$2 SUBSEP $3] " " $4
        vals[$2 SUBSEP $3 "cpu"] = vals[$2 SUBSEP $3 "cpu"] " " $5
        if ($7 > peak[$2 SUBSEP $3]) peak[$2 SUBSEP $3] = $7
        if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 }
        if (lmin == "" || $6 < lmin) lmin = $6; if ($6 > lmax) lmax = $6; lsum += $6; lcount++
    }
    END {
        printf "%-32s %5s | %8s %8s | %8s %5s %8s %5s | %8s %5s %8s %5s | %8s %5s | %7s %5s %5s\n", "document", "pages", \
            "gs", "gs cpu", "all", "x gs", "all cpu", "x gs", "one", "x gs", "one cpu", "x gs", "warm", "x gs", \
            "all/one", "MB 1", "MB all"
        for (i = 1; i <= n; i++) {
            d = order[i]; p = pages[d]
            g = median(d SUBSEP "gs") * 1000 / p; gc = median(d SUBSEP "gscpu") * 1000 / p
            a = median(d SUBSEP "all") * 1000 / p; ac = median(d SUBSEP "allcpu") * 1000 / p
            o = median(d SUBSEP "one") * 1000 / p; oc = median(d SUBSEP "onecpu") * 1000 / p
            w = median(d SUBSEP "warm") * 1000 / p
            printf "%-32s %5d | %8.1f %8.1f | %8.1f %5.2f %8.1f %5.2f | %8.1f %5.2f %8.1f %5.2f | %8.1f %5.2f | %7.2f %5d %5d\n", \
                d, p, g, gc, a, a / g, ac, ac / gc, o, o / g, oc, oc / gc, w, w / g, ac / oc, \
                peak[d SUBSEP "one"], peak[d SUBSEP "all"]
            tg += g * p; ta += a * p; to += o * p; tw += w * p; tp += p
        }
        printf "%-32s %5d | %8.1f %8s | %8.1f %5.2f %8s %5s | %8.1f %5.2f %8s %5s | %8.1f %5.2f\n", \
            "all pages", tp, tg / tp, "", ta / tp, ta / tg, "", "", to / tp, to / tg, "", "", tw / tp, tw / tg
        printf "ms per page (wall, median of the rounds); cpu = user + system; all/one = all-cores cpu over one-core cpu; MB = highest peak resident memory of the rounds; load average before the runs: min %s, mean %.1f, max %s\n", \
            lmin, lsum / lcount, lmax
    }' "$cache/pages.tsv" "$cache/warm.tsv" "$cache/times.tsv" | tee "$cache/table.txt"

peak() { awk -F'\t' '$1 == "peak-rss-kib" { printf "%.0f MB", $2 / 1024 }' "$1"; }
after() { awk -F'\t' '$1 == "rss-after-kib" { printf "%.0f MB", $2 / 1024 }' "$1"; }

# A 300-page mixed document (CJK manuals, figures, screenshots, forms of text), joined from the
# packages, beside its first two pages; and the octave manual (Latin text) likewise.
r=$cache/root
"$bench" --join "$cache/out/mixed-300.pdf" \
    "$r/usr/share/debian-reference/debian-reference.ja.pdf:60" "$r/usr/share/doc/asymptote/asymptote.pdf:40" \
    "$r/usr/share/debian-reference/debian-reference.zh-cn.pdf:40" "$r/usr/share/doc/gnuplot/gnuplot.pdf:40" \
    "$r/usr/share/developers-reference/ja/developers-reference.pdf:40" "$r/usr/share/doc/xfig/xfig-howto.pdf:24" \
    "$r/usr/share/doc/grace/Tutorial.pdf:17" "$r/usr/share/doc/asymptote/CAD.pdf:7" \
    "$r/usr/share/doc/xfig/xfig_ref_en.pdf:32"
"$bench" --join "$cache/out/mixed-2.pdf" "$cache/out/mixed-300.pdf:2"
"$bench" --join "$cache/out/octave-300.pdf" "$r/usr/share/doc/octave/octave.pdf:300"
"$bench" --join "$cache/out/octave-2.pdf" "$r/usr/share/doc/octave/octave.pdf:2"

echo "== memory in the page count (one core, peak resident memory)"
for doc in mixed octave; do
    for type in 0 1; do
        for n in 2 300; do
            taskset -c 0 "$bench" --threads 1 --type "$type" --index 2 "$cache/out/$doc-$n.pdf" >"$cache/mem-$doc-$type-$n.tsv"
            echo "   $doc, type $type, $n pages: peak $(peak "$cache/mem-$doc-$type-$n.tsv"), after $(after "$cache/mem-$doc-$type-$n.tsv")"
        done
    done
done
echo "== memory on all cores (300 pages): peak and after the rendering"
for doc in mixed octave; do
    for type in 0 1; do
        "$bench" --type "$type" --index 2 "$cache/out/$doc-300.pdf" >"$cache/mem-all-$doc-$type.tsv"
        echo "   $doc, type $type: peak $(peak "$cache/mem-all-$doc-$type.tsv"), after $(after "$cache/mem-all-$doc-$type.tsv")"
    done
done
