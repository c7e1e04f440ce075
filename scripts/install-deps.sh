#!/usr/bin/env bash
# Installs the Debian packages of one set:
#   run   what building, running and packaging need (make build, run, package)
#   test  run, plus what the tests, benchmarks and Windows builds add
#         (make test, bench, windows)
# Quiet when everything is present. As a normal user it goes through sudo;
# without sudo it names what is missing and the commands for root, and fails.
# With CI set, the test set also fills apt's package lists when they are empty.
#   install-deps.sh [run|test] [--list]
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config
  libwxgtk3.2-dev
  # the launcher asks GIO for the desktop's default applications
  libglib2.0-dev
  # codec names and decoders: GStreamer's RIFF, pbutils and core libraries
  libgstreamer-plugins-base1.0-dev libgstreamer1.0-dev
  # the web links open through xdg-open
  xdg-utils
  # make package: cpack asks dpkg-shlibdeps, which needs file
  dpkg-dev file
  # the manual pages are written in scdoc
  scdoc
  # the translations' catalogs are compiled with msgfmt
  gettext
)

test_packages=(
  libgtest-dev libgmock-dev
  # the fuzzers
  clang libclang-rt-14-dev
  clang-format
  # GUI tests on a private X server
  xvfb xauth fonts-dejavu-core x11-apps xdotool imagemagick
  ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-good gstreamer1.0-plugins-base
  # the repair's tests decode and seek the copies through GStreamer's Python bindings
  python3-gi gir1.2-gstreamer-1.0
  # decoders that the codec tests put in their own plugin registries
  gstreamer1.0-libav
  # the demuxers and muxers of MPEG-TS, MPEG-PS and ASF, and the decoders a
  # fuller GStreamer brings: the verdicts are checked against them too
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
  # Matroska files from a third writer for the reader's tests
  mkvtoolnix
  desktop-file-utils appstream util-linux python3 python3-pefile
  # the Open dialog's filters tried through GTK; copied rows read back; the package checked
  libgtk-3-dev xclip lintian
  # the Windows builds (wxMSW from Debian's source), their installer and
  # their tests under Wine
  binutils-mingw-w64-x86-64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix wine64
  # Wine's own fonts, which the test prefixes get (Debian's Wine does not add them)
  fonts-wine
  nsis googletest
  # the Windows packages signed with a test certificate
  osslsigncode openssl
  # Windows' icon is rendered from res/fennix.svg (scripts/make-icons.py)
  librsvg2-bin
  # Dirclip's tests: ACLs (setfacl), inode flags on an ext4 image; its 32-bit Windows build
  acl e2fsprogs g++-mingw-w64-i686-posix
  # benchmarks
  libbenchmark-dev hyperfine mediainfo time
  # the programs tried in French: the fr_FR.UTF-8 locale, and the details box read back by OCR
  locales tesseract-ocr tesseract-ocr-fra tesseract-ocr-eng
)

set_name=run
list_only=false
for arg in "$@"; do
  case $arg in
    run | test) set_name=$arg ;;
    --list) list_only=true ;;
    *)
      echo "usage: $0 [run|test] [--list]" >&2
      exit 2
      ;;
  esac
done

packages=("${run_packages[@]}")
[ "$set_name" = run ] || packages+=("${test_packages[@]}")
if $list_only; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# CI runs the test that names a package from apt's lists, so it fills them
# once when they are empty, as they are on many CI images.
lists=${FENNIX_APT_LISTS:-/var/lib/apt/lists}
fill_lists=false
if [ "$set_name" = test ] && [ -n "${CI:-}" ] && ! compgen -G "$lists/*_Packages*" >/dev/null; then
  fill_lists=true
fi
# The tests run the programs in French; a new Debian has no locale but C.UTF-8.
need_locale=false
if [ "$set_name" = test ] && command -v locale >/dev/null 2>&1 &&
  ! locale -a 2>/dev/null | grep -qix 'fr_FR\.utf-\?8'; then
  need_locale=true
fi
# localedef comes with libc; the locale's sources with the package locales.
locale_command=(localedef -i fr_FR -c -f UTF-8 -A /usr/share/locale/locale.alias fr_FR.UTF-8)
make_locale() {
  $need_locale || return 0
  echo "Generating the fr_FR.UTF-8 locale"
  "${as_root[@]}" "${locale_command[@]}"
}
[ ${#missing[@]} -eq 0 ] && ! $fill_lists && ! $need_locale && exit 0

# Parallel installs wait for each other's lock instead of failing.
apt=(apt-get -o DPkg::Lock::Timeout=600)
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    {
      if $need_locale; then
        echo "The fr_FR.UTF-8 locale is missing; as root run, after any packages below:"
        echo "  ${locale_command[*]}"
      fi
      if [ ${#missing[@]} -eq 0 ]; then
        $fill_lists && echo "apt's package lists are empty; as root run: apt-get update"
      else
        echo "Missing packages; as root run:"
        echo "  apt-get update && apt-get install --no-install-recommends \\"
        line="   "
        for p in "${missing[@]}"; do
          if [ $((${#line} + ${#p})) -gt 76 ]; then
            echo "$line \\"
            line="   "
          fi
          line+=" $p"
        done
        echo "$line"
      fi
    } >&2
    exit 1
  fi
  as_root=(sudo)
fi

if $fill_lists; then
  "${as_root[@]}" "${apt[@]}" update -qq
fi
if [ ${#missing[@]} -eq 0 ]; then
  make_locale
  exit 0
fi
echo "Installing: ${missing[*]}"
# sudo drops the environment; env carries through it the one variable apt needs.
install=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}")
# The package lists are refreshed only when they do not know a package: a
# fresh machine has none, and parallel runs then rarely meet on their lock.
if ! "${install[@]}" >/dev/null 2>&1; then
  "${as_root[@]}" "${apt[@]}" update -qq
  "${install[@]}" >/dev/null
fi
make_locale
