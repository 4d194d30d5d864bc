# Project-wide compiler settings and the helpers every layer uses.

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Start-up of the programs: the dynamic loader maps and relocates every
# library a program names, so a program names only the ones it calls into
# (--as-needed), inline functions get no dynamic symbols of their own, and
# the linker optimises the hash tables the loader searches.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>)
  add_link_options(-Wl,--as-needed -Wl,-O1 -Wl,--hash-style=gnu)
endif()

if(HOURGLIDE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(HOURGLIDE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "HOURGLIDE_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# hourglide_library(name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per folder. Its headers are included by their path under
# src/ ("serverlink/codec/link_param_list.h"), and the library exports exactly
# that folder: the build tree gets include/<name>/<path> as a link to the
# folder, and include/<name> is the library's only public include directory.
# A consumer therefore sees the headers of the libraries it links and nothing
# else, so an include that reaches up a layer (or sideways into a library that
# is not linked) fails to compile.
function(hourglide_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  hourglide_export_folder(${name} PUBLIC)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# hourglide_export_folder(target PUBLIC|PRIVATE)
# Makes the headers of the current source folder includable by their path
# under src/, for the target alone (PRIVATE) or for its users too (PUBLIC).
function(hourglide_export_folder target scope)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${rel} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# hourglide_test(name SOURCES ... LIBS ... [LABELS ...])
# A GoogleTest executable registered with CTest, test by test; every test gets
# all the LABELS given.
function(hourglide_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  # The shared test helpers ("support/temp_dir.h") and the helpers of the
  # test folders ("datasets/wire/wire_test_util.h"); the code under test is
  # reached only through the libraries linked.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  # The labels go on the discovered tests from a script of their own: handed to
  # gtest_discover_tests' PROPERTIES, a list of labels would be flattened into
  # property/value pairs and only the first label would stick.
  if(ARG_LABELS)
    set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${labels_file}"
      "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS [==[${ARG_LABELS}]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
  endif()
endfunction()
