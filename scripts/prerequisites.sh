# Checks the build prerequisites; installs the missing ones with apt-get when run as root
# (waiting a while for another apt's lock), otherwise stops with one line naming what to
# install. With the argument "mpi" it also wants Open MPI, which only sbtool-mpi and its tests
# need, and with "python" pybind11, Python's headers and pytest for Debian's python3, which only
# the Python module and its tests need: installed when run as root, otherwise named in one line
# each without stopping (the build leaves sbtool-mpi or the module out, and says so); as root,
# those that cannot be installed are named in one line, and the build goes on without them.
# Not checked, as no test needs them: help2man (the manual pages are left out without it),
# dpkg-deb (scripts/check-package.sh) and clang (scripts/run-fuzz.sh), whose scripts say when they
# skip a step for want of them.
ensure_prerequisites() {
    local missing=() optional=()
    command -v cmake >/dev/null || missing+=(cmake)
    command -v g++ >/dev/null || missing+=(g++)
    command -v cc >/dev/null || missing+=(gcc)
    command -v as >/dev/null || missing+=(binutils)
    [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
    [ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
    local mpi=() python=() wanted
    for wanted in "$@"; do
        if [ "$wanted" = mpi ]; then
            command -v mpirun >/dev/null || mpi+=(openmpi-bin)
            compgen -G "/usr/lib/*/openmpi/include/mpi.h" >/dev/null || mpi+=(libopenmpi-dev)
        elif [ "$wanted" = python ]; then
            [ -f /usr/include/pybind11/pybind11.h ] || python+=(pybind11-dev)
            [ -d /usr/lib/python3/dist-packages/pybind11 ] || python+=(python3-pybind11)
            [ -d /usr/lib/python3/dist-packages/pytest ] || python+=(python3-pytest)
            compgen -G "/usr/include/python3*/Python.h" >/dev/null || python+=(python3-dev)
        fi
    done
    optional=("${mpi[@]}" "${python[@]}")
    local all=("${missing[@]}" "${optional[@]}")
    [ ${#all[@]} -eq 0 ] && return 0
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        install_prerequisites "${missing[*]}" "${mpi[*]}" "${python[*]}"
        return 0
    fi
    if [ ${#missing[@]} -ne 0 ]; then
        echo "missing prerequisites: install them with: sudo apt-get install ${all[*]}"
        exit 1
    fi
    [ ${#mpi[@]} -eq 0 ] ||
        echo "Open MPI not found (sbtool-mpi needs an MPI library): install it with: sudo apt-get install ${mpi[*]}"
    [ ${#python[@]} -eq 0 ] ||
        echo "pybind11 or pytest not found (the Python module needs them): install them with: sudo apt-get install ${python[*]}"
}

# How long apt-get waits for another apt (an upgrade, another install) to let go of its lock.
apt_lock_seconds=${APT_LOCK_SECONDS:-300}

# Installs with apt-get, as root: the required packages, then the optional ones of sbtool-mpi
# and of the Python module (each argument a list of names separated by blanks). A required
# package that cannot be installed stops the script with one line; optional ones that cannot
# be are left out, and one line says what the build goes without.
install_prerequisites() {
    local required=($1) mpi=($2) python=($3)
    local optional=("${mpi[@]}" "${python[@]}")
    local all=("${required[@]}" "${optional[@]}")
    local apt=(apt-get -qq -o "DPkg::Lock::Timeout=$apt_lock_seconds") log
    log=$(mktemp)
    echo "installing ${all[*]}"
    # A failed update (its lock held) leaves the package lists at hand, which may do.
    "${apt[@]}" update >"$log" 2>&1 || true
    if [ ${#required[@]} -ne 0 ] &&
        ! DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y "${required[@]}" >"$log" 2>&1; then
        echo "cannot install ${required[*]}, which the build needs ($(apt_error "$log")): install them and run again"
        rm -f "$log"
        exit 1
    fi
    if [ ${#optional[@]} -ne 0 ] &&
        ! DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y "${optional[@]}" >"$log" 2>&1; then
        local without=()
        [ ${#mpi[@]} -eq 0 ] || without+=("sbtool-mpi")
        [ ${#python[@]} -eq 0 ] || without+=("the Python module")
        local left="${without[0]}${without[1]:+ and ${without[1]}}"
        echo "cannot install ${optional[*]} ($(apt_error "$log")): building without $left"
    fi
    rm -f "$log"
}

# apt-get's error in its log: the last line that starts with "E: ", else the last line.
apt_error() {
    local line
    line=$(grep '^E: ' "$1" | tail -n 1 || true)
    [ -n "$line" ] || line=$(tail -n 1 "$1")
    echo "${line:-apt-get failed}"
}
