#!/bin/bash
# scan_watchdog.sh [--limit SECONDS] [--attempts N] [--log FILE] [--name NAME] COMMAND [ARGS...]
#
# Runs a test that scans through SANE and tells whose fault it is when the test hangs.
#
# SANE's test backend stops its reader thread with an asynchronous cancel. Landing while the
# thread is already on its way out, the cancel can leave a C library lock held (the thread's
# malloc arena, say, or the dynamic loader's): the thread never ends and the thread that joins
# it inside sane_cancel waits for ever, or sane_exit does when it unloads the backend. It happens to about one process in forty, more on a busy machine, to
# scanimage as much as to us, and it is no fault of ours. A hang in our own code looks the same
# from outside, though, so a hung test is never simply run again:
#
# - COMMAND runs with a time limit (--limit, 30 s). A test that ends in time ends the watchdog
#   with its own status, whatever that is: a test that fails is never run again.
# - Past the limit, every process of the test that has libsane loaded (the test itself, a
#   scanimage it started, the program an end-to-end journey drives) has every thread's stack
#   printed by gdb; with none, the test process itself.
# - Each thread is put down to the innermost frame that is either SANE's (libsane, a backend,
#   sane_* and sanei_* functions) or ours (a source file of this project); the C and C++
#   libraries, Qt and the sanitizers' runtime in between say nothing either way. A thread that
#   called into SANE and is stuck there (ours in sane_cancel, joining the reader; scanimage's)
#   makes it the backend's hang. SANE's own reader thread does not: it also waits when our
#   code has stopped reading. So do threads waiting for a lock of the memory allocator that
#   no thread holds any more, in a process with SANE: the backend's reader, cancelled inside
#   malloc, took it with it (under the sanitizers the leak check at exit then waits for ever).
#   Without either the hang is ours.
# - The hung processes are killed, the rest of the test asked to end. The backend's hang runs
#   the test again, up to --attempts (3) runs in all, each with a line saying so on stderr and
#   in the --log file (a run summary prints that file, as a passing test's output is not
#   shown). Our own hang fails at once, naming the threads in our scanning code.
#
# The status is COMMAND's, or 124 after a hang that is not run again.
set -u

limit=30
attempts=3
log=
name=
while [ $# -gt 0 ]; do
    case $1 in
        --limit) limit=$2; shift 2 ;;
        --attempts) attempts=$2; shift 2 ;;
        --log) log=$2; shift 2 ;;
        --name) name=$2; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: scan_watchdog.sh [--limit S] [--attempts N] [--log FILE] [--name NAME] COMMAND..." >&2; exit 2; }

# Our frames are those in this project's files; this script lies in tests/scan.
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if [ -z "$name" ]; then
    name=$(basename "$1")
    for arg in "$@"; do
        case $arg in --gtest_filter=*) name="$name ${arg#--gtest_filter=}" ;; esac
    done
fi

say() { echo "scan-watchdog: $name: $*" >&2; }
# note TEXT: a line in the log, and under it, indented, the stacks of this run's hang.
note() {
    [ -n "$log" ] || return 0
    mkdir -p "$(dirname "$log")" && { echo "$name: $*"; sed 's/^/    /' <<<"$dumps"; } >>"$log"
}

# descendants PID: PID's children, their children and so on.
descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        echo "$child"
        descendants "$child"
    done
}

uses_sane() { grep -q '/libsane' "/proc/$1/maps" 2>/dev/null; }

# stacks PID: the frames of every thread of PID, each thread under its "Thread N (...)" line.
stacks() {
    timeout 120 gdb -nx -batch -iex 'set debuginfod enabled off' -ex 'set pagination off' \
        -ex 'thread apply all bt' -p "$1" 2>/dev/null | grep -E '^(Thread |#)'
}

# threads_by_owner < STACKS: one line per thread, "OWNER<TAB>ALLOCATOR<TAB>Thread N<TAB>FRAME".
# OWNER comes from the innermost frame that is SANE's or ours (FRAME): "sane" when that frame is
# SANE's and the thread came into SANE from a program's code (ours or, in scanimage, its own), a
# call that has not come back; "sane-own" for a thread of SANE's own (its reader), stuck only if
# its caller is, as when nobody reads what it would write; "ours"; or "none" for a thread only
# in libraries. ALLOCATOR is "wait" for a thread waiting for the memory allocator's lock (glibc's
# or the sanitizers'; FRAME is then the allocator's frame when nothing else decided), "run" for
# one at work inside the allocator, "-" otherwise.
threads_by_owner() {
    awk -v project="$project/" '
        function kind(line) {
            if (line ~ /from [^ ]*\/libsane/ || line ~ /^#[0-9]+ +(0x[0-9a-f]+ in )?sanei?_[A-Za-z0-9_]* \(/) return "sane"
            if (index(line, " at " project) > 0) return "ours"
            if (line ~ / from \// || line ~ / at [^ ]+:[0-9]+$/) return "library"
            return "program"  # the frames of an executable without debugging information
        }
        function flush() {
            if (thread == "") return
            if (owner == "sane" && !called) owner = "sane-own"
            printf "%s\t%s\t%s\t%s\n", owner, allocator, thread, frame != "" ? frame : allocator_frame
        }
        /^Thread / {
            flush(); thread = $0; sub(/ \(.*/, "", thread)
            owner = "none"; frame = ""; called = 0; allocator = "-"; allocator_frame = ""; waiting = 0
            next
        }
        /^#/ {
            k = kind($0)
            if (owner == "none" && (k == "sane" || k == "ours")) { owner = k; frame = $0 }
            else if (owner == "sane" && (k == "ours" || k == "program")) called = 1
            if (owner != "none" || allocator != "-") next
            if ($0 ~ /__lll_lock_wait|futex_wait|FutexWait|Mutex::Lock|pthread_mutex_lock/) waiting = 1
            if ($0 ~ /_int_(malloc|free|realloc|memalign)|__libc_(malloc|free|calloc|realloc)|tcache_|arena_get|malloc_consolidate| in (malloc|free|calloc|realloc) \(|__sanitizer::(SizeClassAllocator|CombinedAllocator|LargeMmapAllocator)|__asan::Allocator|__lsan::LockAllocator/) {
                allocator = waiting ? "wait" : "run"; allocator_frame = $0
            }
        }
        END { flush() }'
}

# backend_hang SANE_LOADED < VERDICTS: why the hang is SANE's test backend's, or nothing when it
# is not. VERDICTS are threads_by_owner's lines with the process id in front; SANE_LOADED is 1
# when those processes have libsane loaded. Either a thread is stuck inside SANE, or in a process
# with SANE threads wait for the memory allocator's lock while none works inside the allocator:
# the lock's holder has gone, which only a thread cancelled inside the allocator does, and of
# the code these tests run only SANE's test backend cancels threads so (the sanitizers' leak
# check then waits for ever at exit).
backend_hang() {
    awk -F'\t' -v sane_loaded="$1" '
        $2 == "sane" && stuck == "" { stuck = "process " $1 ", " $4 " is stuck inside SANE: " $5 }
        $3 == "wait" && !($1 in waits) { waits[$1] = $4 ": " $5 }
        $3 == "run" { runs[$1] = 1 }
        END {
            if (stuck != "") { print stuck; exit }
            if (sane_loaded)
                for (p in waits)
                    if (!(p in runs)) {
                        print "process " p ": the memory allocator is locked by a thread that has gone, as a " \
                              "thread cancelled inside it leaves it; " waits[p]
                        exit
                    }
        }'
}

# stop_tree PID HUNG...: kills the hung processes, asks the rest of PID's tree to end (an
# end-to-end journey then takes its desktop down) and kills whatever is left after 10 seconds.
stop_tree() {
    local pid=$1 rest
    shift
    kill -KILL "$@" 2>/dev/null
    rest=$(descendants "$pid")
    # shellcheck disable=SC2086
    kill -TERM "$pid" $rest 2>/dev/null
    for _ in $(seq 100); do
        kill -0 "$pid" $rest 2>/dev/null || break
        sleep 0.1
    done
    # shellcheck disable=SC2086
    kill -KILL "$pid" $rest 2>/dev/null
    wait "$pid" 2>/dev/null
}

child=
timer=
trap '[ -n "$child" ] && stop_tree "$child"; exit 143' TERM INT

attempt=1
while :; do
    "$@" &
    child=$!
    sleep "$limit" &
    timer=$!
    ended=
    wait -n -p ended "$child" "$timer"
    status=$?
    if [ "$ended" = "$child" ]; then
        kill "$timer" 2>/dev/null
        wait "$timer" 2>/dev/null
        exit "$status"
    fi
    # Ended just as the time ran out (gone, or a zombie not yet waited for): not a hang.
    state=$(sed 's/.*) //' "/proc/$child/stat" 2>/dev/null | cut -d' ' -f1)
    if [ -z "$state" ] || [ "$state" = Z ]; then
        wait "$child"
        exit $?
    fi

    hung=()
    for pid in "$child" $(descendants "$child"); do
        uses_sane "$pid" && hung+=("$pid")
    done
    sane_loaded=1
    [ ${#hung[@]} -gt 0 ] || { hung=("$child"); sane_loaded=0; }
    say "still running after $limit s (run $attempt of $attempts); the stacks of its threads:"
    verdicts=
    dumps=
    for pid in "${hung[@]}"; do
        dump=$(stacks "$pid")
        [ -n "$dump" ] || dump="(gdb could not read the stacks)"
        dumps+="--- process $pid ($(cat "/proc/$pid/comm" 2>/dev/null))"$'\n'"$dump"$'\n'
        verdicts+=$(threads_by_owner <<<"$dump" | sed "s/^/$pid\t/")$'\n'
    done
    echo -n "$dumps" >&2
    stop_tree "$child" "${hung[@]}"
    child=

    reason=$(backend_hang "$sane_loaded" <<<"$verdicts")
    if [ -n "$reason" ]; then
        if [ "$attempt" -lt "$attempts" ]; then
            attempt=$((attempt + 1))
            say "$reason"
            say "the backend's hang, not ours: running it again (run $attempt of $attempts)"
            note "$reason; run again"
            continue
        fi
        say "$reason"
        say "the backend's hang on all $attempts runs: failing"
        note "$reason; failed, the backend hung on all $attempts runs"
        exit 124
    fi
    say "no thread is stuck inside SANE: the hang is ours, and it is not run again. Our threads:"
    ours=$(awk -F'\t' '$2 == "ours" { print "  process " $1 ", " $4 ": " $5 }' <<<"$verdicts")
    # Our scanning code first: that is where a scan that never ends is waited for.
    { grep -F "$project/src/scan/" <<<"$ours"; grep -vF "$project/src/scan/" <<<"$ours"; } >&2
    note "hung in our own code; failed"
    exit 124
done
