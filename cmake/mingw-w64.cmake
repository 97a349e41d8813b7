# Windows x64 lane: cross-build with mingw-w64, run the results under Wine.
#   tools/win32/deps.sh && cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The win32 thread-model compilers keep libwinpthread-1.dll out of every import table.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KX_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KX_MINGW_HOST}-gcc-win32)
set(CMAKE_CXX_COMPILER ${KX_MINGW_HOST}-g++-win32)
set(CMAKE_RC_COMPILER ${KX_MINGW_HOST}-windres)

# Toolchain files are read before the project (and again for each try_compile), so the
# default hangs on this file's place, not on CMAKE_SOURCE_DIR.
get_filename_component(_kx_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(KANDOREX_WIN32_DEPS "${_kx_source_dir}/build/win32-deps" CACHE PATH
    "Prefix that tools/win32/deps.sh filled")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KANDOREX_WIN32_DEPS)

# Libraries and headers from the deps prefix and the mingw-w64 sysroot (zlib), never the host's.
set(CMAKE_FIND_ROOT_PATH "${KANDOREX_WIN32_DEPS}" /usr/${KX_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The platform files, read after this one, would prefer import libraries (.dll.a).
set(CMAKE_PROJECT_INCLUDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static.cmake")

# pkg-config sees only the prefix. Its .pc files locate themselves (${pcfiledir}), so no sysroot
# may be prepended to their paths.
set(ENV{PKG_CONFIG_LIBDIR} "${KANDOREX_WIN32_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
set(PKG_CONFIG_EXECUTABLE pkg-config CACHE FILEPATH "")

# Self-contained executables: no libgcc_s, libstdc++ or zlib DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Test executables (and try_run) run under Wine through the lane's wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR "${_kx_source_dir}/tools/win32/wine-run.sh")
