# What the scripts share. Sourcing it moves to the top of the source tree.

set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_packages=(g++ cmake ninja-build ccache pkg-config libace-dev libgtk2.0-dev zlib1g-dev libgtest-dev libgmock-dev iproute2)
# The fonts that the windows' texts are measured in.
window_packages=(fonts-dejavu-core fonts-dejavu-extra)
test_packages=(make binutils srecord xvfb xauth xdotool "${window_packages[@]}")
bench_packages=(libbenchmark-dev libmsgpack-cxx-dev libzmq3-dev libyuv-dev)

# What scripts/demo and scripts/test need between them, so that whoever installs for one installs for both.
setup_packages=("${build_packages[@]}" "${test_packages[@]}")

# missing_packages PACKAGE...: those of the Debian packages that are not installed, each once.
missing_packages() {
    local package
    for package in $(printf '%s\n' "$@" | sort -u); do
        [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || echo "$package"
    done
}

# can_sudo: whether sudo can run here without asking for a password, or has a terminal to ask for one on. Without a
# terminal, a sudo that asks only fails.
can_sudo() {
    command -v sudo >/dev/null && { sudo -n true 2>/dev/null || (: </dev/tty) 2>/dev/null; }
}

# ask_root PACKAGE...: prints the line that installs the packages, for root to run, and stops.
ask_root() {
    echo "Packages are missing. Install them as root with this line, then run $0 again:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends $*" >&2
    exit 1
}

# require_packages PACKAGE...: when some of the Debian packages are missing, installs them with those of the set-up
# that are. Keeps root from building in a tree that belongs to someone else, whose next build could not write there.
require_packages() {
    local needed=("$@") missing=() as_root=() foreign=false
    if ((EUID == 0 && $(stat -c %u .) != 0)); then
        foreign=true
        needed+=("${setup_packages[@]}")
    fi
    if [[ -n $(missing_packages "${needed[@]}") ]]; then
        mapfile -t missing < <(missing_packages "${needed[@]}" "${setup_packages[@]}")
        if ((EUID != 0)); then
            can_sudo || ask_root "${missing[@]}"
            as_root=(sudo)
        fi
        echo "Installing ${missing[*]}"
        if ! "${as_root[@]}" apt-get update -qq ||
            ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
                "${missing[@]}"; then
            # A user whom sudo refused, at its password or in its rules, still needs the line for root.
            ((EUID == 0)) || ask_root "${missing[@]}"
            exit 1
        fi
    fi
    if $foreign; then
        local owner
        owner=$(stat -c %U .)
        echo "The packages are installed. This tree belongs to $owner: run $0 as $owner, so that its build is $owner's." >&2
        exit 1
    fi
}

# build_folder PRESET
build_folder() {
    if [[ $1 == default ]]; then echo build; else echo "build-$1"; fi
}

# build PRESET [TARGET...]: builds the targets, or everything.
build() {
    local preset=$1
    shift
    local folder
    folder=$(build_folder "$preset")
    local alien=
    if ((EUID != 0)) && [[ -e $folder ]]; then
        alien=$(find "$folder" ! -user "$EUID" -print -quit)
    fi
    if [[ -n $alien ]]; then
        echo "$PWD/$alien belongs to $(stat -c %U "$alien"), who has to remove $PWD/$folder before you can build." >&2
        exit 1
    fi
    cmake --preset "$preset" --log-level=WARNING >/dev/null
    cmake --build "$folder" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${@:-all}"
}
