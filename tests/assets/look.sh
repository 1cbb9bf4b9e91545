#!/usr/bin/env bash
# Takes a screenshot of asset_preview under a virtual display:
#   look.sh PREVIEW_BINARY DATA_DIR OUT.png scene|tree [opengl|burning] [seed]
set -eu
preview=$1 data=$2 out=$3
shift 3
cd "$data"
"$preview" . /dev/null "$@" &
pid=$!
sleep 2.5
import -window root "$out"
wait $pid
