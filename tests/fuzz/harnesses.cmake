# The fuzz harnesses, for both builds that make them: the fuzz project of this
# folder (libFuzzer with clang, or the driver of its own) and the sanitizer
# build of the suite, which makes them with the driver of its own from the
# library it has already compiled with the same sanitizers.
#
# krsl_fuzz_harnesses(LIBS <libraries>... [SOURCES <extra sources>...]
#                     [LINK_OPTIONS <options>...] [STANDALONE])
# STANDALONE adds the short runs of ctest: every harness on the same few
# thousand inputs each time (a fixed seed), made from the tokens of its
# dictionary.  An input that fails is written to the build folder as
# crash-<run>, which the harness replays when given it.
set(KRSL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
function(krsl_fuzz_harnesses)
  cmake_parse_arguments(F "STANDALONE" "" "LIBS;SOURCES;LINK_OPTIONS" ${ARGN})
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${KRSL_FUZZ_DIR}/fuzz_*.cpp)
  list(FILTER fuzz_sources EXCLUDE REGEX "fuzz_(fatal|standalone_main)\\.cpp$")
  set(KRSL_FUZZ_RUNS 5000 CACHE STRING "Inputs of each harness in the short runs of ctest")
  set(symbols_dict_harnesses fuzz_findfmt fuzz_numbers fuzz_symbols fuzz_strings fuzz_tables fuzz_rational_groups)
  foreach(src ${fuzz_sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    # The harnesses include their headers from the tests' root ("fuzz/fuzz_input.h").
    target_include_directories(${name} PRIVATE ${KRSL_FUZZ_DIR}/..)
    target_link_options(${name} PRIVATE ${F_LINK_OPTIONS})
    if(F_STANDALONE)
      if(name IN_LIST symbols_dict_harnesses)
        set(dict ${KRSL_FUZZ_DIR}/symbols.dict)
      elseif(name STREQUAL "fuzz_structure_files")
        set(dict ${KRSL_FUZZ_DIR}/structures.dict)
      else()
        set(dict ${KRSL_FUZZ_DIR}/formats.dict)
      endif()
      add_test(NAME ${name}
        COMMAND ${name} -runs=${KRSL_FUZZ_RUNS} -seed=1 -max_total_time=120 -dict=${dict}
                -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}-)
      set_tests_properties(${name} PROPERTIES LABELS fuzz)
    endif()
  endforeach()
endfunction()
