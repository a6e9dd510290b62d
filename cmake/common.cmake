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

# tessvar_library(name [LIBS ...]): a static library of every .cpp in the calling folder (not its
# subfolders, which are libraries of their own). Sources include each other from src/:
# "platform/hostfs.h", "platform/gui/msgbox.h".
get_filename_component(TESSVAR_SRC ${CMAKE_CURRENT_LIST_DIR}/../src ABSOLUTE)
function(tessvar_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${TESSVAR_SRC})
  target_link_libraries(${name} PUBLIC tessvar_common ${ARG_LIBS})
endfunction()
