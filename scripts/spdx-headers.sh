#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Gives every file of the tree that has no copyright and licence information an SPDX header, so
# that `reuse lint` passes. Safe to run again: files that already have the information (in the
# file, in a .license file beside it, or in .reuse/dep5) are left alone.
#   scripts/spdx-headers.sh
#
# Descriptions read by software centres (metainfo) are CC0-1.0, as the stores ask; everything
# else is GPL-3.0-or-later. Binary files, and text files whose format has no comment syntax that
# reuse knows, get a .license file beside them instead of a header.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
command -v reuse >/dev/null || { echo "needs reuse (apt-get install reuse)" >&2; exit 1; }

copyright="2026 The Snapdeck developers"

# The files reuse lint lists as lacking copyright or licence information.
missing() {
    reuse lint 2>/dev/null | awk '
        /^# MISSING COPYRIGHT AND LICENSING INFORMATION/ { inside = 1; next }
        /^# / { inside = 0 }
        inside && /^\* / { sub(/^\* /, ""); print }' | sort -u
}

licence_of() {
    case "$1" in
    *.metainfo.xml | *.appdata.xml) echo CC0-1.0 ;;
    *) echo GPL-3.0-or-later ;;
    esac
}

# A comment style for files whose name alone does not tell reuse; empty when none fits.
style_of() {
    case "$1" in
    *.supp | *.desktop | *.clang-format | .gitignore | */.gitignore | *.dirs) echo python ;;
    debian/rules | debian/*.install | debian/*.links | debian/*.manpages | debian/*.docs) echo python ;;
    debian/control | debian/watch | debian/*.lintian-overrides | debian/tests/control) echo python ;;
    *.[1-8]) echo man ;;
    *)
        if head -c 2 "$1" | grep -q '^#!'; then echo python; fi
        ;;
    esac
}

count=0
while IFS= read -r file; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    licence=$(licence_of "$file")
    style=$(style_of "$file")
    args=(--copyright "$copyright" --license "$licence" --copyright-style spdx --exclude-year
          --merge-copyrights --template compact)
    if [ "$style" = man ]; then
        # reuse 1.1.2 knows no comment style for roff, so the two lines are written by hand.
        tmp=$(mktemp "$file.XXXXXX")
        {
            # (tags spelt in two halves, or reuse would read them as this script's own)
            printf '.\\" SPDX-%s: %s\n' FileCopyrightText "$copyright" License-Identifier "$licence"
            cat "$file"
        } >"$tmp"
        chmod --reference="$file" "$tmp"
        mv -f "$tmp" "$file"
    elif [ -n "$style" ]; then
        reuse annotate "${args[@]}" --style "$style" "$file" >/dev/null
    elif ! reuse annotate "${args[@]}" "$file" >/dev/null 2>&1; then
        # No comment style known for this file: the information goes beside it.
        reuse annotate "${args[@]}" --force-dot-license "$file" >/dev/null
    fi
    # reuse leaves a blank line between a #! line and the header; the header belongs with it.
    if head -n 1 "$file" | grep -q '^#!' && [ -z "$(sed -n 2p "$file")" ] \
        && sed -n 3p "$file" | grep -q '^# SPDX-'; then
        sed -i 2d "$file"
    fi
    echo "annotated: $file ($licence)"
    count=$((count + 1))
done < <(missing)
echo "$count file(s) annotated"
reuse lint >/dev/null && echo "reuse lint: compliant" || { reuse lint | tail -n 20; exit 1; }
