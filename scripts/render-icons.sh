#!/bin/sh
# Renders the image sources under reader_app/assets/images/src/ to the PNGs beside them: each at
# its own size and, as name@2x.png (which Qt picks on high-density screens), at twice that.
# Needs rsvg-convert (librsvg2-bin) or ImageMagick.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
src="$root/reader_app/assets/images/src"
out="$root/reader_app/assets/images"

render() { # svg png scale
    if command -v rsvg-convert >/dev/null 2>&1; then
        rsvg-convert --zoom="$3" --format=png --output="$2" "$1"
    else
        convert -background none -density $((96 * $3)) "$1" "PNG32:$2"
    fi
    echo "$2"
}

find "$src" -name '*.svg' | sort | while read -r svg; do
    rel=${svg#"$src"/}
    base="$out/${rel%.svg}"
    mkdir -p "$(dirname "$base")"
    render "$svg" "$base.png" 1
    render "$svg" "$base@2x.png" 2
done
