# Variants of preinstall.exe for the end-to-end tests under Wine (tests/wine),
# each in PREINSTALL_BIN_DIR/tests/<variant>/ so that the program keeps its name:
#   missing-row    the table expects Test7, the program does not carry it; made as
#                  a vendor's program is, by hzl build, from a stub whose compiled
#                  table is the sample's and whose PAYLOADTABLE lacks Test7
#   damaged-setup  Setup.ex_ is a container cut short, which cannot be expanded;
#                  Setup.lst is empty, a resource of size zero. No packer writes
#                  such a container, so the program is compiled with its payload:
#                  the sample program's own FILE resources (hzl extract), those two
#                  changed, beside the sample's payload table
# and helpers: one that holds a file open, shared with nobody, while a test runs;
# one that starts a program twice at the same moment; one that reads the text of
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
add_preinstall_stub(preinstaller_missing_row_stub
  OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/missing-row-stub"
  TABLE_MANIFEST "${manifest}"
  PAYLOAD_TABLE_MANIFEST "${missing_row_manifest}")
add_preinstall_program(preinstaller_missing_row
  OUTPUT "${test_programs_dir}/missing-row/preinstall.exe"
  MANIFEST "${missing_row_manifest}"
  STUB preinstaller_missing_row_stub
  PAYLOAD_DIR "${payload_dir}"
  DEPENDS ${payload_depends})

set(damaged "${CMAKE_CURRENT_BINARY_DIR}/damaged")
set(damaged_rc "${damaged}/damaged-setup.rc")
add_preinstall_stub(preinstaller_damaged_setup
  OUTPUT_DIRECTORY "${test_programs_dir}/damaged-setup"
  OUTPUT_NAME preinstall
  TABLE_MANIFEST "${manifest}"
  RESOURCE_SCRIPT "${damaged_rc}")

# Its FILE resources, one per row of the PAYLOADTABLE resource hzl manifest wrote
# ("Test1\tQuorvel.ex_\tpacked\n", the sample's names are plain ASCII).
file(READ "${preinstaller_damaged_setup_tables}/payload_table.rc" payload_table)
string(REGEX MATCHALL "\"[A-Za-z][A-Za-z0-9_]*\\\\t[^\"\\\\]+\\\\t" rows "${payload_table}")
list(LENGTH rows row_count)
if(NOT row_count EQUAL 16)
  message(FATAL_ERROR "damaged-setup: 16 rows expected in the sample's payload table, found ${row_count}")
endif()
set(extracted "${damaged}/extracted")
set(text "LANGUAGE 0x07, 0x01\n#include \"payload_table.rc\"\n")
set(embedded "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\"([^\\\\]+)\\\\t([^\\\\]+)\\\\t$" "\\1;\\2" row "${row}")
  list(GET row 0 resource)
  list(GET row 1 file)
  if(file STREQUAL "Setup.ex_" OR file STREQUAL "Setup.lst")
    set(path "${damaged}/${file}")
  else()
    set(path "${extracted}/${file}")
  endif()
  list(APPEND embedded "${path}")
  string(TOUPPER "${resource}" resource)
  string(APPEND text "${resource} FILE \"${path}\"\n")
endforeach()
write_if_changed("${damaged_rc}" "${text}")

# hzl build writes preinstall.exe anew with every build; the files are replaced
# only when their bytes change, so that the program is linked again only then.
set(fresh "${damaged}/fresh")
set(fresh_files "")
foreach(path IN LISTS embedded)
  cmake_path(GET path FILENAME file)
  if(NOT file STREQUAL "Setup.ex_" AND NOT file STREQUAL "Setup.lst")
    list(APPEND fresh_files "${fresh}/${file}")
  endif()
endforeach()
add_custom_command(OUTPUT ${embedded}
  COMMAND "${HZL_EXECUTABLE}" extract -f -o "${fresh}" "${PREINSTALL_BIN_DIR}/preinstall.exe"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${extracted}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${fresh_files} "${extracted}"
  COMMAND sh -c "head -c 4096 \"$0/Setup.ex_\" >\"$0/Setup.ex_.cut\"" "${fresh}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${fresh}/Setup.ex_.cut" "${damaged}/Setup.ex_"
  COMMAND sh -c "[ -e \"$0\" ] || : >\"$0\"" "${damaged}/Setup.lst"
  DEPENDS "${PREINSTALL_BIN_DIR}/preinstall.exe"
  COMMENT "The sample's payload for the damaged-setup test program, Setup.ex_ cut short"
  VERBATIM)
add_custom_target(damaged_setup_payload DEPENDS ${embedded})
add_dependencies(damaged_setup_payload preinstaller)
set_property(SOURCE "${damaged_rc}" TARGET_DIRECTORY preinstaller_damaged_setup APPEND PROPERTY OBJECT_DEPENDS ${embedded})
add_dependencies(preinstaller_damaged_setup damaged_setup_payload)

add_executable(hold_open WIN32 ${PROJECT_SOURCE_DIR}/tests/wine/hold_open.cpp)
set_target_properties(hold_open PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${test_programs_dir}")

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
