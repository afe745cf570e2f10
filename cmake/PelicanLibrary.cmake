# pelican_library(NAME [RECURSE] [COMPACT [FAST folders...]] [DEPS libs...] [EXCLUDE regexes...])
# One static library per layer folder; its sources are the folder's .cpp files (with RECURSE,
# every .cpp below it: the platform is one library over its sub-folders). A layer that has
# sub-layers adds them as sub-directories of its own.
# COMPACT: the library's code runs once or per user action (windows, dialogs, settings, tools),
# not per byte received or per pixel drawn, and the optimised builds compile it for size: a
# third less code for the programs to load and keep resident. FAST names its sub-folders whose
# code does run per byte or per pixel; they keep the build's optimisation for speed.
function(pelican_library name)
    cmake_parse_arguments(ARG "RECURSE;COMPACT" "" "DEPS;EXCLUDE;FAST" ${ARGN})
    if(ARG_RECURSE)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    if(NOT sources)
        # A folder whose code has not been written yet still gives its name to the others.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(ARG_COMPACT)
        # The last -O on the command line holds: the target's options follow the build's,
        # and a source file's follow the target's.
        target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Os>)
        foreach(folder IN LISTS ARG_FAST)
            set(fast ${sources})
            list(FILTER fast INCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
            set_source_files_properties(${fast} PROPERTIES COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O2>)
        endforeach()
    endif()
endfunction()

# pelican_test(NAME DIR dir LIBS libs... [LABEL label] [INTEGRATION])
# The label "threads" marks programs that the test command also runs under ThreadSanitizer.
# A GoogleTest program from every .cpp of tests/<dir>. Unit programs are split into one CTest
# test per case so they run in parallel; integration programs run whole, so that the peers
# they start come up once per program.
function(pelican_test name)
    cmake_parse_arguments(ARG "INTEGRATION" "DIR;LABEL" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE PELICAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    set(label ${ARG_LABEL})
    if(NOT label)
        set(label unit)
    endif()
    if(ARG_INTEGRATION)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 900)
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label} TIMEOUT 300)
    endif()
endfunction()
