# SPDX-FileCopyrightText: 2026 The Snapdeck developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the end-to-end scripts (through xsession.sh and wayland-session.sh): waiting, and
# reading the pixels of a screenshot. The pixel helpers read the file $screen_png, which the
# script sets and its own shot() writes (import on X, grim on Wayland), and take the screen's
# height from $screen_height and the thumbnails' column from $thumbnail_x.
#   within SECONDS COMMAND...   polls COMMAND until it succeeds; false when time runs out
#   pixel X Y                   "r g b" of one pixel
#   pixel_is X Y R G B          whether that pixel is within 60 of R G B in each channel
#   rows_of R G B               "first last": the rows down the thumbnail column close to R G B
#   row_centre_y R G B          the middle of those rows
#   dark_pixels WxH+X+Y         how many pixels of the box are dark, as text is
#   first_dark_row WxH+X+Y      the first row of the screen with a dark pixel in the box
#   read_menu_bar               sets menu_bar_y and entries (x centres) from the top menu bar

within() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# Every pixel of the box WxH+X+Y of the last shot, one "x y r g b" line each.
box_pixels() {
    convert "$screen_png" -crop "$1" -depth 8 txt:- \
        | sed -n 's/^\([0-9]*\),\([0-9]*\): (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4 \5/p'
}

pixel() { box_pixels "1x1+$1+$2" | awk '{ print $3, $4, $5 }'; }

pixel_is() {
    local r g b
    read -r r g b < <(pixel "$1" "$2")
    [ -n "$r" ] && [ $((r - $3)) -le 60 ] && [ $(($3 - r)) -le 60 ] \
        && [ $((g - $4)) -le 60 ] && [ $(($4 - g)) -le 60 ] \
        && [ $((b - $5)) -le 60 ] && [ $(($5 - b)) -le 60 ]
}

# A selected row tints its thumbnail, hence the wide margin.
rows_of() {
    box_pixels "1x${screen_height}+${thumbnail_x}+0" \
        | awk -v R="$1" -v G="$2" -v B="$3" '
            function d(a, b) { return a > b ? a - b : b - a }
            d($3, R) < 90 && d($4, G) < 90 && d($5, B) < 90 { if (!n++) first = $2; last = $2 }
            END { if (n) print first, last }'
}

row_centre_y() { local r; r=$(rows_of "$@"); [ -n "$r" ] && echo $(((${r% *} + ${r#* }) / 2)); }

dark_pixels() { box_pixels "$1" | awk '$3 + $4 + $5 < 250 { n++ } END { print n + 0 }'; }

first_dark_row() {
    box_pixels "$1" | awk -v y0="${1##*+}" '$3 + $4 + $5 < 250 && (!n++ || $2 < top) { top = $2 }
                                             END { if (n) print top + y0 }'
}

# The menu bar: "top bottom" of the first band of rows with dark text near the window's left edge
# (the frame, at the very edge, left out; a title bar's title is centred, so it has none there).
# Lengths grow with the program's scale, ${s:-1}.
menu_bar_band() {
    local scale=${s:-1}
    box_pixels "$((60 * scale))x$((120 * scale))+4+4" \
        | awk '$3 + $4 + $5 < 250 { dark[$2] = 1 }
               END { for (y = 0; y < 2000; y++) if (y in dark) { if (!n++) top = y; bottom = y }
                                            else if (n) break
                     if (n) print top + 4, bottom + 4 }'
}

# The text of each entry is a run of dark pixels along the bar.
menu_bar_y=
entries=()
read_menu_bar() {
    local band top bottom scale=${s:-1}
    menu_bar_y=
    entries=()
    band=$(menu_bar_band)
    [ -n "$band" ] || return 0
    top=${band% *}
    bottom=${band#* }
    menu_bar_y=$(((top + bottom) / 2))
    mapfile -t entries < <(
        convert "$screen_png" -crop "$((300 * scale))x$((bottom - top + 1))+0+$top" \
            -scale "$((300 * scale))x1!" -depth 8 txt:- \
            | sed -n 's/^\([0-9]*\),0: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' \
            | awk -v gap=$((8 * scale)) '
                $2 + $3 + $4 < 690 { if (n && $1 > last + gap) { print int((first + last) / 2); n = 0 }
                                     if (!n++) first = $1; last = $1 }
                END { if (n) print int((first + last) / 2) }')
}
