# cmake -DIN=FILE -DOUT=FILE -DEPOCH=SECONDS [-DCERT=PEM -DKEY=PEM | -DPKCS12=FILE]
#       [-DPASSWORD_FILE=FILE] [-DTIMESTAMP_URL=URL] -P sign_pe_file.cmake
# Writes OUT as IN signed with Authenticode (SHA-256, osslsigncode) when IN is a PE
# image, and as a plain copy of IN otherwise. An existing signature is replaced.
# IN may be a folder: OUT is then made anew as a copy of it, every file in it
# signed or copied so.
# Without a time-stamp server the signing time is EPOCH, so that the same input
# and key give the same bytes; with one (RFC 3161) the server's time counts.
# Only paths reach the command line: the password is read from PASSWORD_FILE.
# OUT is written beside and renamed when complete; IN may be OUT.
cmake_minimum_required(VERSION 3.25)

# A PE image: "MZ", and "PE\0\0" where the DOS header's last field points.
function(_is_pe_image file out)
  set(${out} FALSE PARENT_SCOPE)
  file(SIZE "${file}" size)
  if(size LESS 64)
    return()
  endif()
  file(READ "${file}" dos_header LIMIT 64 HEX)
  if(NOT dos_header MATCHES "^4d5a")
    return()
  endif()
  # e_lfanew: the 32-bit little-endian number at offset 60.
  string(SUBSTRING "${dos_header}" 120 8 lfanew_hex)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" lfanew_hex "${lfanew_hex}")
  math(EXPR lfanew "0x${lfanew_hex}")
  if(lfanew LESS 64 OR lfanew GREATER size)
    return()
  endif()
  file(READ "${file}" signature OFFSET ${lfanew} LIMIT 4 HEX)
  if(signature STREQUAL "50450000")
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# _sign_or_copy(IN OUT): OUT written beside and renamed when complete; IN may be OUT.
function(_sign_or_copy in out)
  set(partial "${out}.signing")
  file(REMOVE "${partial}")
  _is_pe_image("${in}" is_image)
  if(NOT is_image)
    file(COPY_FILE "${in}" "${partial}")
  else()
    find_program(OSSLSIGNCODE osslsigncode REQUIRED)
    if(PKCS12)
      set(signer -pkcs12 "${PKCS12}")
    elseif(CERT AND KEY)
      set(signer -certs "${CERT}" -key "${KEY}")
    else()
      message(FATAL_ERROR "sign_pe_file: give CERT and KEY, or PKCS12")
    endif()
    if(PASSWORD_FILE)
      list(APPEND signer -readpass "${PASSWORD_FILE}")
    endif()
    if(TIMESTAMP_URL)
      set(signing_time -ts "${TIMESTAMP_URL}")
    else()
      set(signing_time -time "${EPOCH}")
    endif()
    execute_process(
      COMMAND "${OSSLSIGNCODE}" sign -h sha256 ${signer} ${signing_time} -in "${in}" -out "${partial}"
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      # Signing in place: an unsigned program left behind would count as built.
      file(REMOVE "${partial}")
      if(in STREQUAL out)
        file(REMOVE "${out}")
      endif()
      string(STRIP "${output}" output)
      message(FATAL_ERROR "sign_pe_file: ${in} could not be signed: ${output}")
    endif()
  endif()
  file(RENAME "${partial}" "${out}")
endfunction()

foreach(required IN ITEMS IN OUT EPOCH)
  if(NOT ${required})
    message(FATAL_ERROR "sign_pe_file: ${required} is not given")
  endif()
endforeach()
if(NOT EXISTS "${IN}")
  message(FATAL_ERROR "sign_pe_file: ${IN} does not exist")
endif()
if(IS_DIRECTORY "${IN}")
  file(REMOVE_RECURSE "${OUT}")
  file(GLOB_RECURSE files RELATIVE "${IN}" LIST_DIRECTORIES false "${IN}/*")
  foreach(file IN LISTS files)
    cmake_path(GET file PARENT_PATH folder)
    file(MAKE_DIRECTORY "${OUT}/${folder}")
    _sign_or_copy("${IN}/${file}" "${OUT}/${file}")
  endforeach()
else()
  _sign_or_copy("${IN}" "${OUT}")
endif()
