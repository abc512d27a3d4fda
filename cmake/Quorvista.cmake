# Build helpers shared by every deliverable, test and benchmark.

set(QV_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Adds every immediate sub-folder of DIR that has a CMakeLists.txt, in name order.
# EXCLUDE_FROM_ALL leaves their targets out of the default build.
function(qv_add_subdirectories dir)
  cmake_parse_arguments(S "EXCLUDE_FROM_ALL" "" "" ${ARGN})
  set(exclude)
  if(S_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child} ${exclude})
    endif()
  endforeach()
endfunction()

# The targets of folder DIR and its sub-folders that the default build builds, into OUT.
function(qv_default_targets dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    get_target_property(type ${target} TYPE)
    if(NOT excluded AND NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    qv_default_targets(${child} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Precompiled headers: one per kind (core, gui, test), compiled once by the target qv_pch_<kind> and
# reused by every target of that kind, so the build holds three of them, not one per target.
# A reused header must be compiled with the same position-independence flag: every target, programs
# included, compiles with -fPIC (programs still link as position-independent executables).
set(CMAKE_CXX_COMPILE_OPTIONS_PIE ${CMAKE_CXX_COMPILE_OPTIONS_PIC})
set(CMAKE_C_COMPILE_OPTIONS_PIE ${CMAKE_C_COMPILE_OPTIONS_PIC})
option(QV_PCH "Compile with the shared precompiled headers" ON)
set(QV_WARNINGS -Wall -Wextra -Wno-unused-parameter -Winvalid-pch)
# No GNU-unique symbols (a GCC option; clang makes none).
set(QV_NO_GNU_UNIQUE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)

# Fuzzing (scripts/fuzz.sh): with QV_FUZZ every target compiles with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage, and the fuzz targets link libFuzzer.
option(QV_FUZZ "Build the fuzz targets as libFuzzer programs (clang, sanitizers)" OFF)
# Shared libraries resolve every symbol at link time; the sanitizer runtime lives in the program.
set(QV_LINK_NO_UNDEFINED -Wl,--no-undefined)
if(QV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QV_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # No vptr check: plug-in classes have their type information only in the library that loads them.
  set(QV_SANITIZERS -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined)
  add_compile_options(-fsanitize=fuzzer-no-link ${QV_SANITIZERS} -fno-omit-frame-pointer)
  add_link_options(${QV_SANITIZERS})
  set(QV_LINK_NO_UNDEFINED "")
endif()
# A developer's check (README, "AddressSanitizer"): every target with AddressSanitizer and
# UndefinedBehaviorSanitizer, with the compiler the folder is configured with.
option(QV_ASAN "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QV_ASAN AND NOT QV_FUZZ)
  set(QV_SANITIZERS -fsanitize=address,undefined -fno-sanitize=vptr)
  add_compile_options(${QV_SANITIZERS} -fno-omit-frame-pointer)
  add_link_options(${QV_SANITIZERS})
  set(QV_LINK_NO_UNDEFINED "")
endif()
# Test sources compile with less optimisation: they are many and heavy to compile, and the code
# they test (the libraries they link) keeps the build type's optimisation.
set(QV_TEST_OPTIMIZE "-O0" CACHE STRING "Optimisation of the test sources")
# The libraries and plug-ins compile their sources in batches of this many (one translation unit
# each): the headers and the templates they use are then compiled once per batch, not once per
# file. 0 or 1 compiles each source on its own (a developer's choice when editing one file often).
# File-local names of the sources of one target must then differ.
set(QV_UNITY_BATCH 32 CACHE STRING "Sources per translation unit (0: one each)")
# The same for the test binaries (QV_UNITY_BATCH 0 or 1 compiles them one each too).
set(QV_TEST_UNITY_BATCH 32 CACHE STRING "Sources per translation unit of a test binary")

# qv_unity(TARGET [BATCH]): BATCH sources to a translation unit, QV_UNITY_BATCH when not given.
function(qv_unity target)
  set(batch ${QV_UNITY_BATCH})
  if(ARGC GREATER 1)
    set(batch ${ARGV1})
  endif()
  if(batch GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # A batch includes the sources as headers: their file-local classes would warn as such.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# qv_unity_apart(TARGET SOURCES...): SOURCES make batches of their own, apart from the target's other
# sources (their file-local names may meet those of the others, not each other's); the other sources
# keep batches of the target's size, in their order. Call it after the target has all its sources.
function(qv_unity_apart target)
  get_target_property(unity ${target} UNITY_BUILD)
  if(NOT unity)
    return()
  endif()
  get_target_property(batch ${target} UNITY_BUILD_BATCH_SIZE)
  set(apart)
  foreach(src ${ARGN})
    get_filename_component(abs ${src} ABSOLUTE)
    list(APPEND apart ${abs})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  set(index 0)
  set(index_apart 0)
  foreach(src ${sources})
    get_filename_component(abs ${src} ABSOLUTE)
    get_source_file_property(skip ${abs} SKIP_UNITY_BUILD_INCLUSION)
    if(NOT abs MATCHES "\\.(c|cc|cpp|cxx)$" OR skip)
      continue()
    endif()
    if(abs IN_LIST apart)
      math(EXPR group "${index_apart} / ${batch}")
      set(group apart_${group})
      math(EXPR index_apart "${index_apart} + 1")
    else()
      math(EXPR group "${index} / ${batch}")
      math(EXPR index "${index} + 1")
    endif()
    set_source_files_properties(${abs} PROPERTIES UNITY_GROUP ${group})
  endforeach()
endfunction()

function(qv_add_pch_target kind)
  add_library(qv_pch_${kind} STATIC ${QV_CMAKE_DIR}/empty.cpp)
  target_link_libraries(qv_pch_${kind} PRIVATE ${ARGN})
  target_compile_options(qv_pch_${kind} PRIVATE ${QV_WARNINGS} ${QV_NO_GNU_UNIQUE})
  if(kind STREQUAL "test")
    target_compile_options(qv_pch_${kind} PRIVATE ${QV_TEST_OPTIMIZE})
  endif()
  target_precompile_headers(qv_pch_${kind} PRIVATE ${QV_CMAKE_DIR}/pch_${kind}.h)
endfunction()

# Called once, after the packages are found.
function(qv_add_pch_targets)
  if(NOT QV_PCH)
    return()
  endif()
  qv_add_pch_target(core Qt6::Core)
  qv_add_pch_target(gui Qt6::Widgets)
  qv_add_pch_target(test Qt6::Core GTest::gtest GTest::gmock)
endfunction()

# Warnings and the precompiled header: KIND is core, gui or test.
# No GNU-unique symbols: they would pin every plug-in library in memory after it is unloaded.
function(qv_target_defaults target kind)
  target_compile_options(${target} PRIVATE ${QV_WARNINGS} ${QV_NO_GNU_UNIQUE})
  if(kind STREQUAL "test")
    target_compile_options(${target} PRIVATE ${QV_TEST_OPTIMIZE})
  endif()
  if(QV_PCH)
    target_precompile_headers(${target} REUSE_FROM qv_pch_${kind})
  endif()
endfunction()

# qv_add_plugin(NAME SOURCES ... [LIBS ...] [DIR Plugin|tools] [SUFFIX .so|.rpu] [SHELL] [OUTPUT_DIR dir])
# A run-time loaded library with the two plug-in exports, placed in the program folder.
# SHELL links the generic plug-in shell whole (exports, object, placement test, information form):
# the library then defines PinzLibrary() and its ClsInterface. OUTPUT_DIR places it elsewhere (tests).
function(qv_add_plugin name)
  cmake_parse_arguments(P "SHELL" "DIR;SUFFIX;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT P_DIR)
    set(P_DIR Plugin)
  endif()
  if(NOT P_SUFFIX)
    set(P_SUFFIX .so)
  endif()
  if(NOT P_OUTPUT_DIR)
    set(P_OUTPUT_DIR ${QV_BIN_DIR}/${P_DIR})
  endif()
  add_library(${name} MODULE ${P_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ${P_SUFFIX}
    LIBRARY_OUTPUT_DIRECTORY ${P_OUTPUT_DIR} AUTOMOC ON AUTORCC ON)
  if(P_SHELL)
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,qvshell>")
  endif()
  target_link_libraries(${name} PRIVATE qvgui qvcommon ${P_LIBS})
  target_link_options(${name} PRIVATE ${QV_LINK_NO_UNDEFINED})
  qv_target_defaults(${name} gui)
  qv_unity(${name})
  add_dependencies(${name} qv_program_folder)
endfunction()

# qv_add_test(NAME [FIXTURE name] SOURCES ... [LIBS ...] [DEPENDS targets...])
# One GoogleTest binary per subsystem or deliverable; each test case is listed in CTest.
function(qv_add_test name)
  cmake_parse_arguments(T "" "FIXTURE" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests AUTOMOC ON)
  if(QV_UNITY_BATCH GREATER 1)
    qv_unity(${name} ${QV_TEST_UNITY_BATCH})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} qvcommon GTest::gtest GTest::gmock GTest::gtest_main
    Threads::Threads qvtestruntime)
  target_compile_definitions(${name} PRIVATE QV_BIN_DIR="${QV_BIN_DIR}"
    QV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data" QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  qv_target_defaults(${name} test)
  add_dependencies(${name} qv_program_folder)
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  # Tests that need the program folder set QV_BIN_DIR themselves, so a binary run by hand behaves alike.
  # FIXTURE: a CTest fixture every test of the binary needs (its setup runs once before them).
  # Each test carries its binary's name as a label, so `ctest -L test_QVwireLink` picks a binary's tests.
  set(fixture)
  if(T_FIXTURE)
    set(fixture FIXTURES_REQUIRED ${T_FIXTURE})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 LABELS ${name} ${fixture})
endfunction()

# qv_add_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark program in build/bench, built by the
# target benchmarks (not by the default build).
function(qv_add_bench name)
  cmake_parse_arguments(B "QTMAIN" "" "SOURCES;LIBS" ${ARGN})
  if(B_QTMAIN) # the program's main makes an application object first
    list(APPEND B_LIBS qvbenchmain Qt6::Widgets)
  endif()
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${B_LIBS} qvcommon benchmark::benchmark Threads::Threads)
  qv_target_defaults(${name} core)
  add_dependencies(benchmarks ${name})
endfunction()

# qv_add_fuzz(NAME SOURCES ... [LIBS ...]): the fuzz target fuzz_NAME, whose sources define
# LLVMFuzzerTestOneInput. Its inputs lie beside its sources: NAME/corpus (seeds), NAME/crashes (inputs
# that once failed) and, when NAME/seeds exists, the folders it lists (one a line, relative to the
# source tree). With QV_FUZZ it is a libFuzzer program; otherwise its main replays all of them
# through the same entry point, as the CTest test fuzz_NAME.
function(qv_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  set(F_REPLAY "")
  if(EXISTS ${dir}/seeds)
    file(STRINGS ${dir}/seeds seeds)
    foreach(seed ${seeds})
      list(APPEND F_REPLAY ${CMAKE_SOURCE_DIR}/${seed})
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/seeds)
  endif()
  add_executable(fuzz_${name} ${F_SOURCES})
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fuzz)
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS} qvcommon qvtestruntime)
  target_compile_definitions(fuzz_${name} PRIVATE QV_BIN_DIR="${QV_BIN_DIR}")
  qv_target_defaults(fuzz_${name} core)
  if(QV_FUZZ)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(fuzz_${name} PRIVATE qvfuzzreplay)
    add_test(NAME fuzz_${name} COMMAND fuzz_${name} ${dir}/corpus ${dir}/crashes ${F_REPLAY})
    set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
