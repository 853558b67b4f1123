# The libFuzzer targets, added at the end of the fuzz tree's configuration. A target named with
# HOSTILE uses the drivers of tests/robustness, which reach every kolmxml table; each links the
# libraries it names.
function(kolm_fuzz_target target)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "HOSTILE" "" "")
  add_executable(fuzz_${target} ${KOLM_FUZZ_DIR}/Fuzz_${target}.cpp)
  if(FUZZ_HOSTILE)
    target_sources(fuzz_${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/robustness/HostileInput.cpp)
    target_include_directories(fuzz_${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/robustness)
    # Whole archive: the table files register their routines from static initialisers.
    target_link_libraries(fuzz_${target} PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,kolmxml_core> Kolm)
  endif()
  target_link_libraries(fuzz_${target} PRIVATE ${FUZZ_UNPARSED_ARGUMENTS})
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(fuzz_${target} PRIVATE
                             KOLM_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  set_target_properties(fuzz_${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# A font from memory through the framework's readers, every kolmxml dump of it, every kolmxml
# fuse of a document into a test font or a font of the input, the Morph Input File parser, the
# glyph adder's Add Lists and the Justification Input File compiler.
foreach(target font dump fuse mif adds jif)
  kolm_fuzz_target(${target} HOSTILE)
endforeach()
# kolmcheck over a font file.
# Whole archive: the table tests register themselves from static initialisers.
kolm_fuzz_target(check $<LINK_LIBRARY:WHOLE_ARCHIVE,kolmcheck_core> Kolm)
# A font file with its resource fork (data fork, .dfont, sidecar) through the font lists and
# kolmfamilyread; the family text dump; keyboard-layout XML; shapebench documents and the
# metamorphosis tracer; linegauge's scripts and test-case documents.
kolm_fuzz_target(fontfile HOSTILE kolmfamilyread_core)
kolm_fuzz_target(family KolmFamily)
kolm_fuzz_target(keylayout uchrcompile_core)
kolm_fuzz_target(shapedoc shapebench_core)
kolm_fuzz_target(trace HOSTILE shapebench_core)
kolm_fuzz_target(linegauge linegauge_core)
# The multiscript enabler over a damaged font and over a glyph-name file (kolmaugment -n);
# kolmaugment with an XML ADD file, and on a .dfont or suitcase the input builds; kchrexport over
# a keyboard file whose resource fork the input builds.
kolm_fuzz_target(enabler HOSTILE)
kolm_fuzz_target(namelist HOSTILE)
kolm_fuzz_target(addxml kolmaugment_core)
kolm_fuzz_target(augment kolmaugment_core)
kolm_fuzz_target(kchr kchrexport_core)
# kolmcompare over two font files from one input; kolminspect's analysis and the documents an
# input asks for; kolmfamilywrite's rewrite of a resource fork the input builds; kolmxml on the
# fonts of a collection, a .dfont or a sidecar, with the options the input chooses.
kolm_fuzz_target(compare kolmcompare_core)
kolm_fuzz_target(inspect kolminspect_core)
kolm_fuzz_target(familywrite kolmfamilywrite_core kolmfamilyread_core)
kolm_fuzz_target(xmlfile HOSTILE)

# The seed fonts made in code from the test fixtures' table builders, and the fixtures' families:
# fuzz_seedfonts writes them, and the seeds of the structure-aware targets, for fuzz/make-corpus;
# the targets whose input chooses among the test fonts and the seed fonts (FuzzFonts.h), or
# builds resource forks of them (FuzzLayouts.h), hold them too.
set(KOLM_SEED_FONT_SOURCES ${KOLM_FUZZ_DIR}/SeedFonts.cpp ${CMAKE_SOURCE_DIR}/tests/support/SfntBuilder.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/MetamorphosisFixtures.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/FamilyFixtures.cpp ${CMAKE_SOURCE_DIR}/tests/support/TestSupport.cpp)
add_executable(fuzz_seedfonts ${KOLM_FUZZ_DIR}/MakeSeedFonts.cpp ${KOLM_FUZZ_DIR}/SeedInputs.cpp
               ${CMAKE_SOURCE_DIR}/tests/robustness/HostileInput.cpp)
target_include_directories(fuzz_seedfonts PRIVATE ${CMAKE_SOURCE_DIR}/tests/robustness)
target_link_libraries(fuzz_seedfonts PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,kolmxml_core> kolmfamilyread_core)
target_compile_definitions(fuzz_seedfonts PRIVATE KOLM_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
set_target_properties(fuzz_seedfonts PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
foreach(target fuzz_seedfonts fuzz_fuse fuzz_mif fuzz_adds fuzz_jif fuzz_namelist fuzz_addxml fuzz_trace
               fuzz_kchr fuzz_familywrite fuzz_augment fuzz_compare fuzz_xmlfile)
  target_sources(${target} PRIVATE ${KOLM_SEED_FONT_SOURCES})
  target_include_directories(${target} PRIVATE ${KOLM_FUZZ_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${target} PRIVATE KolmHeaders KolmToolsCommon Kolm)
endforeach()
