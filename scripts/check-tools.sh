#!/usr/bin/env bash
# Checks, before any test runs, that every tool the tests of the given stages call is there, and that the
# package it comes from is in that stage's package list, which install-deps.sh installs. A tool that a
# machine happens to have but no list names would pass here and fail on a clean machine, so both count.
#
#   scripts/check-tools.sh [STAGE...]      (default: build test e2e sanitize)
set -uo pipefail
dir="$(cd "$(dirname "$0")" && pwd)/packages"
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(build test e2e sanitize)

# listed PACKAGE STAGE: the stage's list names the package.
listed() { grep -v '^[[:space:]]*#' "$dir/$2.txt" 2>/dev/null | grep -qx "[[:space:]]*$1[[:space:]]*"; }

wanted() {
    local stage
    for stage in "${stages[@]}"; do [ "$stage" = "$1" ] && return 0; done
    return 1
}

problems=0
while read -r tool package stage; do
    case $tool in '' | '#'*) continue ;; esac
    wanted "$stage" || continue
    if ! listed "$package" "$stage"; then
        echo "the tests call '$tool', from the package $package, which scripts/packages/$stage.txt does not list: add it there" >&2
        problems=$((problems + 1))
    elif ! command -v "$tool" >/dev/null; then
        echo "missing tool '$tool': install the package $package (scripts/packages/$stage.txt; bash scripts/install-deps.sh does)" >&2
        problems=$((problems + 1))
    fi
done <"$dir/tools.txt"

# The tests of numbers and dates, and one end-to-end case, run under a locale with a decimal comma.
if { wanted test || wanted e2e; } && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    if ! listed locales test; then
        echo "the tests need the de_DE.UTF-8 locale, from the package locales, which scripts/packages/test.txt does not list: add it there" >&2
    else
        echo "missing the de_DE.UTF-8 locale: install the package locales and run bash scripts/install-deps.sh, which generates it" >&2
    fi
    problems=$((problems + 1))
fi

if [ "$problems" -gt 0 ]; then
    echo "check-tools: $problems problem(s) for the stages ${stages[*]}" >&2
    exit 1
fi
echo "check-tools: every tool of the stages ${stages[*]} is there"
