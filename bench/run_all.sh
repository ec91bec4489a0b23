#!/usr/bin/env bash
# Builds the benchmarks and prints the performance figures, one a line:
#
#     <name> <value> <target> within|outside
#
# Usage: bench/run_all.sh [build directory]   (default: <source>/build-bench)
#
# Two Release builds are made: <dir> with the benchmarks and the programs,
# and <dir>-record, whose rasteriser records every kernel application
# (QUORVELT_RECORD_KERNELS) for the pixel-work replay. The paced CPU figure
# needs Xvfb and xdotool; the memory figure GNU time (/usr/bin/time). The
# web page's figures come last (tests/web/run.sh bench: Emscripten and
# Chromium, installed when missing; WEB=0 leaves them out).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build-bench}
record=$build-record
jobs=${JOBS:-8}
flight_seconds=${FLIGHT_SECONDS:-30}

log=$(mktemp -d "${TMPDIR:-/tmp}/quorvelt-bench-run-XXXXXX")
cleanup() {
    rm -rf "$log"
}
trap cleanup EXIT

build_all() {
    cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVELT_BENCH=ON \
        -DQUORVELT_TESTS=OFF -DQUORVELT_PROGRAM=ON >"$log/cmake.log"
    cmake --build "$build" -j"$jobs" --target bench_frame bench_startup bench_recording quorvelt \
        quorvelt_runner bench_reload bench_check bench_export universe >"$log/build.log"
    cmake -S "$source_dir" -B "$record" -DCMAKE_BUILD_TYPE=Release -DQUORVELT_BENCH=ON \
        -DQUORVELT_TESTS=OFF -DQUORVELT_PROGRAM=OFF \
        -DCMAKE_CXX_FLAGS=-DQUORVELT_RECORD_KERNELS >"$log/cmake-record.log"
    cmake --build "$record" -j"$jobs" --target bench_pixel_work universe \
        >"$log/build-record.log"
}
if ! build_all; then
    echo "build failed; logs:" >&2
    cat "$log"/*.log >&2
    exit 1
fi

# Prints "name value target within|outside"; smaller values are better,
# unless the fourth argument is "above".
figure() {
    local name=$1 value=$2 target=$3 better=${4:-below}
    local verdict
    verdict=$(awk -v v="$value" -v t="$target" -v b="$better" \
        'BEGIN { ok = (b == "above") ? (v >= t) : (v <= t); print ok ? "within" : "outside" }')
    echo "$name $value $target $verdict"
}

# The value of counter $3 of benchmark $2 in the CSV output $1.
csv_counter() {
    awk -F, -v name="\"$2\"" -v counter="\"$3\"" '
        NR == 1 { for (i = 1; i <= NF; i++) if ($i == counter) c = i }
        $1 == name && c { print $c }' "$1"
}

# The real time of benchmark $2 in the CSV output $1, in milliseconds.
csv_ms() {
    awk -F, -v name="\"$2\"" '
        $1 == name {
            t = $3; u = $5; gsub(/"/, "", u)
            if (u == "ns") t /= 1e6; else if (u == "us") t /= 1e3; else if (u == "s") t *= 1e3
            printf "%.6f\n", t
        }' "$1"
}

export QUORVELT_UNIVERSE="$build/universe"

# 1 and 2: the busiest frame, and its pixel work replayed alone. The two
# are measured in turn, five rounds, so that a change in the machine's load
# moves both sides of a round's ratio alike; the figures are the medians.
median() {
    sort -g | awk '{ v[NR] = $1 } END { printf "%.6f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
frames=()
ratios=()
for round in 1 2 3 4 5; do
    "$build/bench_frame" --benchmark_format=csv >"$log/frame.csv" 2>"$log/frame.err"
    for b in PixelWork BackdropReset; do
        "$record/bench_pixel_work" --benchmark_filter="BM_$b" --benchmark_format=csv \
            >"$log/$b.csv" 2>"$log/$b.err"
    done
    frame_ms=$(csv_ms "$log/frame.csv" "BM_BusiestFrame/min_time:2.000")
    replay_ms=$(csv_ms "$log/PixelWork.csv" "BM_PixelWork/min_time:2.000")
    reset_ms=$(csv_ms "$log/BackdropReset.csv" "BM_BackdropReset/min_time:1.000")
    scene_frame=$(grep -o 'scene [0-9a-f]*' "$log/frame.csv" | head -1 | cut -d' ' -f2)
    scene_record=$(grep -o 'scene [0-9a-f]*' "$log/PixelWork.err" | head -1 | cut -d' ' -f2)
    if [ -z "$scene_frame" ] || [ "$scene_frame" != "$scene_record" ]; then
        echo "the two builds did not draw the same scene ($scene_frame, $scene_record)" >&2
        exit 1
    fi
    # Both replay benchmarks run the 100 recorded frames per iteration.
    frames+=("$frame_ms")
    ratios+=("$(awk -v f="$frame_ms" -v a="$replay_ms" -v b="$reset_ms" \
        'BEGIN { printf "%.6f", f / ((a - b) / 100) }')")
done
figure busiest_frame_ms "$(printf '%.3f' "$(printf '%s\n' "${frames[@]}" | median)")" 0.5
figure frame_to_pixel_work "$(printf '%.2f' "$(printf '%s\n' "${ratios[@]}" | median)")" 2.0

# 3 and 4: start-up with 250 types and 400 models, and a rebuild of 13.
# (One benchmark a run: the CSV output wants the same counters in every row.)
for b in StartUp CloseCacheRebuild; do
    "$build/bench_startup" --benchmark_filter="BM_$b" --benchmark_format=csv \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        >"$log/$b.csv" 2>"$log/$b.err"
done
figure startup_ms "$(printf '%.1f' "$(csv_ms "$log/StartUp.csv" "BM_StartUp/min_time:1.000_median")")" 200
figure close_cache_rebuild_ms \
    "$(printf '%.3f' "$(csv_ms "$log/CloseCacheRebuild.csv" "BM_CloseCacheRebuild/min_time:1.000_median")")" 1

# 5 to 7: flight recordings. The busiest frame with a recording under way
# and without, twelve repetitions of each in random order (so that a change
# in the machine's load moves both alike), compared by their medians; the
# slowest headless --fast replay of the recorded flights; the bytes a frame
# of a typical flight.
"$build/bench_recording" --benchmark_filter=BM_BusiestFrameRecording --benchmark_format=csv \
    --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true >"$log/recording.csv" 2>"$log/recording.err"
off=$(csv_ms "$log/recording.csv" "BM_BusiestFrameRecording/0/min_time:2.000_median")
on=$(csv_ms "$log/recording.csv" "BM_BusiestFrameRecording/1/min_time:2.000_median")
figure recording_overhead_percent "$(awk -v a="$off" -v b="$on" 'BEGIN { printf "%.2f", 100 * (b - a) / a }')" 5
"$build/bench_recording" --benchmark_filter=BM_Replay --benchmark_format=csv \
    >"$log/replay.csv" 2>"$log/replay.err"
slowest=$(awk -F, 'NR > 1 { print $1 }' "$log/replay.csv" | tr -d '"' | while read -r b; do
    csv_counter "$log/replay.csv" "$b" flight_fps
done | sort -g | head -1)
figure replay_fps "$(printf '%.0f' "$slowest")" 1500 above
"$build/bench_recording" --benchmark_filter=BM_TypicalFlightBytes --benchmark_format=csv \
    >"$log/bytes.csv" 2>"$log/bytes.err"
figure recording_bytes_per_frame \
    "$(printf '%.1f' "$(csv_counter "$log/bytes.csv" BM_TypicalFlightBytes/iterations:1 bytes_per_frame)")" 64

# 8: the SDL program flying the sample universe under Xvfb, paced.
paced_cpu() {
    command -v Xvfb >/dev/null && command -v xdotool >/dev/null || return 1
    local display=99
    while [ -e "/tmp/.X$display-lock" ]; do
        display=$((display + 1))
    done
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$log/xvfb.log" 2>&1 &
    local xvfb=$!
    local fly=$log/fly
    mkdir -p "$fly"
    cp "$build/universe/"* "$fly/"
    # A loaded machine can take a while to start the display server.
    local ready=0
    for _ in $(seq 100); do
        if DISPLAY=":$display" xdotool getdisplaygeometry >/dev/null 2>&1; then
            ready=1
            break
        fi
        sleep 0.2
    done
    if [ "$ready" -eq 0 ]; then
        echo "Xvfb :$display did not start" >&2
        kill "$xvfb" 2>/dev/null || true
        return 1
    fi
    (cd "$fly" && DISPLAY=":$display" exec "$build/quorvelt" 120 pixels 300 objects \
        >"$log/fly.out" 2>&1) &
    local program=$!
    local window=""
    for _ in $(seq 50); do
        window=$(DISPLAY=":$display" xdotool search --onlyvisible --name '^QUORVELT$' 2>/dev/null |
            head -1 || true)
        [ -n "$window" ] && break
        sleep 0.2
    done
    local keys=(env DISPLAY=":$display" xdotool)
    if [ -n "$window" ]; then
        # Keys sent before the window has the focus and shows the title
        # would be lost.
        "${keys[@]}" windowfocus --sync "$window" >/dev/null 2>&1 || true
        sleep 1
        "${keys[@]}" key space # past the title
        sleep 2
        for _ in 1 2 3 4; do
            "${keys[@]}" key ctrl+Up # thrust
            sleep 0.2
        done
    fi
    local clk
    clk=$(getconf CLK_TCK)
    local t0 c0 t1 c1
    t0=$(date +%s.%N)
    c0=$(awk '{ print $14 + $15 }' "/proc/$program/stat")
    # A flight with turns: left, straight, up, straight, right, ...
    local turn=(Left Right Up Down Right Left)
    local elapsed=0 i=0
    while [ "$elapsed" -lt "$flight_seconds" ]; do
        sleep 5
        "${keys[@]}" key "${turn[$((i % 6))]}" >/dev/null 2>&1 || true
        i=$((i + 1))
        elapsed=$((elapsed + 5))
    done
    t1=$(date +%s.%N)
    c1=$(awk '{ print $14 + $15 }' "/proc/$program/stat")
    # The program takes one keystroke a frame and drops what was typed
    # ahead, so Esc must not come in the frame of the last turn; if it was
    # lost all the same, it is sent again.
    local status=0
    for _ in 1 2 3; do
        sleep 0.5
        "${keys[@]}" key Escape >/dev/null 2>&1 || true
        sleep 0.5
        "${keys[@]}" key space >/dev/null 2>&1 || true # ends the fade
        for _ in $(seq 30); do
            kill -0 "$program" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$program" 2>/dev/null || break
    done
    if kill -0 "$program" 2>/dev/null; then
        kill "$program"
        status=1
    fi
    wait "$program" || status=$?
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    if [ "$status" -ne 0 ]; then
        local kept=${TMPDIR:-/tmp}/quorvelt-paced-flight.out
        cp "$log/fly.out" "$kept" 2>/dev/null || true
        echo "the paced flight failed (window ${window:-not found}, status $status); its output: $kept" >&2
        return 1
    fi
    awk -v a="$c0" -v b="$c1" -v s="$t0" -v e="$t1" -v hz="$clk" \
        'BEGIN { printf "%.2f", 100 * (b - a) / hz / (e - s) }'
}
if cpu=$(paced_cpu); then
    figure paced_cpu_percent "$cpu" 3
else
    echo "paced_cpu_percent unavailable (needs Xvfb and xdotool)" >&2
fi

# 9: peak resident memory of the headless runner on the sample universe.
peak_memory() {
    [ -x /usr/bin/time ] || return 1
    local run=$log/runner
    mkdir -p "$run"
    cp "$build/universe/"* "$run/"
    cat >"$log/flight.txt" <<'EOF'
quiet
frame 2 key space
frame 20 key ctrl+up
frame 22 key ctrl+up
frame 24 key ctrl+up
frame 200 key left
frame 400 key right
frame 600 key f5
frame 900 key pgup
frame 1000 key f6
frame 1200 key esc
EOF
    /usr/bin/time -f "%M" -o "$log/time.txt" "$build/quorvelt_runner" "$run" "$log/flight.txt" \
        120 pixels 300 objects >"$log/runner.out" 2>&1 || return 1
    awk '{ printf "%.2f", $1 / 1024 }' "$log/time.txt"
}
if memory=$(peak_memory); then
    figure peak_rss_mb "$memory" 16
else
    echo "peak_rss_mb unavailable (needs GNU time)" >&2
fi

# 10 to 12: from a save of PIXELS.DEF to the show of the first frame that
# draws it, the worst of 24 saves: the definition viewer, a --live flight of
# the sample universe, and one of the generated file of 250 types and 400
# models (every definition compiled again at each save). The desktop backend
# on SDL's dummy driver with the real clock, real files and the real watch.
if "$build/bench_reload" >"$log/reload.txt" 2>"$log/reload.err"; then
    while read -r name worst median seen; do
        figure "$name" "$worst" 250
    done <"$log/reload.txt"
else
    echo "the reload latencies failed:" >&2
    cat "$log/reload.err" >&2
fi

# 13: quorvelt check of the generated file of 250 types and 400 models, with
# the close-definition scan of the default command line.
"$build/bench_check" --benchmark_format=csv >"$log/check.csv" 2>"$log/check.err"
figure check_ms "$(printf '%.1f' "$(csv_ms "$log/check.csv" "BM_CheckGeneratedFile/min_time:1.000")")" 150

# 14 to 16: quorvelt export of the attract flight (1651 frames, 45.3 s) on
# one core: into an animated GIF, a WebM and an MP4 video at 960 x 720, as
# many times faster than the flight's own time.
one_core=()
if command -v taskset >/dev/null; then
    one_core=(taskset -c "$(taskset -cp $$ | awk -F'[:,-]' '{ gsub(/ /, "", $2); print $2 }')")
fi
"${one_core[@]}" "$build/bench_export" --benchmark_filter=BM_Export --benchmark_format=csv \
    >"$log/export.csv" 2>"$log/export.err"
figure export_gif_x_real_time \
    "$(printf '%.1f' "$(csv_counter "$log/export.csv" BM_ExportGif/iterations:3/real_time x_real_time)")" 10 above
figure export_webm_x_real_time \
    "$(printf '%.2f' "$(csv_counter "$log/export.csv" BM_ExportWebm/iterations:1/real_time x_real_time)")" 3 above
figure export_mp4_x_real_time \
    "$(printf '%.2f' "$(csv_counter "$log/export.csv" BM_ExportMp4/iterations:1/real_time x_real_time)")" 3 above

# 17 and on: the web page in headless Chromium (tests/web/bench_web.py): the
# figures with a target, the others (the native and page values behind a
# ratio) on standard error.
if [ "${WEB:-1}" != 0 ]; then
    if QUORVELT_WEB_BUILD_DIR="$build-web" "$source_dir/tests/web/run.sh" bench >"$log/web.txt" \
        2>"$log/web.err"; then
        awk '$4 == "within" || $4 == "outside"' "$log/web.txt"
        awk 'NF == 4 && $4 == "-"' "$log/web.txt" >&2
    else
        echo "the web page's figures failed:" >&2
        cat "$log/web.txt" "$log/web.err" >&2
    fi
fi
