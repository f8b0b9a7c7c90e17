# Toolchain for 64-bit Windows: Debian's mingw-w64 (gcc, posix thread model) and the Windows kit
# that scripts/windows-kit makes (Qt 6 for mingw, gumbo, googletest). The kit's folder comes from
# TIVANEL_WINDOWS_KIT (a cache variable or the environment), by default the user's cache.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER /usr/bin/${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${_triple}-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/${_triple}-windres)
set(CMAKE_AR /usr/bin/${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TIVANEL_WINDOWS_KIT)
    if(DEFINED ENV{TIVANEL_WINDOWS_KIT})
        set(TIVANEL_WINDOWS_KIT $ENV{TIVANEL_WINDOWS_KIT})
    else()
        set(TIVANEL_WINDOWS_KIT $ENV{HOME}/.cache/tivanel/qt-6.4.2-mingw)
    endif()
endif()
# The compiler checks read this file again in a project of their own: they get the folder too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TIVANEL_WINDOWS_KIT)

# Libraries, headers and packages only from the kit and from Debian's mingw folder (zlib);
# programs (moc, rcc, uic, pkg-config) from the build machine, with Qt's host tools at the same
# version as the kit.
set(CMAKE_FIND_ROOT_PATH ${TIVANEL_WINDOWS_KIT} /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
# pkg-config sees only the kit's own .pc files (gumbo), never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${TIVANEL_WINDOWS_KIT}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
