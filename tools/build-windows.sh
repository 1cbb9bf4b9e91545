#!/usr/bin/env bash
# Builds the Windows saver: build-win/bin/Lunmere.scr beside its data folder
# build-win/bin/Lunmere/, build-win/Lunmere-windows.zip with both, and the setup program
# build-win/Lunmere-<version>-setup.exe (tools/make-setup.sh). Installs what is
# missing (tools/setup.sh, tools/setup-windows.sh); the data files and the icon come from
# the Linux build's generators (build/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}

bash tools/setup.sh
mapfile -t prefixes < <(bash tools/setup-windows.sh)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# The generators run on Linux.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build -j2 --target lunmere_data lunmere_icon

prefix_list=$(IFS=';'; echo "${prefixes[*]}")
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DLUNMERE_WIN_PREFIXES="$prefix_list" \
      -DLUNMERE_ICON_DIR="$root/build/resources" "${launcher[@]}" >/dev/null
cmake --build build-win -j2

rm -rf build-win/bin/Lunmere
cp -r build/bin/Lunmere build-win/bin/Lunmere
rm -f build-win/Lunmere-windows.zip
(cd build-win/bin && zip -qr ../Lunmere-windows.zip Lunmere.scr Lunmere)
bash tools/make-setup.sh
echo "build-windows: $root/build-win/bin/Lunmere.scr, $root/build-win/Lunmere-windows.zip, the setup program"
