#!/usr/bin/env bash
# Installs what building, testing and running the project needs on Debian 12.
# Runs apt-get only when something is missing.
set -euo pipefail

PACKAGES=(
  g++ cmake make pkg-config binutils util-linux perl locales
  libiodbc2-dev iodbc libplist-dev
  googletest libgtest-dev
  postgresql-15 postgresql-client-15 odbc-postgresql
  # The private MariaDB that answers MySQL statements beside the face, and
  # the client library of the test that compares their answers.
  mariadb-server mariadb-client libmariadb-dev
  # The setup dialogs, the administrator and the helper (Qt 6, QUiLoader;
  # QtUiTools' CMake package asks for Qt's OpenGL one).
  qt6-base-dev qt6-tools-dev libqt6opengl6-dev libcurl4-openssl-dev
  # Fuzz targets.
  clang libclang-rt-14-dev
  # The helper's tests: systemd-analyze and systemd-socket-activate.
  systemd
  # The ini writer's test on a file system without fallocate (mkfs.ext2).
  e2fsprogs
  # The cluster test's look at the server's listening sockets (ss).
  iproute2
  # The check of Quillmark's desktop entry.
  desktop-file-utils
  # Legible text in the PNGs rendered of the dialogs.
  fonts-dejavu-core
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! grep -q "install ok installed" <<<"$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "install-deps: missing packages; install them as root with:" \
      "apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Another apt-get (a fresh machine's first boot) may hold the lock for a
  # while: wait for it, up to a bound.
  lock=(-o DPkg::Lock::Timeout=600)
  echo "install-deps: installing ${missing[*]} (waiting up to 10 minutes for another" \
    "package manager to let go of its lock)"
  apt-get "${lock[@]}" update -qq
  apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
