#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds every fuzz target (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for SECONDS from its seeds and the folders given, side by side.
#   tests/fuzz/run.sh SECONDS [SEED_FOLDER...]
# Seeds: the inputs that once failed (tests/fuzz/regressions/TARGET), fixtures made by the test
# helpers, the shared sample photos beside the checkout, the target's corpus from earlier runs,
# and any files in the folders given. A failing input is kept in tests/fuzz/findings/TARGET/.
# Environment:
#   SNAPDECK_FUZZ_BUILD    build folder (build-fuzz in the checkout)
#   SNAPDECK_FUZZ_TARGETS  the targets to run, by name (all)
#   SNAPDECK_FUZZ_JOBS     targets running at once (nproc)
#   SNAPDECK_FUZZ_TIMEOUT  seconds one input may take (2)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)

# All in one function, and the exit on the line that calls it, so bash has read the whole script
# before it runs any of it: a long run is not thrown off by an edit of this file meanwhile.
main() {
    if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ]; then
        echo "usage: $0 SECONDS [SEED_FOLDER...]" >&2
        exit 2
    fi
    seconds=$1
    shift
    extra=()
    for folder in "$@"; do
        if [ ! -d "$folder" ]; then
            echo "$0: not a folder: $folder" >&2
            exit 2
        fi
        extra+=("$(cd "$folder" && pwd)")
    done

    build=${SNAPDECK_FUZZ_BUILD:-$top/build-fuzz}
    jobs=${SNAPDECK_FUZZ_JOBS:-$(nproc)}
    # A second per input is the goal in a plain build; the sanitizers make decoding 2-3 times
    # slower, so the instrumented targets get two.
    timeout=${SNAPDECK_FUZZ_TIMEOUT:-2}
    # One input may take the decoder's memory ceiling (384 MB, Limits::DecoderMemoryLimit in src/decode/inputlimits.h) and
    # 64 MB more: each target holds its inputs to that (heapwatch.h), and libFuzzer refuses any
    # single allocation beyond it. The whole process is held to a backstop above it, for what the
    # heap count cannot see: the instrumented process itself takes 100-160 MB, and ASan's shadow
    # adds an eighth of every byte in use.
    heap_limit=$((384 + 64))
    rss_limit=768

    mkdir -p "$build"
    cmake -S "$top" -B "$build" -DSNAPDECK_FUZZ=ON -DBUILD_TESTING=OFF \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$build/fuzz-configure.log" 2>&1 \
        || { cat "$build/fuzz-configure.log" >&2; exit 1; }
    read -r -a all_targets <"$build/fuzz-targets.txt"
    targets=(${SNAPDECK_FUZZ_TARGETS:-${all_targets[*]}})
    cmake --build "$build" --parallel "$jobs" --target fuzz_makeseeds \
        $(printf 'fuzz_%s ' "${targets[@]}")

    # ASan keeps freed memory aside to catch late uses; 32 MB of it is plenty for inputs this small
    # and keeps the resident-memory limit about what one input takes, not what earlier ones freed.
    export ASAN_OPTIONS=quarantine_size_mb=32:detect_leaks=1:allocator_release_to_os_interval_ms=500
    export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export QT_QPA_PLATFORM=offscreen
    # The readers take bytes only; should anything look for the user's folders, it finds empty
    # ones of the run's own.
    local home="$build/fuzz-home"
    mkdir -p "$home/config" "$home/cache" "$home/runtime"
    chmod 700 "$home/runtime"
    export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
        XDG_RUNTIME_DIR="$home/runtime"
    # The image plugins warn about every damaged file; at fuzzing speed that is most of the run.
    export QT_LOGGING_RULES="qt.gui.imageio*=false"

    seeds="$build/fuzz-seeds"
    rm -rf "$seeds"
    "$build/tests/fuzz/fuzz_makeseeds" "$seeds"
    samples="$top/../shared/corpus"
    logs="$build/fuzz-logs"
    mkdir -p "$logs"

    dictionary_for() {
        case $1 in
        cache*) echo "$here/png.dict" ;;
        *) echo "$here/jpeg.dict" ;;
        esac
    }

    run_target() {
        local target=$1
        local corpus="$build/fuzz-corpus/$target" findings="$top/tests/fuzz/findings/$target"
        local inputs=("$corpus" "$seeds")
        mkdir -p "$corpus" "$findings"
        [ -d "$here/regressions/$target" ] && inputs+=("$here/regressions/$target")
        [ -d "$samples" ] && inputs+=("$samples")
        inputs+=("${extra[@]}")
        local status=0
        "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout="$timeout" \
            -rss_limit_mb="$rss_limit" -malloc_limit_mb="$heap_limit" -print_final_stats=1 \
            -dict="$(dictionary_for "$target")" \
            -artifact_prefix="$findings/" "${inputs[@]}" >"$logs/$target.log" 2>&1 || status=$?
        # libFuzzer times inputs in whole seconds; the corpus it kept and the seeds, each run once
        # more, tell the slowest input in milliseconds.
        if [ "$status" = 0 ]; then
            find "${inputs[@]}" -type f -size -1025k -print0 \
                | xargs -0 -r "$build/tests/fuzz/fuzz_$target" -timeout="$timeout" \
                    -rss_limit_mb="$rss_limit" -malloc_limit_mb="$heap_limit" \
                    -artifact_prefix="$findings/" >"$logs/$target.replay.log" 2>&1 || status=$?
        fi
        echo "$status" >"$logs/$target.status"
    }

    for target in "${targets[@]}"; do
        rm -f "$logs/$target.status" "$logs/$target.replay.log"
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
            wait -n || true
        done
        run_target "$target" &
    done
    wait

    passed=0
    failed=0
    printf '%-14s %12s %6s %8s %8s %8s %10s  %s\n' target executions cov features rss_MB heap_MB \
        slowest_ms result
    for target in "${targets[@]}"; do
        log="$logs/$target.log"
        status=$(cat "$logs/$target.status" 2>/dev/null || echo 1)
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
        peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1 || true)
        cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
        ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
        heap=$(sed -n 's/^largest heap for one input: \([0-9.]*\) MB$/\1/p' "$log" \
            "$logs/$target.replay.log" 2>/dev/null | sort -n | tail -1 || true)
        slowest=$(sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p' "$logs/$target.replay.log" \
            2>/dev/null | sort -n | tail -1 || true)
        if [ "$status" = 0 ]; then
            result=passed
            passed=$((passed + 1))
        else
            result="FAILED (exit $status, see $log)"
            failed=$((failed + 1))
            grep -hE '(==ERROR|^SUMMARY|contract broken|memory ceiling|Test unit written)' \
                "$log" "$logs/$target.replay.log" 2>/dev/null | head -20 >&2 || true
        fi
        printf '%-14s %12s %6s %8s %8s %8s %10s  %s\n' "$target" "${execs:--}" "${cov:--}" \
            "${ft:--}" "${peak:--}" "${heap:--}" "${slowest:--}" "$result"
    done
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ]
}

main "$@"; exit
