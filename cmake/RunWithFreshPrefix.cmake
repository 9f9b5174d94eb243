# Runs TEST with an empty prefix folder PREFIX, made anew for every run, in the program folder
# C:\BRANWY\ (PREFIX/drive_c/BRANWY), which holds links to the programs in the folder PROGRAMS,
# as the programs lay it out at their start.
file(REMOVE_RECURSE ${PREFIX})
set(program_folder ${PREFIX}/drive_c/BRANWY)
file(MAKE_DIRECTORY ${program_folder})
foreach(program brannoway kestrova)
    file(CREATE_LINK ${PROGRAMS}/${program} ${program_folder}/${program} SYMBOLIC)
endforeach()
execute_process(COMMAND ${TEST} WORKING_DIRECTORY ${program_folder} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TEST} failed: ${rc}")
endif()
