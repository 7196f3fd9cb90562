# ormelind_add_test(NAME <name> [XVFB] SOURCES <files...> LIBS <targets...>)
# One QtTest executable per area; each run gets its own temporary XDG folders and HOME
# (tests/run-isolated) and the offscreen platform plugin. A test of real windows (XVFB) runs on
# an X server of its own (xvfb-run) with the xcb plugin instead; where xvfb-run is missing it is
# left out with a message.
function(ormelind_add_test)
    cmake_parse_arguments(T "XVFB" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    set(command ${CMAKE_SOURCE_DIR}/tests/run-isolated)
    set(environment "QT_QPA_PLATFORM=offscreen;ORMELIND_BUILD_DIR=${CMAKE_BINARY_DIR}")
    if(T_XVFB)
        find_program(XVFB_RUN xvfb-run)
        if(NOT XVFB_RUN)
            message(STATUS "xvfb-run not found (scripts/setup-deps installs it): ${T_NAME} left out")
            return()
        endif()
        set(command ${XVFB_RUN} -a -s "-screen 0 1400x900x24" ${command})
        set(environment "QT_QPA_PLATFORM=xcb;ORMELIND_BUILD_DIR=${CMAKE_BINARY_DIR}")
        if(ORMELIND_SANITIZE)
            # libxkbcommon-x11 hands strndup a counted, unterminated name, which strict string
            # checks take for an overflow; every other check stays on.
            list(APPEND environment "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=0")
        endif()
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
    # Test tables read better with plain string literals.
    target_compile_options(${T_NAME} PRIVATE -UQT_NO_CAST_FROM_ASCII)
    target_compile_definitions(${T_NAME} PRIVATE
        ORMELIND_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        ORMELIND_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
    if(T_XVFB)
        add_dependencies(${T_NAME} resources)
    endif()
    add_test(NAME ${T_NAME} COMMAND ${command} $<TARGET_FILE:${T_NAME}>)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${T_TIMEOUT})
endfunction()

# ormelind_qpdf_sources(<files...>)
# Marks sources (of the current directory) that include qpdf headers. qpdf 11.3's JSON.hh
# holds a std::vector of JSON inside JSON; under C++20 that vector's destructor is constexpr
# and clang rejects the incomplete element type (gcc accepts it). With clang these sources
# are compiled as C++17, which is all they need of the language.
function(ormelind_qpdf_sources)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -std=c++17)
    endif()
endfunction()
