# preinstall.exe in two steps: the stub, compiled from source, and hzl build, which
# writes the product's table into a copy of the stub, packs the payload and
# writes it as the copy's resources. The stub is the program without a product:
# it carries an empty payload table, the version information and the application
# manifest, and no resource of type "FILE". The manifest is read by the host hzl
# alone (HZL_EXECUTABLE).

# payload_tables(MANIFEST [PAYLOAD_TABLE]): checks MANIFEST (names only) with
# hzl manifest and writes its PAYLOADTABLE resource statement PAYLOAD_TABLE, only
# when its content changes; stops the configuration with hzl's faults
# (MANIFEST:LINE: reason) when the manifest is refused. The tree is configured
# again when the manifest or hzl changes.
function(payload_tables manifest)
  set(outputs "")
  if(ARGC GREATER 1)
    set(outputs --payload-table "${ARGV1}")
  endif()
  execute_process(
    COMMAND "${HZL_EXECUTABLE}" manifest "${manifest}" ${outputs}
    RESULT_VARIABLE result ERROR_VARIABLE faults)
  if(NOT result EQUAL 0)
    # Printed as they are: CMake would wrap a long error text.
    string(STRIP "${faults}" faults)
    message(NOTICE "${faults}")
    message(FATAL_ERROR "The payload manifest ${manifest} is refused")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}" "${HZL_EXECUTABLE}")
endfunction()

# add_preinstall_stub(TARGET OUTPUT_DIRECTORY DIR [OUTPUT_NAME NAME]
#                     [TABLE_MANIFEST M PAYLOAD_TABLE_MANIFEST M2 RESOURCE_SCRIPT RC
#                      STORED_DIR S STORED_FILES F...])
# DIR/preinstall-stub.exe: the program with an empty payload table, which hzl
# build turns into any product's pre-installer. A test program that is compiled
# with its payload gives its own NAME, the manifest M of the table it carries
# built in, with the digests of the rows' stored files in S (each under its row's
# file name, and Setup.exe; F lists them, made by the build), the manifest M2 of
# its PAYLOADTABLE resource (by default M; another one to carry a payload the
# program does not expect) and the resource script RC, which includes
# "payload_table.rc".
function(add_preinstall_stub target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "OUTPUT_DIRECTORY;TABLE_MANIFEST;PAYLOAD_TABLE_MANIFEST;OUTPUT_NAME;RESOURCE_SCRIPT;STORED_DIR" "STORED_FILES")
  if(NOT arg_OUTPUT_NAME)
    set(arg_OUTPUT_NAME preinstall-stub)
  endif()
  add_executable(${target} WIN32
    ${PROJECT_SOURCE_DIR}/src/preinstall/main.cpp
    ${PROJECT_SOURCE_DIR}/src/preinstall/table_place.cpp)
  if(arg_TABLE_MANIFEST)
    set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    file(MAKE_DIRECTORY "${generated}")
    if(NOT arg_PAYLOAD_TABLE_MANIFEST)
      set(arg_PAYLOAD_TABLE_MANIFEST "${arg_TABLE_MANIFEST}")
    endif()
    payload_tables("${arg_PAYLOAD_TABLE_MANIFEST}" "${generated}/payload_table.rc")
    set(place "${generated}/payload_table_place.inc")
    add_custom_command(OUTPUT "${place}"
      COMMAND "${HZL_EXECUTABLE}" manifest "${arg_TABLE_MANIFEST}" --table "${place}" --stored "${arg_STORED_DIR}"
      DEPENDS "${arg_TABLE_MANIFEST}" "${HZL_EXECUTABLE}" ${arg_STORED_FILES}
      COMMENT "The payload table of ${target}, with the digests of its stored files"
      VERBATIM)
    # Listed among the sources, the place is made before the target compiles; the
    # compiler's dependency scan then follows it into table_place.cpp.
    target_sources(${target} PRIVATE "${arg_RESOURCE_SCRIPT}" "${place}")
    target_include_directories(${target} PRIVATE "${generated}")
    target_compile_definitions(${target} PRIVATE PREINSTALL_BUILT_IN_TABLE)
    set_property(SOURCE "${arg_RESOURCE_SCRIPT}" TARGET_DIRECTORY ${target} APPEND
      PROPERTY OBJECT_DEPENDS "${generated}/payload_table.rc")
  endif()
  target_link_libraries(${target} PRIVATE preinstall_core compress platform_app platform_app_startup)
  target_compile_options(${target} PRIVATE -Os)
  target_link_options(${target} PRIVATE -flto)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME}
    RUNTIME_OUTPUT_DIRECTORY "${arg_OUTPUT_DIRECTORY}")
  add_program_info(${target} "Vendra pre-installer" FILE_NAME preinstall.exe)
endfunction()

# add_preinstall_program(TARGET OUTPUT FILE MANIFEST M STUB STUB_TARGET PAYLOAD_DIR DIR
#                        [SIGN_OPTIONS options...] [DEPENDS targets...])
# FILE, made by hzl build from the stub and the payload M describes (sources in
# DIR), packed at level 9, and signed by hzl build with SIGN_OPTIONS when given. It runs with every build: the containers are kept by
# content in the tree's cache, so only what changed is packed again.
function(add_preinstall_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT;MANIFEST;STUB;PAYLOAD_DIR" "SIGN_OPTIONS;DEPENDS")
  cmake_path(GET arg_OUTPUT PARENT_PATH folder)
  add_custom_target(${target} ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
    COMMAND "${HZL_EXECUTABLE}" build "${arg_MANIFEST}" -o "${arg_OUTPUT}" -f -l 9
            --stub $<TARGET_FILE:${arg_STUB}> --payload-dir "${arg_PAYLOAD_DIR}"
            --cache "${CMAKE_BINARY_DIR}/hzl-cache" ${arg_SIGN_OPTIONS}
    BYPRODUCTS "${arg_OUTPUT}"
    COMMENT "Building ${arg_OUTPUT} with hzl build"
    VERBATIM)
  add_dependencies(${target} ${arg_STUB} ${arg_DEPENDS})
endfunction()
