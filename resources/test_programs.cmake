# Variants of preinstall.exe for the end-to-end tests under Wine (tests/wine),
# each in PREINSTALL_BIN_DIR/tests/<variant>/ so that the program keeps its name:
#   missing-row    the table expects Test7, the program does not carry it
#   damaged-setup  Setup.ex_ is a container cut short, which cannot be expanded;
#                  Setup.lst is empty, a resource of size zero
# and helpers: one that holds a file open, shared with nobody, while a test runs;
# one that starts a program twice at the same moment; one that reads the text of
# a message box (all of it, where Wine's trace cuts it short); and a program that fails in
# ways the pre-installer's own code never does (a hardware fault, the C++ run-time
# out of memory), through the same start and last-chance report.
set(test_programs_dir "${PREINSTALL_BIN_DIR}/tests")

# derive_manifest(OUTPUT RESOURCE REPLACEMENT [RESOURCE REPLACEMENT ...])
# A copy of the sample manifest with the row of each RESOURCE replaced by its
# REPLACEMENT row, or dropped when that is empty.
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
  file(CONFIGURE OUTPUT "${output}" CONTENT "${text}" @ONLY)
endfunction()

derive_manifest("${CMAKE_CURRENT_BINARY_DIR}/missing-row.manifest" Test7 "")
add_preinstall_program(preinstaller_missing_row
  OUTPUT_DIRECTORY "${test_programs_dir}/missing-row"
  TABLE_MANIFEST "${manifest}"
  RESOURCE_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/missing-row.manifest"
  PAYLOAD_DIR "${payload_dir}"
  PACKED_DIR "${packed_dir}"
  PACKED_TARGET packed_payload
  DEPENDS ${payload_depends})

set(damaged_setup "${CMAKE_CURRENT_BINARY_DIR}/damaged/Setup.ex_")
add_custom_command(OUTPUT "${damaged_setup}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/damaged"
  COMMAND sh -c "head -c 4096 \"$0\" >\"$1\"" "${packed_dir}/Setup.ex_" "${damaged_setup}"
  DEPENDS "${packed_dir}/Setup.ex_"
  COMMENT "Cutting Setup.ex_ short for the damaged-setup test program"
  VERBATIM)
add_custom_target(damaged_setup_payload DEPENDS "${damaged_setup}")
add_dependencies(damaged_setup_payload packed_payload)
set(empty_setup_list "${CMAKE_CURRENT_BINARY_DIR}/damaged/Setup.lst")
file(CONFIGURE OUTPUT "${empty_setup_list}" CONTENT "")
derive_manifest("${CMAKE_CURRENT_BINARY_DIR}/damaged-setup.manifest"
  Test15 "Test15  Setup.ex_  plain  ${damaged_setup}"
  Test16 "Test16  Setup.lst  plain  ${empty_setup_list}")
add_preinstall_program(preinstaller_damaged_setup
  OUTPUT_DIRECTORY "${test_programs_dir}/damaged-setup"
  TABLE_MANIFEST "${manifest}"
  RESOURCE_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/damaged-setup.manifest"
  PAYLOAD_DIR "${payload_dir}"
  PACKED_DIR "${packed_dir}"
  PACKED_TARGET packed_payload
  DEPENDS damaged_setup_payload ${payload_depends})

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
