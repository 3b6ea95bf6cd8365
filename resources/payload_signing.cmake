# Authenticode signatures (SHA-256, osslsigncode) for a release: every PE image of
# the payload folder is signed before hzl build packs or embeds it, so that what
# the pre-installer writes and starts is signed too, and preinstall.exe is signed
# last.
# Without a certificate nothing is signed. The build takes paths only: the key
# and its password stay in their files, and no password enters the cache or a
# command line.
set(PREINSTALL_SIGN_CERT "" CACHE FILEPATH "Certificate (PEM) to sign with, together with PREINSTALL_SIGN_KEY")
set(PREINSTALL_SIGN_KEY "" CACHE FILEPATH "Private key (PEM) of PREINSTALL_SIGN_CERT")
set(PREINSTALL_SIGN_PKCS12 "" CACHE FILEPATH "Certificate and key in one PKCS#12 file, instead of CERT and KEY")
set(PREINSTALL_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File whose first line is the password of the key or PKCS#12 file")
set(PREINSTALL_SIGN_TIMESTAMP_URL "" CACHE STRING
  "RFC 3161 time-stamp server (empty: the signing time is the source date, and signatures are reproducible)")

set(_sign_script "${CMAKE_CURRENT_LIST_DIR}/sign_pe_file.cmake")
set(PREINSTALL_SIGNING OFF)
set(_sign_arguments -DEPOCH=${PREINSTALL_SOURCE_DATE_EPOCH})
set(_sign_inputs "")
if(PREINSTALL_SIGN_PKCS12)
  if(PREINSTALL_SIGN_CERT OR PREINSTALL_SIGN_KEY)
    message(FATAL_ERROR "Sign with PREINSTALL_SIGN_PKCS12 or with PREINSTALL_SIGN_CERT and PREINSTALL_SIGN_KEY, not both")
  endif()
  list(APPEND _sign_arguments -DPKCS12=${PREINSTALL_SIGN_PKCS12})
  list(APPEND _sign_inputs "${PREINSTALL_SIGN_PKCS12}")
  set(PREINSTALL_SIGNING ON)
elseif(PREINSTALL_SIGN_CERT OR PREINSTALL_SIGN_KEY)
  if(NOT PREINSTALL_SIGN_CERT OR NOT PREINSTALL_SIGN_KEY)
    message(FATAL_ERROR "PREINSTALL_SIGN_CERT and PREINSTALL_SIGN_KEY are given together")
  endif()
  list(APPEND _sign_arguments -DCERT=${PREINSTALL_SIGN_CERT} -DKEY=${PREINSTALL_SIGN_KEY})
  list(APPEND _sign_inputs "${PREINSTALL_SIGN_CERT}" "${PREINSTALL_SIGN_KEY}")
  set(PREINSTALL_SIGNING ON)
endif()
if(PREINSTALL_SIGNING)
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  foreach(input IN LISTS _sign_inputs PREINSTALL_SIGN_PASSWORD_FILE)
    if(NOT EXISTS "${input}")
      message(FATAL_ERROR "The signing file ${input} does not exist")
    endif()
  endforeach()
  if(PREINSTALL_SIGN_PASSWORD_FILE)
    list(APPEND _sign_arguments -DPASSWORD_FILE=${PREINSTALL_SIGN_PASSWORD_FILE})
  endif()
  if(PREINSTALL_SIGN_TIMESTAMP_URL)
    list(APPEND _sign_arguments -DTIMESTAMP_URL=${PREINSTALL_SIGN_TIMESTAMP_URL})
  endif()
endif()

# sign_payload_folder(TARGET PAYLOAD_DIR SIGNED_DIR [DEPENDS targets...])
# A target, run with every build, that makes SIGNED_DIR a copy of PAYLOAD_DIR with
# every PE image in it signed; the manifest's sources are then taken from there,
# so that what is packed and embedded is signed. (A source outside PAYLOAD_DIR
# is then not found, and the build stops.)
function(sign_payload_folder target payload_dir signed_dir)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "DEPENDS")
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND} -DIN=${payload_dir} -DOUT=${signed_dir} ${_sign_arguments} -P "${_sign_script}"
    COMMENT "Signing the PE images of ${payload_dir}"
    VERBATIM)
  if(arg_DEPENDS)
    add_dependencies(${target} ${arg_DEPENDS})
  endif()
endfunction()

# sign_program(TARGET FILE): signs FILE right after TARGET has made it.
function(sign_program target file)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${file} ${_sign_arguments} -P "${_sign_script}"
    COMMENT "Signing ${file}"
    VERBATIM)
endfunction()
