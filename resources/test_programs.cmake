# Variants of preinstall.exe for the end-to-end tests under Wine (tests/wine),
# each in PREINSTALL_BIN_DIR/tests/<variant>/ so that the program keeps its name:
#   missing-row    the table expects Test7, the program does not carry it, and its
#                  PAYLOADTABLE lacks it
#   damaged-setup  Setup.ex_ is a container cut short, which cannot be expanded;
#                  Setup.lst is empty, a resource of size zero
# No build of hzl writes such programs, so they are compiled with their payload:
# the sample program's own FILE resources (hzl extract), changed as said, and the
# sample's table built in
# and helpers: a setup program that notes the folder it was started in; one that
# holds a file open, shared with nobody, while a test runs; one that starts a
# program twice (or two programs) at the same moment; one that reads the text of
# a message box (all of it, where Wine's trace cuts it short); and a program that fails in
# ways the pre-installer's own code never does (a hardware fault, the C++ run-time
# out of memory), through the same start and last-chance report.
set(test_programs_dir "${PREINSTALL_BIN_DIR}/tests")

# derive_manifest(OUTPUT RESOURCE REPLACEMENT [RESOURCE REPLACEMENT ...])
# A copy of the sample manifest with the line of each RESOURCE replaced by its
# REPLACEMENT, or dropped when that is empty.
function(derive_manifest output)
  file(STRINGS "${manifest}" lines)
  set(text "")
  foreach(line IN LISTS lines)
    set(pairs "${ARGN}")
    while(pairs)
      list(POP_FRONT pairs resource replacement)
      if(line MATCHES "^${resource}[ \t]")
        set(line "${replacement}")
      endif()
    endwhile()
    string(APPEND text "${line}\n")
  endforeach()
  write_if_changed("${output}" "${text}")
endfunction()

set(missing_row_manifest "${CMAKE_CURRENT_BINARY_DIR}/missing-row.manifest")
derive_manifest("${missing_row_manifest}" Test7 "")

# The sample program's FILE resources (hzl extract) in ${extracted}, and the two
# damaged ones in ${damaged}. hzl build writes preinstall.exe anew with every
# build; the files are replaced only when their bytes change, so that the test
# programs are linked again only then.
set(damaged "${CMAKE_CURRENT_BINARY_DIR}/damaged")
set(extracted "${damaged}/extracted")
set(fresh "${damaged}/fresh")
# The sample's tables in a folder of their own: beside the test programs'
# resource scripts, their payload_table.rc would be the one those include.
file(MAKE_DIRECTORY "${damaged}/sample")
payload_tables("${manifest}" "${damaged}/sample/payload_table.rc")
# One row per line of the PAYLOADTABLE resource hzl manifest wrote
# ("Test1\tQuorvel.ex_\tpacked\n", the sample's names are plain ASCII).
file(READ "${damaged}/sample/payload_table.rc" payload_table)
string(REGEX MATCHALL "\"[A-Za-z][A-Za-z0-9_]*\\\\t[^\"\\\\]+\\\\t" rows "${payload_table}")
list(LENGTH rows row_count)
if(NOT row_count EQUAL 16)
  message(FATAL_ERROR "test programs: 16 rows expected in the sample's payload table, found ${row_count}")
endif()
set(sample_files "")
set(fresh_files "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\"([^\\\\]+)\\\\t([^\\\\]+)\\\\t$" "\\1;\\2" row "${row}")
  list(GET row 0 resource)
  list(GET row 1 file)
  list(APPEND sample_files "${resource}|${file}")
  list(APPEND fresh_files "${fresh}/${file}")
endforeach()
set(damaged_files "${damaged}/Setup.ex_" "${damaged}/Setup.lst")
add_custom_command(OUTPUT ${damaged_files}
  COMMAND "${HZL_EXECUTABLE}" extract -f -o "${fresh}" "${PREINSTALL_BIN_DIR}/preinstall.exe"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${extracted}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${fresh_files} "${extracted}"
  COMMAND sh -c "head -c 4096 \"$0/Setup.ex_\" >\"$0/Setup.ex_.cut\"" "${fresh}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${fresh}/Setup.ex_.cut" "${damaged}/Setup.ex_"
  COMMAND sh -c "[ -e \"$0\" ] || : >\"$0\"" "${damaged}/Setup.lst"
  DEPENDS "${PREINSTALL_BIN_DIR}/preinstall.exe"
  COMMENT "The sample's payload for the test programs compiled with it, Setup.ex_ cut short"
  VERBATIM)
add_custom_target(test_program_payload DEPENDS ${damaged_files})
add_dependencies(test_program_payload preinstaller)

# compiled_test_program(TARGET VARIANT SKIP_RESOURCE DAMAGED_FILES...)
# tests/VARIANT/preinstall.exe, compiled with the sample's table built in and the
# sample's payload as its FILE resources: the row SKIP_RESOURCE left out (its
# PAYLOADTABLE then lacks it too), the files named in DAMAGED_FILES taken from
# ${damaged}. The table records the digests of the files as embedded, so that
# the program meets its damage where each variant means it to.
function(compiled_test_program target variant skip)
  set(rc "${damaged}/${variant}.rc")
  set(stored "${damaged}/${variant}")
  set(text "LANGUAGE 0x07, 0x01\n#include \"payload_table.rc\"\n")
  set(copies COMMAND ${CMAKE_COMMAND} -E make_directory "${stored}"
             COMMAND ${CMAKE_COMMAND} -E copy_if_different "${fresh}/Setup.exe" "${stored}")
  set(stored_files "${stored}/Setup.exe")
  foreach(row IN LISTS sample_files)
    string(REGEX REPLACE "\\|.*" "" resource "${row}")
    string(REGEX REPLACE ".*\\|" "" file "${row}")
    if(file IN_LIST ARGN)
      list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different "${damaged}/${file}" "${stored}")
    else()
      list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different "${extracted}/${file}" "${stored}")
    endif()
    list(APPEND stored_files "${stored}/${file}")
    if(resource STREQUAL skip)
      continue()
    endif()
    string(TOUPPER "${resource}" resource)
    string(APPEND text "${resource} FILE \"${stored}/${file}\"\n")
  endforeach()
  write_if_changed("${rc}" "${text}")
  file(REMOVE "${rc}.new")
  add_custom_command(OUTPUT ${stored_files}
    ${copies}
    DEPENDS ${damaged_files}
    COMMENT "The stored files of tests/${variant}/preinstall.exe"
    VERBATIM)
  set(payload_table_manifest "${manifest}")
  if(NOT skip STREQUAL "")
    set(payload_table_manifest "${missing_row_manifest}")
  endif()
  add_preinstall_stub(${target}
    OUTPUT_DIRECTORY "${test_programs_dir}/${variant}"
    OUTPUT_NAME preinstall
    TABLE_MANIFEST "${manifest}"
    PAYLOAD_TABLE_MANIFEST "${payload_table_manifest}"
    RESOURCE_SCRIPT "${rc}"
    STORED_DIR "${stored}"
    STORED_FILES ${stored_files})
  set_property(SOURCE "${rc}" TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${stored_files})
  add_dependencies(${target} test_program_payload)
endfunction()

compiled_test_program(preinstaller_missing_row missing-row Test7)
compiled_test_program(preinstaller_damaged_setup damaged-setup "" Setup.ex_ Setup.lst)

add_executable(hold_open WIN32 ${PROJECT_SOURCE_DIR}/tests/wine/hold_open.cpp)
set_target_properties(hold_open PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${test_programs_dir}")

add_executable(mark_start WIN32 ${PROJECT_SOURCE_DIR}/tests/wine/mark_start.cpp)
set_target_properties(mark_start PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${test_programs_dir}")

add_executable(start_together ${PROJECT_SOURCE_DIR}/tests/wine/start_together.cpp)
set_target_properties(start_together PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${test_programs_dir}")

add_executable(box_text ${PROJECT_SOURCE_DIR}/tests/wine/box_text.cpp)
target_link_options(box_text PRIVATE -municode)
set_target_properties(box_text PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${test_programs_dir}")

add_executable(fault WIN32 ${PROJECT_SOURCE_DIR}/tests/wine/fault.cpp)
target_link_libraries(fault PRIVATE platform_app platform_app_startup)
set_target_properties(fault PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${test_programs_dir}")

# The debugger-held racer of the staging folder's tests; start_together shares its debugger.
add_library(debugged_run STATIC ${PROJECT_SOURCE_DIR}/tests/wine/debugged_run.cpp)
target_link_libraries(start_together PRIVATE debugged_run)
add_executable(hold_at ${PROJECT_SOURCE_DIR}/tests/wine/hold_at.cpp)
target_link_libraries(hold_at PRIVATE debugged_run advapi32)
set_target_properties(hold_at PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${test_programs_dir}")
