# Helpers shared by every folder.
#
# zelmora_tests(<name> SOURCES <files...> LIBS <targets...> [CORE])
#   Builds <name> from the sources with the common test main (a QApplication on
#   the offscreen platform, program state and services reset before each test)
#   and registers every test case with ctest. CORE: the lowest layers' main and
#   environment only (testing/CoreEnv.h), with no shell and no simulator.
#   LABELS: ctest labels; "gui" for window tests, "threads" where the simulated
#   camera's thread runs, "program" for the whole-program tests (the program's
#   windows together on the simulators, end to end; mainwindow's
#   zelmora_program_tests gives it), which scripts/stress-tests.sh runs over and
#   over beside a busy machine's load.
function(zelmora_tests name)
    cmake_parse_arguments(ARG "CORE" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT ZELMORA_TESTS)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_CORE)
        set(environment zelmora_testing_core_main)
    else()
        set(environment zelmora_testing)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${environment} GTest::gtest GTest::gmock)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
    # gtest_discover_tests hands a property's list on as separate values, so
    # that only the first label would stick: every label is set on the
    # discovered tests once its own script has listed them.
    if(ARG_LABELS)
        set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
        file(WRITE ${labels_script}
            "if(${name}_TESTS)\n"
            "    set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
    endif()
endfunction()
