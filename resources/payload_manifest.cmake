# Reading a payload manifest (format: see sample.manifest) and turning it into
# the program's payload table and its resource script.

# read_payload_manifest(MANIFEST PREFIX)
# Sets PREFIX_RESOURCES, PREFIX_FILES, PREFIX_STORED and PREFIX_SOURCES: four
# lists with one entry per row, in the manifest's order.
function(read_payload_manifest manifest prefix)
  file(STRINGS "${manifest}" lines)
  set(resources "")
  set(files "")
  set(stored "")
  set(sources "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL 4)
      message(FATAL_ERROR "${manifest}: a row needs RESOURCE FILE-NAME STORED SOURCE: \"${line}\"")
    endif()
    list(GET fields 2 kind)
    if(NOT kind MATCHES "^(packed|plain)$")
      message(FATAL_ERROR "${manifest}: STORED is packed or plain, not \"${kind}\": \"${line}\"")
    endif()
    list(GET fields 0 resource)
    list(GET fields 1 file)
    list(GET fields 3 source)
    list(APPEND resources "${resource}")
    list(APPEND files "${file}")
    list(APPEND stored "${kind}")
    list(APPEND sources "${source}")
  endforeach()
  if(NOT resources)
    message(FATAL_ERROR "${manifest}: no rows")
  endif()
  set(${prefix}_RESOURCES "${resources}" PARENT_SCOPE)
  set(${prefix}_FILES "${files}" PARENT_SCOPE)
  set(${prefix}_STORED "${stored}" PARENT_SCOPE)
  set(${prefix}_SOURCES "${sources}" PARENT_SCOPE)
endfunction()

# write_payload_table(MANIFEST INC)
# Writes the rows of the program's payload table, { "Test1", "Quorvel.ex_" }, ...
function(write_payload_table manifest inc)
  read_payload_manifest("${manifest}" row)
  set(text "// Generated from ${manifest}; edit the manifest, not this file.\n")
  foreach(resource file IN ZIP_LISTS row_RESOURCES row_FILES)
    string(APPEND text "{\"${resource}\", \"${file}\"},\n")
  endforeach()
  file(CONFIGURE OUTPUT "${inc}" CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
endfunction()

# The file a row embeds: its packed form in PACKED_DIR, or its source as it is.
function(_payload_row_file kind file source payload_dir packed_dir out)
  if(kind STREQUAL "packed")
    set(${out} "${packed_dir}/${file}" PARENT_SCOPE)
  else()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${payload_dir}" NORMALIZE OUTPUT_VARIABLE path)
    set(${out} "${path}" PARENT_SCOPE)
  endif()
endfunction()

# add_packed_payload(TARGET MANIFEST PAYLOAD_DIR PACKED_DIR [DEPENDS targets...])
# A target that packs every packed row's source into PACKED_DIR/FILE-NAME with
# the host packer (HZL_EXECUTABLE).
function(add_packed_payload target manifest payload_dir packed_dir)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "DEPENDS")
  if(NOT HZL_EXECUTABLE)
    message(FATAL_ERROR "HZL_EXECUTABLE must name the host hzl, which packs the payload")
  endif()
  read_payload_manifest("${manifest}" row)
  set(outputs "")
  foreach(kind file source IN ZIP_LISTS row_STORED row_FILES row_SOURCES)
    if(NOT kind STREQUAL "packed")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${payload_dir}" NORMALIZE OUTPUT_VARIABLE input)
    set(output "${packed_dir}/${file}")
    add_custom_command(OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${packed_dir}"
      COMMAND "${HZL_EXECUTABLE}" pack -l 9 -o "${output}" -f "${input}"
      DEPENDS "${input}" "${HZL_EXECUTABLE}" ${arg_DEPENDS}
      COMMENT "Packing ${file}"
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  add_custom_target(${target} DEPENDS ${outputs})
  if(arg_DEPENDS)
    add_dependencies(${target} ${arg_DEPENDS})
  endif()
endfunction()

# write_payload_table_resource(MANIFEST OUTPUT)
# Writes the payload table for tools (hzl list, extract, test), which the
# program carries as resource RCDATA "PAYLOADTABLE": the line "HZL-PAYLOAD 1",
# then one line per row in the manifest's order, RESOURCE, FILE-NAME and
# packed or plain separated by tabs, each line ending with a line feed. The
# names are written as the manifest has them.
function(write_payload_table_resource manifest output)
  read_payload_manifest("${manifest}" row)
  set(text "HZL-PAYLOAD 1\n")
  foreach(resource file kind IN ZIP_LISTS row_RESOURCES row_FILES row_STORED)
    string(APPEND text "${resource}\t${file}\t${kind}\n")
  endforeach()
  # Written as it is (no @VAR@ substitution), and replaced only when it changed,
  # so that an unchanged table does not rebuild the program.
  file(WRITE "${output}.new" "${text}")
  file(COPY_FILE "${output}.new" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.new")
endfunction()

# write_payload_resources(MANIFEST PAYLOAD_DIR PACKED_DIR RC OUT_FILES)
# Writes the resource script that embeds every row as type "FILE" under its
# upper-case resource name, language German (Germany), 1031, and the payload
# table for tools beside it; sets OUT_FILES to the embedded files, on which the
# script's compilation depends.
function(write_payload_resources manifest payload_dir packed_dir rc out_files)
  read_payload_manifest("${manifest}" row)
  set(text "// Generated from ${manifest}; edit the manifest, not this file.\nLANGUAGE 0x07, 0x01\n")
  set(embedded "")
  foreach(resource kind file source IN ZIP_LISTS row_RESOURCES row_STORED row_FILES row_SOURCES)
    _payload_row_file("${kind}" "${file}" "${source}" "${payload_dir}" "${packed_dir}" path)
    string(TOUPPER "${resource}" name)
    string(APPEND text "${name} FILE \"${path}\"\n")
    list(APPEND embedded "${path}")
  endforeach()
  cmake_path(REPLACE_FILENAME rc "payload_table.txt" OUTPUT_VARIABLE table)
  write_payload_table_resource("${manifest}" "${table}")
  string(APPEND text "PAYLOADTABLE RCDATA \"${table}\"\n")
  list(APPEND embedded "${table}")
  file(CONFIGURE OUTPUT "${rc}" CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
  set(${out_files} "${embedded}" PARENT_SCOPE)
endfunction()
