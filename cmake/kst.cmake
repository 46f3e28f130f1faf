# Shared build rules. Every source folder is one static library whose sources
# are globbed, so adding a file never needs a CMake edit. The engine folders
# refer to one another freely (the publication tree, the display and the page
# objects call each other), so programs link them as one rescanned group.

add_library(kst_options INTERFACE)
target_compile_options(kst_options INTERFACE -Wall -Wextra)
if(KST_WERROR)
  target_compile_options(kst_options INTERFACE -Werror)
endif()
if(KST_SANITIZE)
  target_compile_options(kst_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kst_options INTERFACE -fsanitize=address,undefined)
endif()
if(KST_FUZZ)
  # Libraries are built with coverage so libFuzzer can steer.
  target_compile_options(kst_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(kst_options INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(kst_options INTERFACE ${PROJECT_SOURCE_DIR})

set(KST_ENGINE_LIBS foundation kstfile engine display richtext objects media imageimport player
    CACHE INTERNAL "engine libraries")

# kst_library(NAME DIR [EXCLUDE regex] [DEPS ...] [PRIVATE_DEPS ...])
function(kst_library name dir)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs)
    # A folder whose code has not landed yet still makes a library.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC kst_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# An engine folder: links only the platform layer; its siblings come in at
# the program's link.
function(kst_engine_library name)
  kst_library(${name} ${CMAKE_CURRENT_SOURCE_DIR} DEPS platform ${ARGN})
endfunction()

# Links a program against every engine library and the platform layer.
function(kst_link_engine target)
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${KST_ENGINE_LIBS}>" platform kst_options)
endfunction()
