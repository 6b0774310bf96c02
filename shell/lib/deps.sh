# Installs the Debian packages the build, the tests and the program need,
# when any is missing. Sourced by shell/test and shell/run.
CONVERTER_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libqt6sql6-sqlite libqt6sql6-odbc qt6-translations-l10n
    unixodbc unixodbc-dev odbc-postgresql tdsodbc
    libsodium-dev libsqlite3-dev
    mdbtools-dev
    libgtest-dev libgmock-dev
    postgresql
    pgdbf
    sqlfluff
)

converter_install_deps() {
    local missing=()
    local pkg installed
    # One query for all: the packages installed, one a line.
    installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${CONVERTER_PACKAGES[@]}" 2>/dev/null \
        | sed -n 's/^\([^ ]*\) install ok installed$/\1/p')" || true
    for pkg in "${CONVERTER_PACKAGES[@]}"; do
        if ! grep -qxF "$pkg" <<<"$installed"; then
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

converter_configure() {
    local build_dir="$1"
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    # Under CI (CI set) a compiler warning fails the build.
    local werror=OFF
    if [ -n "${CI:-}" ]; then
        werror=ON
    fi
    local args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONVERTER_WERROR="$werror"
        "${launcher[@]}")
    # Configured before with the same arguments and no configure input changed since:
    # nothing to do (the build itself runs CMake again should a listed input change).
    local stamp="$build_dir/.converter-configured"
    if [ -f "$build_dir/build.ninja" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${args[*]}" ] \
        && [ -z "$(find "$PWD" -path "$(cd "$build_dir" && pwd)" -prune -o -path "$PWD/build*" -prune \
            -o -path "$PWD/.git" -prune \
            -o \( -name CMakeLists.txt -o -name '*.cmake' -o -name '*.cmake.in' \) \
            -newer "$stamp" -print -quit)" ]; then
        return 0
    fi
    rm -f "$stamp"
    cmake -S . -B "$build_dir" "${args[@]}"
    echo "${args[*]}" >"$stamp"
}

# Everything: the program, its tools, the tests and the benchmarks.
converter_build() {
    local build_dir="$1"
    converter_configure "$build_dir"
    cmake --build "$build_dir" -j"$(nproc)"
}

# What the program and its demo need, without the tests.
CONVERTER_PROGRAM_TARGETS=(vorsent vorsent_dbfedit vorsent_demo_schema wizard_templates copy_Scripts)
converter_build_program() {
    local build_dir="$1"
    converter_configure "$build_dir"
    cmake --build "$build_dir" -j"$(nproc)" --target "${CONVERTER_PROGRAM_TARGETS[@]}"
}
