# Every outside library comes from Debian's packages (tools/setup/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(RapidJSON REQUIRED)

# SQLCipher is the one SQLite of the process: its header directory comes first so that
# <sqlite3.h> is SQLCipher's, and libsqlite3 is never linked beside it.
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher)
add_library(zindle_sqlcipher INTERFACE)
target_link_libraries(zindle_sqlcipher INTERFACE PkgConfig::SQLCIPHER)
target_compile_definitions(zindle_sqlcipher INTERFACE SQLITE_HAS_CODEC)

pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_image SDL2_ttf SDL2_mixer)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# GLib's D-Bus, for BlueZ (the heart-rate straps).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(LIBSERIALPORT REQUIRED IMPORTED_TARGET libserialport)

find_library(ZXCVBN_LIB zxcvbn REQUIRED)
find_path(ZXCVBN_INCLUDE zxcvbn.h REQUIRED)
add_library(zindle_zxcvbn INTERFACE)
target_link_libraries(zindle_zxcvbn INTERFACE ${ZXCVBN_LIB})
target_include_directories(zindle_zxcvbn SYSTEM INTERFACE ${ZXCVBN_INCLUDE})

find_library(PHONENUMBER_LIB phonenumber REQUIRED)
add_library(zindle_phonenumber INTERFACE)
target_link_libraries(zindle_phonenumber INTERFACE ${PHONENUMBER_LIB})

# Debian ships cpp-httplib compiled: its library comes with the header.
find_path(HTTPLIB_INCLUDE httplib.h REQUIRED)
find_library(HTTPLIB_LIBRARY cpp-httplib REQUIRED)
add_library(zindle_httplib INTERFACE)
target_include_directories(zindle_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE})
target_link_libraries(zindle_httplib INTERFACE ${HTTPLIB_LIBRARY})
target_compile_definitions(zindle_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(zindle_httplib INTERFACE OpenSSL::SSL OpenSSL::Crypto Threads::Threads)

if(ZINDLE_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZINDLE_BENCH)
  find_package(benchmark REQUIRED)
endif()
