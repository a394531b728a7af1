# Every outside library the project builds on, found once and exposed as a target.
# All of them come from Debian packages listed in scripts/packages.txt.
set(CMAKE_AUTOMOC ON)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg DBus Network)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)

pkg_check_modules(XCB REQUIRED IMPORTED_TARGET
    xcb xcb-shm xcb-xtest xcb-keysyms xcb-randr xcb-xfixes xcb-screensaver xcb-composite xcb-icccm xcb-ewmh xcb-res xcb-xkb xcb-damage)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(CODECS REQUIRED IMPORTED_TARGET libheif libavif libpng zlib libtiff-4 libwebp imagequant)
# Opening HEIC, HEIF and AVIF pictures (the model decodes them; the encoders are in CODECS).
pkg_check_modules(PICTURE_DECODERS REQUIRED IMPORTED_TARGET libheif libavif)
pkg_check_modules(CANBERRA REQUIRED IMPORTED_TARGET libcanberra)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# The agent sessions' pictures kept compact (Qt's own core library links it already).
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-qt6)
# What only an export, a picture opening, an update, a sound, launching an application or the
# network monitor needs is loaded on first use.
include(${CMAKE_CURRENT_LIST_DIR}/LazyLibraries.cmake)
pixoranda_load_lazily(PkgConfig::CODECS libheif.so libavif.so libtiff.so libwebp.so libimagequant.so)
pixoranda_load_lazily(PkgConfig::PICTURE_DECODERS libheif.so libavif.so)
pixoranda_load_lazily(PkgConfig::POPPLER libpoppler-qt6.so)
pixoranda_load_lazily(PkgConfig::CRYPTO libcrypto.so)
pixoranda_load_lazily(PkgConfig::LIBZIP libzip.so)
pixoranda_load_lazily(PkgConfig::CANBERRA libcanberra.so)
pixoranda_load_lazily(PkgConfig::GIO libgio-2.0.so libgobject-2.0.so)
find_library(GIF_LIBRARY gif REQUIRED)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
add_library(Pixoranda::gif UNKNOWN IMPORTED)
set_target_properties(Pixoranda::gif PROPERTIES IMPORTED_LOCATION ${GIF_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${GIF_INCLUDE_DIR})

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
include(GoogleTest)
