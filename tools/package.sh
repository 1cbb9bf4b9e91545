#!/usr/bin/env bash
# Builds the Debian package in build-package/: lunmere_<version>_amd64.deb, with its
# library dependencies computed by dpkg-shlibdeps, and checks it with lintian. The
# program is built with Debian's hardening flags (cmake/LunmereHardening.cmake); lintian
# (with its informational tags) must report no hardening tag, and hardening-check
# (devscripts) must pass the packaged program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh --packaging

cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DLUNMERE_TESTS=OFF >/dev/null
cmake --build build-package -j2
rm -f build-package/lunmere_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/lunmere_*_amd64.deb)

# Errors fail the build; warnings are shown, and so are the hardening tags, which fail it.
lintian --fail-on error --display-info "$deb" | tee build-package/lintian.txt
if grep -E 'hardening-' build-package/lintian.txt; then
  echo "package: lintian reports missing hardening" >&2
  exit 1
fi
if command -v hardening-check >/dev/null; then
  rm -rf build-package/unpacked
  dpkg-deb -x "$deb" build-package/unpacked
  hardening-check --nocfprotection build-package/unpacked/usr/libexec/lunmere/lunmere
fi
echo "$deb"
