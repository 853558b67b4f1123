# Read right after project(Kolm) when the fuzz tree is configured (see fuzz/build-fuzz): every
# source gets libFuzzer's coverage and the sanitizers, and FuzzTargets.cmake adds the fuzz
# targets once the whole tree has been read.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
set(KOLM_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${KOLM_FUZZ_DIR}/FuzzTargets.cmake)
