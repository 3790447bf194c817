# What the scripts share. Sourcing it moves to the top of the source tree.

set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_packages=(g++ cmake ninja-build ccache pkg-config libace-dev libgtk2.0-dev zlib1g-dev libgtest-dev libgmock-dev iproute2)
# The fonts that the windows' texts are measured in.
window_packages=(fonts-dejavu-core fonts-dejavu-extra)
test_packages=(make binutils srecord xvfb xauth xdotool "${window_packages[@]}")
bench_packages=(libbenchmark-dev libmsgpack-cxx-dev libzmq3-dev libyuv-dev)

# require_packages PACKAGE...: installs those of the Debian packages that are missing.
require_packages() {
    local package missing=() as_root=()
    for package; do
        [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    if ((EUID != 0)); then
        if ! command -v sudo >/dev/null; then
            echo "Installing ${missing[*]} needs root: run this as root once, or install sudo" >&2
            return 1
        fi
        as_root=(sudo)
    fi
    echo "Installing ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build_folder PRESET
build_folder() {
    if [[ $1 == default ]]; then echo build; else echo "build-$1"; fi
}

# build PRESET [TARGET...]: builds the targets, or everything.
build() {
    local preset=$1
    shift
    cmake --preset "$preset" --log-level=WARNING >/dev/null
    cmake --build "$(build_folder "$preset")" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${@:-all}"
}
