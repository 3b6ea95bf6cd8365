# The stub: preinstall.exe without its payload. It carries the program's compiled
# payload table, the PAYLOADTABLE resource for tools, the version information and
# the application manifest, and no resource of type "FILE"; hzl build writes the
# payload into a copy of it.
include(${CMAKE_CURRENT_LIST_DIR}/payload_manifest.cmake)

# add_preinstall_stub(TARGET OUTPUT_DIRECTORY DIR TABLE_MANIFEST M [PAYLOAD_TABLE_MANIFEST M])
# DIR/preinstall-stub.exe, whose compiled table comes from TABLE_MANIFEST and whose
# PAYLOADTABLE resource from PAYLOAD_TABLE_MANIFEST (by default the same file; the
# test programs give another, to carry a payload the program does not expect).
function(add_preinstall_stub target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIRECTORY;TABLE_MANIFEST;PAYLOAD_TABLE_MANIFEST" "")
  if(NOT arg_PAYLOAD_TABLE_MANIFEST)
    set(arg_PAYLOAD_TABLE_MANIFEST "${arg_TABLE_MANIFEST}")
  endif()
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  write_payload_table("${arg_TABLE_MANIFEST}" "${generated}/payload_manifest.inc")
  payload_table_resource("${arg_PAYLOAD_TABLE_MANIFEST}" table)
  file(CONFIGURE OUTPUT "${generated}/payload_table.rc" CONTENT "LANGUAGE 0x07, 0x01\n${table}" @ONLY)

  add_executable(${target} WIN32
    ${PROJECT_SOURCE_DIR}/src/preinstall/main.cpp
    ${PROJECT_SOURCE_DIR}/src/preinstall/payload_manifest.cpp
    "${generated}/payload_table.rc")
  target_include_directories(${target} PRIVATE "${generated}")
  target_link_libraries(${target} PRIVATE preinstall_core compress platform_app platform_app_startup)
  target_compile_options(${target} PRIVATE -Os)
  target_link_options(${target} PRIVATE -flto)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME preinstall-stub
    RUNTIME_OUTPUT_DIRECTORY "${arg_OUTPUT_DIRECTORY}")
  add_program_info(${target} "Vendra pre-installer" FILE_NAME preinstall.exe)
endfunction()
