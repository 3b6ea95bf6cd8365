# write_payload_summary(MANIFEST PAYLOAD_DIR PACKED_DIR TSV)
# Writes one line per row for the release summary of scripts/make-preinstaller.sh,
# with tabs between the fields: resource, file name, stored (packed or plain), the
# source as it is packed or embedded, and the file that is embedded.
function(write_payload_summary manifest payload_dir packed_dir tsv)
  read_payload_manifest("${manifest}" row)
  set(text "")
  foreach(resource kind file source IN ZIP_LISTS row_RESOURCES row_STORED row_FILES row_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${payload_dir}" NORMALIZE OUTPUT_VARIABLE input)
    _payload_row_file("${kind}" "${file}" "${source}" "${payload_dir}" "${packed_dir}" embedded)
    string(APPEND text "${resource}\t${file}\t${kind}\t${input}\t${embedded}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${tsv}" CONTENT "${text}" @ONLY)
endfunction()
