# Installs the Debian packages the build, the tests and the program need,
# when any is missing. Sourced by scripts/test and scripts/run.
CONVERTER_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libqt6sql6-sqlite libqt6sql6-odbc
    unixodbc unixodbc-dev odbc-postgresql tdsodbc
    libsodium-dev libsqlite3-dev
    libgtest-dev libgmock-dev
    postgresql
    pgdbf
    sqlfluff
)

converter_install_deps() {
    local missing=()
    local pkg
    for pkg in "${CONVERTER_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

converter_build() {
    local build_dir="$1"
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build_dir" -j"$(nproc)"
}
