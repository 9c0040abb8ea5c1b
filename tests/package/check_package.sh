#!/usr/bin/env bash
# check_package.sh CHECK SOURCE_DIR QUILTMARK [BUILD_DIR]: one check of what the program installs
# beside itself for the desktop and the package manager. Exits 77 (skipped) when the tool the
# check needs is missing; scripts/install-deps.sh installs all of them.
set -euo pipefail
check=$1
source_dir=$2
quiltmark=$3
build_dir=${4:-}
data="$source_dir/data"
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

need() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIPPED: $tool is missing (scripts/install-deps.sh installs it)"
            exit 77
        fi
    done
}

# The switches and options the program's own help lists, one a line: an option is a word at the
# start of a help line, or after a comma there, that begins with a dash.
help_options() {
    "$quiltmark" "$@" | grep -E '^  -' | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u
}

program_version() {
    "$quiltmark" --version | sed -n 's/^Quiltmark //p'
}

check_desktop_entry() {
    need desktop-file-validate
    local entry="$data/quiltmark.desktop" output
    output=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects $entry"
    [ -z "$output" ] || fail "desktop-file-validate: $output"
    # Every action runs a command the program knows.
    local remote action_exec
    remote=$(help_options --help)
    while IFS= read -r action_exec; do
        local switch=${action_exec#quiltmark }
        grep -qxF -- "$switch" <<<"$remote" || fail "the action \"$action_exec\" is no command of quiltmark --help"
    done < <(sed -n '/^\[Desktop Action /,$s/^Exec=//p' "$entry")
    grep -q '^Exec=quiltmark --capture$' "$entry" || fail "no action captures"
}

check_appstream() {
    need appstreamcli
    local metainfo="$data/io.github.quiltmark.quiltmark.metainfo.xml"
    appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate rejects $metainfo"
    # The newest release is the program's version.
    local newest
    newest=$(grep -m 1 -oE '<release version="[^"]+"' "$metainfo" | cut -d '"' -f 2)
    [ "$newest" = "$(program_version)" ] ||
        fail "the newest release in the metainfo is \"$newest\", the program is $(program_version)"
}

check_manual() {
    need man groff lexgrog
    local page="$data/quiltmark.1" warnings
    warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings: $warnings"
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff: $warnings"
    lexgrog "$page" | grep -q ': "quiltmark - ' || fail "lexgrog finds no NAME line for whatis"
    grep -q "^\.TH QUILTMARK 1 \"[^\"]*\" \"Quiltmark $(program_version)\"" "$page" ||
        fail "the page's title line does not name Quiltmark $(program_version)"
    # Every switch and stitch option of the help is described.
    local option
    for option in $(help_options --help) $(help_options stitch --help); do
        grep -qF -- "${option//-/\\-}" "$page" || fail "the manual page does not describe $option"
    done
}

# Completes the words given, the last being the one under the cursor, in a bash that has loaded
# only the completion script; prints the candidates one a line.
complete_words() {
    (
        cd "$scratch/files"
        XDG_CONFIG_HOME="$scratch/config" bash --norc --noprofile -c '
            source "$1"; shift
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
            _quiltmark
            [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"' \
            bash "$data/quiltmark.bash-completion" "$@" | sort
    )
}

check_completion() {
    local script="$data/quiltmark.bash-completion"
    bash -n "$script" || fail "bash -n rejects $script"
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/files/shots" "$scratch/config/quiltmark"
    touch "$scratch/files/a.png" "$scratch/files/B.GIF" "$scratch/files/c.bmp" "$scratch/files/notes.txt"
    printf '[CAPTUREINFO]\r\nDelay=250\r\n[Map Work]\r\nDelay=9\r\n' >"$scratch/config/quiltmark/dedizizu.ini"

    # Each help option is offered where it belongs.
    local want
    want=$(printf '%s\n' stitch $(help_options --help) | sort)
    [ "$(complete_words quiltmark '')" = "$want" ] || fail "the first word offers $(complete_words quiltmark '' | tr '\n' ' ')"
    want=$(help_options stitch --help)
    [ "$(complete_words quiltmark stitch -)" = "$want" ] ||
        fail "stitch - offers $(complete_words quiltmark stitch - | tr '\n' ' ')"

    # words...|the candidates, space-separated
    local cases=(
        'quiltmark --ca|--capture'
        'quiltmark stitch --no|--no-wide'
        'quiltmark stitch |B.GIF a.png c.bmp shots'
        'quiltmark stitch a.png |B.GIF a.png c.bmp shots'
        'quiltmark stitch -o |B.GIF a.png c.bmp notes.txt shots'
        'quiltmark stitch --output = |B.GIF a.png c.bmp notes.txt shots'
        'quiltmark stitch --output =|B.GIF a.png c.bmp notes.txt shots'
        'quiltmark stitch --columns |'
        'quiltmark stitch --step |'
        'quiltmark stitch --set |CAPTUREINFO Map\ Work'
        'quiltmark stitch --set Ma|Map\ Work'
        'quiltmark stitch -- -|'
        'quiltmark stitch -- a|a.png'
        'quiltmark --show |'
    )
    local entry
    for entry in "${cases[@]}"; do
        local words=${entry%%|*} expected=${entry#*|} got
        local -a argv
        read -r -a argv <<<"$words"
        [[ $words == *' ' ]] && argv+=('')
        got=$(complete_words "${argv[@]}" | tr '\n' ' ')
        [ "${got% }" = "$expected" ] || fail "\"$words\" completes to \"${got% }\", not \"$expected\""
    done
}

# The Debian packages whose files provide the shared library SONAME for this machine's architecture.
soname_packages() {
    { dpkg -S "*/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/$1" 2>/dev/null || true; } |
        cut -d : -f 1 | tr ',' '\n' | tr -d ' ' | sort -u
}

check_deb() {
    need cpack lintian dpkg-deb dpkg-shlibdeps dpkg-architecture appstreamcli
    local out="$build_dir/tests/package/deb"
    rm -rf "$out"
    mkdir -p "$out"
    (cd "$build_dir" && cpack -G DEB -B "$out" >"$out/cpack.log") || {
        cat "$out/cpack.log"
        fail "cpack -G DEB failed"
        return
    }
    local deb
    deb=$(ls "$out"/quiltmark_*.deb)
    echo "built $deb"
    dpkg-deb --field "$deb" Depends Recommends

    echo "lintian:"
    lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

    # Every library the program names, linked or opened at run time, comes with the package
    # wherever Debian has it.
    local depends soname package
    depends=$(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/(.*//; s/ //g')
    for soname in $(strings -n 6 "$quiltmark" | grep -E '^lib[A-Za-z0-9_+.-]*\.so\.[0-9]+$' | sort -u); do
        local owners
        owners=$(soname_packages "$soname")
        if [ -z "$owners" ]; then
            echo "note: $soname is in no Debian package here, so the package cannot depend on it"
            continue
        fi
        local found=""
        for package in $owners; do
            grep -qxF "$package" <<<"$depends" && found=$package
        done
        [ -n "$found" ] || fail "the program uses $soname ($owners), which Depends lacks"
    done

    # Installed, the files find each other: the metainfo its desktop entry, man its page, bash
    # its completion by the command's name, and the program runs.
    local tree="$out/tree"
    dpkg-deb -x "$deb" "$tree"
    appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli validate-tree rejects the installed files"
    MANWIDTH=80 man -l "$tree/usr/share/man/man1/quiltmark.1.gz" 2>&1 | grep -q '^NAME' ||
        fail "man cannot show the installed page"
    grep -q '^complete -F _quiltmark quiltmark$' "$tree/usr/share/bash-completion/completions/quiltmark" ||
        fail "no completion for quiltmark where bash-completion looks for it"
    [ "$("$tree/usr/bin/quiltmark" --version)" = "$("$quiltmark" --version)" ] ||
        fail "the packaged program does not run as the built one"
    local logged
    logged=$(zcat "$tree/usr/share/doc/quiltmark/changelog.gz" | dpkg-parsechangelog -l - -S Version)
    [ "$logged" = "$(dpkg-deb --field "$deb" Version)" ] ||
        fail "the changelog's newest entry is $logged, the package $(dpkg-deb --field "$deb" Version)"
}

case $check in
    desktop-entry) check_desktop_entry ;;
    appstream) check_appstream ;;
    manual) check_manual ;;
    completion) check_completion ;;
    deb) check_deb ;;
    *)
        echo "unknown check $check"
        exit 2
        ;;
esac
[ "$failures" -eq 0 ] || exit 1
echo "passed"
