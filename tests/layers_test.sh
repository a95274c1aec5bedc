#!/usr/bin/env bash
# The layers of the source tree and the one rule that keeps them: each folder of src/ includes
# only the folders below it (common <- classic, modern <- engine <- program, lib), classic and
# modern never include each other, and the shared library holds none of the program's own parts.
#
#   tests/layers_test.sh SOURCE_DIR [SHARED_LIBRARY]
set -euo pipefail
src=$1/src
library=${2:-}

# What each folder may include, besides itself.
declare -A allowed=(
  [common]=""
  [classic]="common"
  [modern]="common"
  [engine]="common classic modern"
  [program]="common classic modern engine"
  [lib]="common engine"
)

status=0
for layer in "${!allowed[@]}"; do
  [ -d "$src/$layer" ] || { echo "missing folder src/$layer"; status=1; continue; }
  while IFS= read -r line; do
    file=${line%%:*}
    included=${line#*\"}
    folder=${included%%/*}
    [ "$included" = "$folder" ] && continue # a header beside the sources, such as lumivert.h
    [ "$folder" = "$layer" ] && continue
    case " ${allowed[$layer]} " in *" $folder "*) continue ;; esac
    echo "${file#"$1"/}: includes $included, which src/$layer may not"
    status=1
  done < <(grep -H '^#include "' "$src/$layer"/* | sed 's/"$//')
done
# Every source file lies in one of the layers.
for path in "$src"/*; do
  name=$(basename "$path")
  if [ -z "${allowed[$name]+set}" ]; then
    echo "src/$name lies in no layer"
    status=1
  fi
done

# The library is the engine and the C API: no command line, console, mail, gateway or browser.
if [ -n "$library" ]; then
  for word in xdg-open Netscape run_gateway_mode run_mail_mode launch_browser parse_command_line; do
    if strings "$library" | grep -q "$word"; then
      echo "$(basename "$library") holds $word, a part of the program"
      status=1
    fi
  done
fi
[ "$status" = 0 ] && echo "layers kept"
exit "$status"
