#!/usr/bin/env bash
# Builds the Debian package in build-package/: lunmere_<version>_amd64.deb, with its
# library dependencies computed by dpkg-shlibdeps, and checks it with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh --packaging

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DLUNMERE_TESTS=OFF >/dev/null
cmake --build build-package -j2
rm -f build-package/lunmere_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/lunmere_*_amd64.deb)

# Errors fail the build; warnings are shown.
lintian --fail-on error "$deb"
echo "$deb"
