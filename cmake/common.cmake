# One place for the language standard, warnings, Qt safety defines and hardening.
add_library(tessvar_common INTERFACE)
target_compile_features(tessvar_common INTERFACE cxx_std_20)
target_compile_options(tessvar_common INTERFACE
  -Wall -Wextra -Wshadow -Wold-style-cast -Wnon-virtual-dtor
  -fstack-protector-strong)
target_compile_definitions(tessvar_common INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER QT_NO_FOREACH
  $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
target_link_options(tessvar_common INTERFACE -Wl,-z,relro,-z,now)

# CI builds with WERROR=ON: a new warning fails the build there.
if(WERROR)
  target_compile_options(tessvar_common INTERFACE -Werror)
endif()

if(ASAN)
  target_compile_options(tessvar_common INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tessvar_common INTERFACE -fsanitize=address,undefined)
endif()

# ThreadSanitizer, for the tests whose code runs on more than one thread; it cannot share a build
# with ASAN.
if(TSAN)
  if(ASAN)
    message(FATAL_ERROR "TSAN and ASAN need separate builds")
  endif()
  target_compile_options(tessvar_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tessvar_common INTERFACE -fsanitize=thread)
endif()

# tessvar_library(name [PUBLIC libs...] [PRIVATE libs...] [EXCLUDE files...]): a static library of
# every .cpp in the calling folder (not its subfolders, which are libraries of their own). Another
# library goes under PUBLIC only when one of this library's headers includes it.
#
# Sources include headers by their path under src/ ("platform/hostfs.h", "platform/gui/msgbox.h"),
# yet a library sees only the headers of the libraries it links: each one gets an include root of its
# own in the build tree, build/include/<name>/<folder>/..., holding a link to each of its headers
# (its subfolders that are libraries of their own keep theirs).
get_filename_component(TESSVAR_SRC ${CMAKE_CURRENT_LIST_DIR}/../src ABSOLUTE)
function(tessvar_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources} ${headers})
  tessvar_include_root(${name})
  target_link_libraries(${name} PUBLIC tessvar_common ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# The include root of the library `name` made in the calling folder (see above).
function(tessvar_include_root name)
  file(RELATIVE_PATH folder ${TESSVAR_SRC} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE sublibraries CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sublibrary ${sublibraries})
    get_filename_component(subfolder ${sublibrary} DIRECTORY)
    list(FILTER headers EXCLUDE REGEX "^${subfolder}/")
  endforeach()
  file(REMOVE_RECURSE ${root})
  foreach(header ${headers})
    get_filename_component(dir ${root}/${folder}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PUBLIC ${root})
endfunction()
