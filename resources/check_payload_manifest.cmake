# cmake -DMANIFEST=FILE [-DPAYLOAD_DIR=DIR] -P check_payload_manifest.cmake
# Checks a payload manifest as the build does before it builds anything, and
# prints each fault as MANIFEST:LINE: reason. The sources are looked for in
# PAYLOAD_DIR, by default the manifest's own folder; the sample manifest's sources
# are made by the build, so they are looked for only when PAYLOAD_DIR is given.
# Fails (exit code 1) when there is a fault.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/payload_manifest.cmake)

if(NOT MANIFEST)
  message(FATAL_ERROR "usage: cmake -DMANIFEST=FILE [-DPAYLOAD_DIR=DIR] -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
cmake_path(ABSOLUTE_PATH MANIFEST NORMALIZE OUTPUT_VARIABLE manifest)
payload_sources_folder("${manifest}" "${PAYLOAD_DIR}" sources_dir built)
validate_payload_manifest("${manifest}" "${sources_dir}" faults)
refuse_payload_manifest("${manifest}" "${faults}")
