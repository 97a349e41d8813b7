# Read after project() by the Windows lane's toolchain (CMAKE_PROJECT_INCLUDE): the lane links
# everything statically, so find_library - and pkg_check_modules, which resolves each -l with
# it - takes archives only: libz.a, never libz.dll.a, the import library of zlib1.dll.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
