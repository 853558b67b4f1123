# The libFuzzer targets, added at the end of the fuzz tree's configuration: a font from memory
# through the framework's readers, every kolmxml dump of it, every kolmxml fuse of a document and
# the Morph Input File parser, and the glyph adder's Add Lists; and kolmcheck over a font file.
foreach(target font dump fuse mif adds)
  add_executable(fuzz_${target} ${KOLM_FUZZ_DIR}/Fuzz_${target}.cpp
                 ${CMAKE_SOURCE_DIR}/tests/robustness/HostileInput.cpp)
  target_include_directories(fuzz_${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/robustness)
  # Whole archive: the table files register their routines from static initialisers.
  target_link_libraries(fuzz_${target} PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,kolmxml_core> Kolm)
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(fuzz_${target} PRIVATE
                             KOLM_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  set_target_properties(fuzz_${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()

add_executable(fuzz_check ${KOLM_FUZZ_DIR}/Fuzz_check.cpp)
# Whole archive: the table tests register themselves from static initialisers.
target_link_libraries(fuzz_check PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,kolmcheck_core> Kolm)
target_link_options(fuzz_check PRIVATE -fsanitize=fuzzer)
target_compile_definitions(fuzz_check PRIVATE KOLM_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
set_target_properties(fuzz_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
