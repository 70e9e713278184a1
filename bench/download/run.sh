#!/usr/bin/env bash
# Times THttpGetEx against curl and aria2c on loopback, from kestrup-server:
#   1. one part against curl, server unlimited;
#   2. four parts against aria2c -x4 -s4 -k1M, each connection limited to RATE;
#   3. four limited parts killed half way and resumed, against the uninterrupted run of 2.
# Every download is checked against the file's SHA-256.
#
#   bench/download/run.sh BIN_DIR
# Environment: BENCH_MIB (file size, default 512), BENCH_RATE (bytes/s per connection,
# default 32 MiB/s), BENCH_ROUNDS (default 5; each figure is the median of the
# rounds), BENCH_OUT (work folder, default bench/out/download).
set -euo pipefail

bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out=${BENCH_OUT:-$here/../out/download}
mib=${BENCH_MIB:-512}
rate=${BENCH_RATE:-$((32 * 1024 * 1024))}
mkdir -p "$out/catalog/tool" "$out/got" "$out/tmp"
out=$(cd "$out" && pwd)
source_file=$out/catalog/tool/bench.bin
# Part files go to the system's temporary folder: keep them in the work folder.
export TMPDIR=$out/tmp

if [ "$(stat -c %s "$source_file" 2>/dev/null || echo 0)" -ne $((mib * 1048576)) ]; then
  echo "generating a $mib MiB file"
  head -c $((mib * 1048576)) /dev/urandom >"$source_file"
fi
bytes=$(stat -c %s "$source_file")
expected=$(sha256sum "$source_file" | cut -d' ' -f1)

server_pid=
stop_server() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  server_pid=
}
trap stop_server EXIT

# start_server [kestrup-server options...]; sets url
start_server() {
  stop_server
  "$bin/kestrup-server" "$out/catalog" --port 0 "$@" >"$out/server.txt" &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q 'listening on' "$out/server.txt" 2>/dev/null && break
    sleep 0.05
  done
  local address
  address=$(sed -n 's/.*listening on \([^,]*\),.*/\1/p' "$out/server.txt")
  url=http://$address/upload/UpgradeTools/bench.bin
}

rounds=${BENCH_ROUNDS:-5}
figures=$out/figures
rm -rf "$figures"
mkdir -p "$figures"

# A clean work folder, and no writeback of the previous run left to slow this one.
fresh() {
  rm -rf "${out:?}/got" "${out:?}/tmp"
  mkdir -p "$out/got" "$out/tmp"
  sync
}

# timed LOG COMMAND...: runs it under time(1); sets t_s, t_cpu (user + system), t_kib (peak).
timed() {
  local log=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$out/time.txt" "$@" >"$log" 2>&1 || true
  local user system
  read -r t_s user system t_kib < <(tail -n 1 "$out/time.txt")
  t_cpu=$(echo "$user + $system" | bc)
}

check() {
  local digest
  digest=$(sha256sum "$2" 2>/dev/null | cut -d' ' -f1)
  if [ "$digest" != "$expected" ]; then
    echo "$1: wrong file (sha256 ${digest:-missing})" >&2
    exit 1
  fi
}

# keep NAME: adds the round's figures to NAME's, and sets NAME_s, NAME_cpu and
# NAME_kib to the medians of the rounds so far (each figure on its own).
keep() {
  local figure value
  for figure in s cpu kib; do
    value=t_$figure
    echo "${!value}" >>"$figures/$1.$figure"
    printf -v "${1}_$figure" '%s' "$(sort -n "$figures/$1.$figure" |
      awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
  done
}

# measure NAME FILE COMMAND...: the median of the rounds, each from a clean folder and
# checked against the file's digest.
measure() {
  local name=$1 file=$2
  shift 2
  for _ in $(seq "$rounds"); do
    fresh
    timed "$out/$name.log" "$@"
    check "$name" "$file"
    keep "$name"
  done
}

ratio() { echo "scale=3; $1 / $2" | bc; }
mibps() { echo "scale=1; $bytes / 1048576 / $1" | bc; }

echo "file: $bytes bytes; $rounds rounds, each figure their median, sha256 $expected; connection limit in runs 2 and 3: $rate B/s"

start_server
measure curl "$out/got/curl.bin" curl -s -o "$out/got/curl.bin" "$url"
measure one "$out/got/one.bin" "$bin/download_bench" "$url" "$out/got/one.bin" --parts 1

start_server --rate "$rate"
measure aria "$out/got/aria.bin" aria2c -x4 -s4 -k1M -q --allow-overwrite=true \
  --auto-file-renaming=false -d "$out/got" -o aria.bin "$url"
measure four "$out/got/four.bin" "$bin/download_bench" "$url" "$out/got/four.bin" --parts 4

for _ in $(seq "$rounds"); do
  fresh
  timed "$out/killed.log" "$bin/download_bench" "$url" "$out/got/resumed.bin" --parts 4 --resume \
    --kill-at $((bytes / 2))
  killed_s=$t_s killed_cpu=$t_cpu killed_kib=$t_kib
  timed "$out/resumed.log" "$bin/download_bench" "$url" "$out/got/resumed.bin" --parts 4 --resume
  check resumed "$out/got/resumed.bin"
  t_s=$(echo "$killed_s + $t_s" | bc)
  t_cpu=$(echo "$killed_cpu + $t_cpu" | bc)
  t_kib=$((killed_kib > t_kib ? killed_kib : t_kib))
  keep interrupted
done

# The same one-part download of a file an eighth of the size: memory must not follow the size.
small_file=$out/catalog/tool/small.bin
head -c $((bytes / 8)) "$source_file" >"$small_file"
large_expected=$expected
expected=$(sha256sum "$small_file" | cut -d' ' -f1)
start_server
measure small "$out/got/small.bin" "$bin/download_bench" "${url%bench.bin}small.bin" \
  "$out/got/small.bin" --parts 1
expected=$large_expected
stop_server
fresh

printf '\n| run | seconds | MiB/s | CPU s | peak KiB |\n|---|---|---|---|---|\n'
row() { printf '| %s | %s | %s | %s | %s |\n' "$1" "$2" "$(mibps "$2")" "$3" "$4"; }
row "curl" "$curl_s" "$curl_cpu" "$curl_kib"
row "THttpGetEx, 1 part" "$one_s" "$one_cpu" "$one_kib"
row "aria2c -x4 -s4 -k1M, limited" "$aria_s" "$aria_cpu" "$aria_kib"
row "THttpGetEx, 4 parts, limited" "$four_s" "$four_cpu" "$four_kib"
row "4 parts killed half way + resumed" "$interrupted_s" "$interrupted_cpu" "$interrupted_kib"

printf '\n| goal | figure | target |\n|---|---|---|\n'
printf '| 1 part throughput / curl | %s | >= 0.9 |\n' "$(ratio "$curl_s" "$one_s")"
printf '| 1 part CPU / curl | %s | <= 1.25 |\n' "$(ratio "$one_cpu" "$curl_cpu")"
printf '| 4 parts throughput / aria2c | %s | >= 0.95 |\n' "$(ratio "$aria_s" "$four_s")"
printf '| 4 parts CPU / aria2c | %s | <= 1.5 |\n' "$(ratio "$four_cpu" "$aria_cpu")"
printf '| killed and resumed time / uninterrupted | %s | <= 1.1 |\n' \
  "$(ratio "$interrupted_s" "$four_s")"
printf '| peak memory, 1 part, full / one eighth of the file | %s / %s KiB | independent of file size |\n' \
  "$one_kib" "$small_kib"
echo
echo "THttpGetEx, 1 part, last round: $(grep -o 'merge_seconds=[0-9.]*' "$out/one.log") (copy of the part into the target)"
