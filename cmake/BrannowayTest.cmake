# brannoway_add_test(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <seconds>])
#
# Builds one QtTest executable and registers it with CTest. Every test runs on the offscreen
# platform with a temporary prefix of its own (BRANNOWAY_PREFIX), so no test touches the
# emulated machine of the user or of another test. The prefix is laid out as the programs lay
# out the user's: the program folder C:\BRANWY\ holds links to both programs and is the
# folder the test starts in. The test binary's source folder is passed as
# BRANNOWAY_TEST_SOURCE_DIR and tests/fixtures as BRANNOWAY_FIXTURES. Every test links the
# tests' support library (tests/support: the modal-dialog driver, and message-box hooks that
# fail the running test). Tests that run the peer tools or drive the engine add
# engine_test_support (tests/support) to LIBS.
function(brannoway_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test test_support ${ARG_LIBS})
    set(prefix_root ${CMAKE_BINARY_DIR}/test-prefixes/${name})
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -E env
            BRANNOWAY_PREFIX=${prefix_root}
            QT_QPA_PLATFORM=offscreen
            BRANNOWAY_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
            BRANNOWAY_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures
            ${CMAKE_COMMAND} -DPREFIX=${prefix_root} -DTEST=$<TARGET_FILE:${name}>
            -DPROGRAMS=${BRANNOWAY_PROGRAMS_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/RunWithFreshPrefix.cmake)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
