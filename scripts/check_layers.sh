#!/usr/bin/env bash
# Checks the layer order of src/: a file may include headers of its own
# folder and of the folders below it, never of a folder above. From the
# bottom: base, platform, render, deflang, world, app. Inside app, the
# program's room (app/program/) never includes the recordings' or the
# writers' rooms: those join the program through its hooks, and main.cpp
# (in app/ itself) puts them together. Also: only the SDL backend's files
# include SDL, only the tap writes the key ring (platform.cpp reads it out),
# only the rasteriser sees the batch's settling, and outside the world
# (tests aside) the viewer's pose is written only through its functions.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"

layers=(base platform render deflang world app)
rank() {
    local i
    for i in "${!layers[@]}"; do
        if [ "${layers[$i]}" = "$1" ]; then
            echo "$i"
            return
        fi
    done
    echo -1
}

status=0
for dir in src/*/; do
    own=$(basename "$dir")
    own_rank=$(rank "$own")
    if [ "$own_rank" -lt 0 ]; then
        echo "src/$own is not a known layer (add it to scripts/check_layers.sh and docs/ARCHITECTURE.md)"
        status=1
        continue
    fi
    while IFS=: read -r file line include; do
        target=${include%%/*}
        target_rank=$(rank "$target")
        if [ "$target_rank" -lt 0 ]; then
            echo "$file:$line: includes \"$include\", which is in no layer"
            status=1
        elif [ "$target_rank" -gt "$own_rank" ]; then
            echo "$file:$line: $own includes \"$include\" of the higher layer $target"
            status=1
        fi
    done < <(find "$dir" -name '*.h' -o -name '*.cpp' | sort |
             xargs grep -nE '^\s*#\s*include\s*"' 2>/dev/null |
             sed -E 's/^([^:]+):([0-9]+):\s*#\s*include\s*"([^"]+)".*/\1:\2:\3/')
done

# The rooms of app/: the program's own never reaches up into the others.
while IFS=: read -r file line include; do
    echo "$file:$line: the program's room includes \"$include\" (recordings and writers join it through its hooks)"
    status=1
done < <(find src/app/program -name '*.h' -o -name '*.cpp' | sort |
         xargs grep -nE '^\s*#\s*include\s*"app/(recordings|writers)/' 2>/dev/null |
         sed -E 's/^([^:]+):([0-9]+):\s*#\s*include\s*"([^"]+)".*/\1:\2:\3/')

# The keyboard has one sink: a backend hands keys to it (backend.h), and
# only the tap (with the ring itself) and platform.cpp, which reads the keys
# out, see the ring.
bad=$(grep -rlE '#\s*include\s*"platform/key_ring.h"' src tests tools bench fuzz harness 2>/dev/null |
      grep -v -e '^src/platform/key_ring.cpp$' -e '^src/platform/tap.cpp$' \
              -e '^src/platform/platform.cpp$' || true)
if [ -n "$bad" ]; then
    echo "platform/key_ring.h included outside the tap and platform.cpp:"
    echo "$bad"
    status=1
fi
bad=$(grep -rlE '\bkey_ring_(push|set_flags)\b' src tests tools bench fuzz harness 2>/dev/null |
      grep -vE -e '^src/platform/key_ring\.(h|cpp)$' -e '^src/platform/tap\.cpp$' || true)
if [ -n "$bad" ]; then
    echo "the key ring written outside the tap:"
    echo "$bad"
    status=1
fi

# tests/sdl/ holds the tests of the SDL backend, which feed it SDL events.
bad=$(grep -rlE '#\s*include\s*[<"]SDL' src tests tools bench fuzz harness 2>/dev/null |
      grep -v -e '^src/platform/platform_sdl[a-z_]*\.cpp$' -e '^tests/sdl/' || true)
if [ -n "$bad" ]; then
    echo "SDL included outside the SDL backend:"
    echo "$bad"
    status=1
fi

bad=$(grep -rlE '#\s*include\s*"render/glow_settle.h"' src tests tools bench fuzz harness 2>/dev/null |
      grep -v '^src/render/' || true)
if [ -n "$bad" ]; then
    echo "render/glow_settle.h included outside src/render:"
    echo "$bad"
    status=1
fi

# The pose is world state: the world moves it, everything above asks the
# world (set_viewer_position, set_viewer_angles).
bad=$(grep -rnE 'world\.viewer(\.[a-z_]+)?\s*([-+*/]?=[^=]|\+\+|--)|(\+\+|--)\s*world\.viewer' \
      src harness tools bench fuzz 2>/dev/null | grep -v '^src/world/' || true)
if [ -n "$bad" ]; then
    echo "the viewer's pose written outside src/world:"
    echo "$bad"
    status=1
fi

if [ "$status" -eq 0 ]; then
    echo "layers: no file includes a higher layer"
fi
exit "$status"
