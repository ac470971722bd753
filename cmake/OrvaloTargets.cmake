# Helpers that give every target of the project the same shape.

# GCC 12 reports -Wmaybe-uninitialized falsely for std::variant members in optimised builds; it is switched off.
# Clang (the fuzz configuration) knows no such warning.
set(ORV_WARNINGS -Wall -Wextra -Wpedantic -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND ORV_WARNINGS -Wno-maybe-uninitialized)
endif()

# orv_library(NAME <target> [DEPS <targets...>])
# One static library per source folder: every .cpp of the calling folder (not its subfolders).
function(orv_library)
    cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${ARG_NAME} STATIC ${sources})
    target_compile_options(${ARG_NAME} PRIVATE ${ORV_WARNINGS})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
endfunction()

# orv_test(NAME <target> LABELS <labels...> SOURCES <files...> DEPS <targets...>)
# A GoogleTest executable registered with CTest under the given labels (its folder's label first).
function(orv_test)
    cmake_parse_arguments(ARG "" "NAME" "LABELS;SOURCES;DEPS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_compile_options(${ARG_NAME} PRIVATE ${ORV_WARNINGS})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} orv_testsupport GTest::gmock)
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 600)
endfunction()
