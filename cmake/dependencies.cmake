# The libraries Tessvar builds on, found once for the main and the fuzz build. The fuzz build makes
# only Qt-Core libraries (platform, inhouse, request, xml, net, registers, eet, payment): it sets
# TESSVAR_CORE_ONLY and finds just what those need, so none of them can come to link a GUI
# library unseen.
find_package(PkgConfig REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
pkg_check_modules(NSS REQUIRED IMPORTED_TARGET nss)
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
find_package(OpenSSL 3 REQUIRED)
find_package(LibXml2 REQUIRED)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-16)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

if(NOT TESSVAR_CORE_ONLY)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Gui Widgets PrintSupport Network)
  find_package(X11 REQUIRED)
  find_package(Cups REQUIRED)
endif()
