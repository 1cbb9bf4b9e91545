#!/usr/bin/env bash
# Makes the Windows setup program build-win/Lunmere-<version>-setup.exe from the Windows
# build (build-win/bin/Lunmere.scr and its Lunmere/ data folder) with NSIS's makensis
# (packaging/windows/setup.nsi). The data folder's files are listed one by one for the
# installer and the uninstaller, so that removing Lunmere deletes exactly what it put there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

version=$(sed -n 's/^set(LUNMERE_VERSION \(.*\))$/\1/p' cmake/LunmereInstall.cmake)
[ -n "$version" ] || { echo "make-setup: no LUNMERE_VERSION in cmake/LunmereInstall.cmake" >&2; exit 1; }
bin=$root/build-win/bin
work=$root/build-win/setup
out=$root/build-win/Lunmere-$version-setup.exe
for need in "$bin/Lunmere.scr" "$bin/Lunmere" "$root/build/resources/lunmere.ico"; do
  [ -e "$need" ] || { echo "make-setup: $need is missing (tools/build-windows.sh makes it)" >&2; exit 1; }
done
# The data files have plain names; a $ or a " would need NSIS escapes, which File does not take.
if find "$bin/Lunmere" -name "*[\$\"]*" | grep .; then
  echo "make-setup: cannot package the names above" >&2; exit 1
fi

# The Windows path of a file or folder of the data folder, in the system folder.
target() { echo "\"\$SYSDIR\\${1//\//\\}\""; }

write_file_list() {
  local dir file
  echo "!macro InstallData"
  while IFS= read -r dir; do
    echo "  SetOutPath $(target "$dir")"
    while IFS= read -r file; do
      echo "  File \"$bin/$file\""
    done < <(cd "$bin" && find "$dir" -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort)
  done < <(cd "$bin" && find Lunmere -type d | LC_ALL=C sort)
  echo "!macroend"
  echo "!macro RemoveData"
  while IFS= read -r file; do
    echo "  Delete $(target "$file")"
  done < <(cd "$bin" && find Lunmere -type f | LC_ALL=C sort)
  # Deepest folders first; RMDir leaves a folder that still holds something of the user's.
  while IFS= read -r dir; do
    echo "  RMDir $(target "$dir")"
  done < <(cd "$bin" && find Lunmere -type d | LC_ALL=C sort -r)
  echo "!macroend"
  local kb
  kb=$(du -s --apparent-size --block-size=1K "$bin/Lunmere.scr" "$bin/Lunmere" | awk '{s += $1} END {print s}')
  echo "!define SIZE_KB $kb"
}

rm -rf "$work"
mkdir -p "$work"
write_file_list >"$work/files.nsh"
makensis -V2 -NOCD -DVERSION="$version" -DOUTFILE="$out" -DSCR="$bin/Lunmere.scr" \
         -DFILES="$work/files.nsh" -DICON="$root/build/resources/lunmere.ico" \
         packaging/windows/setup.nsi
echo "make-setup: $out"
