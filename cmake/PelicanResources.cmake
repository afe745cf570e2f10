# pelican_resources(<target> <folder>)
# Compiles the resource sources of <folder> (every *.txt in it and the files they name) into one
# generated C++ source of constant tables that is built into <target>; the tables register
# themselves with the program's module when it starts (platform/resources.h).
# A fault in a source fails the build with "file:line: message". Call it in the directory that
# defines <target> (a generated source belongs to the targets of its own directory).
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../resources/compiler ${CMAKE_BINARY_DIR}/resources/compiler)

function(pelican_resources target folder)
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.txt)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
    add_custom_command(
        OUTPUT ${output}
        COMMAND pelican_rc ${folder} ${output} ${output}.d
        DEPENDS pelican_rc ${sources}
        DEPFILE ${output}.d
        COMMENT "Compiling the resources of ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${output})
endfunction()
